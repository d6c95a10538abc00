/*
 * Tests the login dialog in its start-up and unlock modes against a real database that suite
 * set-up fills with three accounts, with fake prompts and a local HTTP service for the banner
 * picture. Each dialog gets a resolution callback in place of the real server lookup, so a test
 * either fixes the address or counts the calls. A test types the name into Edit1 and the password
 * into Edit2, calls SpeedButton1Click, and then checks the single recorded prompt (text, kind and
 * owning window), the dialog result, the session texts and the database connection. Banner tests
 * serve /low.bmp and count its fetches per mode.
 */
#include "core/Session.h"
#include "core/Settings.h"
#include "db/DbSession.h"
#include "ui/TextBridge.h"
#include "ui/Tloginform.h"

#include "ClosedPort.h"
#include "Control.h"
#include "DialogFixture.h"
#include "TestHttpServer.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Encodes a solid-colour image of the given size in the given format; the default gives a BMP
// body, while "PNG" gives a picture of the same size that is not a bitmap.
std::string Bitmap(int width, int height, const char* format = "BMP")
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(10, 120, 200));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes.toStdString();
}

class LoginFormTest : public DialogFixture
{
protected:
    // Inserted once for the suite: "  bob  " keeps its blanks so a name must match as stored, and
    // 张三 checks that non-Latin names and passwords go through the GBK conversion.
    static void SetUpTestSuite()
    {
        DialogFixture::SetUpTestSuite();
        s_db->exec("INSERT INTO zumalo_userinfo(username, userpwd) VALUES "
                   "('alice', 'Secret1'), ('  bob  ', 'pw'), ('张三', '密码123')");
    }

    LoginFormTest()
    {
        // No banner service unless a test starts one.
        m_settings.httpPort = m_noBanner.Port();
        // A port that nothing listens on makes the default banner fetch fail at once, so tests
        // without a banner service show no picture and no prompt.
        m_settings.httpTimeoutSeconds = 10;
    }

    // Start-up mode with the resolution replaced by a fixed address.
    std::unique_ptr<TLoginForm> Startup(std::string address = "127.0.0.1")
    {
        // The callback only writes the given address into the session; the dialog calls it in
        // place of a real lookup of the server.
        return std::make_unique<TLoginForm>(
            nullptr, TLoginForm::StartupMode, m_session, m_db, m_settings, m_platform,
            [address](Session& session, const Settings&) { session.ServerAddress = address; });
    }

    std::unique_ptr<TLoginForm> Unlock()
    {
        // The callback only counts its calls, which lets unlock tests prove that no resolution
        // happens.
        return std::make_unique<TLoginForm>(nullptr, TLoginForm::UnlockMode, m_session, m_db,
                                            m_settings, m_platform,
                                            [this](Session&, const Settings&) { ++m_resolutions; });
    }

    // Sets the texts directly, without key events, so nothing besides the button click can start a
    // login.
    static void Type(TLoginForm& form, const QString& name, const QString& password)
    {
        Control<QLineEdit>(form, "Edit1")->setText(name);
        Control<QLineEdit>(form, "Edit2")->setText(password);
    }

    const ClosedPort m_noBanner;
    // Number of resolution calls made by dialogs built through Unlock.
    int m_resolutions = 0;
};

// Which window owns a message: the dialog itself, or none.
enum class Owner {
    Dialog,
    None
};

struct LoginCase
{
    const char* what;
    QString name;
    QString password;
    std::string address; // where the resolution says the server is
    // Set, the case points its own database session at a closed port, so the connection fails
    // while the shared database stays up.
    bool databaseDown;   // nothing listens on the database port
    const char* message;
    Owner owner;
};

