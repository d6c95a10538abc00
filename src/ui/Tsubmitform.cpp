/*
 * Runs the quick-post submission dialog. The user types a title and an address, and SpeedButton1
 * checks them trimmed, stores them as typed through SubmitQuickPost under the session's user name
 * and the injected clock's time, and closes with accept() only on success. Every message goes
 * through Warn, with the dialog as owner.
 */
#include "ui/Tsubmitform.h"

#include "client/Publishing.h"
#include "core/GbkText.h"
#include "core/Substring.h"
#include "platform/Platform.h"
#include "ui/Controls.h"
#include "ui/Palette.h"
#include "ui/Placement.h"
#include "ui/TextBridge.h"

#include <QLabel>
#include <QLineEdit>

namespace {

// The limit is compared with GbkLength of the trimmed title; a title measuring 81 is refused.
constexpr std::size_t kMaxTitleBytes = 80;

} // namespace

TSubmitForm::TSubmitForm(QWidget* owner, const Session& session, DbSession& db, Platform& platform,
                         Clock clock)
    : DesignedDialog(owner)
    , m_session(session)
    , m_db(db)
    , m_platform(platform)
    , m_clock(std::move(clock))
{
    BuildControls(owner);
}

TSubmitForm::~TSubmitForm() = default;

void TSubmitForm::BuildControls(QWidget* owner)
{
    SetUpForm(m_ui);
    // Centred over the main window, the owner.
    CentreOverMainWindow(this, owner);
    SetTextColor(m_ui.Label2, palette::Red);
    SetTextColor(m_ui.Label4, palette::Red);
    m_ui.Edit1->setFocus();

    connect(m_ui.SpeedButton1, &QToolButton::clicked, this, &TSubmitForm::SpeedButton1Click);
}

void TSubmitForm::Warn(const QString& text)
{
    m_platform.prompts.Warn(this, text);
}

void TSubmitForm::SpeedButton1Click()
{
    // Title and address are checked trimmed but stored as typed; the address's form is
    // the poster's business.
    const std::string title = QToGbk(m_ui.Edit1->text());
    const std::string link = QToGbk(m_ui.Edit2->text());
    if (Trim(title).empty()) {
        Warn(QStringLiteral("请快贴标题名称。"));
        return;
    }
    if (GbkLength(Trim(title)) > kMaxTitleBytes) {
        Warn(QStringLiteral("标题名称太长啦。"));
        return;
    }
    if (Trim(link).empty()) {
        Warn(QStringLiteral("请输入快贴网址。"));
        return;
    }

    // On failure the dialog stays open with its entries, so the user can submit again.
    if (!SubmitQuickPost(m_db, m_session.UserName, title, link, m_clock)) {
        Warn(QStringLiteral("你的快贴提交不成功哦，快快重新提交你的一手信息吧。"));
        return;
    }
    Warn(QStringLiteral("上传成功。"));
    // Accepted means the post was stored.
    accept();
}
