// dialog_grab <folder>: shows each of the five dialogs with fixed content, without a server,
// and writes what it shows to <folder>: <Form>.png (QWidget::grab) and <Form>.txt (every
// widget in creation order with its geometry, font, texts, colours and flags, then the tab
// order). A layout change that should show nothing new is checked by running it before and
// after and comparing the two folders: the texts with diff, the pictures pixel by pixel
// (`compare -metric AE before/X.png after/X.png null:` gives the number of pixels that differ).

#include "FakePlatform.h"

#include "core/Session.h"
#include "core/Settings.h"
#include "db/DbSession.h"
#include "ui/Fonts.h"
#include "ui/Tchangeform.h"
#include "ui/Tloginform.h"
#include "ui/Tregform.h"
#include "ui/Tsubmitform.h"
#include "ui/Tuploadform.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextStream>

#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

// Active and disabled colours of one role as two #rrggbb names joined by a slash, so a change in
// either palette group shows up in the text.
QString Colour(const QPalette& p, QPalette::ColorRole role)
{
    return QStringLiteral("%1/%2").arg(p.color(QPalette::Active, role).name(),
                                       p.color(QPalette::Disabled, role).name());
}

// Writes one widget, then its widget children recursively; a child's path is its parent's path
// plus its index among widget children only, so layouts and other plain objects do not shift the
// numbers: the dialog is 0, its second widget child 0.1.
void Describe(QTextStream& out, const QWidget* w, const QString& path)
{
    const QPalette& p = w->palette();
    out << path << ' ' << w->metaObject()->className() << " geometry " << w->x() << ',' << w->y()
        << ' ' << w->width() << 'x' << w->height() << " min " << w->minimumWidth() << 'x'
        << w->minimumHeight() << " max " << w->maximumWidth() << 'x' << w->maximumHeight()
        << "\n  font " << w->font().toString() << " strategy " << w->font().styleStrategy()
        << " resolve " << w->font().resolveMask() << "\n  colours window "
        << Colour(p, QPalette::Window) << " windowText " << Colour(p, QPalette::WindowText)
        << " text " << Colour(p, QPalette::Text) << " base " << Colour(p, QPalette::Base)
        << " button " << Colour(p, QPalette::Button) << " highlight "
        << Colour(p, QPalette::Highlight) << "\n  visible " << w->isVisible() << " focus "
        << w->focusPolicy() << " hasFocus " << w->hasFocus() << " cursor " << w->cursor().shape()
        << " tracking " << w->hasMouseTracking() << " autoFill " << w->autoFillBackground()
        << " translucent " << w->testAttribute(Qt::WA_TranslucentBackground) << " setFont "
        << w->testAttribute(Qt::WA_SetFont) << " setPalette " << w->testAttribute(Qt::WA_SetPalette)
        << " styleSheet '" << w->styleSheet() << "'\n";
    // Each cast adds a line only for its own kind of widget, after the common lines.
    if (const auto* label = qobject_cast<const QLabel*>(w))
        out << "  label '" << label->text() << "' scaled " << label->hasScaledContents()
            << " format " << label->textFormat() << " pixmap " << !label->pixmap().isNull() << '\n';
    if (const auto* edit = qobject_cast<const QLineEdit*>(w))
        out << "  edit '" << edit->text() << "' echo " << edit->echoMode() << " maxLength "
            << edit->maxLength() << '\n';
    if (const auto* button = qobject_cast<const QAbstractButton*>(w))
        out << "  button '" << button->text() << "'\n";
    if (const auto* combo = qobject_cast<const QComboBox*>(w))
        out << "  combo " << combo->count() << " current " << combo->currentIndex() << " '"
            << combo->currentText() << "'\n";
    if (const auto* memo = qobject_cast<const QPlainTextEdit*>(w))
        out << "  memo '" << memo->toPlainText() << "' readOnly " << memo->isReadOnly() << " frame "
            << memo->frameShape() << '\n';
    // Apart, so that a comparison can leave the names out.
    out << "  name " << w->objectName() << '\n';
    // Counts only widget children, matching the indices pathOf rebuilds for the tab order.
    int index = 0;
    for (const QObject* child : w->children())
        if (child->isWidgetType())
            Describe(out, static_cast<const QWidget*>(child),
                     path + QLatin1Char('.') + QString::number(index++));
}

