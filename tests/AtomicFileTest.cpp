// The file writer behind every output: the target is the old file or the whole new one.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "core/AtomicFile.h"
#include "core/SystemErrorText.h"

namespace {

namespace fs = std::filesystem;

// Binary mode keeps the bytes as they are. A file that cannot be opened reads as an empty string,
// just like an empty file, so the tests also compare Names() to tell whether a file is there.
std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Gives each test a new folder of its own, so that a test can compare the folder's whole contents
// with an exact set: a temporary left behind shows up as one name too many.
class AtomicFileTest : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the six X in place, so this has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/quorimap-atomic-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
    }
    void TearDown() override { fs::remove_all(m_dir); }

    // The folder's names; the temporary must never be among them once a file is done.
    std::set<std::string> Names() const {
        std::set<std::string> names;
        // The iterator also yields names that start with a dot, so a hidden temporary such as
        // ".out.svg.7.tmp" is seen. The set makes the comparison independent of the order in the
        // folder.
        for (const auto& entry : fs::directory_iterator(m_dir))
            names.insert(entry.path().filename().string());
        return names;
    }

    fs::path m_dir;
};

TEST_F(AtomicFileTest, CommitReplacesTheOldFileWholeAndKeepsItsMode) {
    const fs::path target = m_dir / "out.svg";
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes it, so
    // "old" is in the file before the next line runs.
    std::ofstream(target) << "old";
    // Set by chmod because the mode given at creation depends on the umask. 0640 also differs from
    // the usual 0644, so a replacement made with default permissions would be noticed.
    ASSERT_EQ(chmod(target.c_str(), 0640), 0);
    AtomicFile file(target.string());
    ASSERT_TRUE(file.Open());
    ASSERT_TRUE(file.Write("new ", 4));
    EXPECT_EQ(ReadAll(target), "old"); // nothing reaches the target before the commit
    ASSERT_TRUE(file.Write("picture", 7));
    ASSERT_TRUE(file.Commit());
    EXPECT_EQ(file.Error(), 0);
    EXPECT_EQ(ReadAll(target), "new picture");
    struct stat info {};
    ASSERT_EQ(stat(target.c_str(), &info), 0);
    // The mask drops the file type bits and keeps the permissions together with setuid, setgid and
    // the sticky bit.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(Names(), std::set<std::string>{"out.svg"});
}

// The two blocks abandon a half-written file in two ways: by Cancel, after which the destructor
// still runs on the cancelled object, and by the destructor alone. Both must leave the old bytes
// and no extra name.
TEST_F(AtomicFileTest, CancelAndDestructionKeepTheOldFile) {
    const fs::path target = m_dir / "out.png";
    std::ofstream(target) << "old";
    {
        AtomicFile file(target.string());
        ASSERT_TRUE(file.Open());
        ASSERT_TRUE(file.Write("partial", 7));
        file.Cancel();
    }
    {
        AtomicFile file(target.string());
        ASSERT_TRUE(file.Open());
        ASSERT_TRUE(file.Write("partial", 7));
    } // gone out of scope without a commit
    EXPECT_EQ(ReadAll(target), "old");
    EXPECT_EQ(Names(), std::set<std::string>{"out.png"});
}

TEST_F(AtomicFileTest, ALinkIsFollowedNotReplaced) {
    const fs::path real = m_dir / "real.pdf";
    const fs::path link = m_dir / "link.pdf";
    std::ofstream(real) << "old";
    fs::create_symlink(real, link);
    AtomicFile file(link.string());
    ASSERT_TRUE(file.Open());
    ASSERT_TRUE(file.Write("new", 3));
    ASSERT_TRUE(file.Commit());
    // A rename onto the link's own name would have turned it into a regular file. The link has to
    // survive while the bytes arrive in the file it points to.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(ReadAll(real), "new");
    EXPECT_EQ(Names(), (std::set<std::string>{"link.pdf", "real.pdf"}));
}

