#include "doc/QuorimapDoc.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTimer>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <sys/stat.h>

#include "core/LayoutReader.h"
#include "core/ThreadPriority.h"
#include "core/TimingLog.h"
#include "doc/FileFollower.h"
#include "doc/StartupRead.h"
#include "draw/FileName.h"
#include "framework/Application.h"
#include "framework/CommandUI.h"
#include "framework/DocTemplate.h"
#include "framework/FileDialog.h"
#include "framework/FrameWindow.h"
#include "framework/LoadProgress.h"
#include "framework/View.h"
#include "res/ResourceIds.h"

// Defined with the document that reads them, so a program linking the document never needs
// the application's objects for them; constant-initialised, so they exist before any
// application object is constructed.
constinit QString g_strStartupFile;
constinit bool g_bStartupPrint = false;

namespace {
using Map = CommandEntry<CQuorimapDoc>;
const Map kCommands[] = {
    Map::Command(res::ID_FILE_OPEN, &CQuorimapDoc::OnFileOpen),
    Map::Command(res::ID_FILE_RELOAD, &CQuorimapDoc::OnFileReload),
    Map::UpdateUI(res::ID_FILE_RELOAD, &CQuorimapDoc::OnUpdateFileReload),
    Map::Command(res::ID_FILE_AUTO_RELOAD, &CQuorimapDoc::OnFileAutoReload),
    Map::UpdateUI(res::ID_FILE_AUTO_RELOAD, &CQuorimapDoc::OnUpdateFileAutoReload),
};

const QString kAutoReloadKey = QStringLiteral("Settings/AutoReload");
} // namespace

namespace {

// A FIFO, a terminal or a socket: its open may wait for a writer and its read for ever.
bool IsStream(const QByteArray& path) {
    struct stat info {};
    return ::stat(path.constData(), &info) == 0 &&
           (S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode) || S_ISSOCK(info.st_mode));
}

// Runs `read` on a thread of its own while this, the UI thread, keeps the window running, and
// hands every progress report of the read to `progress` here, in the order made, until the
// user stops it (`stopped`). Without a thread to be had the read runs here, reporting straight
// to `progress`.
void ReadBesideWindow(LoadProgress& progress, const std::atomic<bool>& stopped,
                      const std::function<void(const LayoutProgress&)>& read) {
    std::mutex mutex;
    std::condition_variable wake;
    std::vector<std::pair<uint64_t, uint64_t>> reports;
    bool done = false;
    std::thread worker;
    try {
        worker = std::thread([&] {
            RunBelowTheWindow();
            read([&](uint64_t bytes, uint64_t total) {
                {
                    std::lock_guard lock(mutex);
                    reports.emplace_back(bytes, total);
                }
                wake.notify_one();
            });
            {
                std::lock_guard lock(mutex);
                done = true;
            }
            wake.notify_one();
        });
    } catch (const std::system_error&) {
        read([&progress](uint64_t bytes, uint64_t total) { progress.Step(bytes, total); });
        return;
    }
    std::vector<std::pair<uint64_t, uint64_t>> batch;
    for (bool finished = false; !finished;) {
        {
            // Short enough that paints and the window system's traffic never wait long.
            std::unique_lock lock(mutex);
            wake.wait_for(lock, std::chrono::milliseconds(5),
                          [&] { return done || !reports.empty(); });
            batch.swap(reports);
            finished = done;
        }
        for (const auto& [bytes, total] : batch) {
            if (stopped)
                break;
            progress.Step(bytes, total);
        }
        batch.clear();
        if (!finished)
            progress.Turn();
    }
    worker.join();
}

} // namespace

CQuorimapDoc::StartupReading CQuorimapDoc::StartupReadingOf(const QString& path, bool print) {
    if (path.right(7).compare(QLatin1String(".layout"), Qt::CaseInsensitive) != 0)
        return StartupReading::None;
    // A stream may wait for its writer for ever: it is read once the window shows, where the
    // read can be followed and cancelled. A print start shows no window, so it waits for the
    // stream here, as any command-line reader of a pipe does.
    if (!IsStream(EncodeFileName(path)))
        return StartupReading::File;
    return print ? StartupReading::Stream : StartupReading::OnceShown;
}

