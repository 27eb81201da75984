#include "app/QuorimapApp.h"

#include <QApplication>
#include <QScreen>

#include "app/AboutDlg.h"
#include "app/MainFrame.h"
#include "doc/QuorimapDoc.h"
#include "framework/CommandLineInfo.h"
#include "framework/DocTemplate.h"
#include "framework/FrameWindow.h"
#include "framework/ThreadPriority.h"
#include "res/Pictures.h"
#include "res/ResourceIds.h"
#include "res/Resources.h"
#include "view/QuorimapView.h"

// Constant-initialised, so it exists before any application object is constructed.
constinit QString g_strStartupFile;
constinit bool g_bStartupPrint = false;

namespace {
using Map = CommandEntry<CQuorimapApp>;
const Map kCommands[] = {
    Map::Command(res::ID_APP_ABOUT, &CQuorimapApp::OnAppAbout),
    Map::Command(res::ID_FILE_NEW, &Application::OnFileNew),
    Map::Command(res::ID_FILE_OPEN, &Application::OnFileOpen),
    Map::Command(res::ID_FILE_PRINT_SETUP, &Application::OnFilePrintSetup),
};
} // namespace

CQuorimapApp::CQuorimapApp() : Application(res::Tables()) {
    // The program speaks Simplified Chinese, and so do Qt's own dialogs.
    SetQtTranslation(QLocale(QLocale::Chinese, QLocale::China));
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
    // A "dde" start would make no window; we start as if there were no arguments.
    if (cmdInfo.m_nShellCommand == CommandLineInfo::FileDDE)
        cmdInfo = CommandLineInfo();
    g_strStartupFile = cmdInfo.m_strFileName;
    g_bStartupPrint = cmdInfo.m_nShellCommand == CommandLineInfo::FilePrint ||
                      cmdInfo.m_nShellCommand == CommandLineInfo::FilePrintTo;

    if (!ProcessShellCommand(cmdInfo))
        return false;
    if (!m_pMainWnd)
        return false;
    // The window opens maximised; its normal geometry, which restoring it gives back, is a
    // window well inside the screen, with room for the title bar and the frame around it.
    if (const QScreen* screen = m_pMainWnd->screen()) {
        const QRect area = screen->availableGeometry();
        const QSize size(area.width() * 3 / 4, area.height() * 3 / 4);
        m_pMainWnd->setGeometry(QRect(area.center() - QPoint(size.width() / 2, size.height() / 2),
                                      size));
    }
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
