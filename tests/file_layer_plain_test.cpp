// Plain streams through the stream table: reads, seeks, end of file, path spellings, handles.
#include "archive/file_layer.h"
#include "archive/plain_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// Exercises the stream calls on real files: element-wise reads, seeks, the end-of-file flag,
// refused handles, path lookup in other spellings, the choice of the installed stream table, and
// reads across the read-ahead window. The fixture gives each test an own folder under the
// temporary directory, and write fills it before a stream is opened by path. The handle from
// streamOpen then goes through read, seek and tell until streamClose, after which it is refused.
// The table test uses no fixture because it changes process-wide state, which it puts back to the
// built-in table at its end.
class PlainFilesTest : public ::testing::Test {
protected:
    fs::path root;
    void SetUp() override {
        // The process id separates test programs running at the same time, and the test's name
        // separates the tests within one program.
        root = fs::temp_directory_path() / ("pebblor-plain-" + std::to_string(getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A folder left by an interrupted run with the same process id would otherwise add files
        // that the lookup tests could find.
        fs::remove_all(root);
        fs::create_directories(root);
    }
    void TearDown() override { fs::remove_all(root); }
    fs::path write(const fs::path& relative, const std::string& content) {
        const fs::path file = root / relative;
        // An ofstream does not create folders, so the parents have to exist first.
        fs::create_directories(file.parent_path());
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before its path is returned.
        std::ofstream(file, std::ios::binary) << content;
        return file;
    }
};

}  // namespace

TEST_F(PlainFilesTest, PartialLastElementIsNotDelivered) {
    const fs::path file = write("ten.bin", "0123456789");
    const StreamHandle stream = streamOpen(file.c_str(), false, true, false);
    ASSERT_NE(stream, 0u);
    // An open handle carries its top four bits set, which tells it from a bare slot number.
    EXPECT_EQ(stream & 0xF0000000u, 0xF0000000u);
    char buffer[12] = {};
    // Three elements of 4 bytes are asked for and 10 bytes exist: two whole elements arrive and
    // the position stops at 8, not at 10. This short read does not raise the end-of-file flag yet.
    EXPECT_EQ(streamRead(buffer, 4, 3, stream), 2);
    EXPECT_EQ(std::string(buffer, 8), "01234567");
    EXPECT_EQ(streamTell(stream), 8);
    EXPECT_EQ(streamEof(stream), 0);
    EXPECT_EQ(streamRead(buffer, 4, 3, stream), 0) << "2 bytes left are not one whole element";
    // The flag goes up when a read delivers no element at all, although two bytes remain and the
    // position has not moved.
    EXPECT_EQ(streamEof(stream), -1);
    EXPECT_EQ(streamTell(stream), 8);
    EXPECT_EQ(streamRead(buffer, 1, 5, stream), 2) << "the bytes are still there for smaller elements";
    EXPECT_EQ(streamRead(buffer, 1, 1, stream), 0);
    EXPECT_EQ(streamEof(stream), -1);
    EXPECT_EQ(streamSeek(stream, 0, 0), 0);
    EXPECT_EQ(streamEof(stream), 0) << "a seek lowers the end-of-file flag";
    EXPECT_EQ(streamRead(buffer, 0, 3, stream), 0) << "element size 0";
    EXPECT_EQ(streamIdle(stream), 1);
    EXPECT_EQ(streamClose(stream), 0);
}

TEST_F(PlainFilesTest, SeeksAreNotClampedAndBeyondTheEndGiveNoBytes) {
    const fs::path file = write("five.bin", "abcde");
    const StreamHandle stream = streamOpen(file.c_str(), false, true, false);
    ASSERT_NE(stream, 0u);
    char buffer[8] = {'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x'};
    struct SeekCase { long long offset; int origin; int result; long long position; };
    // The fields are offset, origin (0 start, 1 current position, 2 end), result and position
    // afterwards. In a file of 5 bytes, -1 from the end gives 4, while -6 from the end would give
    // -1, so it fails and the position stays at 100. The unknown origin 7 reports success and
    // leaves the position at 0, whatever the offset.
    const SeekCase seeks[] = {
        {2, 0, 0, 2}, {1, 1, 0, 3}, {-1, 2, 0, 4}, {100, 0, 0, 100}, {-1000, 1, -1, 100},
        {-6, 2, -1, 100}, {0, 2, 0, 5}, {3, 7, 0, 0},
    };
    // The cases build on each other: the step of 1 from the current position reaches 3 because the
    // case before it left the stream at 2. Reordering them changes the expected positions.
    for (const SeekCase& s : seeks) {
        EXPECT_EQ(streamSeek(stream, s.offset, s.origin), s.result) << s.offset << "," << s.origin;
        EXPECT_EQ(streamTell(stream), s.position) << s.offset << "," << s.origin;
    }
    ASSERT_EQ(streamSeek(stream, 50, 0), 0);
    EXPECT_EQ(streamRead(buffer, 1, 8, stream), 0);
    EXPECT_EQ(streamEof(stream), -1);
    EXPECT_EQ(std::string(buffer, 8), "xxxxxxxx") << "nothing written into the buffer";
    streamClose(stream);
}

TEST_F(PlainFilesTest, EmptySlotsAreRefused) {
    // Zero, a number with the tag bits whose slot holds no stream, the same number without the
    // tag, and two far larger slot numbers.
    const StreamHandle bogus[] = {0u, 0xF0000000u | 77u, 77u, 0xF0007FFFu, 0xFFFFFFFFu};
    char byte;
    for (StreamHandle h : bogus) {
        EXPECT_EQ(streamClose(h), -1) << h;
        EXPECT_EQ(streamTell(h), -1) << h;
        EXPECT_EQ(streamSeek(h, 0, 0), -1) << h;
        EXPECT_EQ(streamRead(&byte, 1, 1, h), -1) << h;
        EXPECT_EQ(streamEof(h), -1) << h;
        EXPECT_EQ(streamIdle(h), -1) << h;
    }
    const fs::path file = write("once.bin", "z");
    const StreamHandle stream = streamOpen(file.c_str(), false, true, false);
    ASSERT_NE(stream, 0u);
    EXPECT_EQ(streamClose(stream), 0);
    EXPECT_EQ(streamClose(stream), -1) << "closing twice";
}

TEST_F(PlainFilesTest, PathsAreFoundInAnyLetterCaseAndWithEitherSeparator) {
    write("Data/System/Title.png", "title");
    write("Data/Map/1.map", "map");
    write("lower/case.txt", "lc");
    const std::string base = root.string();
    struct Spelling { std::string path; std::string content; };
    // The spellings change letter case, separators, doubled separators and dot segments, alone and
    // mixed. The base folder itself keeps its exact spelling in all of them.
    const Spelling found[] = {
        {base + "/Data/System/Title.png", "title"},
        {base + "\\Data\\System\\Title.png", "title"},
        {base + "/data/system/title.png", "title"},
        {base + "\\DATA\\SYSTEM\\TITLE.PNG", "title"},
        {base + "/Data\\Map/1.MAP", "map"},
        {base + "//Data//Map//1.map", "map"},
        {base + "/Data/./Map/../Map/1.map", "map"},
        {base + "/LOWER/Case.TXT", "lc"},
    };
    for (const Spelling& s : found) {
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(readWholeStream(s.path.c_str(), bytes)) << s.path;
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), s.content) << s.path;
    }
    // In order: a missing file, a missing folder, a folder in place of a file, a file used as a
    // folder, and an empty path.
    const std::string missing[] = {base + "/Data/System/Missing.png", base + "/Nowhere/Title.png",
                                   base + "/Data/System", base + "/Data/System/Title.png/x", ""};
    for (const std::string& path : missing) {
        EXPECT_EQ(streamOpen(path.c_str(), false, true, false), 0u) << path;
        // Filled beforehand, so that the check below shows a failed read emptying the vector
        // instead of leaving old bytes in it.
        std::vector<uint8_t> bytes{1, 2};
        EXPECT_FALSE(readWholeStream(path.c_str(), bytes)) << path;
        EXPECT_TRUE(bytes.empty());
    }
    EXPECT_EQ(streamOpen(nullptr, false, true, false), 0u);
}

