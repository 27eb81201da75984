#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

#include "framework/CommandTarget.h"
#include "framework/MessageBox.h"
#include "framework/RecentFileList.h"
#include "framework/ResourceTypes.h"
#include "framework/StringTable.h"

class DocTemplate;
class Document;
class FrameWindow;
class Printing;
class QApplication;
class QSettings;
struct CommandLineInfo;

// The application object: owns the QApplication, the settings store, the recent-file list and
// the document template, and runs InitInstance, the event loop and ExitInstance.
class Application : public CommandTarget {
public:
    explicit Application(const ResourceTables& resources);
    ~Application() override;
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // Makes the QApplication (unless one exists), then InitInstance, the loop, ExitInstance.
    // --help and --version are answered on standard output first, without a window: they
    // need no window system.
    int Run(int argc, char** argv);
    // What the application can begin from its arguments alone while the window system starts:
    // Run calls it before it makes the QApplication, so it may use nothing of Qt's GUI. `args`
    // still hold any of Qt's own options, which the QApplication takes out later.
    virtual void StartEarly(const QStringList& args);
    virtual bool InitInstance();
    // Writes the settings (unless an unregister start removed them); returns the exit code.
    virtual int ExitInstance();

    // The arguments after the program name; Run takes them from the QApplication.
    void SetArguments(const QStringList& args) { m_args = args; }

    // Qt's own dialogs (files, printing) are translated to this locale's language; without a
    // call they keep Qt's own words.
    void SetQtTranslation(const QLocale& locale) { m_qtLocale = locale; }

    // What --version prints.
    void SetVersion(const QString& version) { m_strVersion = version; }

    // Settings go to QSettings under this organisation and the application name.
    void SetRegistryKey(const QString& key) { m_strRegistryKey = key; }
    std::unique_ptr<QSettings> OpenSettings() const;
    void LoadStdProfileSettings(int nMaxMRU = 4);
    // Whether the start failed, which makes Run's exit status 1.
    bool StartFailed() const { return m_bStartFailed; }
    int PreviewPages() const { return m_nPreviewPages; }
    void SetPreviewPages(int pages) { m_nPreviewPages = pages; }

    void AddDocTemplate(std::unique_ptr<DocTemplate> pTemplate);
    DocTemplate* GetDocTemplate() const { return m_pDocTemplate.get(); }
    void ParseCommandLine(CommandLineInfo& info) const;
    bool ProcessShellCommand(const CommandLineInfo& info);
    // The "p" and "pt" starts: open the file without showing a window, print page 1 on the
    // default or the named printer without a dialog; always false, the program then ends.
    bool ProcessPrintStart(const CommandLineInfo& info);
    // The printer kept for the whole run: print setup chooses it, prints and previews use it.
    Printing& GetPrinting();

    Document* OpenDocumentFile(const QString& path);
    void AddToRecentFileList(const QString& path);
    RecentFileList* GetRecentFileList() const { return m_pRecentFileList.get(); }

    // A message box captioned with the application name, over the main window when shown.
    // While messages are held and no main window exists yet, it waits for the window instead.
    void DoMessageBox(const QString& text, MessageIcon icon = MessageIcon::Warning);
    // Messages from now until a main window exists wait for that window: what goes wrong
    // while the first document is made is told over the window it is made for.
    void HoldMessages() { m_bHoldMessages = true; }
    // Shows the held messages (over the main window once it shows) and ends the hold; returns
    // how many there were.
    int ShowHeldMessages();
    // Ends the hold and forgets the held messages: their window will never show, and the
    // failure that stopped it has been told already.
    void DropHeldMessages();

    const StringTable& Strings() const { return m_strings; }
    const ResourceTables& Resources() const { return m_resources; }

    FrameWindow* m_pMainWnd = nullptr;

    // The framework's commands
    void OnFileNew();
    void OnAppExit();
    void OnFilePrintSetup();
    void OnOpenRecentFile(int id);
    void OnUpdateRecentFileMenu(CommandUI& ui);
    bool OnCmdMsg(int id, CmdMsg msg, CommandUI* pUI) override;

private:
    void Unregister();

    const ResourceTables& m_resources;
    StringTable m_strings;
    QString m_strAppName;
    QString m_strRegistryKey;
    QString m_strVersion;
    QStringList m_args;
    std::optional<QLocale> m_qtLocale;
    std::unique_ptr<RecentFileList> m_pRecentFileList;
    std::unique_ptr<DocTemplate> m_pDocTemplate;
    std::unique_ptr<Printing> m_pPrinting;
    int m_nPreviewPages = 0;
    bool m_bSettingsRemoved = false;
    bool m_bStartFailed = false;
    bool m_bHoldMessages = false;
    std::vector<std::pair<QString, MessageIcon>> m_heldMessages;
};
