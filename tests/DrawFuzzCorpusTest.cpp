// The drawing fuzz target's check over its seed corpus, so that every test run replays it: each
// seed with a few different sizes, options, thread counts and views.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "DrawFuzzBody.h"
#include "core/GraphModel.h"
#include "core/LayoutReader.h"

namespace {

std::string Folder(const char* variable, const char* fallback) {
    const char* value = std::getenv(variable);
    return value && *value ? value : fallback;
}

std::vector<std::filesystem::path> Layouts(const std::string& folder) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.is_regular_file() && entry.path().extension() == ".layout")
            files.push_back(entry.path());
    return files;
}

std::string Bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

constexpr uint64_t kSalts = 8; // the fuzz run itself takes salt 0

TEST(DrawFuzzCorpus, EverySeedDrawsTheSameInParallel) {
    // The seeds the drawing's fuzz run starts from: its own, the reader's, the samples and the
    // test fixtures.
    const std::string folders[] = {
        Folder("QUORIMAP_DRAW_FUZZ_CORPUS", QUORIMAP_DRAW_FUZZ_CORPUS_DIR),
        Folder("QUORIMAP_FUZZ_CORPUS", QUORIMAP_FUZZ_CORPUS_DIR),
        Folder("QUORIMAP_SAMPLES", QUORIMAP_SAMPLES_DIR),
        Folder("QUORIMAP_TEST_DATA", QUORIMAP_TEST_DATA_DIR)};
    int drawn = 0;
    for (const std::string& folder : folders) {
        const auto files = Layouts(folder);
        EXPECT_FALSE(files.empty()) << folder;
        for (const auto& path : files) {
            const std::string bytes = Bytes(path);
            GraphModel graph;
            if (!ReadLayoutBuffer(bytes.data(), bytes.size(), graph))
                continue; // nothing to draw; the reader's own replay covers these
            for (uint64_t salt = 0; salt < kSalts; ++salt) {
                const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
                EXPECT_EQ(CheckDrawInput(data, bytes.size(), salt), "")
                    << path << ", salt " << salt;
            }
            ++drawn;
        }
    }
    EXPECT_GE(drawn, 15);
}

TEST(DrawFuzzCorpus, TheDrawingSeedsAllRead) {
    // A seed of the drawing's own that the reader rejects would check nothing.
    const auto files = Layouts(Folder("QUORIMAP_DRAW_FUZZ_CORPUS", QUORIMAP_DRAW_FUZZ_CORPUS_DIR));
    EXPECT_GE(files.size(), 5u);
    for (const auto& path : files) {
        const std::string bytes = Bytes(path);
        GraphModel graph;
        EXPECT_TRUE(ReadLayoutBuffer(bytes.data(), bytes.size(), graph)) << path;
        EXPECT_FALSE(
            DescribeDrawInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()).empty())
            << path;
    }
}

} // namespace
