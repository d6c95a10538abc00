/*
 * Drives the password-change dialog against a test database: SetUp refills the user table with
 * three accounts, Open builds a TChangeForm over the fixture's session, connection, settings and
 * platform fakes, and Type fills its four edits by design name. Each test then presses
 * Button1Click or Button2Click and reads back the fake prompts and the stored password.
 * Construction itself tries to connect, so tests that vary the connection either pass their own
 * DbSession or change the session's server address before Open. A prompt's owner tells a message
 * shown over the dialog from one shown without a parent.
 */
#include "core/Session.h"
#include "core/Settings.h"
#include "db/DbSession.h"
#include "ui/Tchangeform.h"

#include "ClosedPort.h"
#include "Control.h"
#include "DbAccounts.h"
#include "DialogFixture.h"
#include "PrivateMariaDb.h"

#include <QApplication>
#include <QLineEdit>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

const QString kChanged = QStringLiteral("请记住新的密码，下次登录按本次修改的密码验证。");
const QString kWrongOld = QStringLiteral("用户名或旧密码不正确。");

class ChangeFormTest : public DialogFixture
{
protected:
    void SetUp() override
    {
        // Each test starts from the same three rows, so a password changed by an earlier test
        // cannot carry over; the blank account (three spaces, password one space) and the Chinese
        // one exercise untrimmed and non-ASCII names.
        s_db->clear();
        s_db->exec("INSERT INTO zumalo_userinfo(username, userpwd) VALUES "
                   "('alice', 'old1'), ('   ', ' '), ('张三', '旧密码')");
        m_settings = s_db->settings();
        // The logged-in session is alice with old1; later tests check that its Password is left as
        // it was after a change.
        m_session = Session{"alice", "old1", "127.0.0.1"};
    }

    std::unique_ptr<TChangeForm> Open(DbSession& db)
    {
        // The dialog has no parent, so a prompt it owns records the dialog itself as owner, while
        // an ownerless prompt records nullptr.
        return std::make_unique<TChangeForm>(nullptr, m_session, db, m_settings, m_platform);
    }
    std::unique_ptr<TChangeForm> Open() { return Open(m_db); }

    // Fills the edits by their design names: Edit1 the name, Edit4 the old password, Edit2 the new
    // one, Edit3 its confirmation; Control fails the test if one is missing.
    static void Type(TChangeForm& form, const QString& name, const QString& oldPassword,
                     const QString& newPassword, const QString& confirmation)
    {
        Control<QLineEdit>(form, "Edit1")->setText(name);
        Control<QLineEdit>(form, "Edit4")->setText(oldPassword);
        Control<QLineEdit>(form, "Edit2")->setText(newPassword);
        Control<QLineEdit>(form, "Edit3")->setText(confirmation);
    }

    static std::string PasswordOf(const std::string& nameUtf8)
    {
        // Reads through the fixture's own connection, not the dialog's; the name is pasted into
        // the SQL text, so only the tests' fixed names go through here.
        return s_db->scalar("select userpwd from zumalo_userinfo where username = '" + nameUtf8
                            + "'");
    }
};

