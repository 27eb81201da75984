#pragma once

#include "framework/FrameWindow.h"
#include "framework/StatusBar.h"
#include "framework/ToolBar.h"

// The main frame: the view, a dockable toolbar along the top and the status bar.
class CQuorimapView;

class CMainFrame final : public FrameWindow {
    Q_OBJECT
public:
    CMainFrame() = default;

    StatusBar m_wndStatusBar;
    ToolBar m_wndToolBar;

    // Edit > Find vertex and View > Graph information: their dialogs, over the view's graph;
    // both greyed without one.
    void OnEditFindVertex();
    void OnViewGraphInfo();
    void OnUpdateNeedsGraph(CommandUI& ui);
    bool OnCmdMsg(int id, CmdMsg msg, CommandUI* pUI) override;

protected:
    int OnCreate(CreateContext& context) override;

private:
    // The view, when it holds a graph.
    CQuorimapView* ViewWithGraph() const;
};