void CQuorimapDoc::ReadStartupFileAhead(const QString& path, bool print) {
    if (StartupReadingOf(path, print) == StartupReading::File)
        StartupRead::Begin(EncodeFileName(path));
}

CQuorimapDoc::CQuorimapDoc() : m_pGraph(std::make_shared<const GraphModel>()) {
    m_bStartupOpenPending = !g_strStartupFile.isEmpty();
    switch (StartupReadingOf(g_strStartupFile, g_bStartupPrint)) {
    case StartupReading::None:
        break;
    case StartupReading::OnceShown:
        m_bStartupStreamPending = true;
        break;
    case StartupReading::File:
    case StartupReading::Stream:
        LoadGraph(g_strStartupFile, ErrorReport::Box, true);
        break;
    }
}

CQuorimapDoc::~CQuorimapDoc() {
    if (m_releaser.joinable())
        m_releaser.join();
    // The last holder of the graph releases it.
}

bool CQuorimapDoc::OnNewDocument() {
    const bool ok = Document::OnNewDocument();
    FollowFile(); // an untitled document has no file to follow
    return ok;
}

void CQuorimapDoc::SetPathName(const QString& path, bool addToMRU) {
    Document::SetPathName(path, addToMRU);
    FollowFile();
}

bool CQuorimapDoc::OnOpenDocument(const QString& path) {
    if (m_bStartupOpenPending) {
        m_bStartupOpenPending = false;
        if (m_bStartupStreamPending) {
            m_bStartupStreamPending = false;
            if (FrameWindow* frame = GetDocTemplate() ? GetDocTemplate()->GetFrame() : nullptr) {
                QTimer::singleShot(0, frame, [this, path] {
                    if (LoadGraph(path))
                        UpdateAllViews(nullptr, kHintNewGraph);
                });
            }
        }
        return Document::OnOpenDocument(path);
    }
    // A recent-file entry: its graph first, so that a bad file changes nothing.
    return LoadGraph(path) && Document::OnOpenDocument(path);
}

void CQuorimapDoc::DeleteContents() {
    CancelViewDrawings();
    SetGraph(std::make_shared<const GraphModel>());
}

void CQuorimapDoc::OnFileOpen() {
    FrameWindow* parent = GetDocTemplate() ? GetDocTemplate()->GetFrame() : nullptr;
    const QString path = FileDialog::GetOpenFileName(parent, QStringLiteral("graph文件(*.layout)"));
    if (path.isEmpty() || !LoadGraph(path))
        return;
    SetPathName(path);
    UpdateAllViews(nullptr, kHintNewGraph);
}

bool CQuorimapDoc::OnCmdMsg(int id, CmdMsg msg, CommandUI* pUI) {
    return DispatchCommand(*this, kCommands, id, msg, pUI) || Document::OnCmdMsg(id, msg, pUI);
}

bool CQuorimapDoc::LoadGraph(const QString& path, ErrorReport report, bool startup) {
    // The follower's reload waits for the end of this read, whose window lets timers run.
    const FileFollower::Hold hold(m_pFollower.get());
    const QByteArray bytes = EncodeFileName(path);
    LayoutReadResult result;
    GraphModel fresh;
    std::atomic<bool> cancel{false};
    // Both the bytes and the parse, on whichever thread reads; a stream's as its bytes come.
    const auto read = [&](const LayoutProgress& progress) {
        if (!startup || !StartupRead::Take(bytes, result, fresh))
            result = ReadLayoutFile(bytes.constData(), fresh, progress, &cancel);
    };
    {
        // The read runs beside the window, which repaints the old graph meanwhile and shows
        // the read's progress once it is long; the new graph replaces the old one only at the
        // end. Esc or closing the window stops it, which keeps the old graph. The window is
        // back to normal before any message. Without a window (at start-up, or a print start)
        // there is nothing to keep running.
        FrameWindow* frame = GetDocTemplate() ? GetDocTemplate()->GetFrame() : nullptr;
        LoadProgress progress(frame, QFileInfo(path).fileName());
        progress.SetCancel([&cancel] { cancel = true; });
        if (frame && frame->isVisible())
            ReadBesideWindow(progress, cancel, read);
        else
            read([&progress](uint64_t done, uint64_t total) { progress.Step(done, total); });
        progress.SetCancel({});
    }
    if (cancel || result.kind == LayoutErrorKind::Cancelled)
        return false; // the user stopped it, even as it ended; the graph stays as it was
    if (!result) {
        ReportReadError(QString::fromStdString(result.Message()), report);
        return false;
    }
    CancelViewDrawings();
    SetGraph(std::make_shared<const GraphModel>(std::move(fresh)));
    // For bench/ui-responsiveness.sh: when the new graph is in place.
    LogMoment("read done");
    return true;
}

