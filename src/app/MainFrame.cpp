#include "app/MainFrame.h"

#include <QScreen>

#include "app/FindVertexDlg.h"
#include "app/GraphInfoDlg.h"
#include "doc/QuorimapDoc.h"
#include "framework/CommandUI.h"
#include "res/Pictures.h"
#include "res/ResourceIds.h"
#include "res/Resources.h"
#include "view/QuorimapView.h"

namespace {
constexpr QSize kButtonImage(16, 15);
constexpr int IDOK = 1;

using Map = CommandEntry<CMainFrame>;
const Map kCommands[] = {
    Map::Command(res::ID_EDIT_FIND_VERTEX, &CMainFrame::OnEditFindVertex),
    Map::Command(res::ID_VIEW_GRAPH_INFO, &CMainFrame::OnViewGraphInfo),
    Map::UpdateUIRange(res::ID_EDIT_FIND_VERTEX, res::ID_VIEW_GRAPH_INFO,
                       &CMainFrame::OnUpdateNeedsGraph),
};
} // namespace

int CMainFrame::OnCreate(CreateContext& context) {
    if (FrameWindow::OnCreate(context) == -1)
        return -1;
    setWindowIcon(res::AppIcon());

    // The bars' window ids equal the View menu's commands that show and hide them.
    if (!m_wndToolBar.CreateEx(this, res::ID_VIEW_TOOLBAR) ||
        !m_wndToolBar.LoadToolBar(res::Tables().toolbar, res::ToolbarBitmap(), kButtonImage))
        return -1;
    if (!m_wndStatusBar.Create(this, res::ID_VIEW_STATUS_BAR) ||
        !m_wndStatusBar.SetIndicators(res::Tables().indicators, Strings()))
        return -1;

    m_wndToolBar.EnableDocking(Qt::AllToolBarAreas);
    EnableDocking(Qt::AllToolBarAreas);
    DockControlBar(m_wndToolBar);
    SetMessageToIdle();

    // The window shows maximised from the first, so that what the start-up has to say (a
    // malformed file) is said over the window as it will stand. Its normal geometry, which
    // restoring it gives back, is a window well inside the screen, with room for the title bar
    // and the frame around it.
    if (const QScreen* screen = this->screen()) {
        const QRect area = screen->availableGeometry();
        const QSize size(area.width() * 3 / 4, area.height() * 3 / 4);
        setGeometry(QRect(area.center() - QPoint(size.width() / 2, size.height() / 2), size));
    }
    setWindowState(windowState() | Qt::WindowMaximized);
    return 0;
}

CQuorimapView* CMainFrame::ViewWithGraph() const {
    auto* view = qobject_cast<CQuorimapView*>(GetActiveView());
    const CQuorimapDoc* doc = view ? view->GetDocument() : nullptr;
    return doc && doc->Graph()->IsLoaded() ? view : nullptr;
}

void CMainFrame::OnEditFindVertex() {
    CQuorimapView* view = ViewWithGraph();
    if (!view)
        return;
    CFindVertexDlg dialog(view->GetDocument()->Graph()->VertexCount(), this);
    if (dialog.DoModal() == IDOK && ViewWithGraph() == view)
        view->FindVertex(dialog.Vertex());
}

void CMainFrame::OnViewGraphInfo() {
    if (CQuorimapView* view = ViewWithGraph()) {
        CGraphInfoDlg dialog(view, this);
        dialog.DoModal();
    }
}

void CMainFrame::OnUpdateNeedsGraph(CommandUI& ui) {
    ui.Enable(ViewWithGraph() != nullptr);
}

bool CMainFrame::OnCmdMsg(int id, CmdMsg msg, CommandUI* pUI) {
    return DispatchCommand(*this, kCommands, id, msg, pUI) || FrameWindow::OnCmdMsg(id, msg, pUI);
}
