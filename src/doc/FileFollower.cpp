#include "doc/FileFollower.h"

#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QTimer>

#include <sys/stat.h>

#include <utility>

#include "draw/FileName.h"

FileFollower::FileFollower(std::function<void()> onQuietChange, QObject* parent)
    : QObject(parent), m_onQuietChange(std::move(onQuietChange)) {
    m_pQuiet = new QTimer(this);
    m_pQuiet->setSingleShot(true);
    m_pQuiet->setInterval(kQuietMs);
    connect(m_pQuiet, &QTimer::timeout, this, &FileFollower::OnQuiet);
}

FileFollower::~FileFollower() = default;

void FileFollower::Follow(const QString& path) {
    const QString full = path.isEmpty() ? QString() : AbsoluteFileName(path);
    if (full == m_strPath)
        return;
    m_pQuiet->stop();
    delete m_pWatcher;
    m_pWatcher = nullptr;
    m_strPath = full;
    m_bChangedDuringCallback = false;
    if (m_strPath.isEmpty())
        return;
    m_pWatcher = new QFileSystemWatcher(this);
    connect(m_pWatcher, &QFileSystemWatcher::fileChanged, this, &FileFollower::OnEvent);
    connect(m_pWatcher, &QFileSystemWatcher::directoryChanged, this, &FileFollower::OnEvent);
    m_pWatcher->addPath(QFileInfo(m_strPath).absolutePath());
    Rearm();
    m_stamp = StampOf(m_strPath);
}

FileFollower::Stamp FileFollower::StampOf(const QString& path) {
    struct stat st {};
    if (::stat(EncodeFileName(path).constData(), &st) != 0)
        return {};
    return {true, static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino),
            static_cast<int64_t>(st.st_size),
            static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
}

void FileFollower::Rearm() {
    // A file replaced by a rename is a new file, which the watcher does not know yet.
    if (m_pWatcher && !m_pWatcher->files().contains(m_strPath) && QFileInfo::exists(m_strPath))
        m_pWatcher->addPath(m_strPath);
}

void FileFollower::OnEvent() {
    if (m_strPath.isEmpty())
        return;
    Rearm();
    // The folder reports its other files too, and our own reads touch the access time.
    const Stamp now = StampOf(m_strPath);
    if (now == m_stamp)
        return;
    m_stamp = now;
    m_pQuiet->start();
}

void FileFollower::OnQuiet() {
    if (m_bInCallback) {
        m_bChangedDuringCallback = true;
        return;
    }
    m_bInCallback = true;
    m_onQuietChange();
    m_bInCallback = false;
    if (std::exchange(m_bChangedDuringCallback, false))
        m_pQuiet->start();
}
