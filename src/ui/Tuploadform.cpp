/*
 * Implements the video upload dialog: the constructor builds the designed controls and connects
 * the two buttons to their handlers. The upload handler reads the entries as GBK. It refuses an
 * empty or over-long title, an empty address, and a score that fails to convert or is too large,
 * then passes everything to UploadVideo and turns each outcome into a warning. Only a published
 * video closes the dialog as Accepted. The test handler plays the typed address in the video
 * window, modally, without storing anything.
 */
#include "ui/Tuploadform.h"

#include "client/Publishing.h"
#include "core/GbkText.h"
#include "core/StrToInt.h"
#include "core/Substring.h"
#include "platform/Platform.h"
#include "ui/Controls.h"
#include "ui/Palette.h"
#include "ui/Placement.h"
#include "ui/TextBridge.h"
#include "ui/Tflashform.h"

#include <QLabel>
#include <QLineEdit>

#include <memory>

namespace {

// Bound on the trimmed title's length in GBK bytes, not in characters.
constexpr std::size_t kMaxTitleBytes = 80;
constexpr int kMaxRequiredScore = 32767;

} // namespace

TUploadForm::TUploadForm(QWidget* owner, const Session& session, DbSession& db, Platform& platform,
                         Clock clock)
    : DesignedDialog(owner)
    , m_session(session)
    , m_db(db)
    , m_platform(platform)
    , m_clock(std::move(clock))
{
    BuildControls(owner);
}

TUploadForm::~TUploadForm() = default;

void TUploadForm::BuildControls(QWidget* owner)
{
    SetUpForm(m_ui);
    // Centred over the main window, the owner.
    CentreOverMainWindow(this, owner);
    // The score label and its entry are shown in red.
    SetTextColor(m_ui.Label3, palette::Red);
    SetTextColor(m_ui.Edit4, palette::Red);
    // As wide as designed, as high as its text.
    m_ui.Label4->resize(m_ui.Label4->width(), m_ui.Label4->sizeHint().height());
    // Typing starts in the title entry.
    m_ui.Edit1->setFocus();

    connect(m_ui.SpeedButton1, &QToolButton::clicked, this, &TUploadForm::SpeedButton1Click);
    connect(m_ui.SpeedButton2, &QToolButton::clicked, this, &TUploadForm::SpeedButton2Click);
}

void TUploadForm::Warn(const QString& text)
{
    m_platform.prompts.Warn(this, text);
}

void TUploadForm::SpeedButton1Click()
{
    // Title and address are checked trimmed but stored as typed.
    const std::string title = QToGbk(m_ui.Edit1->text());
    const std::string link = QToGbk(m_ui.Edit2->text());
    const std::string requiredScore = Trim(QToGbk(m_ui.Edit4->text()));
    if (Trim(title).empty()) {
        Warn(QStringLiteral("请输入视频名称。"));
        return;
    }
    if (GbkLength(Trim(title)) > kMaxTitleBytes) {
        Warn(QStringLiteral("视频名称太长了。"));
        return;
    }
    if (Trim(link).empty()) {
        Warn(QStringLiteral("请输入视频链接地址。"));
        return;
    }

    // The score a viewer needs: any integer up to 32767. It is stored as typed (trimmed),
    // e.g. "$0A", and converted again when the video is opened.
    try {
        // Only values above the maximum are refused here; text StrToInt cannot read throws instead
        // and is reported with the converter's own message.
        if (StrToInt(requiredScore) > kMaxRequiredScore) {
            Warn(QStringLiteral("请输入合法数字。"));
            return;
        }
    } catch (const ConvertError& error) {
        Warn(GbkToQ(error.what()));
        return;
    }

    // The title and link go in as typed and the score trimmed, with the session's user name and
    // the dialog's clock.
    const VideoUpload upload =
        UploadVideo(m_db, m_session.UserName, title, link, requiredScore, m_clock);
    // Every kind but Published warns and returns, so the dialog keeps its entries for another try.
    switch (upload.kind) {
    case VideoUpload::Kind::Published: break;
    case VideoUpload::Kind::ScoreUnread: Warn(QStringLiteral("获取个人积分信息失败。")); return;
    case VideoUpload::Kind::NotANumber: Warn(GbkToQ(upload.error)); return;
    case VideoUpload::Kind::PointsNotStored: Warn(QStringLiteral("更新个人积分信息失败。")); return;
    case VideoUpload::Kind::VideoNotStored: Warn(QStringLiteral("上传视频信息失败。")); return;
    }
    Warn(QStringLiteral("上传成功，恭喜获得2个积分。"));
    // Reached only after Published, after the success message has been shown.
    accept();
}

void TUploadForm::SpeedButton2Click()
{
    const std::string address = QToGbk(m_ui.Edit3->text());
    // Only blank input is refused; no other check is made on the address before it is played.
    if (Trim(address).empty()) {
        Warn(QStringLiteral("请输入测试链接地址。"));
        return;
    }
    // The address goes to the player as typed.
    const auto player = std::make_unique<TFlashForm>(
        this, TFlashForm::Mode::Test, TFlashForm::TestTitle(), address, m_db, m_platform);
    // Blocks until the player closes; the unique_ptr then destroys it when the handler returns.
    player->exec();
}
