#include "framework/Application.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QTranslator>

#include <cstdio>
#include <utility>

#include "draw/FileName.h"
#include "framework/CommandLineInfo.h"
#include "framework/CommandUI.h"
#include "framework/DocTemplate.h"
#include "framework/Document.h"
#include "framework/FrameWindow.h"
#include "framework/Printing.h"
#include "framework/StandardIds.h"

namespace {

using Map = CommandEntry<Application>;
const Map kCommands[] = {
    Map::Command(ids::ID_FILE_NEW, &Application::OnFileNew),
    Map::Command(ids::ID_APP_EXIT, &Application::OnAppExit),
    Map::CommandRange(ids::ID_FILE_MRU_FILE1, ids::ID_FILE_MRU_FILE16,
                      &Application::OnOpenRecentFile),
    Map::UpdateUI(ids::ID_FILE_MRU_FILE1, &Application::OnUpdateRecentFileMenu),
};

const QString kRecentFileSection = QStringLiteral("Recent File List");
const QString kPreviewPagesKey = QStringLiteral("Settings/PreviewPages");

// Recent-file names in the File menu are shortened to this many characters.
constexpr int kMaxRecentDisplayLength = 30;

// An answer to --help or --version on standard output: exit status 0 once it is all written.
int PrintAnswer(const QString& answer) {
    const QByteArray text = answer.toUtf8();
    const auto size = static_cast<std::size_t>(text.size());
    const bool written = std::fwrite(text.constData(), 1, size, stdout) == size;
    return std::fflush(stdout) == 0 && written ? 0 : 1;
}

} // namespace

Application::Application(const ResourceTables& resources)
    : m_resources(resources), m_strings(resources.strings) {
    m_strAppName = m_strings.Load(ids::AFX_IDS_APP_TITLE);
}

Application::~Application() {
    // Widgets go before the QApplication that Run owns.
    m_pDocTemplate.reset();
}

