// The file writer behind every output: the target is the old file or the whole new one.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "core/AtomicFile.h"
#include "core/SystemErrorText.h"

namespace {

namespace fs = std::filesystem;

// Reads in binary so the bytes are compared unchanged. A file that cannot be opened gives an empty
// string, so a missing target shows up as a mismatch in the caller's comparison.
std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Each test gets a fresh folder of its own, which lets it compare the complete listing from
// Names() and catch any stray file.
class AtomicFileTest : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the trailing X's in place, so this must be a writable array;
        // afterwards it holds the path of the folder made.
        char pattern[] = "/tmp/quorimap-atomic-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
    }
    void TearDown() override { fs::remove_all(m_dir); }

    // The folder's names; the temporary must never be among them once a file is done.
    std::set<std::string> Names() const {
        // A sorted set, because directory_iterator gives its entries in no fixed order.
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_dir))
            names.insert(entry.path().filename().string());
        return names;
    }

    fs::path m_dir;
};

TEST_F(AtomicFileTest, CommitReplacesTheOldFileWholeAndKeepsItsMode) {
    const fs::path target = m_dir / "out.svg";
    // The unnamed stream is closed at the end of the statement, so "old" is on file before the
    // writer opens the target.
    std::ofstream(target) << "old";
    // Set explicitly because the mode at creation depends on the umask.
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
    // The mask drops the file-type bits that st_mode also carries.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(Names(), std::set<std::string>{"out.svg"});
}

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
        // Opening the same target again also shows that the cancelled writer left nothing that
        // blocks the next one.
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
    // is_symlink looks at the link itself: a rename onto the link's name would leave a regular
    // file here and "old" in real.pdf.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(ReadAll(real), "new");
    EXPECT_EQ(Names(), (std::set<std::string>{"link.pdf", "real.pdf"}));
}

TEST_F(AtomicFileTest, ADeviceIsWrittenInPlaceAndItsFailureSeen) {
    if (!fs::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    AtomicFile file("/dev/full");
    ASSERT_TRUE(file.Open());
    // /dev/full opens normally but refuses data with ENOSPC, so the error must surface in Write
    // itself, not first at Commit.
    EXPECT_FALSE(file.Write("x", 1));
    EXPECT_EQ(file.Error(), ENOSPC);
    EXPECT_FALSE(file.Write("y", 1)); // every write after a failure fails
    EXPECT_FALSE(file.Commit());
    EXPECT_EQ(SystemErrorText(file.Error()), "设备上没有空间");
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
}

// The long name has 300 + 4 = 304 bytes, above the usual 255-byte limit for one name.
TEST_F(AtomicFileTest, TargetsThatCannotBeWrittenFailAtOpen) {
    fs::create_directory(m_dir / "folder");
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
        EXPECT_FALSE(file.Commit());
    }
    // Neither a temporary nor the absent parent "no" may have been created.
    EXPECT_EQ(Names(), std::set<std::string>{"folder"});
}

TEST(SystemErrorText, CommonReasonsInChineseAndAnyOtherByNumber) {
    EXPECT_EQ(SystemErrorText(ENOSPC), "设备上没有空间");
    EXPECT_EQ(SystemErrorText(EACCES), "没有权限");
    EXPECT_EQ(SystemErrorText(EROFS), "文件系统是只读的");
    EXPECT_EQ(SystemErrorText(ENAMETOOLONG), "文件名太长");
    // No errno has this value, so the text falls back to the number.
    EXPECT_EQ(SystemErrorText(123456), "系统错误 123456");
}

} // namespace
