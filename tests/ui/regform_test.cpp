/*
 * Exercises the registration dialog against a real database, with fakes for prompts and movies
 * held in m_fakes. SetUp empties the database, stores one system row with a notice and a banner
 * link, and prepares the settings and the session. Open then builds a TRegForm over that state.
 * Fill types an Entry into the named controls and puts the code shown in Label11 in place of %1.
 * Button1Click runs the checks, the confirmation question and the insert, and the prompts it
 * raises are read back from m_fakes.prompts. Further tests cover construction, a stopped server,
 * the code generator, and layout and keys.
 */
#include "core/Settings.h"
#include "db/DbSession.h"
#include "ui/TextBridge.h"
#include "ui/Tregform.h"

#include "ClosedPort.h"
#include "Control.h"
#include "DialogFixture.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <functional>
#include <set>
#include <thread>

namespace {

// The success text arrives as a warning-kind prompt; comparing against it is how the tests tell a
// registration from a refusal.
const QString kRegistered = QStringLiteral("恭喜注册成功，请牢记你的密码。");
// Only the text of this link matters: construction passes it to the fake movie in a LoadMovie
// call.
const std::string kBanner = "http://127.0.0.1:1/sp/注册.swf";

// What the visitor types; "%1" in code stands for the code the dialog shows.
struct Entry
{
    // The name has no default; every test sets one, because a repeated name is refused as taken.
    QString name;
    QString password = "pw123";
    QString confirmation = "pw123";
    QString sex = QStringLiteral("男");
    QString age = "25";
    QString area = QStringLiteral("北京海淀");
    QString qq = "12345";
    QString phone = "13800138000";
    QString mail = "carol@zumalo.example";
    // Kept as a pattern so that Fill can surround the displayed code with blanks or follow it with
    // a letter.
    QString code = "%1";
};

void Fill(TRegForm& form, const Entry& e)
{
    Control<QLineEdit>(form, "Edit1")->setText(e.name);
    Control<QLineEdit>(form, "Edit2")->setText(e.password);
    Control<QLineEdit>(form, "Edit3")->setText(e.confirmation);
    Control<QComboBox>(form, "ComboBox1")->setCurrentText(e.sex);
    Control<QLineEdit>(form, "Edit5")->setText(e.age);
    Control<QLineEdit>(form, "Edit6")->setText(e.area);
    Control<QLineEdit>(form, "Edit7")->setText(e.qq);
    Control<QLineEdit>(form, "Edit8")->setText(e.phone);
    Control<QLineEdit>(form, "Edit9")->setText(e.mail);
    // Edit4 is filled last, from Label11's current text, so the entry always carries the code the
    // form itself drew.
    Control<QLineEdit>(form, "Edit4")
        ->setText(QString(e.code).replace("%1", Control<QLabel>(form, "Label11")->text()));
}

class RegFormTest : public DialogFixture
{
protected:
    void SetUp() override
    {
        // Emptying the database first lets Accounts() count only the accounts this test
        // registered.
        s_db->clear();
        s_db->exec("INSERT INTO zumalo_sys(sys_message, sys_reglink) VALUES ('notice', '" + kBanner
                   + "')");
        // A copy of the stored settings; the share contact address set on it shows up in the
        // agreement text checked later.
        m_settings = s_db->settings();
        m_settings.ShareContactAddress = "admin@zumalo.example";
        m_session.ServerAddress = "127.0.0.1";
    }

    std::unique_ptr<TRegForm> Open(DbSession& db)
    {
        return std::make_unique<TRegForm>(nullptr, m_session, db, m_settings, m_platform);
    }
    std::unique_ptr<TRegForm> Open() { return Open(m_db); }