void CQuorimapDoc::SetGraph(std::shared_ptr<const GraphModel> graph) {
    std::shared_ptr<const GraphModel> old = std::exchange(m_pGraph, std::move(graph));
    if (old.use_count() != 1 || !old->IsLoaded())
        return; // someone else releases it, or there is nothing to release
    // Handing hundreds of megabytes back to the system takes a while: not on the UI thread.
    if (m_releaser.joinable())
        m_releaser.join();
    try {
        m_releaser = std::thread([old = std::move(old)]() mutable {
            RunBelowTheWindow();
            old.reset();
        });
    } catch (const std::system_error&) {
        // Released here, then.
    }
}

bool CQuorimapDoc::Reload(ErrorReport report) {
    const QString path = GetPathName();
    if (path.isEmpty() || !LoadGraph(path, report))
        return false;
    // The error of a torn read no longer holds once the file reads again.
    if (const Application* app = GetDocTemplate() ? GetDocTemplate()->App() : nullptr;
        app && app->m_pMainWnd && !m_strPaneError.isEmpty() &&
        app->m_pMainWnd->MessageText() == m_strPaneError)
        app->m_pMainWnd->SetMessageToIdle();
    m_strPaneError.clear();
    UpdateAllViews(nullptr, kHintReloaded);
    return true;
}

void CQuorimapDoc::OnFileReload() {
    // Whatever became of the file and its folder meanwhile, it is followed from now on.
    if (m_pFollower)
        m_pFollower->Restart();
    Reload(ErrorReport::Box);
}

void CQuorimapDoc::OnUpdateFileReload(CommandUI& ui) {
    ui.Enable(!GetPathName().isEmpty());
}

bool CQuorimapDoc::IsAutoReload() const {
    if (!m_bAutoReload) {
        const Application* app = GetDocTemplate() ? GetDocTemplate()->App() : nullptr;
        if (!app)
            return false;
        m_bAutoReload = app->OpenSettings()->value(kAutoReloadKey, false).toBool();
    }
    return *m_bAutoReload;
}

void CQuorimapDoc::SetAutoReload(bool on) {
    m_bAutoReload = on;
    if (const Application* app = GetDocTemplate() ? GetDocTemplate()->App() : nullptr)
        app->OpenSettings()->setValue(kAutoReloadKey, on);
    FollowFile();
}

void CQuorimapDoc::OnFileAutoReload() {
    SetAutoReload(!IsAutoReload());
}

void CQuorimapDoc::OnUpdateFileAutoReload(CommandUI& ui) {
    ui.SetCheck(IsAutoReload() ? 1 : 0);
}

void CQuorimapDoc::FollowFile() {
    const QString path = IsAutoReload() ? GetPathName() : QString();
    if (path.isEmpty()) {
        m_pFollower.reset();
        return;
    }
    if (!m_pFollower)
        m_pFollower = std::make_unique<FileFollower>([this] { Reload(ErrorReport::MessagePane); });
    m_pFollower->Follow(path);
}

void CQuorimapDoc::CancelViewDrawings() {
    // A drawing keeps the model it reads alive, but one of the old graph is of no more use.
    for (View* view : Views())
        view->CancelDrawing();
}

void CQuorimapDoc::ReportReadError(const QString& text, ErrorReport report) {
    const Application* app = GetDocTemplate() ? GetDocTemplate()->App() : nullptr;
    if (report == ErrorReport::MessagePane) {
        m_strPaneError = text;
        if (app && app->m_pMainWnd)
            app->m_pMainWnd->SetMessageText(text);
        return;
    }
    ReportError(text);
}
