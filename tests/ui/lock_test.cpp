// The screen lock with the real unlock dialog, driven while its modal run waits.
#include "MainFormFixture.h"

#include "ui/Tloginform.h"

#include <QApplication>
#include <QLineEdit>
#include <QTimer>

#include <utility>
#include <vector>

namespace {

using Attempt = std::pair<QString, QString>; // name, password

// Fixture for the screen lock: it presses the lock button, drives the unlock dialog from a timer,
// and keeps the dialog's caption for the test to check after LockAndTry returns.
class ScreenLock : public MainFormFixture
{
protected:
    // Clicks 锁定 and, once the unlock dialog runs, tries the attempts in order; a dialog
    // still open after them is closed, as the user giving up does.
    void LockAndTry(std::vector<Attempt> attempts)
    {
        // A zero-delay single shot fires only once an event loop runs, which here is the unlock
        // dialog's modal run started by the click below; queuing it before Click keeps it pending
        // for that loop. The lambda takes its own copy of the attempts.
        QTimer::singleShot(0, [attempts = std::move(attempts), this] {
            // The dialog is found as the active modal widget, so the checks below only go on if
            // that widget is a TLoginForm.
            auto* dialog = qobject_cast<TLoginForm*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            m_lockCaption = dialog->windowTitle();
            for (const Attempt& a : attempts) {
                // An accepted attempt closes the dialog, so the remaining attempts are skipped; in
                // "wrong password, then right" both run, and the loop ends only because the list
                // does.
                if (!dialog->isVisible())
                    break;
                FindControl<QLineEdit>(*dialog, "Edit1")->setText(a.first);
                FindControl<QLineEdit>(*dialog, "Edit2")->setText(a.second);
                dialog->SpeedButton1Click();
            }
            // Rejecting stands for the user giving up; the "given up" case, with no attempts,
            // reaches only this step.
            if (dialog->isVisible())
                dialog->reject();
        });
        Click("SpeedButton15");
    }

    // Written inside the timer lambda during the modal run and read by the tests after the lock
    // ends.
    QString m_lockCaption;
};

// Datagrams shorter than 29 bytes give an empty name; otherwise the name is the zero-terminated
// text from byte 8, e.g. "demo" at bytes 8 to 11 followed by a zero byte gives "demo".
std::string NameOf(const std::string& datagram)
{
    return datagram.size() >= 29 ? std::string(datagram.c_str() + 8) : std::string();
}

} // namespace

TEST_F(ScreenLock, UnlocksOnlyWithTheSessionsExactNameAndPassword)
{
    const QString wrong = "用户名或密码不正确，解锁失败。";
    struct Case
    {
        const char* what;
        std::vector<Attempt> attempts;
        int warnings;
        bool unlocked;
    };
    // warnings counts the "wrong name or password" prompts; a trailing blank or another letter
    // case in the name fails, so the name must match exactly.
    const Case cases[] = {
        {"exact", {{"demo", "demo123"}}, 0, true},
        {"wrong password, then right", {{"demo", "demo12"}, {"demo", "demo123"}}, 1, true},
        {"blank after the name", {{"demo ", "demo123"}}, 1, false},
        {"other letter case", {{"Demo", "demo123"}}, 1, false},
        {"given up", {}, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared on each pass so the prompts compared below belong to this case alone.
        m_fake.prompts.entries.clear();
        TMainForm& form = StartAsDemo();
        LockAndTry(c.attempts);
        EXPECT_EQ(m_lockCaption, "Zumalo已锁定");
        EXPECT_EQ(m_fake.prompts.Texts(), QStringList(QList<QString>(c.warnings, wrong)));
        EXPECT_EQ(form.isVisible(), c.unlocked);
        // Failing to unlock asks the program to quit, so visibility and the quit request are
        // always opposite.
        EXPECT_EQ(form.QuitRequested(), !c.unlocked);
        if (c.unlocked) {
            EXPECT_EQ(form.windowTitle(), "欢迎demo回来");
        }
        // Each case ends the window so the next StartAsDemo begins from a fresh start-up.
        Destroy();
    }
}

TEST_F(ScreenLock, UnlockNeedsNoDatabase)
{
    TMainForm& form = StartAsDemo();
    // With the database closed, unlocking still succeeds, so the check goes against the logged-in
    // session rather than the stored accounts.
    m_db->Close();
    LockAndTry({{"demo", "demo123"}});
    EXPECT_TRUE(form.isVisible());
    EXPECT_FALSE(form.QuitRequested());
}

TEST_F(ScreenLock, GivingUpEndsTheProgramAndSaysGoodbye)
{
    TMainForm& form = StartAsDemo();
    LockAndTry({});
    EXPECT_TRUE(form.QuitRequested());
    EXPECT_FALSE(form.isVisible());
    EXPECT_FALSE(MessageLoopWanted(form, false));
    Destroy();
    // Read after Destroy so the notice sent on shutdown is included; its first byte is 2 and it
    // carries the session name.
    const auto sent = Datagrams();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back()[0], 2); // logout notice
    EXPECT_EQ(NameOf(sent.back()), "demo");
}
