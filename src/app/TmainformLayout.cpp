// The main window's form: Tmainform.ui places, sizes, names and labels every control, in the
// order that decides stacking and tabbing. Here is what Designer cannot hold: fonts in pixels,
// labels that fit their text, the colours, the pictures, the status bar's panels, the hint's
// shape, the first focus, the place on the screen and the caption timer.
#include "app/Tmainform.h"
#include "ui_Tmainform.h"

#include "core/Settings.h"
#include "ui/Artwork.h"
#include "ui/Controls.h"
#include "ui/Fonts.h"
#include "ui/OnlineList.h"
#include "ui/Palette.h"
#include "ui/Pictures.h"

#include <QFrame>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QRegion>
#include <QScreen>
#include <QTimer>

namespace {

// The region from (0, 0) to (right, bottom), both exclusive, with corner ellipses of
// ew by eh: a cross of two bands and an ellipse in each corner.
QRegion RoundRectRegion(int right, int bottom, int ew, int eh)
{
    QRegion region(QRect(0, eh / 2, right, bottom - 2 * (eh / 2)));
    region += QRect(ew / 2, 0, right - 2 * (ew / 2), bottom);
    for (const int x : {0, right - ew})
        for (const int y : {0, bottom - eh})
            region += QRegion(x, y, ew, eh, QRegion::Ellipse);
    return region;
}

} // namespace

void TMainForm::PlaceWindow()
{
    setFixedSize(681, 408); // the form's size (Tmainform.ui), before the form is made
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void TMainForm::BuildLayout()
{
    m_ui->setupUi(this);
    ApplyPixelFonts();

    SetColor(this, QPalette::Window, palette::SkyBlue);
    SetColor(m_ui->Label6, QPalette::WindowText, Qt::red);
    SetColor(m_ui->Label1, QPalette::WindowText, palette::Teal);
    SetColor(m_ui->Panel4, QPalette::Window, palette::MoneyGreen);
    SetColor(m_ui->Label17, QPalette::WindowText, Qt::white);

    InitArtwork();
    m_ui->Image12->setPixmap(LoadPng(artwork::NoticeBadge));
    m_ui->Image1->setPixmap(LoadPng(artwork::BannerLeft));
    m_ui->Image2->setPixmap(LoadPng(artwork::BannerRight));
    m_ui->Image11->setPixmap(LoadPng(artwork::ButtonBar));
    int row = 0;
    for (ClickLabel* badge : {m_ui->Image3, m_ui->Image4, m_ui->Image5, m_ui->Image6, m_ui->Image7,
                              m_ui->Image8, m_ui->Image9, m_ui->Image10})
        badge->setPixmap(LoadPng(artwork::RowBadge(++row)));
    m_ui->SpeedButton14->setIcon(QIcon(LoadPng(artwork::Close)));

    m_ui->lb->setItemDelegate(new OnlineListDelegate(m_ui->lb));
    m_ui->sb->SetPanelWidths({82, 65, 93, 200, 0});
    m_ui->sb->SetPanelText(1, "QEL Studio");
    m_ui->Edit2->setFocus();

    // Found by its design name like the controls.
    m_timer1 = new QTimer(this);
    m_timer1->setObjectName("Timer1");
    m_timer1->setInterval(m_settings.timer1Ms);
}

void TMainForm::ApplyPixelFonts()
{
    // Designer gives font sizes in points; the design's are in pixels, in the dynamic property
    // fontPixelSize beside the face. A label with the property autoSize then fits its text,
    // as the design's auto-size labels do (SetCaption keeps them fitted).
    for (QWidget* control : findChildren<QWidget*>()) {
        const QVariant pixels = control->property("fontPixelSize");
        if (!pixels.isValid())
            continue;
        QFont font = SongTi(pixels.toInt(), control->font().bold());
        if (control->font().underline())
            font.setUnderline(true);
        control->setFont(font);
        if (control->property("autoSize").toBool())
            control->adjustSize();
    }
}

void TMainForm::ShapeHintPanel()
{
    // A speech bubble: a rounded rectangle over most of the panel and a tail below its left
    // half, from the panel's size at the time of the call (241 x 173 by design).
    const int w = m_ui->Panel4->width();
    const int h = m_ui->Panel4->height();
    const QPolygon tail({QPoint(static_cast<int>(w * 0.4), h - 50),
                         QPoint(static_cast<int>(w * 0.25 - 20), h - 20),
                         QPoint(static_cast<int>(w * 0.23), h - 50)});
    m_ui->Panel4->setMask(RoundRectRegion(w - 3, h - 45, 15, 15) + QRegion(tail, Qt::OddEvenFill));
}
