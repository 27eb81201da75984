#include "core/AtomicFile.h"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <climits>
#include <csignal>
#include <cstring>
#include <mutex>
#include <random>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/SystemErrorText.h"

namespace {

// As many links as the kernel follows in one path before it gives up with ELOOP.
constexpr int kMaxLinks = 40;
constexpr int kNameAttempts = 100;

std::string DirectoryOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The descriptor that `path` names when it is one of the process's own (/dev/fd/N,
// /proc/self/fd/N and the like, where /dev/stdout leads), else -1.
int DescriptorOf(const std::string& path) {
    const std::string pid = "/proc/" + std::to_string(::getpid()) + "/fd/";
    for (const std::string& folder : {std::string("/dev/fd/"), std::string("/proc/self/fd/"),
                                      std::string("/proc/thread-self/fd/"), pid}) {
        if (path.size() <= folder.size() || path.compare(0, folder.size(), folder) != 0)
            continue;
        int fd = -1;
        const char* first = path.data() + folder.size();
        const char* last = path.data() + path.size();
        const auto [end, ec] = std::from_chars(first, last, fd);
        return ec == std::errc() && end == last ? fd : -1;
    }
    return -1;
}

// Whether the descriptor is written where it stands rather than replaced: one that may be
// written and is no regular file, appends, or names a file removed since.
bool WrittenInPlace(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    struct stat info {};
    if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY || ::fstat(fd, &info) != 0)
        return false;
    return !S_ISREG(info.st_mode) || (flags & O_APPEND) != 0 || info.st_nlink == 0;
}

// The hidden names of named temporaries, for the signal handlers to remove. A slot is claimed
// (1), filled, then published (2); a handler reads only published ones.
struct TemporarySlot {
    std::atomic<int> state{0};
    char path[PATH_MAX]{};
};
constexpr int kSlots = 32;
TemporarySlot g_slots[kSlots];

constexpr int kCleanedSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction g_previous[std::size(kCleanedSignals)];

void RemoveTemporaries(int signal, siginfo_t* info, void* context) {
    for (TemporarySlot& slot : g_slots) {
        if (slot.state.load(std::memory_order_acquire) == 2)
            ::unlink(slot.path);
    }
    for (std::size_t k = 0; k < std::size(kCleanedSignals); ++k) {
        if (kCleanedSignals[k] != signal)
            continue;
        const struct sigaction& previous = g_previous[k];
        if ((previous.sa_flags & SA_SIGINFO) != 0) {
            previous.sa_sigaction(signal, info, context);
        } else if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
            previous.sa_handler(signal);
        } else {
            // The default action, once this handler returns: the process ends by the signal.
            ::sigaction(signal, &previous, nullptr);
            ::raise(signal);
        }
    }
}

// Puts the handler in place of each action that is not to ignore the signal, keeping that
// action to run after it; again each time, should the program have set its own since.
void CatchSignals() {
    static std::mutex installing;
    const std::lock_guard lock(installing);
    for (std::size_t k = 0; k < std::size(kCleanedSignals); ++k) {
        struct sigaction now {};
        if (::sigaction(kCleanedSignals[k], nullptr, &now) != 0)
            continue;
        const bool info = (now.sa_flags & SA_SIGINFO) != 0;
        if ((info && now.sa_sigaction == RemoveTemporaries) || (!info && now.sa_handler == SIG_IGN))
            continue;
        g_previous[k] = now;
        struct sigaction ours {};
        ours.sa_sigaction = RemoveTemporaries;
        ours.sa_flags = SA_SIGINFO | SA_RESTART;
        sigemptyset(&ours.sa_mask);
        for (const int other : kCleanedSignals)
            sigaddset(&ours.sa_mask, other);
        ::sigaction(kCleanedSignals[k], &ours, nullptr);
    }
}

// A slot holding `path`, or -1 when none is free or the name does not fit.
int Remember(const std::string& path) {
    if (path.size() >= PATH_MAX)
        return -1;
    for (int i = 0; i < kSlots; ++i) {
        int expected = 0;
        if (!g_slots[i].state.compare_exchange_strong(expected, 1, std::memory_order_acq_rel))
            continue;
        std::memcpy(g_slots[i].path, path.c_str(), path.size() + 1);
        g_slots[i].state.store(2, std::memory_order_release);
        return i;
    }
    return -1;
}