TEST_F(PlainFilesTest, TheExactNameWinsOverOtherSpellings) {
    write("pick/Name.txt", "exact");
    // The two names differ in letter case alone, so the test needs a file system that keeps them
    // apart.
    write("pick/NAME.txt", "upper");
    std::string resolved;
    ASSERT_TRUE(resolvePathIgnoringCase((root / "pick" / "NAME.txt").c_str(), resolved));
    EXPECT_EQ(resolved, (root / "pick" / "NAME.txt").string());
    // This spelling matches neither file exactly. In byte order 'A' (0x41) comes before 'a'
    // (0x61), so NAME.txt wins over Name.txt.
    ASSERT_TRUE(resolvePathIgnoringCase((root.string() + "/pick/name.TXT").c_str(), resolved));
    EXPECT_EQ(resolved, (root / "pick" / "NAME.txt").string()) << "the smallest name in byte order";
}

TEST_F(PlainFilesTest, RelativePathsCountFromTheCurrentDirectory) {
    write("Data/System/Title.png", "relative");
    const fs::path before = fs::current_path();
    // The current directory belongs to the whole process. It is put back before the results are
    // checked and before TearDown deletes this folder.
    fs::current_path(root);
    std::vector<uint8_t> bytes;
    const bool ok = readWholeStream("Data\\System\\Title.png", bytes);
    const bool okLower = readWholeStream("data\\system\\title.png", bytes);
    fs::current_path(before);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(okLower);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "relative");
}

