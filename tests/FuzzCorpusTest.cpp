// The fuzz target's checks over its seed corpus, so that every test run replays it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "LayoutFuzzBody.h"

namespace {

std::string Folder(const char* variable, const char* fallback) {
    const char* value = std::getenv(variable);
    return value && *value ? value : fallback;
}

TEST(FuzzCorpus, EverySeedPassesTheFuzzChecks) {
    // The seeds the fuzz run starts from: its own corpus, the samples and the test fixtures.
    const std::string folders[] = {Folder("QUORIMAP_FUZZ_CORPUS", QUORIMAP_FUZZ_CORPUS_DIR),
                                   Folder("QUORIMAP_SAMPLES", QUORIMAP_SAMPLES_DIR),
                                   Folder("QUORIMAP_TEST_DATA", QUORIMAP_TEST_DATA_DIR)};
    int replayed = 0;
    for (const std::string& folder : folders) {
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            if (entry.is_regular_file() && entry.path().extension() == ".layout")
                files.push_back(entry.path());
        EXPECT_FALSE(files.empty()) << folder;
        for (const auto& path : files) {
            std::ifstream in(path, std::ios::binary);
            const std::string bytes((std::istreambuf_iterator<char>(in)), {});
            EXPECT_EQ(
                CheckLayoutInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), "")
                << path;
            ++replayed;
        }
    }
    EXPECT_GE(replayed, 9);
}

} // namespace
