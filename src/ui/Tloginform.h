#pragma once

#include "ui/Controls.h"
#include "ui_Tloginform.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class DbSession;
class ServerLogin;
struct Platform;
struct Session;
struct Settings;

// The login dialog: logs the user in before the main window shows (start-up mode) and
// unlocks the locked main window (unlock mode). Run it modally; Accepted means the user
// logged in or unlocked, anything else that the user gave up. Its controls are those of
// Tloginform.ui: Image1 (the banner), Label1, Edit1 (user name), Label2, Edit2 (password),
// Label3 ("我要注册"), Label4 ("修改密码"), SpeedButton1.
class TLoginForm : public DesignedDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TLoginForm)

public:
    static constexpr int StartupMode = 0;
    static constexpr int UnlockMode = 1;

    // Finds the server and writes Session::ServerAddress.
    using Resolver = std::function<void(Session&, const Settings&)>; // as ServerLogin's

    // Builds the dialog; in start-up mode resolves the server address first, and again at
    // each login attempt while it has not been found. Both modes then load the banner from
    // the server's file service. A null resolver means the program's own resolution.
    TLoginForm(QWidget* owner, int mode, Session& session, DbSession& db, const Settings& settings,
               Platform& platform, Resolver resolve = {});
    ~TLoginForm() override;

    int Mode() const { return m_mode; }

public slots:
    // Checks the texts and logs in (start-up) or compares them with the session (unlock).
    void SpeedButton1Click();
    // Opens the registration dialog.
    virtual void Label3Click();
    // Opens the change-password dialog.
    virtual void Label4Click();
    void Label3MouseMove();
    void Label3MouseLeave();
    void Label4MouseMove();
    void Label4MouseLeave();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

    Session& m_session;
    DbSession& m_db;
    const Settings& m_settings;
    Platform& m_platform;
    Ui::TLoginForm m_ui;

private:
    void BuildLayout();
    // In start-up mode, when the server was not found before: it may be back by now.
    void ResolveAgainIfNotFound();
    void ShowBanner(const std::optional<std::string>& bytes);

    int m_mode;
    std::unique_ptr<ServerLogin> m_server;
};
