#pragma once

#include "ui/Controls.h"
#include "ui_Tregform.h"

#include <QDialog>

#include <cstdint>
#include <memory>
#include <string>

class DbSession;
class MoviePlayer;
class Registration;
struct Platform;
struct Session;
struct Settings;

// The registration dialog: a visitor creates an account. Construction connects to the
// database, draws the verification code and loads the banner and the agreement; "注册"
// checks the entries and adds the account. Registering does not log in, and the dialog stays
// open with its entries until the visitor closes it; every press runs with the same code.
// Its controls are those of Tregform.ui: Label1 to Label10 beside Edit1 (user name), Edit2
// (password), Edit3 (password again), ComboBox1 (sex), Edit5 (age), Edit6 (region), Edit7
// (QQ), Edit8 (mobile), Edit9 (e-mail); Label11 (the verification code), Edit4 (the code
// typed back), Button1 and Memo1 (the agreement).
//
// When construction cannot connect, the program must end: the dialog shows its message,
// QuitRequested() turns true and exec() returns Rejected at once without showing the window.
// The opener ends its own modal run and makes sure the main loop is never entered; the dialog
// posts no quit of its own, which a nested modal loop could swallow.
class TRegForm final : public DesignedDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TRegForm)

public:
    TRegForm(QWidget* owner, Session& session, DbSession& db, const Settings& settings,
             Platform& platform);
    ~TRegForm() override;

    // True when the construction's connection failed and the program must end.
    bool QuitRequested() const { return !Usable(); }
    // The outcome of the construction's connection; without it "注册" sends nothing.
    bool Connected() const;
    // The banner's player; null while no banner was loaded.
    MoviePlayer* ShockwaveFlash1() const { return m_player.get(); }

public slots:
    // Checks the entries in order, asks, and registers the account.
    void Button1Click();

private:
    void BuildLayout(QWidget* owner);
    void LoadBannerAndAgreement();
    // The "提示" box with the dialog as owner.
    void Tell(const char* messageUtf8);

    const Settings& m_settings;
    Platform& m_platform;
    Ui::TRegForm m_ui;
    std::unique_ptr<Registration> m_registration;
    std::unique_ptr<MoviePlayer> m_player;
};

// The verification code for a generator seeded with seed: 100000 + (value mod 899999) for a
// value from 0 to 32767, so always from 100000 to 132767, in decimal.
std::string VerificationCode(std::uint32_t seed);

// The registration agreement around the administrator's contact address (GBK).
QString RegistrationAgreement(const std::string& contactAddressGbk);
