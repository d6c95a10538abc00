#pragma once

#include "ui/Controls.h"
#include "ui_Tchangeform.h"

#include <QDialog>

#include <memory>

class DbSession;
class PasswordChange;
struct Platform;
struct Session;
struct Settings;

// The change-password dialog: replaces an account's password, given the user name, the old
// password and the new one twice. Construction connects the shared database session again and
// its outcome replaces DbSession::Connected for the whole program, except that a failure
// leaves a session that was connected as a lost connection leaves it: its next statement
// connects again. Nothing is trimmed here,
// and Session keeps the password the user logged in with. Its controls are those of
// Tchangeform.ui: Label1, Edit1 (user name), Label4, Edit4 (old password, shown as typed),
// Label2, Edit2 (new password), Label3, Edit3 (new password again), Button1, Button2.
//
// When that connection fails the dialog says so and is never usable (Usable()): exec()
// returns Rejected at once without showing the window.
class TChangeForm final : public DesignedDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TChangeForm)

public:
    TChangeForm(QWidget* owner, Session& session, DbSession& db, const Settings& settings,
                Platform& platform);
    ~TChangeForm() override;

public slots:
    // Checks the texts and the old password, then stores the new password.
    void Button1Click();
    // Clears the four boxes.
    void Button2Click();

private:
    void BuildLayout(QWidget* owner);

    Platform& m_platform;
    Ui::TChangeForm m_ui;
    std::unique_ptr<PasswordChange> m_change;
};
