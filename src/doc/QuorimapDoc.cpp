#include "doc/QuorimapDoc.h"

#include <QFile>
#include <QFileInfo>

#include <utility>

#include "core/LayoutReader.h"
#include "framework/Application.h"
#include "framework/DocTemplate.h"
#include "framework/FileDialog.h"
#include "framework/FrameWindow.h"
#include "framework/LoadProgress.h"
#include "res/ResourceIds.h"

namespace {
using Map = CommandEntry<CQuorimapDoc>;
const Map kCommands[] = {
    Map::Command(res::ID_FILE_OPEN, &CQuorimapDoc::OnFileOpen),
};
} // namespace

CQuorimapDoc::CQuorimapDoc() : m_pGraph(std::make_shared<const GraphModel>()) {
    m_bStartupOpenPending = !g_strStartupFile.isEmpty();
    if (g_strStartupFile.right(7).compare(QLatin1String(".layout"), Qt::CaseInsensitive) == 0)
        LoadGraph(g_strStartupFile);
}

CQuorimapDoc::~CQuorimapDoc() = default; // the last holder of the graph releases it

bool CQuorimapDoc::OnNewDocument() {
    return Document::OnNewDocument();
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
    m_pGraph = std::make_shared<const GraphModel>();
}

void CQuorimapDoc::OnFileOpen() {
    FrameWindow* parent = GetDocTemplate() ? GetDocTemplate()->GetFrame() : nullptr;
    const QString path = FileDialog::GetOpenFileName(parent, QStringLiteral("graph文件(*.layout)"));
    if (path.isEmpty() || !LoadGraph(path))
        return;
    SetPathName(path);
    UpdateAllViews(nullptr);
}

bool CQuorimapDoc::OnCmdMsg(int id, CmdMsg msg, CommandUI* pUI) {
    return DispatchCommand(*this, kCommands, id, msg, pUI) || Document::OnCmdMsg(id, msg, pUI);
}

bool CQuorimapDoc::LoadGraph(const QString& path) {
    LayoutReadResult result;
    GraphModel fresh;
    {
        // A long read shows its progress and lets the window repaint the old graph; the new
        // one replaces it only at the end. The window is back to normal before any message.
        LoadProgress progress(GetDocTemplate() ? GetDocTemplate()->GetFrame() : nullptr,
                              QFileInfo(path).fileName());
        result = ReadLayoutFile(
            QFile::encodeName(path).constData(), fresh,
            [&progress](uint64_t done, uint64_t total) { progress.Step(done, total); });
    }
    if (!result) {
        ReportReadError(QString::fromStdString(result.Message()));
        return false;
    }
    m_pGraph = std::make_shared<const GraphModel>(std::move(fresh));
    return true;
}

void CQuorimapDoc::ReportReadError(const QString& text) {
    const Application* app = GetDocTemplate() ? GetDocTemplate()->App() : nullptr;
    if (app && app->m_pMainWnd && app->m_pMainWnd->isVisible())
        ReportError(text);
    else
        m_strPendingError = text;
}

QString CQuorimapDoc::TakePendingError() {
    return std::exchange(m_strPendingError, QString());
}

void CQuorimapDoc::ReportPendingError() {
    if (m_strPendingError.isEmpty())
        return;
    const QString text = std::exchange(m_strPendingError, QString());
    ReportError(text);
}
