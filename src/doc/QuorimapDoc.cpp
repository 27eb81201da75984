#include "doc/QuorimapDoc.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <utility>

#include "core/LayoutReader.h"
#include "doc/FileFollower.h"
#include "framework/FileName.h"
#include "framework/Application.h"
#include "framework/CommandUI.h"
#include "framework/DocTemplate.h"
#include "framework/FileDialog.h"
#include "framework/FrameWindow.h"
#include "framework/LoadProgress.h"
#include "framework/View.h"
#include "res/ResourceIds.h"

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

CQuorimapDoc::CQuorimapDoc() : m_pGraph(std::make_shared<const GraphModel>()) {
    m_bStartupOpenPending = !g_strStartupFile.isEmpty();
    if (g_strStartupFile.right(7).compare(QLatin1String(".layout"), Qt::CaseInsensitive) == 0)
        LoadGraph(g_strStartupFile);
}

CQuorimapDoc::~CQuorimapDoc() = default; // the last holder of the graph releases it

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
        return Document::OnOpenDocument(path);
    }
    // A recent-file entry: its graph first, so that a bad file changes nothing.
    return LoadGraph(path) && Document::OnOpenDocument(path);
}

void CQuorimapDoc::DeleteContents() {
    CancelViewDrawings();
    m_pGraph = std::make_shared<const GraphModel>();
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

bool CQuorimapDoc::LoadGraph(const QString& path, ErrorReport report) {
    LayoutReadResult result;
    GraphModel fresh;
    {
        // A long read shows its progress and lets the window repaint the old graph; the new
        // one replaces it only at the end. The window is back to normal before any message.
        LoadProgress progress(GetDocTemplate() ? GetDocTemplate()->GetFrame() : nullptr,
                              QFileInfo(path).fileName());
        result = ReadLayoutFile(
            EncodeFileName(path).constData(), fresh,
            [&progress](uint64_t done, uint64_t total) { progress.Step(done, total); });
    }
    if (!result) {
        ReportReadError(QString::fromStdString(result.Message()), report);
        return false;
    }
    CancelViewDrawings();
    m_pGraph = std::make_shared<const GraphModel>(std::move(fresh));
    return true;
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