TEST_F(ChangeFormTest, EachPressShowsItsOutcomeWithItsOwner)
{
    const struct
    {
        const char* what;
        QString name, oldPassword, newPassword, confirmation;
        QString message;
        bool ownedByDialog;
    } cases[] = {
        {"empty name", "", "old1", "n1", "n1", QStringLiteral("用户名或旧密码不能为空。"), true},
        {"empty old password", "alice", "", "n1", "n1", QStringLiteral("用户名或旧密码不能为空。"),
         true},
        {"empty new password", "alice", "old1", "", "n1", QStringLiteral("新密码不能为空。"), true},
        {"empty confirmation", "alice", "old1", "n1", "", QStringLiteral("新密码不能为空。"), true},
        {"confirmation differs", "alice", "old1", "n1", "n2", QStringLiteral("密码确认不正确。"),
         true},
        {"confirmation differs by a trailing blank", "alice", "old1", "n1", "n1 ",
         QStringLiteral("密码确认不正确。"), true},
        {"old password in another case", "alice", "Old1", "n1", "n1", kWrongOld, true},
        {"unknown user", "carol", "old1", "n1", "n1", kWrongOld, true},
        {"name with a blank after it", "alice ", "old1", "n1", "n1", kWrongOld, true},
        // Nothing is trimmed: blanks pass the emptiness checks and name an account.
        {"an account of blanks", "   ", " ", "  ", "  ", kChanged, false},
        {"a Chinese account", QStringLiteral("张三"), QStringLiteral("旧密码"),
         QStringLiteral("新密码"), QStringLiteral("新密码"), kChanged, false},
    };
    // One dialog takes every case in order, so a later case sees what earlier ones changed; the
    // two successful cases come last and change other accounts, which leaves alice at old1.
    auto form = Open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_fakes.prompts.entries.clear();
        Type(*form, c.name, c.oldPassword, c.newPassword, c.confirmation);
        form->Button1Click();
        // Exactly one prompt per press: the checks stop at the first one that fails.
        ASSERT_EQ(m_fakes.prompts.entries.size(), 1u);
        EXPECT_EQ(m_fakes.prompts.Last().kind, FakePrompts::Kind::Warn);
        EXPECT_EQ(m_fakes.prompts.Last().text, c.message);
        // Check failures are shown over the dialog, while the success message has no owner.
        EXPECT_EQ(m_fakes.prompts.Last().owner, c.ownedByDialog ? form.get() : nullptr);
        // Even a successful change leaves the dialog open rather than accepting it.
        EXPECT_NE(form->result(), QDialog::Accepted);
    }
    EXPECT_EQ(PasswordOf("alice"), "old1");
    // The blank account now holds two spaces, the new password from its case.
    EXPECT_EQ(PasswordOf("   "), "  ");
    EXPECT_EQ(PasswordOf("张三"), "新密码");
}

TEST_F(ChangeFormTest, SecondPressWithTheOldPasswordStillTypedFails)
{
    auto form = Open();
    Type(*form, "alice", "old1", "new1", "new1");
    form->Button1Click();
    // Neither the edits nor the session change after success, so the second press still sends old1
    // and fails because the row now holds new1.
    form->Button1Click();
    EXPECT_EQ(m_fakes.prompts.Texts(), QStringList({kChanged, kWrongOld}));
    EXPECT_EQ(PasswordOf("alice"), "new1");
    // The dialog stays open with its texts; the session keeps the password it logged in with.
    EXPECT_EQ(Control<QLineEdit>(*form, "Edit4")->text(), "old1");
    EXPECT_EQ(m_session.Password, "old1");

    // With the new password as the old one, it changes again.
    Type(*form, "alice", "new1", "new2", "new2");
    form->Button1Click();
    EXPECT_EQ(m_fakes.prompts.Last().text, kChanged);
    EXPECT_EQ(PasswordOf("alice"), "new2");
}

TEST_F(ChangeFormTest, RejectedUpdateIsReportedWithoutOwner)
{
    // Any update of the table now raises an error, so the change fails after the old password was
    // accepted.
    s_db->exec("CREATE TRIGGER refuse_password BEFORE UPDATE ON zumalo_userinfo FOR EACH ROW "
               "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused'");
    auto form = Open();
    Type(*form, "alice", "old1", "new1", "new1");
    form->Button1Click();
    // Dropped right after the press, before any check, so the table is updatable again whatever
    // the checks find.
    s_db->exec("DROP TRIGGER refuse_password");

    EXPECT_EQ(m_fakes.prompts.Texts(), QStringList{QStringLiteral("密码修改失败，请重修修改。")});
    EXPECT_EQ(m_fakes.prompts.Last().owner, nullptr);
    EXPECT_EQ(PasswordOf("alice"), "old1");
}

TEST_F(ChangeFormTest, ConstructionReplacesTheSharedConnectedFlag)
{
    // The flag belongs to the caller's DbSession; construction sets it from its own connect
    // attempt.
    m_db.Connected = false;
    auto form = Open();
    EXPECT_TRUE(m_db.Connected);
    EXPECT_TRUE(form->Usable());
    EXPECT_TRUE(m_fakes.prompts.entries.empty());
}

