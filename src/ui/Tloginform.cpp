#include "ui/Tloginform.h"

#include "client/ServerLogin.h"
#include "core/Session.h"
#include "core/Settings.h"
#include "core/Substring.h"
#include "core/Waits.h"
#include "platform/Platform.h"
#include "ui/Controls.h"
#include "ui/Palette.h"
#include "ui/Pictures.h"
#include "ui/Tchangeform.h"
#include "ui/TextBridge.h"
#include "ui/Tregform.h"

#include <QEvent>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPixmap>
#include <QScreen>
#include <QToolButton>

TLoginForm::TLoginForm(QWidget* owner, int mode, Session& session, DbSession& db,
                       const Settings& settings, Platform& platform, Resolver resolve)
    : DesignedDialog(owner, Qt::WindowMinimizeButtonHint)
    , m_session(session)
    , m_db(db)
    , m_settings(settings)
    , m_platform(platform)
    , m_mode(mode)
    , m_server(
          std::make_unique<ServerLogin>(session, db, settings, platform.waits, std::move(resolve)))
{
    if (m_mode == StartupMode) {
        // The dialog shows nothing of the resolution; a failure surfaces as the
        // connection failure of the first login attempt, which resolves again. The lookup
        // and the banner share one bound, so that a hung server delays the dialog only so long.
        // Both go on while the dialog is laid out: neither needs the other, and the dialog
        // shows only once both are done.
        m_server->StartResolveAndFetchBanner();
        BuildLayout();
        const WaitScope waiting(m_platform.waits); // what is left of them waits on the network
        ShowBanner(m_server->TakeStartupBanner());
    } else {
        BuildLayout();
        setWindowTitle(QStringLiteral("Zumalo已锁定"));
        const WaitScope waiting(m_platform.waits); // the banner waits on the network
        ShowBanner(m_server->FetchBanner(m_settings));
    }
}

TLoginForm::~TLoginForm() = default;

void TLoginForm::BuildLayout()
{
    SetUpForm(m_ui);
    SetColor(this, QPalette::Window, palette::MoneyGreen);

    // Centred on the desktop, not on the owner.
    if (QScreen* screen =
            parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    for (QLabel* link : {m_ui.Label3, m_ui.Label4})
        link->installEventFilter(this);
    m_ui.Label4->setAttribute(Qt::WA_TranslucentBackground);
    MaskPassword(m_ui.Edit2);

    connect(m_ui.SpeedButton1, &QToolButton::clicked, this, &TLoginForm::SpeedButton1Click);

    m_ui.Edit1->setFocus();
}

void TLoginForm::ShowBanner(const std::optional<std::string>& bytes)
{
    // No address (the resolution has said why) or no file: the design's empty image stays.
    if (!bytes)
        return;
    const QImage banner = DecodeBmp(*bytes);
    if (!banner.isNull())
        m_ui.Image1->setPixmap(QPixmap::fromImage(banner));
}

void TLoginForm::SpeedButton1Click()
{
    const std::string name = QToGbk(m_ui.Edit1->text());
    const std::string password = QToGbk(m_ui.Edit2->text());
    if (Trim(name).empty()) {
        m_platform.prompts.Warn(this, QStringLiteral("用户名不能为空。"));
        return;
    }
    if (Trim(password).empty()) {
        m_platform.prompts.Warn(this, QStringLiteral("密码不能为空。"));
        return;
    }

    if (m_mode == StartupMode) {
        // The account step's own message boxes have no owner window.
        switch (m_server->Attempt(name, password)) {
        case ServerLogin::Outcome::NoConnection:
            m_platform.prompts.Warn(this, QStringLiteral("连接服务器失败，请稍后重新登录。"));
            return;
        case ServerLogin::Outcome::Failed:
            m_platform.prompts.Warn(nullptr, QStringLiteral("登录失败，请重新登录。"));
            return;
        case ServerLogin::Outcome::NoMatch:
            m_platform.prompts.Warn(nullptr, QStringLiteral("用户名或密码不正确，请重新输入。"));
            return;
        case ServerLogin::Outcome::LoggedIn: break;
        }
        accept();
        return;
    }

    // Unlocking compares exactly with what the user logged in with and needs no server.
    if (name != m_session.UserName || password != m_session.Password) {
        m_platform.prompts.Warn(this, QStringLiteral("用户名或密码不正确，解锁失败。"));
        return;
    }
    accept();
}

void TLoginForm::ResolveAgainIfNotFound()
{
    if (m_mode == StartupMode)
        m_server->ResolveAgainIfNotFound();
}

void TLoginForm::Label3Click()
{
    ResolveAgainIfNotFound();
    TRegForm form(this, m_session, m_db, m_settings, m_platform);
    form.exec();
    // Without a server the registration ends the program: this dialog gives up, and its
    // opener (start-up or the lock) ends the program as for any unfinished login.
    if (form.QuitRequested())
        reject();
}

void TLoginForm::Label4Click()
{
    ResolveAgainIfNotFound();
    TChangeForm form(this, m_session, m_db, m_settings, m_platform);
    form.exec();
}

// Over a link label the text takes the colour of an active window's caption; it returns to
// the window's text colour when the pointer leaves.
void TLoginForm::Label3MouseMove()
{
    SetColor(m_ui.Label3, QPalette::WindowText,
             palette().color(QPalette::Active, QPalette::Highlight));
}

void TLoginForm::Label3MouseLeave()
{
    SetColor(m_ui.Label3, QPalette::WindowText, palette().color(QPalette::WindowText));
}

void TLoginForm::Label4MouseMove()
{
    SetColor(m_ui.Label4, QPalette::WindowText,
             palette().color(QPalette::Active, QPalette::Highlight));
}

void TLoginForm::Label4MouseLeave()
{
    SetColor(m_ui.Label4, QPalette::WindowText, palette().color(QPalette::WindowText));
}

bool TLoginForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_ui.Label3 || watched == m_ui.Label4) {
        const bool first = watched == m_ui.Label3;
        switch (event->type()) {
        case QEvent::MouseMove:
        case QEvent::Enter: first ? Label3MouseMove() : Label4MouseMove(); break;
        case QEvent::Leave: first ? Label3MouseLeave() : Label4MouseLeave(); break;
        case QEvent::MouseButtonRelease:
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton
                && static_cast<QWidget*>(watched)->rect().contains(
                    static_cast<QMouseEvent*>(event)->position().toPoint()))
                first ? Label3Click() : Label4Click();
            break;
        default: break;
        }
    }
    return QDialog::eventFilter(watched, event);
}