    static int Accounts()
    {
        // Counted through the suite connection s_db, separate from the connection the form uses.
        return std::stoi(s_db->scalar("select count(*) from zumalo_userinfo"));
    }
};

struct CheckCase
{
    const char* what;
    std::function<void(Entry&)> change;
    const char* outcome; // the refusal, or nullptr when the account is registered
};

TEST_F(RegFormTest, ChecksRunInOrderAndTheFirstFailureEndsThePress)
{
    // The name limit is counted in bytes: five Chinese characters make 10 bytes and pass, six make
    // 12 and are refused. Age and QQ accept a leading blank and a $-prefixed hexadecimal value but
    // refuse a trailing blank. QQ must fit in a signed 32-bit value, at most 2147483647.
    const CheckCase cases[] = {
        {"empty name", [](Entry& e) { e.name = ""; }, "用户名不能为空。"},
        {"name of blanks", [](Entry& e) { e.name = "   "; }, "用户名不能为空。"},
        {"everything empty: the name first",
         [](Entry& e) { e = Entry{"", "", "", "男", "", "", "", "", "", ""}; }, "用户名不能为空。"},
        {"five Chinese characters are 10 bytes", [](Entry& e) { e.name = "五个汉字名"; }, nullptr},
        {"six Chinese characters are 12 bytes", [](Entry& e) { e.name = "六个汉字的名"; },
         "用户名太长啦。"},
        {"empty password", [](Entry& e) { e.password = e.confirmation = ""; }, "密码不能为空。"},
        {"password of blanks", [](Entry& e) { e.password = e.confirmation = "  "; },
         "密码不能为空。"},
        {"confirmation differs", [](Entry& e) { e.confirmation = "pw124"; }, "前后密码不一致。"},
        {"confirmation differs by a trailing blank", [](Entry& e) { e.confirmation = "pw123 "; },
         nullptr},
        {"empty age", [](Entry& e) { e.age = " "; }, "年龄不能为空。"},
        {"age with a leading blank", [](Entry& e) { e.age = " 25"; }, nullptr},
        {"age with a trailing blank", [](Entry& e) { e.age = "25 "; }, "年龄为数字。"},
        {"age in hexadecimal", [](Entry& e) { e.age = "$1F"; }, nullptr},
        {"age not a number", [](Entry& e) { e.age = "2x"; }, "年龄为数字。"},
        {"age checked before the region",
         [](Entry& e) {
             // Both fields are bad, so the age refusal shows that age is checked before the
             // region.
             e.age = "x";
             e.area = "";
         },
         "年龄为数字。"},
        {"empty region", [](Entry& e) { e.area = "\t"; }, "地区不能为空。"},
        {"empty QQ", [](Entry& e) { e.qq = ""; }, "请写上你的QQ吧。"},
        {"largest QQ", [](Entry& e) { e.qq = "2147483647"; }, nullptr},
        {"QQ beyond 32 bits", [](Entry& e) { e.qq = "2147483648"; }, "QQ为数字。"},
        {"QQ with a leading blank", [](Entry& e) { e.qq = " 12345"; }, nullptr},
        {"QQ with a trailing blank", [](Entry& e) { e.qq = "12345 "; }, "QQ为数字。"},
        {"QQ in hexadecimal", [](Entry& e) { e.qq = "$1F"; }, nullptr},
        {"empty phone", [](Entry& e) { e.phone = ""; }, "请写上你的手机号码吧。"},
        {"empty mail", [](Entry& e) { e.mail = " "; }, "请写上你的电子邮箱。"},
        {"wrong code", [](Entry& e) { e.code = "000000"; }, "验证码错误。"},
        {"code with a letter after it", [](Entry& e) { e.code = "%1x"; }, "验证码错误。"},
        {"code with blanks around", [](Entry& e) { e.code = " %1 "; }, nullptr},
    };
    // One dialog serves every press, with one code.
    auto form = Open();
    // Read once: the final check shows that neither refusals nor registrations redraw the code.
    const QString code = Control<QLabel>(*form, "Label11")->text();
    int registered = 0;
    int i = 0;
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared for each press so that each case sees only its own prompts.
        m_fakes.prompts.entries.clear();
        Entry entry;
        // Numbered names keep each accepted case clear of the names registered before it, so only
        // the change under test decides the outcome.
        entry.name = QStringLiteral("user%1").arg(++i);
        c.change(entry);
        Fill(*form, entry);
        form->Button1Click();

        if (c.outcome) {
            // A refusal shows exactly one warning and no question, which proves that the later
            // checks and the insert did not run.
            ASSERT_EQ(m_fakes.prompts.entries.size(), 1u);
            EXPECT_EQ(m_fakes.prompts.Last().kind, FakePrompts::Kind::Warn);
            EXPECT_EQ(m_fakes.prompts.Last().text, QString::fromUtf8(c.outcome));
            EXPECT_EQ(m_fakes.prompts.Last().owner, form.get());
        } else {
            ++registered;
            // An accepted press shows the question first and then the success warning, both owned
            // by the form.
            ASSERT_EQ(m_fakes.prompts.entries.size(), 2u);
            const FakePrompts::Entry& question = m_fakes.prompts.entries[0];
            EXPECT_EQ(question.kind, FakePrompts::Kind::Ask);
            EXPECT_EQ(question.title, QStringLiteral("温馨提示"));
            EXPECT_EQ(question.text, QStringLiteral("确定现在注册吗？"));
            EXPECT_EQ(question.owner, form.get());
            EXPECT_EQ(m_fakes.prompts.Last().kind, FakePrompts::Kind::Warn);
            EXPECT_EQ(m_fakes.prompts.Last().text, kRegistered);
            EXPECT_EQ(m_fakes.prompts.Last().owner, form.get());
        }
        // The running count shows that refusals wrote nothing and that each acceptance wrote
        // exactly one row.
        EXPECT_EQ(Accounts(), registered);
    }
    EXPECT_EQ(Control<QLabel>(*form, "Label11")->text(), code);
    // No press accepts the dialog; it stays open even after a registration.
    EXPECT_NE(form->result(), QDialog::Accepted);
}

