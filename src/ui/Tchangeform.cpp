/*
 * Runs the change-password dialog. Construction builds the form and connects through
 * PasswordChange, and a failed connection warns and marks the dialog unusable. Button1 checks the
 * four boxes in order and stops at the first failure, then hands the name and both passwords to
 * PasswordChange::Change and reports its outcome. Button2 empties the boxes.
 */
#include "ui/Tchangeform.h"

#include "client/PasswordChange.h"
#include "platform/Platform.h"
#include "ui/Controls.h"
#include "ui/Placement.h"
#include "ui/TextBridge.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TChangeForm::TChangeForm(QWidget* owner, Session& session, DbSession& db, const Settings& settings,
                         Platform& platform)
    : DesignedDialog(owner, Qt::MSWindowsFixedSizeDialogHint)
    , m_platform(platform)
    , m_change(std::make_unique<PasswordChange>(session, db, settings))
{
    // The layout is built before the connection is tried, so the failure warning has a laid-out
    // dialog as its owner.
    BuildLayout(owner);

    // The outcome is the whole program's (PasswordChange::Connect).
    if (!m_change->Connect()) {
        m_platform.prompts.Warn(this, QStringLiteral("连接数据服务器失败。"));
        // Per the header, exec() then returns Rejected at once without showing the window.
        MarkUnusable();
    }
}

TChangeForm::~TChangeForm() = default;

void TChangeForm::BuildLayout(QWidget* owner)
{
    SetUpForm(m_ui);
    QPalette colours = palette();
    // The window takes the application's button colour.
    colours.setColor(QPalette::Window, QApplication::palette().color(QPalette::Button));
    setPalette(colours);
    CentreOverMainWindow(this, owner);

    // Edit4, the old password, is left unmasked; only the two new-password boxes hide their text.
    MaskPassword(m_ui.Edit2);
    MaskPassword(m_ui.Edit3);
    connect(m_ui.Button1, &QPushButton::clicked, this, &TChangeForm::Button1Click);
    connect(m_ui.Button2, &QPushButton::clicked, this, &TChangeForm::Button2Click);
    m_ui.Edit1->setFocus();
}

void TChangeForm::Button1Click()
{
    // Nothing is trimmed: a name or password of blanks is a text like any other.
    const std::string name = QToGbk(m_ui.Edit1->text());
    const std::string oldPassword = QToGbk(m_ui.Edit4->text());
    const std::string newPassword = QToGbk(m_ui.Edit2->text());
    const std::string confirmation = QToGbk(m_ui.Edit3->text());
    // Emptiness is tested on the GBK bytes as typed, so a box of blanks passes.
    if (name.empty() || oldPassword.empty()) {
        m_platform.prompts.Warn(this, QStringLiteral("用户名或旧密码不能为空。"));
        return;
    }
    if (newPassword.empty() || confirmation.empty()) {
        m_platform.prompts.Warn(this, QStringLiteral("新密码不能为空。"));
        return;
    }
    if (confirmation != newPassword) {
        m_platform.prompts.Warn(this, QStringLiteral("密码确认不正确。"));
        return;
    }
    // The account step's own message boxes have no owner window. The dialog stays open.
    switch (m_change->Change(name, oldPassword, confirmation)) {
    case PasswordChange::Outcome::Changed:
    // Both outcomes show the same reminder.
    case PasswordChange::Outcome::AlreadyChanged:
        m_platform.prompts.Warn(nullptr,
                                QStringLiteral("请记住新的密码，下次登录按本次修改的密码验证。"));
        return;
    case PasswordChange::Outcome::WrongOldPassword:
        m_platform.prompts.Warn(this, QStringLiteral("用户名或旧密码不正确。"));
        return;
    case PasswordChange::Outcome::Failed:
        m_platform.prompts.Warn(nullptr, QStringLiteral("密码修改失败，请重修修改。"));
        return;
    // NotTried shows no message.
    case PasswordChange::Outcome::NotTried: return;
    }
}

void TChangeForm::Button2Click()
{
    // Focus stays wherever it was; only the texts go.
    m_ui.Edit1->clear();
    m_ui.Edit2->clear();
    m_ui.Edit3->clear();
    m_ui.Edit4->clear();
}
