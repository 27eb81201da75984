#pragma once

#include <cstddef>
#include <string>

// A file written so that its target is either the old file or the whole new one: the bytes go
// to a temporary file beside the target, which takes the target's name only when every write
// and the flush to disk succeeded. A failure keeps the old file and removes the temporary.
//
// The temporary has no name while it is written where the file system allows it (O_TMPFILE),
// so that nothing of it survives the process however it ends; elsewhere it is a hidden name
// beside the target, removed on SIGINT, SIGTERM and SIGHUP as well. The new file keeps the old
// one's owner and group where the process may give them, and its mode; setuid and setgid are
// never kept for an owner or group other than the old one.
//
// A symbolic link is followed as a shell's redirection follows it: the file it names is
// replaced (made when it does not exist), not the link; a loop fails with ELOOP. A target that
// is not a regular file (a terminal, a device, a pipe) is written in place, every write
// checked, and so is one of the process's own descriptors named as /dev/stdout, /dev/fd/N or
// /proc/self/fd/N that is not a regular file, is open for appending, or has no name left.
// Not thread-safe; one writer per object.
class AtomicFile final {
public:
    // What the writer asks of the system beyond plain calls; tests replace parts to make it
    // fail on purpose.
    struct System {
        int (*fsync)(int fd) = nullptr; // ::fsync when null
        unsigned (*number)() = nullptr; // the temporary name's number; random when null
        bool unnamedTemporaries = true; // false: always a named temporary
    };

    explicit AtomicFile(std::string target);
    AtomicFile(std::string target, const System& system);
    ~AtomicFile(); // cancels unless committed
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    bool Open();
    // All of the bytes, or false with Error() set; after a failure every write fails.
    bool Write(const void* data, std::size_t size);
    // Flushes, and gives the new file the target's name; false with Error() set, the
    // temporary removed.
    bool Commit();
    // Drops what was written; the target stays as it was.
    void Cancel();

    // errno of the first failure, 0 while none.
    int Error() const { return m_error; }
    // The first failure as a short Simplified Chinese phrase for a message that names the
    // target: SystemErrorText's, or which folder had no free temporary name.
    std::string ErrorText() const;

private:
    bool Fail(int error);
    bool OpenTemporary(const std::string& path);
    bool OpenNamed();
    // Links the unnamed temporary to a fresh hidden name; that name, or "" with errno set.
    std::string LinkToFreeName();
    std::string TemporaryName();
    void Forget();

    std::string m_target;
    std::string m_folder; // the target's folder, for the temporary
    std::string m_named;  // the temporary's name while it has one
    System m_system;
    int m_fd = -1;
    int m_error = 0;
    int m_slot = -1; // where m_named is kept for the signal handlers
    bool m_inPlace = false;
    bool m_unnamed = false;
    bool m_namesTaken = false;
};