TEST_F(RegFormTest, AccountIsStoredAsTypedAndTheDialogKeepsItsEntries)
{
    auto form = Open();
    Entry entry;
    entry.name = QStringLiteral("张三");
    entry.password = " Pw1";     // stored with its blank
    entry.confirmation = "Pw1 "; // equal once trimmed
    entry.sex = QStringLiteral("女");
    entry.age = " 25";
    // A quote and a trailing backslash must reach the table unchanged rather than break the
    // statement.
    entry.area = QStringLiteral("O'Brien 路\\");
    // Stored exactly as typed, although it passed the numeric check as hexadecimal.
    entry.qq = "$1F";
    Fill(*form, entry);
    form->Button1Click();
    ASSERT_EQ(m_fakes.prompts.Last().text, kRegistered);

    const auto rows = s_db->rows("select username, userpwd, usersex, userage, userarea, userqq, "
                                 "userphone, usermail, userscore from zumalo_userinfo");
    ASSERT_EQ(rows.size(), 1u);
    // The second sex choice is stored as "0", the same mapping ProfileText turns back into that
    // choice; userscore starts at 0.
    const std::vector<std::optional<std::string>> want = {
        "张三", " Pw1", "0", " 25", "O'Brien 路\\", "$1F", "13800138000", "carol@zumalo.example",
        "0"};
    EXPECT_EQ(rows[0], want);

    // Registering does not close the dialog or clear what was typed.
    EXPECT_NE(form->result(), QDialog::Accepted);
    EXPECT_EQ(Control<QLineEdit>(*form, "Edit1")->text(), entry.name);
    EXPECT_EQ(Control<QLineEdit>(*form, "Edit2")->text(), entry.password);
    EXPECT_EQ(Control<QComboBox>(*form, "ComboBox1")->currentText(), QStringLiteral("女"));
}

