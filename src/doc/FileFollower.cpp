#include "doc/FileFollower.h"

#include <QSocketNotifier>
#include <QTimer>

#include <sys/inotify.h>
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

FileFollower::~FileFollower() {
    Unwatch();
}

void FileFollower::Unwatch() {
    delete m_pNotifier;
    m_pNotifier = nullptr;
    if (m_nInotify >= 0)
        ::close(m_nInotify);
    m_nInotify = -1;
    m_watches.clear();
}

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
    Unwatch();
    if (m_strPath.isEmpty())
        return;
    // inotify itself rather than QFileSystemWatcher, which turns a name's bytes that are no
    // UTF-8 into U+FFFD and then watches nothing.
    m_nInotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_nInotify >= 0) {
        m_pNotifier = new QSocketNotifier(m_nInotify, QSocketNotifier::Read, this);
        connect(m_pNotifier, &QSocketNotifier::activated, this, &FileFollower::OnReadable);
    }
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
    if (m_nInotify < 0)
        return;
    // Asked for anew each time, on what the names hold now: a watch of the same file or
    // folder comes back as the one there is, and one whose file went has ended by itself. A
    // folder's watch sees its files' writes and changes of mode as well.
    constexpr uint32_t kChanges = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_CREATE | IN_DELETE |
                                  IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;
    std::vector<int> watches;
    for (const QString& path : PathsToWatch()) {
        const int watch =
            ::inotify_add_watch(m_nInotify, EncodeFileName(path).constData(), kChanges);
        if (watch >= 0)
            watches.push_back(watch);
    }
    for (const int old : m_watches) {
        if (std::find(watches.begin(), watches.end(), old) == watches.end())
            ::inotify_rm_watch(m_nInotify, old);
    }
    m_watches = std::move(watches);
}

void FileFollower::OnReadable() {
    // What changed is asked of the file system itself: the events only say when to look.
    alignas(inotify_event) char events[4096];
    while (::read(m_nInotify, events, sizeof events) > 0) {
    }
    OnEvent();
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
