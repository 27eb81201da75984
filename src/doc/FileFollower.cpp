#include "doc/FileFollower.h"

#include <QFileSystemWatcher>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

#include "draw/FileName.h"

namespace {

// The folder part of an absolute, cleaned name ("/" for "/a").
QString FolderOf(const QString& path) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

bool IsFolder(const QString& path) {
    struct stat st {};
    return ::stat(EncodeFileName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The folder of path, or when it is gone the nearest folder above it that exists.
QString ExistingFolderOf(const QString& path) {
    QString folder = FolderOf(path);
    while (folder != QLatin1String("/") && !IsFolder(folder))
        folder = FolderOf(folder);
    return folder;
}

} // namespace

FileFollower::FileFollower(std::function<void()> onQuietChange, QObject* parent)
    : QObject(parent), m_onQuietChange(std::move(onQuietChange)) {
    m_pQuiet = new QTimer(this);
    m_pQuiet->setSingleShot(true);
    connect(m_pQuiet, &QTimer::timeout, this, &FileFollower::OnQuiet);
}

FileFollower::~FileFollower() = default;

void FileFollower::Follow(const QString& path) {
    const QString full = path.isEmpty() ? QString() : AbsoluteFileName(path);
    if (full == m_strPath)
        return;
    m_strPath = full;
    Restart();
}

void FileFollower::Restart() {
    m_pQuiet->stop();
    m_sinceFirstChange.invalidate();
    m_bPending = false;
    delete m_pWatcher;
    m_pWatcher = nullptr;
    if (m_strPath.isEmpty())
        return;
    m_pWatcher = new QFileSystemWatcher(this);
    connect(m_pWatcher, &QFileSystemWatcher::fileChanged, this, &FileFollower::OnEvent);
    connect(m_pWatcher, &QFileSystemWatcher::directoryChanged, this, &FileFollower::OnEvent);
    Rearm();
    m_stamp = StampOf(m_strPath);
}

FileFollower::Stamp FileFollower::StampOf(const QString& path) {
    struct stat st {};
    if (::stat(EncodeFileName(path).constData(), &st) != 0)
        return {};
    return {true,
            static_cast<uint64_t>(st.st_dev),
            static_cast<uint64_t>(st.st_ino),
            static_cast<int64_t>(st.st_size),
            static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec,
            static_cast<uint32_t>(st.st_mode),
            static_cast<uint32_t>(st.st_uid),
            static_cast<uint32_t>(st.st_gid)};
}

// The folder of the path and of every symbolic link on the way to the file, where a link is
// re-pointed or a file renamed in, and the file itself, where it is written in place.
QStringList FileFollower::PathsToWatch() const {
    QStringList paths;
    QString at = m_strPath;
    for (int links = 0; links <= 40; ++links) { // as many as the system follows
        if (const QString folder = ExistingFolderOf(at); !paths.contains(folder))
            paths.append(folder);
        const QByteArray bytes = EncodeFileName(at);
        struct stat st {};
        if (::lstat(bytes.constData(), &st) != 0)
            break;
        if (!S_ISLNK(st.st_mode)) {
            paths.append(at);
            break;
        }
        QByteArray target(4096, '\0');
        const ssize_t n = ::readlink(bytes.constData(), target.data(), target.size());
        if (n <= 0 || n >= target.size())
            break;
        target.truncate(n);
        const QString next = DecodeFileName(target);
        at =
            AbsoluteFileName(next.startsWith(QLatin1Char('/')) ? next : FolderOf(at) + u'/' + next);
    }
    return paths;
}

void FileFollower::Rearm() {
    if (!m_pWatcher)
        return;
    const QStringList wanted = PathsToWatch();
    const QStringList watched = m_pWatcher->files() + m_pWatcher->directories();
    for (const QString& path : watched) {
        if (!wanted.contains(path))
            m_pWatcher->removePath(path);
    }
    // A watch that its file's removal ended is asked for again, on what the name holds now.
    for (const QString& path : wanted) {
        if (!watched.contains(path))
            m_pWatcher->addPath(path);
    }
}

void FileFollower::OnEvent() {
    if (m_strPath.isEmpty())
        return;
    Rearm();
    // A folder reports its other files too, and our own reads touch the access time.
    const Stamp now = StampOf(m_strPath);
    if (now == m_stamp)
        return;
    m_stamp = now;
    if (!m_sinceFirstChange.isValid())
        m_sinceFirstChange.start();
    Schedule();
}

void FileFollower::Schedule() {
    if (!m_sinceFirstChange.isValid())
        m_sinceFirstChange.start();
    // Quiet for kQuietMs, but a writer that never pauses is shown every kMaxWaitMs all the same.
    const qint64 left = kMaxWaitMs - m_sinceFirstChange.elapsed();
    m_pQuiet->start(static_cast<int>(std::clamp<qint64>(left, 0, kQuietMs)));
}

void FileFollower::OnQuiet() {
    if (m_nHolds > 0) {
        m_bPending = true;
        return;
    }
    m_sinceFirstChange.invalidate();
    const Hold hold(this);
    m_onQuietChange();
}

void FileFollower::Release() {
    if (--m_nHolds > 0 || !std::exchange(m_bPending, false))
        return;
    Schedule();
}

FileFollower::Hold::Hold(FileFollower* pFollower) : m_pFollower(pFollower) {
    if (m_pFollower)
        ++m_pFollower->m_nHolds;
}

FileFollower::Hold::~Hold() {
    if (m_pFollower)
        m_pFollower->Release();
}