TEST_F(ChangeFormTest, DatabaseStoppedClosesTheDialogWithoutAClick)
{
    // The test server's options with only the port swapped for one nothing listens on, so the
    // connect fails.
    DbSession::Options stopped = s_db->options();
    const ClosedPort closed;
    stopped.port = closed.Port();
    DbSession db(stopped);
    db.Connected = true; // an earlier login connected
    auto form = Open(db);

    EXPECT_EQ(m_fakes.prompts.Texts(), QStringList{QStringLiteral("连接数据服务器失败。")});
    EXPECT_EQ(m_fakes.prompts.Last().owner, form.get());
    // The failed connect clears the shared flag even though an earlier login had set it.
    EXPECT_FALSE(db.Connected);
    EXPECT_FALSE(form->Usable());

    // If exec does not return on its own, the timer closes the modal dialog after three seconds
    // and sets the flag, so an unusable dialog must end its loop without any click.
    bool watchdog = false;
    QTimer::singleShot(3000, [&watchdog] {
        watchdog = true;
        if (QWidget* modal = QApplication::activeModalWidget())
            modal->close();
    });
    EXPECT_EQ(form->exec(), QDialog::Rejected);
    EXPECT_EQ(form->result(), QDialog::Rejected);
    EXPECT_FALSE(watchdog);
    EXPECT_FALSE(form->isVisible());
}

// A dialog opened while the database is down (from the lock screen) leaves the logged-in
// session as any lost connection leaves it: once the database answers, the main window's next
// statement works.
TEST_F(ChangeFormTest, FailedConnectLeavesTheSessionToConnectAgain)
{
    PrivateMariaDb server;
    const Settings settings = server.settings(1, 2);
    DbSession db(settings);
    ASSERT_TRUE(OpenAsProgram(db)); // the login
    db.Connected = true;
    // Killed after the login succeeded, so only the dialog's own connect meets a dead server.
    server.Kill();
    {
        TChangeForm form(nullptr, m_session, db, settings, m_platform);
        EXPECT_EQ(m_fakes.prompts.Texts(), QStringList{QStringLiteral("连接数据服务器失败。")});
        EXPECT_FALSE(form.Usable());
    }
    // Once the dialog is gone the flag reads true, so the main window's next query reconnects to
    // the restarted server and finds the one row.
    EXPECT_TRUE(db.Connected);
    server.Start();
    EXPECT_TRUE(db.Query("select count(*) from zumalo_zhongzi"));
    EXPECT_EQ(db.RowCount(), 1u);
}

TEST_F(ChangeFormTest, WithoutConnectedNothingIsChecked)
{
    // The construction failed; the database is back afterwards, but the flag says otherwise.
    m_session.ServerAddress = "domain is wrong.";
    // The address does not resolve, so construction fails; the connection is then opened by hand,
    // yet the press reports only the wrong-old-password message and leaves the row unchanged.
    auto form = Open();
    ASSERT_TRUE(m_db.Open("127.0.0.1", m_settings.dbUser, m_settings.dbPassword));
    m_fakes.prompts.entries.clear();
    Type(*form, "alice", "old1", "new1", "new1");
    form->Button1Click();
    EXPECT_EQ(m_fakes.prompts.Texts(), QStringList{kWrongOld});
    EXPECT_EQ(PasswordOf("alice"), "old1");
}

TEST_F(ChangeFormTest, ResetClearsTheFourBoxesAndOnlyTheNewPasswordsAreMasked)
{
    QWidget mainWindow;
    mainWindow.setGeometry(100, 80, 681, 600);
    // Parented to a window of 681x600 at (100, 80) to check that the fixed 334x395 dialog is
    // centred on it.
    TChangeForm form(&mainWindow, m_session, m_db, m_settings, m_platform);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("修改密码"));
    EXPECT_EQ(form.minimumSize(), QSize(334, 395));
    EXPECT_EQ(form.maximumSize(), QSize(334, 395));
    EXPECT_EQ(form.geometry().center(), mainWindow.geometry().center());
    EXPECT_EQ(Control<QLineEdit>(form, "Edit1")->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(Control<QLineEdit>(form, "Edit4")->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(Control<QLineEdit>(form, "Edit2")->echoMode(), QLineEdit::Password);
    EXPECT_EQ(Control<QLineEdit>(form, "Edit3")->echoMode(), QLineEdit::Password);

    Type(form, "alice", "old1", "n1", "n1");
    // Button2Click empties all four edits and shows no prompt.
    form.Button2Click();
    for (const char* edit : {"Edit1", "Edit2", "Edit3", "Edit4"})
        EXPECT_TRUE(Control<QLineEdit>(form, edit)->text().isEmpty()) << edit;
    EXPECT_TRUE(m_fakes.prompts.entries.empty());
}

} // namespace
