#pragma once

#include "framework/FrameWindow.h"
#include "framework/StatusBar.h"
#include "framework/ToolBar.h"

// The main frame: the view, a dockable toolbar along the top and the status bar.
class CMainFrame final : public FrameWindow {
    Q_OBJECT
public:
    CMainFrame() = default;

    StatusBar m_wndStatusBar;
    ToolBar m_wndToolBar;

protected:
    int OnCreate(CreateContext& context) override;
};
