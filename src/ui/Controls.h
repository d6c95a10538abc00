#pragma once

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QWidget>

#include <vector>

// Shows a "*" for every character typed, whatever the style's own mask character is.
void MaskPassword(QLineEdit* edit);

// A label that reports clicks, pointer movement and the pointer leaving, the events the
// window binds its handlers to. Also serves as a picture (setPixmap).
class ClickLabel final : public QLabel
{
    Q_OBJECT
public:
    explicit ClickLabel(const QString& text, QWidget* parent);
    explicit ClickLabel(QWidget* parent); // no text, as a form builds it

signals:
    void clicked();
    void mouseMoved();
    void mouseLeft();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
};

// Sets a label's text and fits the label to it from its left edge, as the design's
// auto-size labels grow with their text.
void SetCaption(QLabel* label, const QString& text);

// A dialog that only its own buttons end. The designed dialogs have no cancel button, so
// Escape does nothing, and no default button, so Enter presses nothing.
class ButtonOnlyDialog : public QDialog
{
    Q_OBJECT
public:
    using QDialog::QDialog;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// A dialog laid out by its .ui file (Designer): a window of fixed size whose title bar has
// the system menu and a close button, plus what extraFlags adds.
//
// A dialog whose construction failed (it could not connect) is never shown: MarkUnusable(),
// and exec() returns Rejected at once, so that the opener's modal run ends before it starts.
class DesignedDialog : public ButtonOnlyDialog
{
    Q_OBJECT
public:
    // False when construction failed.
    bool Usable() const { return m_usable; }
    // Runs the dialog modally, or returns Rejected at once when construction failed.
    int exec() override;

protected:
    explicit DesignedDialog(QWidget* owner, Qt::WindowFlags extraFlags = {});

    // Builds the controls of the dialog's .ui and finishes what Designer cannot say: the
    // dialog keeps the size it was designed at; a control with the dynamic property
    // "fontPixelSize" gets its font at that pixel size (a .ui font has points only, the
    // design's fonts are in pixels); a label with "autoSize" set fits its text, as the
    // design's auto-size labels do.
    template <class Form> void SetUpForm(Form& form)
    {
        form.setupUi(this);
        FinishForm();
    }
    void MarkUnusable() { m_usable = false; }

private:
    void FinishForm();

    bool m_usable = true;
};

// A flat speed button.
class SpeedButton final : public QToolButton
{
    Q_OBJECT
public:
    SpeedButton(const QString& caption, QWidget* parent, bool flat = true);
    explicit SpeedButton(QWidget* parent); // flat, no caption, as a form builds it
};

// A status bar of fixed-width panels; the last one takes the rest of the width.
class PanelStatusBar final : public QWidget
{
    Q_OBJECT
public:
    PanelStatusBar(const std::vector<int>& widths, QWidget* parent);
    // Without panels, as a form builds it; SetPanelWidths gives them.
    explicit PanelStatusBar(QWidget* parent);
    // Makes the panels, once, before the bar is first shown.
    void SetPanelWidths(const std::vector<int>& widths);
    void SetPanelText(int index, const QString& text);
    QString PanelText(int index) const;
    int PanelCount() const { return static_cast<int>(m_panels.size()); }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    std::vector<int> m_widths;
    std::vector<QLabel*> m_panels;
};