TEST_F(RegFormTest, NameCheckUsesTheNameAsTyped)
{
    auto form = Open();
    const struct
    {
        QString name;
        QString outcome;
    } presses[] = {
        {"carol", kRegistered},
        {"carol", QStringLiteral("此用户名已存在，请重新输入。")},
        {" carol", kRegistered}, // a leading blank makes another name
        {" carol", QStringLiteral("此用户名已存在，请重新输入。")},
    };
    // Presses 2 and 4 repeat a name and are refused; presses 1 and 3 differ only by a leading
    // blank and both succeed, so the name is compared untrimmed.
    for (const auto& press : presses) {
        SCOPED_TRACE(press.name.toStdString());
        Entry entry;
        entry.name = press.name;
        Fill(*form, entry);
        form->Button1Click();
        EXPECT_EQ(m_fakes.prompts.Last().text, press.outcome);
    }
    // Only the two distinct names were inserted.
    EXPECT_EQ(Accounts(), 2);
    // The name check released its result: the connection takes the next statement.
    EXPECT_TRUE(m_db.Query("select 1"));
}

TEST_F(RegFormTest, NothingIsSentWithoutYesOrWithoutTheConstructionsConnection)
{
    Entry entry;
    entry.name = "carol";

    // No at the question.
    m_fakes.prompts.answer = false;
    auto form = Open();
    Fill(*form, entry);
    form->Button1Click();
    // Answering no leaves the question as the only prompt and sends nothing.
    EXPECT_EQ(m_fakes.prompts.Texts(), QStringList{QStringLiteral("确定现在注册吗？")});
    EXPECT_EQ(Accounts(), 0);

    // Yes, but the construction could not connect: even with the shared connection open
    // again afterwards, the press sends nothing.
    m_fakes.prompts.entries.clear();
    m_fakes.prompts.answer = true;
    // An address that cannot be resolved makes the constructor's own connection fail, which
    // Connected() then reports.
    m_session.ServerAddress = "domain is wrong.";
    auto unconnected = Open();
    ASSERT_FALSE(unconnected->Connected());
    // Reopening the shared m_db shows that the press depends on the state left by construction,
    // not on whether the shared connection is open.
    ASSERT_TRUE(m_db.Open("127.0.0.1", m_settings.dbUser, m_settings.dbPassword));
    Fill(*unconnected, entry); // the code is the design caption, never drawn
    // Two back-to-back reads measure what one Questions() call costs on its own; the press must
    // add nothing beyond that, so the two differences are equal.
    const long first = Questions();
    const long before = Questions();
    unconnected->Button1Click();
    EXPECT_EQ(Questions() - before, before - first);
    // The failure message comes from construction; the press still asks its question, then sends
    // nothing after the yes.
    EXPECT_EQ(m_fakes.prompts.Texts(),
              QStringList({QStringLiteral("连接服务器失败，请检查网络连接。"),
                           QStringLiteral("确定现在注册吗？")}));
    EXPECT_EQ(Accounts(), 0);
}

TEST_F(RegFormTest, RejectedNameCheckIsReportedAndNothingIsWritten)
{
    auto form = Open();
    Entry entry;
    entry.name = "carol";
    Fill(*form, entry);
    // Hiding the table makes the name-check statement fail; the table is restored before the
    // assertions so that Accounts() works.
    s_db->exec("RENAME TABLE zumalo_userinfo TO zumalo_userinfo_away");
    form->Button1Click();
    s_db->exec("RENAME TABLE zumalo_userinfo_away TO zumalo_userinfo");
    EXPECT_EQ(m_fakes.prompts.Last().text, QStringLiteral("注册模块出现错误，请重新注册。"));
    EXPECT_EQ(m_fakes.prompts.Last().owner, form.get());
    EXPECT_EQ(Accounts(), 0);
}

