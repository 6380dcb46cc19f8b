// Runs the file layer's fuzz target bodies over their seed corpora (fuzz/corpus/<target>/).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "fuzz/archive_fuzz_targets.h"
#include "tests/archive_support_test.h"

namespace fs = std::filesystem;

namespace {

// Returns how many files were run, and the callers demand a minimum, so an emptied corpus fails
// instead of passing without work. A missing folder makes directory_iterator throw, which fails
// the test too.
size_t runCorpus(const char* target, int (*body)(const uint8_t*, size_t)) {
    const fs::path corpus = fs::path(PEBBLOR_SOURCE_DIR) / "fuzz" / "corpus" / target;
    size_t inputs = 0;
    for (const auto& entry : fs::directory_iterator(corpus)) {
        if (!entry.is_regular_file()) continue;
        const std::vector<uint8_t> bytes = archive_test::readFile(entry.path());
        SCOPED_TRACE(entry.path().string());
        EXPECT_EQ(body(bytes.data(), bytes.size()), 0);
        ++inputs;
    }
    return inputs;
}

// Gives the three-argument target the two-argument form that runCorpus takes. The process id in
// the name keeps test processes that run side by side from sharing the scratch file.
int archiveOpenBody(const uint8_t* data, size_t size) {
    const std::string scratch = (fs::temp_directory_path() / ("pebblor-corpus-" + std::to_string(getpid()) + ".dat")).string();
    const int result = archive_fuzz::fuzzArchiveOpen(data, size, scratch.c_str());
    fs::remove(scratch);
    return result;
}

}  // namespace

TEST(ArchiveFuzzCorpus, FormatReader) { EXPECT_GT(runCorpus("format_reader", archive_fuzz::fuzzFormatReader), 5u); }

TEST(ArchiveFuzzCorpus, Unpack) { EXPECT_GT(runCorpus("archive_unpack", archive_fuzz::fuzzUnpack), 5u); }

TEST(ArchiveFuzzCorpus, ArchiveOpen) { EXPECT_GE(runCorpus("archive_open", archiveOpenBody), 12u); }

TEST(ArchiveFuzzCorpus, ReferenceUnpackAgreesOnTheWorkedExamples) {
    // The reference rule the unpack target checks against must itself be right.
    const std::vector<uint8_t> overlap = {10, 0, 0, 0, 15, 0, 0, 0, 0x10, 1, 2, 3, 0x10, 25, 2};
    std::vector<uint8_t> out;
    ASSERT_EQ(archive_fuzz::referenceUnpack(overlap.data(), overlap.size(), out), 10);
    EXPECT_EQ(out, (std::vector<uint8_t>{1, 2, 3, 1, 2, 3, 1, 2, 3, 1}));
    // The sizes are consistent, 16 being the length of the whole block, so the refusal comes from
    // the code byte 0x03 and not from the head.
    const std::vector<uint8_t> selector3 = {8, 0, 0, 0, 16, 0, 0, 0, 0x10, 1, 2, 3, 4, 0x10, 0x03, 0};
    EXPECT_EQ(archive_fuzz::referenceUnpack(selector3.data(), selector3.size(), out), -1);
}