TEST_F(LoginFormTest, FailedAttemptsShowTheirMessageWithItsOwnerAndKeepTheDialogOpen)
{
    const LoginCase cases[] = {
        {"empty name", "", "Secret1", "127.0.0.1", false, "用户名不能为空。", Owner::Dialog},
        {"name of blanks only", "   ", "Secret1", "127.0.0.1", false, "用户名不能为空。",
         Owner::Dialog},
        {"blank password", "alice", " \t ", "127.0.0.1", false, "密码不能为空。", Owner::Dialog},
        {"name checked first", " ", "", "127.0.0.1", true, "用户名不能为空。", Owner::Dialog},
        {"unresolved server", "alice", "Secret1", "domain is wrong.", false,
         "连接服务器失败，请稍后重新登录。", Owner::Dialog},
        {"database not answering", "alice", "Secret1", "127.0.0.1", true,
         "连接服务器失败，请稍后重新登录。", Owner::Dialog},
        {"wrong password", "alice", "secret1", "127.0.0.1", false,
         "用户名或密码不正确，请重新输入。", Owner::None},
        {"unknown user", "carol", "Secret1", "127.0.0.1", false, "用户名或密码不正确，请重新输入。",
         Owner::None},
        {"name sent with its blanks", " alice ", "Secret1", "127.0.0.1", false,
         "用户名或密码不正确，请重新输入。", Owner::None},
    };
    for (const LoginCase& c : cases) {
        SCOPED_TRACE(c.what);
        m_fakes.prompts.entries.clear();
        // Each case builds its own session from a copy of the shared options; only cases with
        // databaseDown change the port.
        DbSession::Options options = s_db->options();
        const ClosedPort closed;
        if (c.databaseDown)
            options.port = closed.Port();
        DbSession db(options);
        auto form = std::make_unique<TLoginForm>(
            nullptr, TLoginForm::StartupMode, m_session, db, m_settings, m_platform,
            [&c](Session& session, const Settings&) { session.ServerAddress = c.address; });
        Type(*form, c.name, c.password);
        // "name checked first" has a blank name, an empty password and no database, yet shows the
        // name message, so the name check comes before both the password check and the connection.
        form->SpeedButton1Click();

        ASSERT_EQ(m_fakes.prompts.entries.size(), 1u);
        const auto& shown = m_fakes.prompts.Last();
        EXPECT_EQ(shown.kind, FakePrompts::Kind::Warn);
        EXPECT_EQ(shown.text, QString::fromUtf8(c.message));
        // Input and connection failures belong to the dialog; a credential mismatch, such as
        // "secret1" or " alice ", is shown with no owner.
        EXPECT_EQ(shown.owner, c.owner == Owner::Dialog ? form.get() : nullptr);
        EXPECT_NE(form->result(), QDialog::Accepted);
    }
}

TEST_F(LoginFormTest, RejectedLoginStatementFailsWithoutOwner)
{
    auto form = Startup();
    Type(*form, "alice", "Secret1");
    // Renaming the table makes the login statement fail while the connection stays up; it is
    // renamed back before any assertion, so a failed check leaves the table in place for later
    // tests.
    s_db->exec("RENAME TABLE zumalo_userinfo TO zumalo_userinfo_away");
    form->SpeedButton1Click();
    s_db->exec("RENAME TABLE zumalo_userinfo_away TO zumalo_userinfo");

    ASSERT_EQ(m_fakes.prompts.entries.size(), 1u);
    EXPECT_EQ(m_fakes.prompts.Last().text, QStringLiteral("登录失败，请重新登录。"));
    EXPECT_EQ(m_fakes.prompts.Last().owner, nullptr);
    // A failed statement still leaves the database marked connected.
    EXPECT_TRUE(m_db.Connected);
    EXPECT_NE(form->result(), QDialog::Accepted);
}

TEST_F(LoginFormTest, SuccessfulLoginFillsTheSessionAndAccepts)
{
    struct Account
    {
        QString name;
        QString password;
    };
    for (const Account& account : {Account{"alice", "Secret1"}, Account{"  bob  ", "pw"},
                                   Account{QStringLiteral("张三"), QStringLiteral("密码123")}}) {
        SCOPED_TRACE(account.name.toStdString());
        auto form = Startup();
        Type(*form, account.name, account.password);
        form->SpeedButton1Click();

        EXPECT_TRUE(m_fakes.prompts.entries.empty()) << m_fakes.prompts.Last().text.toStdString();
        EXPECT_EQ(form->result(), QDialog::Accepted);
        EXPECT_TRUE(m_db.Connected);
        // Stored as typed, blanks and all, in the program's GBK.
        EXPECT_EQ(m_session.UserName, QToGbk(account.name));
        EXPECT_EQ(m_session.Password, QToGbk(account.password));
        EXPECT_EQ(m_session.ServerAddress, "127.0.0.1");
    }
}

