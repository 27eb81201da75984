#pragma once

#include "framework/Application.h"

// The application object: start-up in InitInstance and the About box.
class CQuorimapApp final : public Application {
public:
    CQuorimapApp();

    bool InitInstance() override;

    void OnAppAbout();
    bool OnCmdMsg(int id, CmdMsg msg, CommandUI* pUI) override;
};

extern CQuorimapApp theApp;