void Release(int slot) {
    if (slot >= 0)
        g_slots[slot].state.store(0, std::memory_order_release);
}

// Gives the new file the old one's owner and group where allowed, then its mode, less the
// setuid and setgid bits that would now belong to someone else.
int TakeOwnerAndMode(int fd, const struct stat& old) {
    struct stat now {};
    if (::fstat(fd, &now) != 0)
        return errno;
    if (now.st_uid != old.st_uid || now.st_gid != old.st_gid) {
        if (::fchown(fd, old.st_uid, old.st_gid) != 0 && now.st_gid != old.st_gid)
            static_cast<void>(::fchown(fd, static_cast<uid_t>(-1), old.st_gid));
        if (::fstat(fd, &now) != 0)
            return errno;
    }
    mode_t mode = old.st_mode & 07777;
    if (now.st_uid != old.st_uid)
        mode &= ~mode_t{S_ISUID | S_ISGID};
    if (now.st_gid != old.st_gid)
        mode &= ~mode_t{S_ISGID};
    return ::fchmod(fd, mode) == 0 ? 0 : errno;
}

} // namespace

AtomicFile::AtomicFile(std::string target) : AtomicFile(std::move(target), System{}) {}

AtomicFile::AtomicFile(std::string target, const System& system)
    : m_target(std::move(target)), m_system(system) {
    if (m_system.fsync == nullptr)
        m_system.fsync = ::fsync;
}

AtomicFile::~AtomicFile() {
    Cancel();
}

// Keeps the first error only, so a later cleanup failure cannot hide the cause. A zero becomes
// EIO, so Error() is nonzero after every failure.
bool AtomicFile::Fail(int error) {
    if (m_error == 0)
        m_error = error != 0 ? error : EIO;
    return false;
}

std::string AtomicFile::ErrorText() const {
    if (m_namesTaken)
        return "文件夹 " + m_folder + " 中的临时文件名都已被占用";
    return SystemErrorText(m_error);
}

bool AtomicFile::Open() {
    if (m_fd >= 0 || m_error != 0)
        return m_error == 0;
    if (m_target.empty())
        return Fail(ENOENT);
    // Follows the links one at a time, so that a dangling one still gives the name to make
    // and one of the process's descriptors is seen for what it is.
    std::string path = m_target;
    for (int links = 0;; ++links) {
        if (const int fd = DescriptorOf(path); fd >= 0 && WrittenInPlace(fd)) {
            m_fd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
            m_inPlace = true;
            return m_fd >= 0 || Fail(errno);
        }
        struct stat link {};
        if (::lstat(path.c_str(), &link) != 0) {
            if (errno == ENOENT)
                break;
            return Fail(errno);
        }
        if (!S_ISLNK(link.st_mode))
            break;
        if (links == kMaxLinks)
            return Fail(ELOOP);
        char next[PATH_MAX];
        const ssize_t length = ::readlink(path.c_str(), next, sizeof next);
        if (length < 0)
            return Fail(errno);
        if (std::size_t(length) >= sizeof next)
            return Fail(ENAMETOOLONG);
        std::string target(next, std::size_t(length));
        path = target.starts_with('/') ? target : DirectoryOf(path) + "/" + target;
    }
    struct stat old {};
    const bool exists = ::stat(path.c_str(), &old) == 0;
    if (!exists && errno != ENOENT)
        return Fail(errno);
    if (exists && S_ISDIR(old.st_mode))
        return Fail(EISDIR);
    if (exists && !S_ISREG(old.st_mode)) {
        m_fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_NOCTTY | O_CLOEXEC);
        m_inPlace = true;
        return m_fd >= 0 || Fail(errno);
    }
    if (!OpenTemporary(path))
        return false;
    if (exists) {
        if (const int error = TakeOwnerAndMode(m_fd, old); error != 0) {
            Cancel();
            return Fail(error);
        }
    }
    return true;
}