TEST_F(RegFormTest, NameTakenBetweenTheCheckAndTheInsertFailsTheInsert)
{
    auto form = Open();
    Entry entry;
    entry.name = "dora";
    Fill(*form, entry);

    // A rival registration of the same name, not yet committed: the name check does not see
    // it, and the insert waits on its key until the rival commits.
    DbSession rival{s_db->options()};
    ASSERT_TRUE(rival.Open("127.0.0.1", m_settings.dbUser, m_settings.dbPassword));
    ASSERT_TRUE(rival.Query("start transaction"));
    ASSERT_TRUE(rival.Query("insert into zumalo_userinfo(username, userpwd) values('dora', 'x')"));
    // Counts sessions whose running statement is the form's insert, which means the insert is
    // blocked on the rival's uncommitted key.
    const std::string waiting = "select count(*) from information_schema.processlist where db = '"
        + s_db->name() + "' and info like 'insert into zumalo_userinfo%'";
    std::thread committer([&rival, &waiting] {
        // Commits once the insert is seen waiting, or after 15 seconds at most, so the test cannot
        // hang if the insert never blocks.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (std::chrono::steady_clock::now() < deadline) {
            rival.Query(waiting);
            const auto row = rival.FetchRow();
            rival.FreeResult();
            if (row && Field(*row, 0) != "0")
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        rival.Query("commit");
    });
    // Blocks until the rival commits; the insert then fails on the duplicate name.
    form->Button1Click();
    committer.join();

    EXPECT_EQ(m_fakes.prompts.Texts(),
              QStringList(
                  {QStringLiteral("确定现在注册吗？"), QStringLiteral("注册失败，请重新注册。")}));
    // The surviving row is the rival's, with password x, so the form wrote nothing.
    EXPECT_EQ(s_db->scalar("select userpwd from zumalo_userinfo where username = 'dora'"), "x");
    EXPECT_EQ(Accounts(), 1);
}

