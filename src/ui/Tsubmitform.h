#pragma once

#include "ui/Controls.h"
#include "ui_Tsubmitform.h"

#include "core/Session.h"
#include "core/TimeStamp.h"

#include <QDialog>

class DbSession;
struct Platform;

// The quick-post dialog: stores a title and a web address as a new quick post. Run it
// modally; Accepted means a post was stored and the quick-post list should be reloaded.
// It stays open through failed attempts, with the entries as typed. Its controls are those of
// Tsubmitform.ui: Label1, Label2, Edit1 (title), Label3, Label4, Edit2 (address), SpeedButton1.
class TSubmitForm final : public DesignedDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TSubmitForm)

public:
    // owner is the main window, over which the dialog is centred. The clock gives the
    // submission time (the local clock by default).
    TSubmitForm(QWidget* owner, const Session& session, DbSession& db, Platform& platform,
                Clock clock = {});
    ~TSubmitForm() override;

public slots:
    // Checks the entries and stores the post.
    void SpeedButton1Click();

private:
    void BuildControls(QWidget* owner);
    void Warn(const QString& text);

    const Session& m_session;
    DbSession& m_db;
    Platform& m_platform;
    Ui::TSubmitForm m_ui;
    Clock m_clock;
};
