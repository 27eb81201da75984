/*
 * Replaces a file in one step by way of a temporary sibling. Open settles the real path and
 * creates the temporary, Write fills it, and Commit syncs, closes and renames it. Three fields
 * carry the state between calls: m_fd is -1 when nothing is open, m_temp is empty when there is
 * nothing to rename or remove, and m_error keeps the first failure and blocks later steps.
 */
#include "core/AtomicFile.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <random>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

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

} // namespace

AtomicFile::AtomicFile(std::string target) : m_target(std::move(target)) {}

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

bool AtomicFile::Open() {
    if (m_fd >= 0 || m_error != 0)
        return m_error == 0;
    if (m_target.empty())
        return Fail(ENOENT);
    std::string path = m_target;
    struct stat link {};
    if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        if (char* real = ::realpath(path.c_str(), nullptr)) {
            path = real;
            std::free(real);
        }
    }
    struct stat old {};
    const bool exists = ::stat(path.c_str(), &old) == 0;
    if (exists && S_ISDIR(old.st_mode))
        return Fail(EISDIR);
    // m_temp stays empty on this path, which makes Commit skip the rename and Cancel the unlink.
    if (exists && !S_ISREG(old.st_mode)) {
        m_fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        return m_fd >= 0 || Fail(errno);
    }
    const std::string name = NameOf(path);
    if (name.empty())
        return Fail(EISDIR);
    if (name.size() > NAME_MAX)
        return Fail(ENAMETOOLONG);
    // A hidden name beside the target, short enough for any name the target itself may have.
    const std::string stem = DirectoryOf(path) + "/." + name.substr(0, NAME_MAX - 16) + ".";
    std::random_device seed;
    std::mt19937 random(seed());
    // O_EXCL turns a taken name into EEXIST, which is worth another number; other errors end the
    // search at once.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string temp = stem + std::to_string(random() % 1000000u) + ".tmp";
        // The process's umask applies, as it would for the target made directly.
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            m_fd = fd;
            m_temp = std::move(temp);
            m_target = path;
            // The umask may have cut the mode given to open, so the old file's permission bits are
            // set explicitly; without this the replacement could change them.
            if (exists && ::fchmod(m_fd, old.st_mode & 07777) != 0) {
                // Saved first, since the calls in Cancel can overwrite errno.
                const int error = errno;
                Cancel();
                return Fail(error);
            }
            return true;
        }
        if (errno != EEXIST)
            return Fail(errno);
    }
    return Fail(EEXIST);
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
    // and pipes cannot be synced and say so with EINVAL.
    if (::fsync(m_fd) != 0 && errno != EINVAL && errno != EROFS) {
        const int error = errno;
        Cancel();
        return Fail(error);
    }
    const int fd = m_fd;
    // Cleared before close, so Cancel cannot close a descriptor number that may already belong to
    // another file.
    m_fd = -1;
    if (::close(fd) != 0 && errno != EINTR) {
        const int error = errno;
        Cancel();
        return Fail(error);
    }
    if (!m_temp.empty()) {
        if (::rename(m_temp.c_str(), m_target.c_str()) != 0) {
            const int error = errno;
            Cancel();
            return Fail(error);
        }
        m_temp.clear();
    }
    return true;
}

void AtomicFile::Cancel() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_temp.empty()) {
        ::unlink(m_temp.c_str());
        m_temp.clear();
    }
}
