#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

#include "framework/FrameWindow.h"

class QProgressBar;
class QWidget;

// Keeps the main frame alive and honest during a long file read, from the reader's progress
// calls. Once the read has taken more than half a second, a progress bar with the file's name
// takes the status bar's message pane, and every later call lets the window repaint. From
// then on menus and toolbars are disabled and user input is dropped, so no command can run in
// the middle of the read; Esc and closing the window (its close box, the window manager's
// close) stop a read that can stop. The end (the destructor) puts everything back, with the
// idle text in the message pane, and honours a close asked for meanwhile. A read that runs on
// another thread has the window run from its start through Turn: paints and timers go on, and
// input is dropped or stops the read the same way.
class LoadProgress final : public QObject {
public:
    // Monotonic milliseconds.
    using Clock = std::function<int64_t()>;

    // A null frame (no window yet, as at start-up) shows nothing.
    LoadProgress(FrameWindow* pFrame, const QString& fileName);
    ~LoadProgress() override;
    LoadProgress(const LoadProgress&) = delete;
    LoadProgress& operator=(const LoadProgress&) = delete;

    // The reader's progress: bytes read so far of the file's total (0 when unknown).
    void Step(uint64_t done, uint64_t total);
    // Between the reports of a read on another thread: lets the window run (paints, timers,
    // the window system's traffic; user input is dropped) without showing anything more.
    void Turn();
    // A read that can stop early: Esc, or closing the window, calls `cancel` while the window
    // runs (from the first Turn, or once the progress shows). The close itself comes once this
    // ends; without a `cancel` it waits for the end of the read.
    void SetCancel(std::function<void()> cancel) { m_cancel = std::move(cancel); }

    static constexpr int64_t kShowAfterMs = 500;
    // Tests put a clock of their own here; an empty one brings the real clock back.
    static void SetClock(Clock clock);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Show();
    void Hide();
    void Guard(); // input dropped and a close held back from now on

    QPointer<FrameWindow> m_pFrame;
    QString m_strFileName;
    int64_t m_startMs = 0;
    QProgressBar* m_pBar = nullptr;
    std::unique_ptr<FrameWindow::SuspendGuard> m_pSuspension; // the bars, greyed during the read
    bool m_bGuarding = false;
    bool m_bCloseRequested = false;
    std::function<void()> m_cancel;
};
