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

    // "Safe travel on" beside the panes while the limits are in force, "Stage outside the safe travel"
    // while the stage stands outside the box; hidden otherwise.
    void showSafeTravel(bool on, bool stageOutside = false);
    QLabel* safeTravelLabel() const { return safeTravel_; }
    // "Script connected" while a script holds the window's control socket.
    void showScriptConnected(bool connected);
    QLabel* scriptLabel() const { return scriptNote_; }

signals:
    void resolutionPaneDoubleClicked();
    void velocityPaneDoubleClicked();

protected:
    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QLabel* panes_[kPaneCount] = {};
    QString texts_[kPaneCount];
    QLabel* prompt_ = nullptr;
    QLabel* safeTravel_ = nullptr;
    QLabel* scriptNote_ = nullptr;
    QStackedLayout* stack_ = nullptr;
};

// The second bar along the bottom: the note of the resolution dialog at its left, and where a
// command-list run stands at its right, whole, while the run goes on.
class NoteBar : public QWidget {
    Q_OBJECT
public:
    explicit NoteBar(QWidget* parent = nullptr);
    void drawNote(const QString& text);
    QString note() const { return note_; }
    // Where a command-list run stands; empty hides it.
    void showRunProgress(const QString& text);
    QLabel* runProgressLabel() const { return runProgress_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString note_;
    QLabel* runProgress_ = nullptr;
};

}  // namespace vorix
