// The status bar of the stage window: resolution, velocity and the position under the pointer in
// eight fixed panes, five tool tips, a double-click on the resolution or velocity pane to change it,
// and the prompt of whatever command the pointer rests on.
#pragma once

#include <QRect>
#include <QWidget>

class QLabel;
class QStackedLayout;

namespace vorix {

class CStageStatusBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPaneCount = 8;

    explicit CStageStatusBar(QWidget* parent = nullptr);

    // A leading tab centres the text in its pane, two leading tabs align it to the right.
    void SetPaneText(int pane, const QString& text);
    QString paneText(int pane) const { return texts_[pane]; }
    QLabel* pane(int index) const { return panes_[index]; }
    QRect paneRect(int index) const;
    // The index of the pane under a point, kPaneCount when none.
    int OnToolHitTest(const QPoint& point) const;
    // The tip shown for a point, empty where there is none.
    static QString toolTipAt(const QPoint& point);

    // The prompt of a command: shown across the whole bar while it is not empty.
    void showPrompt(const QString& prompt);
    QString prompt() const;

    // "Safe travel on" beside the panes while the limits are in force; hidden otherwise.
    void showSafeTravel(bool on);
    QLabel* safeTravelLabel() const { return safeTravel_; }
    // "Script connected" while a script holds the window's control socket.
    void showScriptConnected(bool connected);
    QLabel* scriptLabel() const { return scriptNote_; }
    // Where a command-list run stands, beside the panes; empty hides it.
    void showRunProgress(const QString& text);
    QLabel* runProgressLabel() const { return runProgress_; }

signals:
    void resolutionPaneDoubleClicked();
    void velocityPaneDoubleClicked();

protected:
    bool event(QEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QLabel* panes_[kPaneCount] = {};
    QString texts_[kPaneCount];
    QLabel* prompt_ = nullptr;
    QLabel* safeTravel_ = nullptr;
    QLabel* scriptNote_ = nullptr;
    QLabel* runProgress_ = nullptr;
    QStackedLayout* stack_ = nullptr;
};

// The second bar along the bottom, which only carries the note of the resolution dialog.
class NoteBar : public QWidget {
    Q_OBJECT
public:
    explicit NoteBar(QWidget* parent = nullptr);
    void drawNote(const QString& text);
    QString note() const { return note_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString note_;
};

}  // namespace vorix
