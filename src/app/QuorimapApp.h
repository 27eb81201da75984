#pragma once

#include "framework/Application.h"

// The application object: start-up in StartEarly and InitInstance, and the About box.
class CQuorimapApp final : public Application {
public:
    CQuorimapApp();

    // The start-up file's read, on a thread of its own before the window system starts.
    void StartEarly(const QStringList& args) override;
    bool InitInstance() override;

    void OnAppAbout();
    bool OnCmdMsg(int id, CmdMsg msg, CommandUI* pUI) override;
};

extern CQuorimapApp theApp;