TEST_F(PlainFilesTest, VeryLongPathsFailCleanlyOrWork) {
    std::string deep = root.string();
    // Each round adds 31 or 32 bytes, 1270 in all on top of the root, while each single name stays
    // short enough for the file system.
    for (int i = 0; i < 40; ++i) deep += "/a_rather_long_directory_name_" + std::to_string(i);
    fs::create_directories(deep);
    std::ofstream(deep + "/leaf.txt") << "leaf";
    std::string upper = deep + "/LEAF.TXT";
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(readWholeStream(upper.c_str(), bytes)) << upper.size() << " bytes of path";
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "leaf");
    // One name of 100000 bytes is far beyond what Linux file systems accept for a path component,
    // so opening must fail.
    std::string huge = root.string() + "/" + std::string(100000, 'q');
    EXPECT_EQ(streamOpen(huge.c_str(), false, true, false), 0u);
}

namespace {
int hostOpens = 0;
// Returns 0, which streamOpen passes on as a failure; the counter is what proves that the call
// reached the host's table.
StreamHandle hostOpen(const char*, bool, bool, bool) {
    ++hostOpens;
    return 0;
}
}  // namespace

TEST(StreamTableSwitch, BuiltInSetsFollowTheSwitchAndAHostTableStays) {
    EXPECT_EQ(setArchiveLookup(true), 0);
    EXPECT_EQ(installedStreamTable(), archiveStreamTable());
    EXPECT_EQ(setArchiveLookup(false), 0);
    EXPECT_EQ(installedStreamTable(), plainStreamTable());
    EXPECT_EQ(setArchiveLookup(false), 0) << "the same state changes nothing";
    EXPECT_EQ(installedStreamTable(), plainStreamTable());

    // A copy of the plain table with one entry replaced. The table is installed by address, so
    // this local must be uninstalled before the test returns.
    StreamTable host = *plainStreamTable();
    host.open = hostOpen;
    installStreamTable(&host);
    setArchiveLookup(true);
    EXPECT_EQ(installedStreamTable(), &host) << "a table the host installed is left alone";
    EXPECT_EQ(streamOpen("anything", false, true, false), 0u);
    EXPECT_EQ(hostOpens, 1);
    // Installing null brings back a built-in table. The switch was turned on while the host's
    // table was in place, and that setting now takes effect.
    installStreamTable(nullptr);
    EXPECT_EQ(installedStreamTable(), archiveStreamTable());
    EXPECT_TRUE(archiveLookupOn());
}

// Small reads come from a read-ahead window: whatever mix of one-byte reads, put-backs, long
// seeks and reads across the window's edge, the bytes are the file's bytes at the position.
TEST_F(PlainFilesTest, ReadAheadWindowDeliversTheFileBytesAtEveryPosition) {
    // Three full windows and a partial one, so that the last refill comes up short.
    std::string content(3 * PlainWindowSize + 123, '\0');
    // The product alone would repeat after 256 bytes; adding i / 7 shifts it, so that bytes taken
    // from a wrong offset in the window are likely to differ.
    for (size_t i = 0; i < content.size(); ++i) content[i] = char((i * 131 + i / 7) & 0xFF);
    const fs::path file = write("pattern.bin", content);
    const StreamHandle stream = streamOpen(file.c_str(), false, true, false);
    ASSERT_NE(stream, 0u);

    // Byte by byte with the formatted reader's put-back (read two, step back one).
    long long position = 0;
    while (position < (long long)content.size()) {
        unsigned char byte = 0;
        ASSERT_EQ(streamRead(&byte, 1, 1, stream), 1) << position;
        ASSERT_EQ(byte, (unsigned char)content[size_t(position)]) << position;
        if (position % 3 == 0 && position > 0) {
            // The step back can land just before a window's edge, and the same byte must come
            // again. The second read restores the position, so the loop's count stays right.
            ASSERT_EQ(streamSeek(stream, -1, 1), 0);
            ASSERT_EQ(streamRead(&byte, 1, 1, stream), 1);
            ASSERT_EQ(byte, (unsigned char)content[size_t(position)]) << position;
        }
        ++position;
    }
    // Reads that straddle the window's edge, jump backwards, or are larger than the window.
    const long long window = (long long)PlainWindowSize;
    // The first case crosses the first window edge, the second goes back near the start, and the
    // third needs more than one window yet ends at 3 windows + 10, inside the file. The last two
    // read the whole file and its final 3 bytes.
    struct Case { long long at; size_t length; } cases[] = {
        {window - 5, 10}, {7, 100}, {window * 2 + 1, PlainWindowSize + 9},
        {0, content.size()}, {(long long)content.size() - 3, 3},
    };
    for (const Case& c : cases) {
        std::string got(c.length, '\0');
        ASSERT_EQ(streamSeek(stream, c.at, 0), 0);
        ASSERT_EQ(streamRead(got.data(), 1, c.length, stream), (long long)c.length) << c.at;
        EXPECT_EQ(got, content.substr(size_t(c.at), c.length)) << c.at;
    }
    EXPECT_EQ(streamClose(stream), 0);
}