bool AtomicFile::OpenTemporary(const std::string& path) {
    const std::string name = NameOf(path);
    if (name.empty())
        return Fail(EISDIR);
    if (name.size() > NAME_MAX)
        return Fail(ENAMETOOLONG);
    m_target = path;
    m_folder = DirectoryOf(path);
    // The unnamed file gets its name through /proc/self/fd, which must be there to link it.
    struct stat proc {};
    if (m_system.unnamedTemporaries && ::stat("/proc/self/fd", &proc) == 0) {
        // The process's umask applies, as it would for the target made directly.
        m_fd = ::open(m_folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        if (m_fd >= 0) {
            m_unnamed = true;
            return true;
        }
        // Only a file system without unnamed files falls back to a named one.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            return Fail(errno);
    }
    return OpenNamed();
}

std::string AtomicFile::TemporaryName() {
    static thread_local std::mt19937 random{std::random_device{}()};
    const unsigned number = m_system.number != nullptr ? m_system.number() : random();
    // A hidden name beside the target, short enough for any name the target itself may have.
    return m_folder + "/." + NameOf(m_target).substr(0, NAME_MAX - 16) + "." +
           std::to_string(number % 1000000u) + ".tmp";
}

bool AtomicFile::OpenNamed() {
    CatchSignals();
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        std::string temp = TemporaryName();
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            m_fd = fd;
            m_slot = Remember(temp);
            m_named = std::move(temp);
            return true;
        }
        if (errno != EEXIST)
            return Fail(errno);
    }
    m_namesTaken = true;
    return Fail(EEXIST);
}

std::string AtomicFile::LinkToFreeName() {
    const std::string self = "/proc/self/fd/" + std::to_string(m_fd);
    CatchSignals();
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        std::string temp = TemporaryName();
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            m_slot = Remember(temp);
            return temp;
        }
        if (errno != EEXIST)
            return {};
    }
    m_namesTaken = true;
    errno = EEXIST;
    return {};
}

bool AtomicFile::Write(const void* data, std::size_t size) {
    if (m_fd < 0)
        return Fail(EBADF);
    if (m_error != 0)
        return false;
    const char* p = static_cast<const char*>(data);
    // write may take fewer bytes than asked: 4 of 10 moves p on by 4 and leaves 6 for the next
    // round.
    while (size > 0) {
        const ssize_t written = ::write(m_fd, p, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return Fail(errno);
        }
        // Zero progress without an error could otherwise loop forever.
        if (written == 0)
            return Fail(ENOSPC);
        p += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

bool AtomicFile::Commit() {
    if (m_fd < 0)
        return Fail(EBADF);
    if (m_error != 0) {
        Cancel();
        return false;
    }
    // fsync reports what a delayed write-back found (a full disk on network storage); devices
    // and pipes written in place cannot be synced and say so with EINVAL.
    if (m_system.fsync(m_fd) != 0 && !(m_inPlace && (errno == EINVAL || errno == EROFS))) {
        const int error = errno;
        Cancel();
        return Fail(error);
    }
    if (m_unnamed) {
        // Straight to the target when there is none yet, else to a hidden name renamed over it.
        const std::string self = "/proc/self/fd/" + std::to_string(m_fd);
        struct stat there {};
        if (::lstat(m_target.c_str(), &there) != 0 && errno == ENOENT &&
            ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, m_target.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            const int fd = std::exchange(m_fd, -1);
            if (::close(fd) != 0 && errno != EINTR) {
                const int error = errno;
                ::unlink(m_target.c_str());
                return Fail(error);
            }
            return true;
        }
        m_named = LinkToFreeName();
        if (m_named.empty()) {
            const int error = errno;
            Cancel();
            return Fail(error);
        }
    }
    const int fd = std::exchange(m_fd, -1);
    if (::close(fd) != 0 && errno != EINTR) {
        const int error = errno;
        Cancel();
        return Fail(error);
    }
    if (!m_named.empty()) {
        if (::rename(m_named.c_str(), m_target.c_str()) != 0) {
            const int error = errno;
            Cancel();
            return Fail(error);
        }
        Forget();
    }
    return true;
}

void AtomicFile::Forget() {
    Release(std::exchange(m_slot, -1));
    m_named.clear();
}

void AtomicFile::Cancel() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_named.empty()) {
        ::unlink(m_named.c_str());
        Forget();
    }
}
