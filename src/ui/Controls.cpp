/*
 * Small Qt widgets and helpers for the designed windows: a clickable label, a flat tool button, a
 * status bar of fixed panels, password masking, and dialogs that only their own buttons close.
 * DesignedDialog builds its form through SetUpForm, which then fixes the size and applies
 * per-control font sizes and label fitting from dynamic properties.
 */
#include "ui/Controls.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QVariant>

ClickLabel::ClickLabel(const QString& text, QWidget* parent)
    : QLabel(text, parent)
{
    // Captions come from the database and other users: shown as typed, never as markup.
    setTextFormat(Qt::PlainText);
    // Without tracking, Qt sends move events only while a button is held, and mouseMoved would
    // stay silent.
    setMouseTracking(true);
}

ClickLabel::ClickLabel(QWidget* parent)
    : ClickLabel(QString(), parent)
{
}

void ClickLabel::mouseReleaseEvent(QMouseEvent* event)
{
    // A release outside the label counts as no click, so pressing and then dragging away cancels
    // it.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
    QLabel::mouseReleaseEvent(event);
}

void ClickLabel::mouseMoveEvent(QMouseEvent* event)
{
    emit mouseMoved();
    QLabel::mouseMoveEvent(event);
}

void ClickLabel::leaveEvent(QEvent* event)
{
    emit mouseLeft();
    QLabel::leaveEvent(event);
}

void SetCaption(QLabel* label, const QString& text)
{
    label->setText(text);
    // adjustSize resizes the label to its size hint and keeps its position, so the label grows
    // rightwards.
    label->adjustSize();
}

SpeedButton::SpeedButton(QWidget* parent)
    : SpeedButton(QString(), parent)
{
}

SpeedButton::SpeedButton(const QString& caption, QWidget* parent, bool flat)
    : QToolButton(parent)
{
    setText(caption);
    setAutoRaise(flat);
    setFocusPolicy(Qt::NoFocus);
    setToolButtonStyle(Qt::ToolButtonTextOnly);
}

PanelStatusBar::PanelStatusBar(const std::vector<int>& widths, QWidget* parent)
    : PanelStatusBar(parent)
{
    SetPanelWidths(widths);
}

PanelStatusBar::PanelStatusBar(QWidget* parent)
    : QWidget(parent)
{
    setAutoFillBackground(true);
}

void PanelStatusBar::SetPanelWidths(const std::vector<int>& widths)
{
    m_widths = widths;
    for (std::size_t i = 0; i < widths.size(); ++i) {
        auto* panel = new QLabel(this);
        panel->setTextFormat(Qt::PlainText);
        panel->setFrameShape(QFrame::Panel);
        panel->setFrameShadow(QFrame::Sunken);
        panel->setContentsMargins(1, 0, 0, 0);
        m_panels.push_back(panel);
    }
}

void PanelStatusBar::SetPanelText(int index, const QString& text)
{
    // at throws std::out_of_range for an index that has no panel.
    m_panels.at(static_cast<std::size_t>(index))->setText(text);
}

QString PanelStatusBar::PanelText(int index) const
{
    return m_panels.at(static_cast<std::size_t>(index))->text();
}

void PanelStatusBar::resizeEvent(QResizeEvent* event)
{
    int x = 0;
    for (std::size_t i = 0; i < m_panels.size(); ++i) {
        const bool last = i + 1 == m_panels.size();
        // With widths {100, 50, 80} in a 300-pixel bar, the panels start at 0, 100 and 150, and
        // the last is 150 wide; each is drawn 2 pixels narrower, leaving a gap.
        const int w = last ? std::max(0, width() - x) : m_widths[i];
        m_panels[i]->setGeometry(x, 1, w - 2, height() - 1);
        x += w;
    }
    QWidget::resizeEvent(event);
}

void MaskPassword(QLineEdit* edit)
{
    edit->setEchoMode(QLineEdit::Password);
    edit->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));
}

void ButtonOnlyDialog::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return
        || event->key() == Qt::Key_Enter) {
        // Accepted, so the key is not passed on to the parent widget either.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

DesignedDialog::DesignedDialog(QWidget* owner, Qt::WindowFlags extraFlags)
    : ButtonOnlyDialog(owner,
                       Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                           | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint | extraFlags)
{
}

int DesignedDialog::exec()
{
    if (!m_usable) {
        // Sets the result too, so result() agrees with the returned value.
        setResult(QDialog::Rejected);
        return QDialog::Rejected;
    }
    return QDialog::exec();
}

void DesignedDialog::FinishForm()
{
    // The size is fixed first, from the designed geometry, so the font and label changes below
    // cannot alter it.
    setFixedSize(size());
    // Only the dialog's direct children are visited; a control inside a container keeps its
    // properties unapplied.
    for (QWidget* control : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        const QVariant pixels = control->property("fontPixelSize");
        if (pixels.isValid()) {
            QFont font = control->font();
            font.setPixelSize(pixels.toInt());
            control->setFont(font);
        }
        if (auto* label = qobject_cast<QLabel*>(control);
            label && label->property("autoSize").toBool())
            label->adjustSize();
    }
}