TEST_F(LoginFormTest, EveryAttemptConnectsAgainAndTheSessionKeepsTheLastTextsTried)
{
    std::string found = "127.0.0.1";
    auto form = std::make_unique<TLoginForm>(
        nullptr, TLoginForm::StartupMode, m_session, m_db, m_settings, m_platform,
        [&found](Session& session, const Settings&) { session.ServerAddress = found; });
    Type(*form, "alice", "wrong");
    form->SpeedButton1Click();
    // The session takes the typed texts even when the attempt fails.
    EXPECT_EQ(m_session.UserName, "alice");
    EXPECT_EQ(m_session.Password, "wrong");

    // The server went away between the attempts, and cannot be found again either: the
    // second attempt is no longer connected.
    m_session.ServerAddress = "domain is wrong.";
    // found is captured by reference, so any later call of the callback returns this unresolvable
    // address.
    found = "domain is wrong.";
    Type(*form, "alice", "Secret1");
    form->SpeedButton1Click();
    EXPECT_EQ(m_fakes.prompts.Texts(),
              QStringList({QStringLiteral("用户名或密码不正确，请重新输入。"),
                           QStringLiteral("连接服务器失败，请稍后重新登录。")}));
    // The second attempt could not reach the server, so the database reports not connected and the
    // only new prompt is the connection failure.
    EXPECT_FALSE(m_db.Connected);
    EXPECT_NE(form->result(), QDialog::Accepted);
}

TEST_F(LoginFormTest, UnlockComparesExactlyAndNeverTouchesTheDatabase)
{
    // The session's name and password are the only pair that unlocks; its address cannot be
    // resolved, so any lookup would show.
    m_session = Session{"alice", "Secret1", "domain is wrong."};
    // A database session that was never opened: unlocking must not need it.
    DbSession unopened{s_db->options()};
    struct UnlockCase
    {
        QString name;
        QString password;
        bool unlocks;
    };
    // Only the exact pair unlocks; a different letter case or a blank before or after either text
    // fails.
    const UnlockCase cases[] = {
        {"alice", "Secret1", true},   {"alice", "secret1", false}, {"alice", "Secret1 ", false},
        {" alice", "Secret1", false}, {"Alice", "Secret1", false}, {"bob", "Secret1", false},
    };
    for (const UnlockCase& c : cases) {
        SCOPED_TRACE(c.name.toStdString() + "/" + c.password.toStdString());
        m_fakes.prompts.entries.clear();
        TLoginForm form(nullptr, TLoginForm::UnlockMode, m_session, unopened, m_settings,
                        m_platform, [this](Session&, const Settings&) { ++m_resolutions; });
        Type(form, c.name, c.password);
        form.SpeedButton1Click();
        EXPECT_EQ(form.result() == QDialog::Accepted, c.unlocks);
        if (c.unlocks) {
            EXPECT_TRUE(m_fakes.prompts.entries.empty());
        } else {
            ASSERT_EQ(m_fakes.prompts.entries.size(), 1u);
            EXPECT_EQ(m_fakes.prompts.Last().text,
                      QStringLiteral("用户名或密码不正确，解锁失败。"));
            EXPECT_EQ(m_fakes.prompts.Last().owner, &form);
        }
    }
    // Across all cases the unopened session stayed closed, the resolution never ran and the
    // address never changed.
    EXPECT_FALSE(unopened.IsOpen());
    EXPECT_FALSE(unopened.Connected);
    EXPECT_EQ(m_resolutions, 0);
    EXPECT_EQ(m_session.ServerAddress, "domain is wrong.");
}

TEST_F(LoginFormTest, UnlockStillChecksForBlankTexts)
{
    // The blank check comes before the comparison, so a blank name fails even when it equals the
    // session's.
    m_session = Session{" ", " ", "127.0.0.1"};
    auto form = Unlock();
    Type(*form, " ", " ");
    form->SpeedButton1Click();
    EXPECT_EQ(m_fakes.prompts.Texts(), QStringList{QStringLiteral("用户名不能为空。")});
    EXPECT_NE(form->result(), QDialog::Accepted);
}

TEST_F(LoginFormTest, CaptionTellsTheMode)
{
    EXPECT_EQ(Startup()->windowTitle(), QStringLiteral("登录Zumalo"));
    EXPECT_EQ(Unlock()->windowTitle(), QStringLiteral("Zumalo已锁定"));
}

TEST_F(LoginFormTest, StartupModeResolvesTheServerAddressOnce)
{
    int calls = 0;
    TLoginForm form(nullptr, TLoginForm::StartupMode, m_session, m_db, m_settings, m_platform,
                    [&calls](Session& session, const Settings&) {
                        ++calls;
                        session.ServerAddress = "127.0.0.1";
                    });
    // The constructor alone resolves the address, exactly once, before anything is clicked.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(m_session.ServerAddress, "127.0.0.1");
}