// The tab order from the dialog round to it again, by path.
void DescribeTabOrder(QTextStream& out, QWidget* dialog)
{
    // Rebuilds the path Describe gave a widget by counting the widget siblings before it and
    // recursing to its parent, so tab-order entries match description lines; the dialog or a
    // widget without a parent ends the recursion as 0.
    const std::function<QString(const QWidget*)> pathOf = [&](const QWidget* w) -> QString {
        if (w == dialog || !w->parentWidget())
            return QStringLiteral("0");
        int index = 0;
        for (const QObject* child : w->parentWidget()->children()) {
            if (child == w)
                break;
            if (child->isWidgetType())
                ++index;
        }
        return pathOf(w->parentWidget()) + QLatin1Char('.') + QString::number(index);
    };
    out << "tab order";
    QWidget* w = dialog->nextInFocusChain();
    // Follows the focus chain from the widget after the dialog until it comes back round, capped
    // at 200 steps so a chain that never returns cannot loop forever; only widgets that take Tab
    // focus are written.
    for (int n = 0; w != dialog && n < 200; ++n, w = w->nextInFocusChain())
        if (w->focusPolicy() & Qt::TabFocus)
            out << ' ' << pathOf(w);
    out << '\n';
}

bool Save(QWidget& dialog, const QString& folder, const QString& name)
{
    // Shown, with pending events processed, so layout and painting are done before the description
    // and the grab.
    dialog.show();
    QApplication::processEvents();
    QString text;
    QTextStream out(&text);
    out << "title '" << dialog.windowTitle() << "' flags " << Qt::hex
        << dialog.windowFlags().toInt() << Qt::dec << " modal " << dialog.isModal() << " size "
        << dialog.width() << 'x' << dialog.height() << '\n';
    Describe(out, &dialog, QStringLiteral("0"));
    DescribeTabOrder(out, &dialog);
    // Returns true only if both the picture and a non-empty text file were written.
    const bool grabbed =
        dialog.grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
    QFile file(folder + QLatin1Char('/') + name + QStringLiteral(".txt"));
    const bool written = file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) > 0;
    dialog.hide();
    return grabbed && written;
}

} // namespace

int main(int argc, char** argv)
{
    // Offscreen unless the caller chose a platform, so no display is needed.
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    // Checked after QApplication, which takes the Qt options it recognises out of argc and argv,
    // so only the folder is left.
    if (argc != 2) {
        std::fprintf(stderr, "usage: dialog_grab <folder>\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    // Creates any missing parent folders; an existing folder is accepted.
    QDir().mkpath(folder);
    InstallFontSubstitutes(); // as the program does

    // No server address: nothing connects, and the dialogs show their designed content.
    Settings settings;
    // Default-constructed: with no server address no dialog can connect, and the fakes stand
    // behind every prompt and platform call.
    Session session;
    DbSession db;
    FakePlatform fakes;
    Platform platform = fakes.bundle();

    // Each dialog lives in its own block, so it is destroyed before the next one is shown; one
    // failed save makes the exit status 1.
    bool ok = true;
    {
        // The login callback does nothing, so no login can proceed from the grab.
        TLoginForm form(nullptr, TLoginForm::StartupMode, session, db, settings, platform,
                        [](Session&, const Settings&) {});
        ok &= Save(form, folder, QStringLiteral("TLoginForm"));
    }
    {
        TLoginForm form(nullptr, TLoginForm::UnlockMode, session, db, settings, platform,
                        [](Session&, const Settings&) {});
        ok &= Save(form, folder, QStringLiteral("TLoginForm-unlock"));
    }
    {
        TRegForm form(nullptr, session, db, settings, platform);
        ok &= Save(form, folder, QStringLiteral("TRegForm"));
    }
    {
        TChangeForm form(nullptr, session, db, settings, platform);
        ok &= Save(form, folder, QStringLiteral("TChangeForm"));
    }
    {
        TSubmitForm form(nullptr, session, db, platform);
        ok &= Save(form, folder, QStringLiteral("TSubmitForm"));
    }
    {
        TUploadForm form(nullptr, session, db, platform);
        ok &= Save(form, folder, QStringLiteral("TUploadForm"));
    }
    return ok ? 0 : 1;
}
