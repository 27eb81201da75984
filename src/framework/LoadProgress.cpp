/*
 * Shows the progress of a file read and keeps the window alive by running the event loop from
 * inside the reader's calls. Step waits for the threshold, then has Show put up the bar, grey the
 * frame's bars and install an application-wide event filter; Turn installs the same filter without
 * showing anything. While it is installed, the filter drops user input and turns Esc or a close of
 * the frame into a call of the cancel function. The destructor undoes whichever of the two states
 * was reached and then queues a close that was held back.
 */
#include "framework/LoadProgress.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QProgressBar>
#include <QStatusBar>

#include <algorithm>
#include <chrono>
#include <utility>

#include "framework/FrameWindow.h"
#include "framework/StandardIds.h"
#include "framework/StringTable.h"

namespace {

// An empty function tests as false, which makes NowMs fall back to the steady clock; that one does
// not jump when the system time is set.
LoadProgress::Clock& TestClock() {
    static LoadProgress::Clock clock;
    return clock;
}

int64_t NowMs() {
    if (const LoadProgress::Clock& clock = TestClock())
        return clock();
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Paints, timers and close events are not listed, so they pass; ShortcutOverride is dealt with in
// the filter itself.
bool IsUserInput(QEvent::Type type) {
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::InputMethod:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
        return true;
    default:
        return false;
    }
}

} // namespace

void LoadProgress::SetClock(Clock clock) {
    TestClock() = std::move(clock);
}

LoadProgress::LoadProgress(FrameWindow* pFrame, const QString& fileName)
    : m_pFrame(pFrame), m_strFileName(fileName), m_startMs(NowMs()) {}

LoadProgress::~LoadProgress() {
    // With a bar up, Hide undoes everything, the filter and a pending close included; the rest
    // serves a read that only ever used Turn.
    if (m_pBar) {
        Hide();
        return;
    }
    if (!m_bGuarding)
        return;
    // Input held back meanwhile reaches the window now, as after a read on this thread.
    qApp->removeEventFilter(this);
    // Queued, so that the close runs from the event loop after this destructor has finished.
    if (m_bCloseRequested && m_pFrame)
        QMetaObject::invokeMethod(m_pFrame.data(), &QWidget::close, Qt::QueuedConnection);
}

void LoadProgress::Step(uint64_t done, uint64_t total) {
    const int64_t now = NowMs();
    if (!m_pBar) {
        // Strictly more than the threshold: at 500 ms nothing shows yet, at 501 ms the bar
        // appears.
        if (!m_pFrame || !m_pFrame->isVisible() || now - m_startMs <= kShowAfterMs)
            return;
        Show();
    }
    // Scaled to the bar's range of 0 to 1000: 3 of 8 bytes gives 375, and a count beyond the total
    // stays at 1000.
    if (total > 0)
        m_pBar->setValue(static_cast<int>(std::min(done, total) * 1000 / total));
    else
        m_pBar->setRange(0, 0); // size unknown: a busy bar
    // Everything, user input included: the filter drops it, and takes Esc and a close request
    // (the window manager's too) as the order to stop.
    QCoreApplication::processEvents();
}

void LoadProgress::Turn() {
    if (!m_pFrame)
        return;
    // Before the events are processed, so that input already waiting meets the filter.
    Guard();
    QCoreApplication::processEvents();
}

void LoadProgress::Guard() {
    // Both Turn and Show come here, in either order; only the first call installs the filter.
    if (m_bGuarding)
        return;
    m_bGuarding = true;
    qApp->installEventFilter(this);
}

void LoadProgress::Show() {
    QStatusBar* pStatus = m_pFrame->findChild<QStatusBar*>(QString(), Qt::FindDirectChildrenOnly);
    m_pFrame->SetMessageText(m_pFrame->Strings().Load(ids::FW_IDS_READING_FILE).arg(m_strFileName));
    // A leaving pointer or a closing menu calls SetMessageToIdle, which does nothing while the
    // message is held.
    m_pFrame->HoldMessage(true);
    m_pBar = new QProgressBar(pStatus ? static_cast<QWidget*>(pStatus) : m_pFrame.data());
    m_pBar->setObjectName(QStringLiteral("LoadProgressBar"));
    m_pBar->setRange(0, 1000);
    m_pBar->setMaximumWidth(m_pBar->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 30);
    if (pStatus)
        pStatus->addWidget(m_pBar); // right after the message text, inside the message pane
    m_pBar->show();

    m_pSuspension = std::make_unique<FrameWindow::SuspendGuard>(
        *m_pFrame, FrameWindow::SuspendGuard::DisableBars);
    Guard();
    QGuiApplication::setOverrideCursor(Qt::BusyCursor);
}

void LoadProgress::Hide() {
    // Whatever input is still on its way is delivered now, into the filter.
    QCoreApplication::processEvents();
    // The filter goes only after the events above have run; removed sooner, they would reach the
    // widgets as real input.
    QGuiApplication::restoreOverrideCursor();
    qApp->removeEventFilter(this);
    m_bGuarding = false;
    m_pSuspension.reset();
    delete m_pBar;
    m_pBar = nullptr;
    if (!m_pFrame)
        return;
    // Released first, since SetMessageToIdle returns early while the message is held.
    m_pFrame->HoldMessage(false);
    m_pFrame->SetMessageToIdle();
    if (m_bCloseRequested)
        QMetaObject::invokeMethod(m_pFrame.data(), &QWidget::close, Qt::QueuedConnection);
}

bool LoadProgress::eventFilter(QObject* watched, QEvent* event) {
    // Noted even when there is no cancel function: the close is refused now and asked for again at
    // the end. Other windows' close events pass.
    if (event->type() == QEvent::Close && watched == m_pFrame) {
        m_bCloseRequested = true;
        if (m_cancel)
            m_cancel();
        event->ignore();
        return true;
    }
    // Without a cancel function Esc falls through and is dropped like any other key.
    if (m_cancel && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        m_cancel();
        return true;
    }
    if (event->type() == QEvent::ShortcutOverride) {
        // Qt then sends the key as an ordinary KeyPress, which comes back to this filter; that is
        // how Esc still gets to the branch above.
        event->accept(); // taken, so that no shortcut fires
        return true;
    }
    return IsUserInput(event->type());
}
