/*
 * Fills the frame while its window is being created: the base class goes first, then the icon, the
 * toolbar and the status bar, and a failure in the base or either bar returns -1.
 */
#include "app/MainFrame.h"

#include "res/Pictures.h"
#include "res/ResourceIds.h"
#include "res/Resources.h"

namespace {
constexpr QSize kButtonImage(16, 15);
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

    // Both the bar and the frame accept all sides before the bar is docked.
    m_wndToolBar.EnableDocking(Qt::AllToolBarAreas);
    EnableDocking(Qt::AllToolBarAreas);
    DockControlBar(m_wndToolBar);
    SetMessageToIdle();
    return 0;
}
