// Replays the seed corpora of the game's fuzz targets (fuzz/corpus/stage_frames, save_file)
// through the same bodies the libFuzzer programs run, in the plain and the sanitizer builds.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "fuzz/game_fuzz_targets.h"

namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> fileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<fs::path> corpusFiles(const char* target) {
    std::vector<fs::path> files;
    const fs::path corpus = fs::path(PEBBLOR_SOURCE_DIR) / "fuzz" / "corpus" / target;
    if (fs::is_directory(corpus))
        for (const auto& entry : fs::directory_iterator(corpus))
            if (entry.is_regular_file()) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

class FuzzCorpusReplay : public ::testing::Test {
protected:
    void SetUp() override { game_fuzz::startHeadlessKit(); }
    void TearDown() override { kitShutdown(); }
};

TEST_F(FuzzCorpusReplay, StageFrames) {
    const std::vector<fs::path> files = corpusFiles("stage_frames");
    ASSERT_GE(files.size(), 10u) << "the stage corpus has gone missing";
    int loaded = 0;
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.filename().string());
        const std::vector<uint8_t> bytes = fileBytes(file);
        testing::internal::CaptureStderr();
        EXPECT_EQ(game_fuzz::fuzzStageFrames(bytes.data(), bytes.size()), 0);
        const std::string errors = testing::internal::GetCapturedStderr();
        if (errors.empty()) ++loaded;
        // A refused map says so in exactly one line.
        EXPECT_LE(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
    }
    // The real maps among the seeds must load and be played, not merely refused.
    EXPECT_GE(loaded, 10);
}

TEST_F(FuzzCorpusReplay, SaveFile) {
    const std::vector<fs::path> files = corpusFiles("save_file");
    ASSERT_GE(files.size(), 5u) << "the save corpus has gone missing";
    const fs::path scratch = fs::temp_directory_path() / ("pebblor-save-corpus-" + std::to_string(getpid()));
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.filename().string());
        const std::vector<uint8_t> bytes = fileBytes(file);
        EXPECT_EQ(game_fuzz::fuzzSaveFile(bytes.data(), bytes.size(), scratch.c_str()), 0);
    }
    fs::remove(scratch);
}

}  // namespace