TEST_F(RegFormTest, ConstructionDrawsTheCodeAndLoadsTheBannerAndTheAgreement)
{
    // The agreement embeds the ShareContactAddress that SetUp put into m_settings.
    const QString agreement = QStringLiteral(
        "               注册协议                 尊敬的用户，感谢您的注册，注册前请细心阅读协议。\n"
        "您可以在这里发布任何想发布的资源，发布时请仔细阅\n"
        "读发布的格式和要求，以免造成资源无法打开以及其他\n"
        "用户无法观看。注册时请用户的联系方式尽量真实，以\n"
        "便其他用户可以与你取得联系，服务器会对您的资料保\n"
        "密，不会向外透露。若有其它问题可以联系管理员，发\n"
        "送邮件至admin@zumalo.example，或者在留言板内发表。");
    const QString banner = "LoadMovie 0 " + QString::fromStdString(kBanner);
    const struct
    {
        const char* what;
        const char* setup;
        const char* restore;
        QStringList calls;
        QString message;
        QString memo;
    } cases[] = {
        {"the banner link", "", "", {banner, "Play"}, "", agreement},
        {"the first of two rows",
         "INSERT INTO zumalo_sys(sys_reglink) VALUES ('http://other')",
         "",
         {banner, "Play"},
         "",
         agreement},
        {"no row: no banner", "DELETE FROM zumalo_sys", "", {}, "", agreement},
        {"an empty link: no banner",
         "UPDATE zumalo_sys SET sys_reglink = NULL",
         "",
         {},
         "",
         agreement},
        {"the statement rejected",
         "RENAME TABLE zumalo_sys TO zumalo_sys_away",
         "RENAME TABLE zumalo_sys_away TO zumalo_sys",
         {},
         QStringLiteral("登录失败，请重新登录。"),
         "Memo1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // SetUp is called again so that each case starts from an emptied database holding one
        // system row, before its own setup runs.
        SetUp();
        if (*c.setup)
            s_db->exec(c.setup);
        m_fakes.prompts.entries.clear();
        m_fakes.movies.calls.clear();
        // Cleared so that the final check shows construction leaves this shared flag untouched.
        m_db.Connected = false;
        auto form = Open();
        // Restored right after construction, so only the constructor ever saw the renamed table.
        if (*c.restore)
            s_db->exec(c.restore);

        EXPECT_EQ(m_fakes.movies.calls, c.calls);
        // The movie object exists only when a banner was loaded.
        EXPECT_EQ(form->ShockwaveFlash1() != nullptr, !c.calls.isEmpty());
        if (c.message.isEmpty()) {
            EXPECT_TRUE(m_fakes.prompts.entries.empty());
        } else {
            EXPECT_EQ(m_fakes.prompts.Texts(), QStringList{c.message});
            EXPECT_EQ(m_fakes.prompts.Last().owner, form.get());
        }
        // When the statement fails, Memo1 keeps its design text instead of the agreement.
        EXPECT_EQ(Control<QPlainTextEdit>(*form, "Memo1")->toPlainText(), c.memo);

        // The code is drawn either way; the shared flag belongs to the other dialogs.
        bool number = false;
        const int code = Control<QLabel>(*form, "Label11")->text().toInt(&number);
        EXPECT_TRUE(number);
        EXPECT_GE(code, 100000);
        // The code has six digits, from 100000 to 132767, a span of 32768 values.
        EXPECT_LE(code, 132767);
        EXPECT_TRUE(form->Connected());
        EXPECT_FALSE(form->QuitRequested());
        EXPECT_FALSE(m_db.Connected);
    }
}

TEST_F(RegFormTest, DatabaseStoppedShowsTheMessageAndEndsTheModalRunAtOnce)
{
    DbSession::Options stopped = s_db->options();
    // Points the session at closed.Port(); the test expects this connection attempt to fail.
    const ClosedPort closed;
    stopped.port = closed.Port();
    DbSession db(stopped);
    auto form = Open(db);

    EXPECT_EQ(m_fakes.prompts.Texts(),
              QStringList{QStringLiteral("连接服务器失败，请检查网络连接。")});
    EXPECT_EQ(m_fakes.prompts.Last().owner, form.get());
    // The dialog asks its opener to end the program instead of quitting by itself.
    EXPECT_TRUE(form->QuitRequested());
    EXPECT_FALSE(form->Connected());
    // No movie is created when construction cannot connect.
    EXPECT_EQ(m_fakes.movies.created, 0);

    // The modal run ends by itself: nothing shows and no click is awaited.
    bool shown = false;
    bool watchdog = false;
    // A watchdog: if exec waited for input, this closes the modal dialog after 3 seconds and marks
    // the failure.
    QTimer::singleShot(3000, [&] {
        watchdog = true;
        if (QWidget* modal = QApplication::activeModalWidget())
            modal->close();
    });
    struct ShowSpy : QObject
    {
        bool* shown;
        bool eventFilter(QObject*, QEvent* event) override
        {
            // Records any Show event; returning false lets the event pass on.
            if (event->type() == QEvent::Show)
                *shown = true;
            return false;
        }
    } spy;
    spy.shown = &shown;
    form->installEventFilter(&spy);
    // exec must return Rejected without the dialog ever being shown.
    EXPECT_EQ(form->exec(), QDialog::Rejected);
    EXPECT_FALSE(shown);
    EXPECT_FALSE(watchdog);
    for (QWidget* window : QApplication::topLevelWidgets())
        EXPECT_FALSE(window->isVisible()) << window->metaObject()->className();

    // The dialog left no quit in the queue for some other loop to swallow: ending the
    // program is the opener's, through QuitRequested().
    QEventLoop loop;
    // A stray quit already in the queue would end this loop before the timer fires, and exec would
    // not return 7.
    QTimer::singleShot(50, &loop, [&loop] { loop.exit(7); });
    EXPECT_EQ(loop.exec(), 7);
}

TEST(VerificationCode, StaysWithinItsRangeAndChangesWithTheSecond)
{
    int lowest = 1 << 30;
    int highest = 0;
    std::set<std::string> consecutive;
    const std::uint32_t now = static_cast<std::uint32_t>(std::time(nullptr));
    for (std::uint32_t i = 0; i < 100000; ++i) {
        // The first 50000 seeds are small integers; the rest are consecutive seconds counted from
        // now.
        const std::uint32_t seed = i < 50000 ? i : now + i;
        const std::string code = VerificationCode(seed);
        ASSERT_EQ(code.size(), 6u) << code;
        const int value = std::stoi(code);
        lowest = std::min(lowest, value);
        highest = std::max(highest, value);
        // The first 1000 seeds are consecutive, so more than 950 distinct codes shows that
        // neighbouring seeds rarely collide.
        if (i < 1000)
            consecutive.insert(code);
    }
    EXPECT_GE(lowest, 100000);
    EXPECT_LE(highest, 132767);
    // The whole range is used, and visitors a second apart get different codes.
    EXPECT_LT(lowest, 100100);
    EXPECT_GT(highest, 132667);
    EXPECT_GT(consecutive.size(), 950u);
    // The same seed gives the same code, so the generator is deterministic.
    EXPECT_EQ(VerificationCode(now), VerificationCode(now));
}

TEST_F(RegFormTest, LayoutLimitsAndKeys)
{
    QWidget mainWindow;
    mainWindow.setGeometry(100, 80, 681, 600);
    QDialog loginDialog(&mainWindow);
    // The login dialog is the parent, yet the form is expected to centre on the main window above
    // it.
    loginDialog.setGeometry(600, 500, 302, 212);
    TRegForm form(&loginDialog, m_session, m_db, m_settings, m_platform);

    EXPECT_EQ(form.windowTitle(), QStringLiteral("注册"));
    EXPECT_EQ(form.minimumSize(), QSize(507, 348));
    EXPECT_EQ(form.maximumSize(), QSize(507, 348));
    EXPECT_EQ(form.geometry().center(), mainWindow.geometry().center());
    EXPECT_EQ(form.ShockwaveFlash1()->Widget()->geometry(), QRect(233, 3, 273, 182));

    // A fresh QLineEdit supplies the default maximum length for the fields that set no limit.
    const QLineEdit unlimited;
    const struct
    {
        QLineEdit* edit;
        int maxLength;
        bool masked;
    } edits[] = {
        {Control<QLineEdit>(form, "Edit1"), 10, false},
        {Control<QLineEdit>(form, "Edit2"), 12, true},
        {Control<QLineEdit>(form, "Edit3"), unlimited.maxLength(), true},
        {Control<QLineEdit>(form, "Edit5"), 4, false},
        {Control<QLineEdit>(form, "Edit6"), 20, false},
        {Control<QLineEdit>(form, "Edit7"), unlimited.maxLength(), false},
        {Control<QLineEdit>(form, "Edit8"), 12, false},
        {Control<QLineEdit>(form, "Edit9"), 25, false},
        {Control<QLineEdit>(form, "Edit4"), unlimited.maxLength(), false},
    };
    for (const auto& e : edits) {
        EXPECT_EQ(e.edit->maxLength(), e.maxLength);
        EXPECT_EQ(e.edit->echoMode() == QLineEdit::Password, e.masked);
    }
    const QComboBox* sex = Control<QComboBox>(form, "ComboBox1");
    EXPECT_EQ(sex->count(), 2);
    EXPECT_EQ(sex->itemText(1), QStringLiteral("女"));
    EXPECT_EQ(sex->currentText(), QStringLiteral("男"));
    EXPECT_TRUE(Control<QPlainTextEdit>(form, "Memo1")->isReadOnly());

    const char* order[] = {"Edit1", "Edit2", "Edit3",     "Edit5", "Edit6",   "Edit7",
                           "Edit8", "Edit9", "ComboBox1", "Edit4", "Button1", "Memo1"};
    // Walks the focus chain from Edit1, skipping widgets that take no focus or lie outside the
    // form, and expects the table's order.
    QWidget* w = Control<QLineEdit>(form, "Edit1");
    for (const char* name : order) {
        const QWidget* want = Control<QWidget>(form, name);
        while (w->focusPolicy() == Qt::NoFocus || !form.isAncestorOf(w))
            w = w->nextInFocusChain();
        EXPECT_EQ(w, want) << w->metaObject()->className();
        w = w->nextInFocusChain();
    }

    // Neither Enter nor Escape registers or closes.
    Entry entry;
    entry.name = "carol";
    Fill(form, entry);
    int finished = 0;
    QObject::connect(&form, &QDialog::finished, [&finished] { ++finished; });
    // Both Enter keys and Escape are sent to the code field; finished must not fire and no prompt
    // may appear.
    for (int key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(Control<QLineEdit>(form, "Edit4"), &press);
    }
    EXPECT_EQ(finished, 0);
    EXPECT_TRUE(m_fakes.prompts.entries.empty());
    EXPECT_EQ(Accounts(), 0);
}

} // namespace
