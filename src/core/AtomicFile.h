#pragma once

#include <cstddef>
#include <string>

// A file written so that its target is either the old file or the whole new one: the bytes go
// to a temporary file beside the target, which is renamed over it only when every write, the
// flush to disk and the close succeeded. A failure keeps the old file and removes the
// temporary. A target that exists and is not a regular file (a terminal, a device, a pipe) is
// written in place, every write checked. A symbolic link is followed: the file it names is
// replaced, not the link. Not thread-safe; one writer per object.
class AtomicFile final {
public:
    explicit AtomicFile(std::string target);
    ~AtomicFile(); // cancels unless committed
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    bool Open();
    // All of the bytes, or false with Error() set; after a failure every write fails.
    bool Write(const void* data, std::size_t size);
    // Flushes, closes and renames; false with Error() set, the temporary removed.
    bool Commit();
    // Drops what was written; the target stays as it was.
    void Cancel();

    // errno of the first failure, 0 while none.
    int Error() const { return m_error; }
    const std::string& Target() const { return m_target; }

private:
    bool Fail(int error);

    std::string m_target;
    std::string m_temp; // empty when written in place
    int m_fd = -1;
    int m_error = 0;
};