TEST_F(AtomicFileTest, ADeviceIsWrittenInPlaceAndItsFailureSeen) {
    if (!fs::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    AtomicFile file("/dev/full");
    ASSERT_TRUE(file.Open());
    // Linux fails each write to /dev/full with ENOSPC. Expecting it here, and not first at Commit,
    // requires that Write hands even a single byte to the system at once.
    EXPECT_FALSE(file.Write("x", 1));
    EXPECT_EQ(file.Error(), ENOSPC);
    EXPECT_FALSE(file.Write("y", 1)); // every write after a failure fails
    EXPECT_FALSE(file.Commit());
    EXPECT_EQ(SystemErrorText(file.Error()), "设备上没有空间");
    // Replacing by rename would have put a regular file where the device node was.
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
}

TEST_F(AtomicFileTest, TargetsThatCannotBeWrittenFailAtOpen) {
    fs::create_directory(m_dir / "folder");
    // Each target fails for a different reason: it is a folder, its parent folder does not exist,
    // or its name is too long. The last is 300 letters plus ".svg", 304 bytes, where Linux file
    // systems commonly allow 255.
    const struct {
        fs::path target;
        int error;
    } cases[] = {
        {m_dir / "folder", EISDIR},
        {m_dir / "no" / "such" / "out.svg", ENOENT},
        {m_dir / (std::string(300, 'a') + ".svg"), ENAMETOOLONG},
    };
    for (const auto& c : cases) {
        AtomicFile file(c.target.string());
        EXPECT_FALSE(file.Open()) << c.target;
        EXPECT_EQ(file.Error(), c.error) << c.target;
        // Commit after a failed Open must report failure too, so a caller that checks only the
        // last step still learns of it.
        EXPECT_FALSE(file.Commit());
    }
    EXPECT_EQ(Names(), std::set<std::string>{"folder"});
}

// Temporaries of both kinds: unnamed where the file system has them, and named ones.
AtomicFile::System Temporaries(bool unnamed) {
    // Only the one switch is changed here; the other members keep their defaults until a test
    // replaces them, as the failure tests do with fsync and number.
    AtomicFile::System system;
    system.unnamedTemporaries = unnamed;
    return system;
}

// A process killed while it writes leaves the old file and no temporary: an unnamed one goes
// with the process whatever ends it, a named one is removed on SIGINT, SIGTERM and SIGHUP,
// after which the program's own handler, if it has one, still runs.
struct KillCase {
    const char* name;
    bool unnamed;
    int signal;
    bool ownHandler; // the writer has its own handler, which exits with 3
};

// googletest finds this overload by the argument's type and prints the case's name in its messages
// instead of the raw bytes of the struct.
void PrintTo(const KillCase& c, std::ostream* os) {
    *os << c.name;
}

class AtomicFileKilled : public AtomicFileTest, public testing::WithParamInterface<KillCase> {};

// _exit may be called from a signal handler, and it ends the forked child without running the exit
// handlers and static destructors it inherited from the test program.
extern "C" void ExitThree(int) {
    _exit(3);
}

// The child writes part of a file, reports through a pipe and then waits. The parent sends the
// signal only after that report, so the temporary certainly exists when the signal arrives,
// without any sleeping or guessing at times.
TEST_P(AtomicFileKilled, LeavesTheOldFileAndNoTemporary) {
    const KillCase& c = GetParam();
    const fs::path target = m_dir / "out.svg";
    std::ofstream(target) << "old";
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // Installed before the AtomicFile exists, as a program's own handler would be, so the
        // writer meets a handler that is already there and has to let it run.
        if (c.ownHandler)
            std::signal(c.signal, ExitThree);
        AtomicFile file(target.string(), Temporaries(c.unnamed));
        // The child makes no googletest assertions, since their results would stay in its copy of
        // the process. The outcome travels to the parent as one byte.
        const bool written = file.Open() && file.Write("partial", 7);
        const char answer = written ? 'y' : 'n';
        if (write(ready[1], &answer, 1) != 1)
            _exit(1);
        // pause returns once a handler has returned, hence the loop. The child never leaves this
        // scope, so the destructor cannot be what removes the temporary.
        for (;;)
            pause();
    }
    // With the parent's copy of the write end closed, a child that dies before answering makes the
    // read return 0 and the test fail; otherwise the read would wait forever.
    close(ready[1]);
    char answer = 0;
    ASSERT_EQ(read(ready[0], &answer, 1), 1);
    close(ready[0]);
    ASSERT_EQ(answer, 'y');
    // The temporary is there to be removed: a name of its own only when named.
    EXPECT_EQ(Names().size(), c.unnamed ? 1u : 2u);
    ASSERT_EQ(kill(pid, c.signal), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    if (c.ownHandler) {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << status;
    } else {
        // Without a handler of its own the program must still die of the signal itself, so that a
        // shell or parent process sees an interruption and not an ordinary exit.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << status;
    }
    EXPECT_EQ(ReadAll(target), "old");
    EXPECT_EQ(Names(), std::set<std::string>{"out.svg"});
}

// SIGKILL appears only with an unnamed temporary: no handler can catch it, so nothing in the
// process could remove a named one.
INSTANTIATE_TEST_SUITE_P(
    Cases, AtomicFileKilled,
    testing::Values(KillCase{"NamedInterrupted", false, SIGINT, false},
                    KillCase{"NamedTerminated", false, SIGTERM, false},
                    KillCase{"NamedHungUp", false, SIGHUP, false},
                    KillCase{"NamedWithTheProgramsHandler", false, SIGTERM, true},
                    KillCase{"UnnamedInterrupted", true, SIGINT, false},
                    KillCase{"UnnamedKilled", true, SIGKILL, false}),
    [](const testing::TestParamInfo<KillCase>& row) { return std::string(row.param.name); });

// Written by root over another user's file, the new file is that user's with the old mode;
// by a writer who may not give it away, it is the writer's, never with setuid or setgid.
enum class Writer { Root, RootWithoutChown, OtherUser };

struct OwnerCase {
    const char* name;
    mode_t mode;
    Writer writer;
    // The mode after the commit. It equals the old mode when the owner is kept, and also when
    // there were no set-id bits to lose, as with 0666.
    mode_t expectedMode;
};

void PrintTo(const OwnerCase& c, std::ostream* os) {
    *os << c.name;
}

class AtomicFileOwner : public AtomicFileTest,
                        public testing::WithParamInterface<std::tuple<OwnerCase, bool>> {};

// Plain numbers are enough, since chown and setresuid need no account for an id. Each number
// serves as both user and group id.
constexpr uid_t kOwner = 12345;
constexpr uid_t kOtherWriter = 23456;

// Takes CAP_CHOWN out of the effective set: root that cannot give files away, as on a file
// system that maps root to nobody, yet still may keep setuid bits.
bool DropChown() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    // Version 3 of the capability interface splits the sets over two 32-bit words, so the kernel
    // fills two elements. CAP_CHOWN is number 0 and therefore lies in the first.
    __user_cap_data_struct data[2] = {};
    if (syscall(SYS_capget, &header, data) != 0)
        return false;
    // The sets were read first so that this one bit can be cleared while the other capabilities
    // are written back unchanged.
    data[0].effective &= ~(1u << CAP_CHOWN);
    return syscall(SYS_capset, &header, data) == 0;
}