int Application::Run(int argc, char** argv) {
    CommandLineInfo asked;
    ::ParseCommandLine(DecodeArguments(argc, argv), asked);
    if (asked.m_nInquiry == CommandLineInfo::Help)
        return PrintAnswer(m_strings.Load(ids::FW_IDS_USAGE));
    if (asked.m_nInquiry == CommandLineInfo::Version)
        return PrintAnswer(m_strings.Load(ids::FW_IDS_VERSION).arg(m_strVersion));
    std::unique_ptr<QApplication> qapp;
    QTranslator translator;
    if (!QApplication::instance()) {
        StartEarly(DecodeArguments(argc, argv));
        qapp = std::make_unique<QApplication>(argc, argv);
        // Qt's own dialogs (files, printing) speak the program's language, and write its
        // dates and sizes, whatever the system's locale.
        if (m_qtLocale)
            QLocale::setDefault(*m_qtLocale);
        if (m_qtLocale &&
            translator.load(*m_qtLocale, QStringLiteral("qtbase"), QStringLiteral("_"),
                            QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
            QApplication::installTranslator(&translator);
        if (m_strAppName.isEmpty())
            m_strAppName = QFileInfo(QApplication::applicationFilePath()).baseName();
    }
    if (qapp) {
        // The names as the system's bytes: Qt's arguments() would turn bytes that are not
        // UTF-8 into U+FFFD, and such a file could no longer be opened.
        m_args = DecodeArguments(argc, argv);
    } else {
        m_args = QApplication::arguments().mid(1);
    }
    if (!InitInstance()) {
        const int code = ExitInstance();
        m_pDocTemplate.reset();
        m_pPrinting.reset();
        return m_bStartFailed ? 1 : code;
    }
    const int loopCode = QApplication::exec();
    const int code = ExitInstance();
    m_pDocTemplate.reset();
    m_pPrinting.reset();
    return loopCode != 0 ? loopCode : code;
}

void Application::StartEarly(const QStringList&) {}

bool Application::InitInstance() {
    return true;
}

std::unique_ptr<QSettings> Application::OpenSettings() const {
    // QSettings reads its file as it is made. Anything there but a regular file (a FIFO would
    // block start-up and exit until a writer came, a device would never end) is left alone:
    // the settings then live under a name inside it, which can be neither read nor written,
    // so the defaults apply and nothing is stored.
    const QString file =
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1Char('/') +
        (m_strRegistryKey.isEmpty() ? QStringLiteral("Unknown Organization") : m_strRegistryKey) +
        QLatin1Char('/') + m_strAppName + QStringLiteral(".conf");
    struct stat info {};
    if (::stat(EncodeFileName(file).constData(), &info) == 0 && !S_ISREG(info.st_mode))
        return std::make_unique<QSettings>(file + QStringLiteral("/ignored.conf"),
                                           QSettings::IniFormat);
    return std::make_unique<QSettings>(m_strRegistryKey, m_strAppName);
}

void Application::LoadStdProfileSettings(int nMaxMRU) {
    m_pRecentFileList = std::make_unique<RecentFileList>(
        ids::ID_FILE_MRU_FILE1, nMaxMRU, kRecentFileSection, kMaxRecentDisplayLength);
    auto settings = OpenSettings();
    m_pRecentFileList->ReadList(*settings);
    m_nPreviewPages = settings->value(kPreviewPagesKey, 0).toInt();
}

int Application::ExitInstance() {
    if (!m_bSettingsRemoved && m_pRecentFileList) {
        auto settings = OpenSettings();
        m_pRecentFileList->WriteList(*settings);
        if (m_nPreviewPages != 0)
            settings->setValue(kPreviewPagesKey, m_nPreviewPages);
    }
    return 0;
}

void Application::AddDocTemplate(std::unique_ptr<DocTemplate> pTemplate) {
    pTemplate->SetApp(this);
    m_pDocTemplate = std::move(pTemplate);
}

void Application::ParseCommandLine(CommandLineInfo& info) const {
    ::ParseCommandLine(m_args, info);
}

bool Application::ProcessShellCommand(const CommandLineInfo& info) {
    bool ok = true;
    switch (info.m_nShellCommand) {
    case CommandLineInfo::FileNew:
        OnFileNew();
        ok = m_pMainWnd != nullptr;
        break;
    case CommandLineInfo::FileOpen:
        ok = OpenDocumentFile(info.m_strFileName) != nullptr;
        break;
    case CommandLineInfo::FilePrint:
    case CommandLineInfo::FilePrintTo:
        return ProcessPrintStart(info);
    case CommandLineInfo::FileDDE:
        return true; // nothing to do without a window
    case CommandLineInfo::AppUnregister:
        Unregister();
        if (!info.m_bRunEmbedded)
            DoMessageBox(m_strings.Load(ids::AFX_IDP_UNREG_DONE), MessageIcon::Information);
        return false;
    }
    m_bStartFailed = !ok;
    return ok;
}

void Application::Unregister() {
    // The settings file, and its folder when that is left empty, are all that the program itself
    // writes to the machine; the desktop entry and icons come and go with the package.
    auto settings = OpenSettings();
    const QString file = settings->fileName();
    settings->clear();
    settings->sync();
    settings.reset();
    QFile::remove(file);
    QDir().rmdir(QFileInfo(file).absolutePath()); // only when empty
    m_bSettingsRemoved = true;
}

Document* Application::OpenDocumentFile(const QString& path) {
    if (!m_pDocTemplate)
        return nullptr;
    // An entry naming the open file only brings the window forward.
    if (Document* doc = m_pDocTemplate->GetDocument()) {
        const QString full = AbsoluteFileName(path);
        if (!doc->GetPathName().isEmpty() && RecentFileList::SamePath(doc->GetPathName(), full)) {
            if (m_pMainWnd)
                m_pMainWnd->activateWindow();
            return doc;
        }
    }
    return m_pDocTemplate->OpenDocumentFile(path);
}

void Application::AddToRecentFileList(const QString& path) {
    if (m_pRecentFileList)
        m_pRecentFileList->Add(path);
}

void Application::DoMessageBox(const QString& text, MessageIcon icon) {
    if (m_bHoldMessages && !m_pMainWnd) {
        m_heldMessages.emplace_back(text, icon);
        return;
    }
    QWidget* parent = m_pMainWnd && m_pMainWnd->isVisible() ? m_pMainWnd : nullptr;
    MessageBox::Show(parent, m_strAppName, text, icon, m_strings.Load(ids::FW_IDS_OK));
}

int Application::ShowHeldMessages() {
    m_bHoldMessages = false;
    const auto held = std::exchange(m_heldMessages, {});
    for (const auto& [text, icon] : held)
        DoMessageBox(text, icon);
    return static_cast<int>(held.size());
}

void Application::DropHeldMessages() {
    m_bHoldMessages = false;
    m_heldMessages.clear();
}

void Application::OnFileNew() {
    if (m_pDocTemplate)
        m_pDocTemplate->OpenDocumentFile(QString());
}

void Application::OnAppExit() {
    if (m_pMainWnd)
        m_pMainWnd->close();
}

void Application::OnOpenRecentFile(int id) {
    if (!m_pRecentFileList)
        return;
    const int index = id - ids::ID_FILE_MRU_FILE1;
    if (index < 0 || index >= m_pRecentFileList->Count())
        return;
    const QString path = (*m_pRecentFileList)[index];
    if (OpenDocumentFile(path))
        return;
    // The open has said why. An entry that names no file to be opened (gone, no access, a
    // folder) goes from the list; one whose file opens but does not read stays, since the
    // file may read once it is whole.
    const int fd = ::open(EncodeFileName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        struct stat info {};
        const bool folder = ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode);
        ::close(fd);
        if (!folder)
            return;
    }
    const QStringList& files = m_pRecentFileList->Files();
    for (int i = 0; i < files.size(); ++i) {
        if (RecentFileList::SamePath(files[i], path)) {
            m_pRecentFileList->Remove(i);
            break;
        }
    }
}

void Application::OnUpdateRecentFileMenu(CommandUI& ui) {
    if (!m_pRecentFileList) {
        ui.Enable(false);
        return;
    }
    if (m_pMainWnd)
        m_pRecentFileList->UpdateMenu(ui, *m_pMainWnd);
    else
        ui.Enable(m_pRecentFileList->Count() > 0);
}

bool Application::OnCmdMsg(int id, CmdMsg msg, CommandUI* pUI) {
    return DispatchCommand(*this, kCommands, id, msg, pUI) || CommandTarget::OnCmdMsg(id, msg, pUI);
}
