#include "app/QuorimapApp.h"

#include <QApplication>

#include "app/AboutDlg.h"
#include "app/MainFrame.h"
#include "core/ThreadPriority.h"
#include "doc/QuorimapDoc.h"
#include "framework/CommandLineInfo.h"
#include "framework/DocTemplate.h"
#include "framework/FrameWindow.h"
#include "res/Pictures.h"
#include "res/ResourceIds.h"
#include "res/Resources.h"
#include "view/QuorimapView.h"

namespace {
using Map = CommandEntry<CQuorimapApp>;
const Map kCommands[] = {
    Map::Command(res::ID_APP_ABOUT, &CQuorimapApp::OnAppAbout),
    Map::Command(res::ID_FILE_NEW, &Application::OnFileNew),
    Map::Command(res::ID_FILE_PRINT_SETUP, &Application::OnFilePrintSetup),
};

// The command line as the start-up acts on it: a "dde" start would make no window, so it
// starts as if there were no arguments.
void StartupCommand(CommandLineInfo& info) {
    if (info.m_nShellCommand == CommandLineInfo::FileDDE)
        info = CommandLineInfo();
}
bool IsPrintStart(const CommandLineInfo& info) {
    return info.m_nShellCommand == CommandLineInfo::FilePrint ||
           info.m_nShellCommand == CommandLineInfo::FilePrintTo;
}
} // namespace

CQuorimapApp::CQuorimapApp() : Application(res::Tables()) {
    // The program speaks Simplified Chinese, and so do Qt's own dialogs.
    SetQtTranslation(QLocale(QLocale::Chinese, QLocale::China));
    SetVersion(QStringLiteral(QUORIMAP_VERSION));
}

void CQuorimapApp::StartEarly(const QStringList& args) {
    // The read runs on the workers: they start below the window first.
    StartWorkersBelowTheWindow();
    CommandLineInfo cmdInfo;
    ::ParseCommandLine(args, cmdInfo);
    StartupCommand(cmdInfo);
    CQuorimapDoc::ReadStartupFileAhead(cmdInfo.m_strFileName, IsPrintStart(cmdInfo));
}

bool CQuorimapApp::InitInstance() {
    // The reading and drawing threads below the window, before the start-up file's read.
    StartWorkersBelowTheWindow();
    // Before anything can show: every window and message box carries the application icon of
    // IDR_MAINFRAME, and the desktop matches our windows to the installed entry and its icon.
    QApplication::setWindowIcon(res::AppIcon());
    QGuiApplication::setDesktopFileName(QStringLiteral(QUORIMAP_APP_ID));
    SetRegistryKey(QStringLiteral("druve vistrel"));
    LoadStdProfileSettings(4);
    AddDocTemplate(DocTemplate::Make<CQuorimapDoc, CMainFrame, CQuorimapView>(res::IDR_MAINFRAME));

    CommandLineInfo cmdInfo;
    ParseCommandLine(cmdInfo);
    StartupCommand(cmdInfo);
    g_strStartupFile = cmdInfo.m_strFileName;
    g_bStartupPrint = IsPrintStart(cmdInfo);

    if (!ProcessShellCommand(cmdInfo))
        return false;
    if (!m_pMainWnd)
        return false;
    // Maximised already when the template showed it (CMainFrame::OnCreate), whatever the state
    // since.
    m_pMainWnd->showMaximized();
    return true;
}

void CQuorimapApp::OnAppAbout() {
    CAboutDlg aboutDlg(m_pMainWnd);
    aboutDlg.DoModal();
}

bool CQuorimapApp::OnCmdMsg(int id, CmdMsg msg, CommandUI* pUI) {
    return DispatchCommand(*this, kCommands, id, msg, pUI) || Application::OnCmdMsg(id, msg, pUI);
}