TEST_P(AtomicFileOwner, KeepsTheOwnerOrDropsSetIdBits) {
    const auto& [c, unnamed] = GetParam();
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to make files of other users";
    const fs::path target = m_dir / "out.pdf";
    std::ofstream(target) << "old";
    ASSERT_EQ(chown(target.c_str(), kOwner, kOwner), 0);
    // The mode is set after the owner because chown can clear the setuid and setgid bits.
    ASSERT_EQ(chmod(target.c_str(), c.mode), 0);
    // mkdtemp creates the folder with mode 0700. The other user has to reach the target and create
    // and rename files beside it.
    ASSERT_EQ(chmod(m_dir.c_str(), 0777), 0);
    // The writer runs in a child because giving up ids or capabilities must not affect the parent,
    // which stays root for the checks, the cleanup and the following cases.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The groups go first: once the user id is given up, the process may no longer change
        // them. Exit code 2 marks a failed preparation, 1 a failed write.
        if (c.writer == Writer::OtherUser &&
            (setresgid(kOtherWriter, kOtherWriter, kOtherWriter) != 0 ||
             setgroups(0, nullptr) != 0 ||
             setresuid(kOtherWriter, kOtherWriter, kOtherWriter) != 0))
            _exit(2);
        if (c.writer == Writer::RootWithoutChown && !DropChown())
            _exit(2);
        AtomicFile file(target.string(), Temporaries(unnamed));
        _exit(file.Open() && file.Write("new", 3) && file.Commit() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(ReadAll(target), "new");
    struct stat info {};
    ASSERT_EQ(stat(target.c_str(), &info), 0);
    // Root hands the file back to its old owner. Root without CAP_CHOWN leaves it with user 0, and
    // the other user leaves it with himself. The group is expected to carry the same number.
    const uid_t owner = c.writer == Writer::Root               ? kOwner
                        : c.writer == Writer::RootWithoutChown ? 0
                                                               : kOtherWriter;
    EXPECT_EQ(info.st_uid, owner);
    EXPECT_EQ(info.st_gid, owner);
    EXPECT_EQ(info.st_mode & 07777, c.expectedMode) << std::oct << (info.st_mode & 07777);
    EXPECT_EQ(Names(), std::set<std::string>{"out.pdf"});
}

// Seven cases, each with named and unnamed temporaries, make 14 tests. For example 04755 stays
// 04755 when root restores the owner, but becomes 0755 when the file ends up as root's: with the
// setuid bit kept, the program would then run as root instead of as its old owner.
INSTANTIATE_TEST_SUITE_P(
    Cases, AtomicFileOwner,
    testing::Combine(testing::Values(OwnerCase{"RootOverPrivate", 0600, Writer::Root, 0600},
                                     OwnerCase{"RootOverSetuid", 04755, Writer::Root, 04755},
                                     OwnerCase{"RootOverSetgid", 02750, Writer::Root, 02750},
                                     OwnerCase{"RootWithoutChownOverSetuid", 04755,
                                               Writer::RootWithoutChown, 0755},
                                     OwnerCase{"RootWithoutChownOverSetgid", 02775,
                                               Writer::RootWithoutChown, 0775},
                                     OwnerCase{"UserOverShared", 0666, Writer::OtherUser, 0666},
                                     OwnerCase{"UserOverSetuidSetgid", 06777, Writer::OtherUser,
                                               0777}),
                     testing::Bool()),
    [](const testing::TestParamInfo<std::tuple<OwnerCase, bool>>& row) {
        return std::string(std::get<0>(row.param).name) +
               (std::get<1>(row.param) ? "_Unnamed" : "_Named");
    });

// A link at the output is followed as a shell's redirection follows it.
struct LinkCase {
    const char* name;
    std::vector<std::pair<const char*, const char*>> links; // name, what it points to
    // Empty in the cases that fail, where no file may appear.
    const char* written;                                    // the file the bytes land in
    int error;                                              // when it cannot be written
};

void PrintTo(const LinkCase& c, std::ostream* os) {
    *os << c.name;
}

class AtomicFileLink : public AtomicFileTest, public testing::WithParamInterface<LinkCase> {};

// The output is always "out.png", the first link of each case. Success must create the file at the
// end of the chain, failure must create nothing, and in both cases each link must still point
// where it did.
TEST_P(AtomicFileLink, WritesWhatTheLinkNamesOrFailsWithItsError) {
    const LinkCase& c = GetParam();
    fs::create_directory(m_dir / "sub");
    std::set<std::string> expected = {"sub"};
    // "@name" points at that name in the test's folder by its absolute path.
    const auto destination = [this](std::string_view to) {
        // "@abs.png" becomes the absolute path of abs.png in the test's folder. Other texts stay
        // relative, and a relative link is resolved from the folder that holds the link, not from
        // the current directory.
        return to.starts_with('@') ? m_dir / to.substr(1) : fs::path(to);
    };
    for (const auto& [name, to] : c.links) {
        fs::create_symlink(destination(to), m_dir / name);
        expected.insert(name);
    }
    AtomicFile file((m_dir / "out.png").string());
    const bool committed = file.Open() && file.Write("new", 3) && file.Commit();
    if (c.error != 0) {
        EXPECT_FALSE(committed);
        EXPECT_EQ(file.Error(), c.error) << std::strerror(file.Error());
    } else {
        ASSERT_TRUE(committed) << std::strerror(file.Error());
        EXPECT_EQ(ReadAll(m_dir / c.written), "new");
        // Names() lists only the top level, so just the first component is expected:
        // "sub/made.png" adds "sub", which is already in the set, and "made.png" adds itself.
        expected.insert(fs::path(c.written).begin()->string());
    }
    for (const auto& [name, to] : c.links)
        EXPECT_EQ(fs::read_symlink(m_dir / name), destination(to)) << "a link was replaced";
    EXPECT_EQ(Names(), expected);
    // rfind with position 0 asks whether the text starts with "sub/". The subfolder must be empty
    // unless the case writes into it, which also covers the failing cases with their empty name.
    EXPECT_EQ(fs::is_empty(m_dir / "sub"), std::string(c.written).rfind("sub/", 0) != 0);
}

// In the chain, out.png leads to middle.png and that to sub/../end.png, so the bytes land in
// end.png beside the links. The loop enters at out.png and then circles between a.png and b.png,
// which has to end in ELOOP.
INSTANTIATE_TEST_SUITE_P(
    Cases, AtomicFileLink,
    testing::Values(
        LinkCase{"Dangling", {{"out.png", "made.png"}}, "made.png", 0},
        LinkCase{"DanglingIntoAFolder", {{"out.png", "sub/made.png"}}, "sub/made.png", 0},
        LinkCase{"DanglingAbsolute", {{"out.png", "@abs.png"}}, "abs.png", 0},
        LinkCase{"DanglingChain",
                 {{"out.png", "middle.png"}, {"middle.png", "sub/../end.png"}},
                 "end.png",
                 0},
        LinkCase{"DanglingIntoAMissingFolder", {{"out.png", "none/made.png"}}, "", ENOENT},
        LinkCase{"ToItself", {{"out.png", "out.png"}}, "", ELOOP},
        LinkCase{
            "Loop", {{"out.png", "a.png"}, {"a.png", "b.png"}, {"b.png", "a.png"}}, "", ELOOP}),
    [](const testing::TestParamInfo<LinkCase>& row) { return std::string(row.param.name); });

// One of the process's own descriptors named as the output: written where it stands when it
// appends, is no regular file or has no name left; a regular file it merely truncated is
// replaced like any other.
struct DescriptorCase {
    const char* name;
    enum class Open { Append, Truncate, Removed, Pipe } open;
};

void PrintTo(const DescriptorCase& c, std::ostream* os) {
    *os << c.name;
}

class AtomicFileDescriptor
    : public AtomicFileTest,
      public testing::WithParamInterface<std::tuple<DescriptorCase, const char*>> {
protected:
    // Closes the descriptors before the base class removes the folder. Keeping them in m_fds means
    // they are closed even when an assertion ends the test early.
    void TearDown() override {
        for (const int fd : m_fds)
            close(fd);
        AtomicFileTest::TearDown();
    }
    std::vector<int> m_fds;
};

TEST_P(AtomicFileDescriptor, WritesInPlaceOrReplaces) {
    using Open = DescriptorCase::Open;
    const auto& [c, form] = GetParam();
    const fs::path real = m_dir / "real.png";
    std::set<std::string> expected;
    int fd = -1;
    int readEnd = -1;
    if (c.open == Open::Pipe) {
        int ends[2];
        ASSERT_EQ(pipe(ends), 0);
        // The read end stays open through the test: writing to a pipe without a reader would raise
        // SIGPIPE, and the bytes are read back from it below.
        readEnd = ends[0];
        fd = ends[1];
        m_fds = {readEnd, fd};
    } else {
        std::ofstream(real) << "old";
        // The removed file is opened for reading as well, because with its name gone this
        // descriptor is the only way left to read back what was written.
        const int flags = c.open == Open::Append     ? O_WRONLY | O_APPEND
                          : c.open == Open::Truncate ? O_WRONLY | O_TRUNC
                                                     : O_RDWR;
        fd = open(real.c_str(), flags);
        ASSERT_GE(fd, 0);
        m_fds = {fd};
        if (c.open == Open::Removed)
            fs::remove(real);
        else
            expected.insert("real.png");
    }
    // The number is appended to the form, so descriptor 5 gives "/dev/fd/5" or "/proc/self/fd/5".
    std::string name = std::string(form) + std::to_string(fd);
    if (std::string_view(form) == "/dev/fd/" && c.open == Open::Append) {
        fs::create_symlink(name, m_dir / "out.png"); // a link to it, as a user makes one
        name = (m_dir / "out.png").string();
        expected.insert("out.png");
    }
    AtomicFile file(name);
    ASSERT_TRUE(file.Open()) << std::strerror(file.Error());
    ASSERT_TRUE(file.Write("new", 3));
    ASSERT_TRUE(file.Commit()) << std::strerror(file.Error());
    struct stat open {};
    // fstat describes the file the descriptor was opened on, whatever the name refers to by now.
    // Comparing the two tells writing in place from replacing.
    ASSERT_EQ(fstat(fd, &open), 0);
    switch (c.open) {
    case Open::Append: {
        EXPECT_EQ(ReadAll(real), "oldnew");
        struct stat now {};
        ASSERT_EQ(stat(real.c_str(), &now), 0);
        // The same inode under the name shows that the old file was extended; a copy holding
        // "oldnew" renamed over it would have a different one.
        EXPECT_EQ(now.st_ino, open.st_ino);
        break;
    }
    case Open::Truncate:
        EXPECT_EQ(ReadAll(real), "new");
        // The rename took the old file's only name, so the inode still held by the descriptor has
        // no links left.
        EXPECT_EQ(open.st_nlink, 0u) << "replaced, not written in place";
        break;
    case Open::Removed: {
        char bytes[8] = {};
        // The file held "old", so exactly three bytes from offset 0 mean that the new text took
        // its place; appending would have given six. The zeroed array ends the string.
        EXPECT_EQ(pread(fd, bytes, sizeof bytes, 0), 3);
        EXPECT_EQ(std::string(bytes), "new");
        break;
    }
    case Open::Pipe: {
        char bytes[8] = {};
        EXPECT_EQ(read(readEnd, bytes, sizeof bytes), 3);
        EXPECT_EQ(std::string(bytes), "new");
        break;
    }
    }
    EXPECT_EQ(Names(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AtomicFileDescriptor,
    testing::Combine(testing::Values(DescriptorCase{"Appending", DescriptorCase::Open::Append},
                                     DescriptorCase{"Truncated", DescriptorCase::Open::Truncate},
                                     DescriptorCase{"Removed", DescriptorCase::Open::Removed},
                                     DescriptorCase{"Pipe", DescriptorCase::Open::Pipe}),
                     testing::Values("/dev/fd/", "/proc/self/fd/")),
    [](const testing::TestParamInfo<std::tuple<DescriptorCase, const char*>>& row) {
        return std::string(std::get<0>(row.param).name) +
               (std::string_view(std::get<1>(row.param)) == "/dev/fd/" ? "_DevFd" : "_ProcFd");
    });

// Keeps to fsync's convention, -1 with the reason in errno, because the test expects that very EIO
// back from Error().
int FailingSync(int) {
    errno = EIO;
    return -1;
}

// A constant in place of varying numbers makes the temporary's name predictable and every further
// attempt collide with the first.
unsigned Seven() {
    return 7;
}

class AtomicFileFailure : public AtomicFileTest,
                          public testing::WithParamInterface<std::tuple<bool, bool>> {};

// The flush to disk is where a delayed write-back's failure shows: it keeps the old file.
TEST_P(AtomicFileFailure, AFailedSyncKeepsTheOldFile) {
    const auto& [unnamed, oldFile] = GetParam();
    const fs::path target = m_dir / "out.svg";
    if (oldFile)
        std::ofstream(target) << "old";
    AtomicFile::System system = Temporaries(unnamed);
    system.fsync = FailingSync;
    AtomicFile file(target.string(), system);
    // Open and Write succeed, so the failure can only come from the flush during Commit, the last
    // moment at which the old file can still be kept.
    ASSERT_TRUE(file.Open());
    ASSERT_TRUE(file.Write("new", 3));
    EXPECT_FALSE(file.Commit());
    EXPECT_EQ(file.Error(), EIO);
    EXPECT_EQ(file.ErrorText(), "输入/输出错误");
    if (oldFile) {
        EXPECT_EQ(ReadAll(target), "old");
        EXPECT_EQ(Names(), std::set<std::string>{"out.svg"});
    } else {
        EXPECT_EQ(Names(), std::set<std::string>{});
    }
}

// When every temporary name is taken the message says in which folder.
TEST_P(AtomicFileFailure, NoFreeTemporaryNameNamesTheFolder) {
    const auto& [unnamed, oldFile] = GetParam();
    const fs::path target = m_dir / "out.svg";
    std::set<std::string> names = {".out.svg.7.tmp"};
    // This is the name the writer forms for out.svg with the number 7, and it is occupied before
    // the writer starts.
    std::ofstream(m_dir / ".out.svg.7.tmp") << "someone's";
    if (oldFile) {
        std::ofstream(target) << "old";
        names.insert("out.svg");
    }
    AtomicFile::System system = Temporaries(unnamed);
    system.number = Seven;
    AtomicFile file(target.string(), system);
    const bool committed = file.Open() && file.Write("new", 3) && file.Commit();
    if (unnamed && !oldFile) {
        // Straight to the target's name: no temporary name is needed at all.
        EXPECT_TRUE(committed);
        EXPECT_EQ(ReadAll(target), "new");
        names.insert("out.svg");
    } else {
        // An unnamed file can be linked only to a name that is free, so over an old file it too
        // needs a temporary name to rename from. With that name taken, both kinds end in EEXIST.
        EXPECT_FALSE(committed);
        EXPECT_EQ(file.Error(), EEXIST);
        EXPECT_EQ(file.ErrorText(), "文件夹 " + m_dir.string() + " 中的临时文件名都已被占用");
        if (oldFile) {
            EXPECT_EQ(ReadAll(target), "old");
        }
    }
    // The occupied name belongs to someone else: neither the failed attempts nor their cleanup may
    // overwrite or remove it.
    EXPECT_EQ(ReadAll(m_dir / ".out.svg.7.tmp"), "someone's");
    EXPECT_EQ(Names(), names);
}

INSTANTIATE_TEST_SUITE_P(Cases, AtomicFileFailure,
                         testing::Combine(testing::Bool(), testing::Bool()),
                         [](const testing::TestParamInfo<std::tuple<bool, bool>>& row) {
                             return std::string(std::get<0>(row.param) ? "Unnamed" : "Named") +
                                    (std::get<1>(row.param) ? "OverAnOldFile" : "NewFile");
                         });

TEST(SystemErrorText, CommonReasonsInChineseAndAnyOtherByNumber) {
    EXPECT_EQ(SystemErrorText(ENOSPC), "设备上没有空间");
    EXPECT_EQ(SystemErrorText(EACCES), "没有权限");
    EXPECT_EQ(SystemErrorText(EROFS), "文件系统是只读的");
    EXPECT_EQ(SystemErrorText(ENAMETOOLONG), "文件名太长");
    EXPECT_EQ(SystemErrorText(ENOEXEC), "不是可执行的程序");
    // A number without a text of its own is still reported, so the reader has something to look
    // up.
    EXPECT_EQ(SystemErrorText(123456), "系统错误 123456");
}

} // namespace