TEST_F(LoginFormTest, BannerComesFromTheFileServiceWhenItIsABitmap)
{
    struct BannerCase
    {
        const char* what;
        int status;
        std::string body;
        bool shown;
    };
    // Only a 200 answer with a BMP body is shown; a 404, a PNG body or an empty body leave the
    // label without a picture.
    const BannerCase cases[] = {
        {"a bitmap", 200, Bitmap(302, 97), true},
        {"missing", 404, Bitmap(302, 97), false},
        {"not a bitmap", 200, Bitmap(302, 97, "PNG"), false},
        {"empty", 200, "", false},
    };
    TestHttpServer server;
    m_settings.httpPort = server.port();
    for (const BannerCase& c : cases) {
        SCOPED_TRACE(c.what);
        server.Serve("/low.bmp", c.body, c.status);
        // Hits are counted from before each case, so the expected two fetches are one per dialog
        // mode.
        const int before = server.Hits("/low.bmp");
        for (const int mode : {TLoginForm::StartupMode, TLoginForm::UnlockMode}) {
            const auto form = mode == TLoginForm::StartupMode ? Startup() : Unlock();
            // The stored picture, scaled only when drawn.
            const QPixmap banner = Control<QLabel>(*form, "Image1")->pixmap();
            EXPECT_EQ(!banner.isNull(), c.shown);
            if (c.shown) {
                // The label keeps the fetched picture at its own 302 by 97 size.
                EXPECT_EQ(banner.size(), QSize(302, 97));
            }
            EXPECT_TRUE(m_fakes.prompts.entries.empty());
        }
        EXPECT_EQ(server.Hits("/low.bmp") - before, 2);
    }
}

TEST_F(LoginFormTest, UnreachableBannerLeavesThePictureEmpty)
{
    // A local address whose port has no listener and an address that cannot be resolved both leave
    // the picture empty and raise no prompt.
    for (const char* address : {"127.0.0.1", "domain is wrong."}) {
        auto form = Startup(address);
        EXPECT_TRUE(Control<QLabel>(*form, "Image1")->pixmap().isNull());
        EXPECT_TRUE(m_fakes.prompts.entries.empty());
    }
}

TEST_F(LoginFormTest, LinkLabelsLightUpUnderThePointer)
{
    auto form = Startup();
    for (QLabel* link : {Control<QLabel>(*form, "Label3"), Control<QLabel>(*form, "Label4")}) {
        // The normal colour is read before Enter so the test can check that Leave restores it.
        const QColor normal = link->palette().color(QPalette::WindowText);
        QEvent enter(QEvent::Enter);
        QCoreApplication::sendEvent(link, &enter);
        // While the pointer is over a link label, its text takes the dialog's active highlight
        // colour.
        EXPECT_EQ(link->palette().color(QPalette::WindowText),
                  form->palette().color(QPalette::Active, QPalette::Highlight));
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(link, &leave);
        EXPECT_EQ(link->palette().color(QPalette::WindowText), normal);
        EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor);
    }
}

TEST_F(LoginFormTest, NeitherEnterNorEscapeEndsTheDialog)
{
    auto form = Startup();
    Type(*form, "alice", "Secret1");
    int finished = 0;
    QObject::connect(form.get(), &QDialog::finished, [&finished] { ++finished; });
    // Return, Enter and Escape go to the password box; none of them finishes the dialog, shows a
    // prompt or opens the database, so only the button logs in.
    for (int key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(Control<QLineEdit>(*form, "Edit2"), &press);
    }
    EXPECT_EQ(finished, 0);
    EXPECT_TRUE(m_fakes.prompts.entries.empty());
    EXPECT_FALSE(m_db.IsOpen());
}

TEST_F(LoginFormTest, PasswordIsMaskedAndTheButtonTakesNoFocus)
{
    auto form = Startup();
    EXPECT_EQ(Control<QLineEdit>(*form, "Edit2")->echoMode(), QLineEdit::Password);
    EXPECT_EQ(Control<QToolButton>(*form, "SpeedButton1")->focusPolicy(), Qt::NoFocus);
    // The dialog is 302 wide, as wide as the banner picture the service sends.
    EXPECT_EQ(form->size(), QSize(302, 212));
}

} // namespace
