// Archive lookup: which archive serves a path, shared archives that stay open, member streams,
// the limit of open streams, and the game's loaders reading from an archive.
#include <gtest/gtest.h>

#include <cstring>

#include "archive/archive_files.h"
#include "archive/archive_writer.h"
#include "archive/format_reader.h"
#include "kit/kit.h"
#include "shell/frame_loop.h"
#include "tests/archive_support_test.h"

using namespace archive_test;

namespace {

// The lookup's state belongs to the process, not to this fixture: open archives, the last one
// used, the extension and the on/off switch. A test that changes files on disk therefore calls
// resetArchiveLookup before it expects the change to be seen.
class ArchiveLookupTest : public ArchiveFolderTest {
protected:
    // <root>/game/Data.dat with the sample members, and a plain Data tree beside it that differs.
    fs::path game;
    // The base class runs first because root is used right after it. The working directory changes
    // last, and the relative paths in the tests, such as Data\Small.txt, start from there.
    void SetUp() override {
        ArchiveFolderTest::SetUp();
        game = root / "game";
        fs::create_directories(game);
        writeArchive(game / "Data.dat", folder("", {folder("System", {member("Title.png", "from the archive")}),
                                                    folder("Map", {member("1.map", "1,-2,3,")}),
                                                    member("Small.txt", "0123456789"),
                                                    member("Packed.txt", packableBytes(4000))}));
        // The same path holds different content here and in the archive, so the text that comes
        // back tells which of the two was read.
        writeFile(game / "Data" / "System" / "Title.png", bytesOf("plain file"));
        writeFile(game / "Data" / "System" / "Only.png", bytesOf("only plain"));
        fs::current_path(game);
    }
    void writeArchive(const fs::path& path, const ArchiveNode& tree, int version = 5) {
        writeFile(path, buildImage(tree, optionsFor(version)));
    }
    // ok is reported apart from the content, because an empty string alone could also be an empty
    // file.
    std::string contentOf(const char* path, bool& ok) {
        std::vector<uint8_t> bytes;
        ok = readWholeStream(path, bytes);
        return std::string(bytes.begin(), bytes.end());
    }
};

}  // namespace

TEST_F(ArchiveLookupTest, AnArchiveShadowsThePlainTreeOfItsDirectory) {
    bool ok;
    EXPECT_EQ(contentOf("Data\\System\\Title.png", ok), "from the archive");
    EXPECT_TRUE(ok);
    contentOf("Data\\System\\Only.png", ok);
    EXPECT_FALSE(ok) << "where an archive covers the directory, the plain file is not tried";
    setArchiveLookup(false);
    EXPECT_EQ(contentOf("Data\\System\\Title.png", ok), "plain file") << "the plain set reads plain files";
    EXPECT_EQ(contentOf("Data\\System\\Only.png", ok), "only plain");
    setArchiveLookup(true);
    fs::remove(game / "Data.dat");
    // Deleting the file is not enough, since an archive stays open without users and would go on
    // answering. The reset makes the next path search the disk again.
    resetArchiveLookup();
    EXPECT_EQ(contentOf("Data\\System\\Title.png", ok), "plain file") << "no archive: the plain tree";
}

TEST_F(ArchiveLookupTest, SpellingsOfOnePathResolveAlike) {
    const char* spellings[] = {"Data\\System\\Title.png", "data\\system\\title.png", "Data/System/Title.png",
                               "Data\\.\\System\\..\\System\\Title.png", "DATA//SYSTEM//TITLE.PNG"};
    int firstSlot = -1;
    for (const char* path : spellings) {
        int slot = -1;
        std::string memberPath;
        ASSERT_TRUE(resolveArchive(path, slot, memberPath)) << path;
        // The member path starts below the folder that the archive stands for, folded to upper
        // case and with forward slashes, whichever spelling came in.
        EXPECT_EQ(memberPath, "SYSTEM/TITLE.PNG") << path;
        if (firstSlot < 0) firstSlot = slot;
        // This also holds across the reset at the end of each pass: with a single archive in use,
        // the reopened one lands in the same slot again.
        EXPECT_EQ(slot, firstSlot) << path;
        // A successful resolveArchive takes a reference that its caller must give back.
        releaseArchive(slot);
        resetArchiveLookup();   // every spelling also finds the archive by a fresh scan
        bool ok;
        EXPECT_EQ(contentOf(path, ok), "from the archive") << path;
    }
    const std::string absolute = (game / "Data" / "Map" / "1.map").string();
    bool ok;
    EXPECT_EQ(contentOf(absolute.c_str(), ok), "1,-2,3,");
}

TEST_F(ArchiveLookupTest, TheArchiveFileIsFoundInAnyLetterCase) {
    // Follows the file through the renames, since each one starts from the name that the previous
    // pass left.
    fs::path current = game / "Data.dat";
    for (const char* name : {"DATA.DAT", "data.dat", "Data.Dat"}) {
        fs::rename(current, game / name);
        current = game / name;
        resetArchiveLookup();
        bool ok;
        EXPECT_EQ(contentOf("Data\\System\\Title.png", ok), "from the archive") << name;
    }
}

TEST_F(ArchiveLookupTest, ArchivesAreSharedAndStayOpen) {
    int slot = -1;
    std::string memberPath;
    ASSERT_TRUE(resolveArchive("Data\\Small.txt", slot, memberPath));
    EXPECT_EQ(archiveReferenceCount(slot), 1);
    releaseArchive(slot);
    EXPECT_EQ(archiveReferenceCount(slot), 0);
    releaseArchive(slot);
    EXPECT_EQ(archiveReferenceCount(slot), 0) << "never below 0";

    const StreamHandle a = streamOpen("Data\\Small.txt", false, true, false);
    const StreamHandle b = streamOpen("Data\\Map\\1.map", false, true, false);
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    // The slot number from the earlier resolve is still valid, because releasing the last
    // reference did not close the archive. Both streams count on that one slot.
    EXPECT_EQ(archiveReferenceCount(slot), 2);
    EXPECT_EQ(liveArchiveCount(), 1);
    EXPECT_EQ(streamOpen("Data\\Missing.txt", false, true, false), 0u);
    EXPECT_EQ(archiveReferenceCount(slot), 2) << "a failed member open gives its reference back";
    streamClose(a);
    EXPECT_EQ(archiveReferenceCount(slot), 1);
    streamClose(b);
    EXPECT_EQ(archiveReferenceCount(slot), 0);
    EXPECT_EQ(liveArchiveCount(), 1) << "the archive stays open without users";

    // lastArchive: later opens under Data skip the scan, so a shallower candidate that appears
    // now is not looked at until the lookup starts afresh. (Run from the folder above the game's,
    // so that the shallower candidate lies below the lookup's root.)
    fs::current_path(root);
    writeArchive(root / "game.dat", folder("", {folder("Data", {member("Small.txt", "shallower")})}));
    bool ok;
    EXPECT_EQ(contentOf("game\\Data\\Small.txt", ok), "0123456789");
    EXPECT_EQ(liveArchiveCount(), 1);
    // This closes archives without references but does not forget which one was used last, so the
    // next open goes straight back to game/Data.dat. Only the reset below drops that memory and
    // lets game.dat win.
    releaseUnusedArchives();
    EXPECT_EQ(liveArchiveCount(), 0);
    EXPECT_EQ(contentOf("game\\Data\\Small.txt", ok), "0123456789") << "lastArchive opens its archive again";
    EXPECT_EQ(liveArchiveCount(), 1);
    resetArchiveLookup();
    EXPECT_EQ(contentOf("game\\Data\\Small.txt", ok), "shallower") << "a fresh scan tries the shallowest first";
}

TEST_F(ArchiveLookupTest, TheExtensionSettingNamesTheCandidates) {
    writeArchive(game / "Data.ARC", folder("", {member("Small.txt", "arc")}));
    writeArchive(game / "Data.pak", folder("", {member("Small.txt", "pak")}));
    // 63 characters is the longest extension that is taken. With 64 the setting falls back to the
    // default ARC, as it does for null and for an empty string.
    const std::string longest(63, 'x');
    writeArchive(game / ("Data." + longest), folder("", {member("Small.txt", "63")}));
    struct Setting { const char* extension; std::string content; };
    const std::string tooLong(64, 'y');
    // The entries keep bare pointers from c_str(), so longest and tooLong must outlive the table.
    const Setting settings[] = {
        {"dat", "0123456789"}, {nullptr, "arc"}, {"", "arc"}, {"pak", "pak"},
        {tooLong.c_str(), "arc"}, {longest.c_str(), "63"},
    };
    for (const Setting& s : settings) {
        // Without the reset, the archive remembered from the previous extension would keep serving
        // Data, and the new setting would not show.
        resetArchiveLookup();
        setArchiveExtension(s.extension);
        bool ok;
        EXPECT_EQ(contentOf("Data\\Small.txt", ok), s.content) << (s.extension ? s.extension : "(none)");
    }
}

TEST_F(ArchiveLookupTest, CandidatesRunFromTheShallowestFolderAndNeverUseTheFileName) {
    writeFile(game / "Title.png", bytesOf("plain beside"));
    // A trap: if the last component were tried as a folder, this archive would cover Title.png,
    // lack it, and make the read fail.
    writeArchive(game / "Title.png.dat", folder("", {member("x", "never")}));
    bool ok;
    EXPECT_EQ(contentOf("Title.png", ok), "plain beside") << "the file name is never a candidate";
    // An archive named after the game's folder lies above it: never a candidate for the game,
    // which runs in its own folder (before the fix it served the bare name and all of Data).
    writeArchive(root / "game.dat", folder("", {member("Title.png", "game folder archive")}));
    resetArchiveLookup();
    EXPECT_EQ(contentOf("Title.png", ok), "plain beside");
    EXPECT_EQ(contentOf("Data\\System\\Title.png", ok), "from the archive");
    // Run from the folder above, the same archive lies below the root: it serves the bare name,
    // and as the shallower candidate it covers Data too, which it lacks.
    fs::current_path(root);
    resetArchiveLookup();
    EXPECT_EQ(contentOf("game\\Title.png", ok), "game folder archive");
    // The first archive that exists on the way down decides. The search does not go on to
    // game/Data.dat when the member is missing, although that archive has it.
    EXPECT_EQ(contentOf("game\\Data\\System\\Title.png", ok), "") << "game.dat covers Data too and lacks the member";
    EXPECT_FALSE(ok);
}

TEST_F(ArchiveLookupTest, FullPaths) {
    const std::string cwd = archiveFullPath("");
    std::string upper = game.string();
    // The cast matters because toupper is undefined for negative values, which a signed char above
    // 0x7F would give.
    for (char& c : upper) c = char(std::toupper(uint8_t(c)));
    EXPECT_EQ(cwd, upper);
    struct Case { const char* path; std::string full; };
    // In data/./map/../Map/1.map the dot is dropped and the double dot takes map away again, which
    // leaves DATA/MAP. A double dot at the root stays at the root, repeated separators count as
    // one, and a separator at the end disappears.
    const Case cases[] = {
        {"Data\\System\\Title.png", upper + "/DATA/SYSTEM/TITLE.PNG"},
        {"data/./map/../Map/1.map", upper + "/DATA/MAP/1.MAP"},
        {"/abs/Path\\x.png", "/ABS/PATH/X.PNG"},
        {"//net//share/x", "/NET/SHARE/X"},
        {"/../../x", "/X"},
        {"Data\\..", upper + "/DATA/.."},   // the last component is taken as it is
        {"Data\\", upper + "/DATA"},
    };
    for (const Case& c : cases) EXPECT_EQ(archiveFullPath(c.path), c.full) << c.path;
}

TEST_F(ArchiveLookupTest, MemberStreamsReadSeekAndEndLikeFiles) {
    // One stored and one packed member go through the same steps, since both kinds of stream must
    // behave alike.
    for (const char* path : {"Data\\Small.txt", "Data\\Packed.txt"}) {
        const StreamHandle s = streamOpen(path, false, true, false);
        ASSERT_NE(s, 0u) << path;
        // The origins are 0 for the start, 1 for the current position and 2 for the end, so
        // seeking to the end and asking for the position gives the size.
        EXPECT_EQ(streamSeek(s, 0, 2), 0);
        const long long size = streamTell(s);
        EXPECT_EQ(streamSeek(s, size - 10, 0), 0);
        char buffer[16] = {};
        // Twelve bytes are asked for and 10 are left: two whole elements of 4 are reported, and
        // the 2 bytes over are still consumed.
        EXPECT_EQ(streamRead(buffer, 4, 3, s), 2) << path << ": 10 bytes left";
        EXPECT_EQ(streamTell(s), size) << "the partial element is consumed";
        EXPECT_EQ(streamEof(s), 0) << "the read that delivered the last bytes leaves the flag down";
        EXPECT_EQ(streamRead(buffer, 1, 1, s), 0);
        EXPECT_EQ(streamEof(s), -1);
        // Seeking past either end is no error: the call returns 0 and the position is held between
        // 0 and the size.
        EXPECT_EQ(streamSeek(s, 5, 1), 0);
        EXPECT_EQ(streamEof(s), 0) << "a seek lowers it";
        EXPECT_EQ(streamTell(s), size) << "clamped at the end";
        EXPECT_EQ(streamSeek(s, -100000, 1), 0);
        EXPECT_EQ(streamTell(s), 0) << "clamped at the start";
        EXPECT_EQ(streamSeek(s, 3, 9), 0);
        EXPECT_EQ(streamTell(s), 3) << "an unknown origin takes the offset alone";
        EXPECT_EQ(streamIdle(s), 1);
        EXPECT_EQ(streamClose(s), 0);
    }
    const int text = openTextFile("Data\\Map\\1.map");
    ASSERT_GT(text, 0);
    int32_t a = 0, b = 0, c = 0;
    EXPECT_EQ(readFormatted(text, "%d,%d,%d,", &a, &b, &c), 3) << "the formatted reader over a member";
    // Folds three results into one number, 100 - 20 + 3 = 83, so a lost minus sign or swapped
    // fields would change it.
    EXPECT_EQ(a * 100 + b * 10 + c, 100 - 20 + 3);
    EXPECT_EQ(readFormatted(text, "%d,", &a), -1);
    EXPECT_EQ(closeTextFile(text), 0);
}

TEST_F(ArchiveLookupTest, The32769thOpenFailsAndAFreedSlotIsUsedAgain) {
    // Packed members hold no file descriptor once open, so all 32768 streams fit in the
    // process's descriptor limit.
    std::vector<StreamHandle> handles;
    handles.reserve(MaxOpenStreams);
    for (int i = 0; i < MaxOpenStreams; ++i) {
        const StreamHandle h = streamOpen("Data\\Packed.txt", false, true, false);
        // Stops at the first failure; the size check after the loop then reports how many opens
        // succeeded.
        if (h == 0) break;
        handles.push_back(h);
    }
    ASSERT_EQ(handles.size(), size_t(MaxOpenStreams));
    EXPECT_EQ(openStreamCount(), MaxOpenStreams);
    // Wired as the game's start-up wires it, the file layer logs to the kit's log: silent while
    // that is off (as the game keeps it), on standard error while it is on.
    wireGame();
    // The same failing open runs twice, first with the log off and then with it on, so the silence
    // is shown to come from the switch and not from a missing message.
    kitSetLogFile(false);
    testing::internal::CaptureStderr();
    EXPECT_EQ(streamOpen("Data\\Packed.txt", false, true, false), 0u);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "the kit's log is off";
    kitSetLogFile(true);
    testing::internal::CaptureStderr();
    const StreamHandle over = streamOpen("Data\\Packed.txt", false, true, false);
    const int textOver = openTextFile("Data\\Small.txt");
    const std::string log = testing::internal::GetCapturedStderr();
    kitSetLogFile(false);
    EXPECT_EQ(over, 0u);
    EXPECT_EQ(textOver, 0) << "a free text handle, but no stream";
    EXPECT_NE(log.find("Too many files are open at once\n"), std::string::npos) << log;
    const StreamHandle freed = handles[1234];
    EXPECT_EQ(streamClose(freed), 0);
    const StreamHandle again = streamOpen("Data\\Small.txt", false, true, false);
    EXPECT_EQ(again, freed) << "the lowest free slot";
    // Puts the reopened stream back in its place, so that the loop below closes each open stream
    // exactly once and the count returns to 0.
    handles[1234] = again;
    for (StreamHandle h : handles) EXPECT_EQ(streamClose(h), 0);
    EXPECT_EQ(openStreamCount(), 0);
}

TEST_F(ArchiveLookupTest, TextFileHandlesRunOutWithTheKitMessage) {
    std::vector<int> handles;
    for (int i = 0; i < MaxTextFiles; ++i) {
        const int h = openTextFile("Data\\Packed.txt");
        // Covers both failures of openTextFile: 0 when no stream could be opened, as in the test
        // above, and -1 when the text handles themselves have run out.
        if (h <= 0) break;
        handles.push_back(h);
    }
    ASSERT_EQ(handles.size(), size_t(MaxTextFiles));
    kitSetLogFile(true);
    testing::internal::CaptureStderr();
    EXPECT_EQ(openTextFile("Data\\Packed.txt"), -1);
    const std::string log = testing::internal::GetCapturedStderr();
    kitSetLogFile(false);
    EXPECT_NE(log.find("File handles have reached their limit ( 32768 ); no new handle can be created"),
              std::string::npos)
        << log;
    for (int h : handles) EXPECT_EQ(closeTextFile(h), 0);
}

TEST_F(ArchiveLookupTest, TheKitLoadersReadFromTheArchive) {
    // The backend is chosen before kitStart, so the test needs no display.
    kitSelectBackend(KitBackend::Headless);
    ASSERT_EQ(kitStart(), 0);
    kitClear();
    kitDrawBox(10, 10, 50, 40, kitColour(200, 30, 40), true);
    ASSERT_TRUE(kitSaveCanvasPng((root / "canvas.png").c_str()));
    // A short mono 16-bit WAV.
    std::vector<uint8_t> wav = bytesOf(std::string("RIFF\0\0\0\0WAVEfmt ", 16));
    // Sixteen bytes of format data, low byte first: PCM, one channel, 0xAC44 = 44100 samples a
    // second, 0x15888 = 88200 bytes a second, 2 bytes a frame, 16 bits.
    const uint8_t format[] = {16, 0, 0, 0, 1, 0, 1, 0, 0x44, 0xAC, 0, 0, 0x88, 0x58, 1, 0, 2, 0, 16, 0};
    wav.insert(wav.end(), format, format + sizeof format);
    const uint32_t samples = 4410;
    // Only the two low bytes of the data size are computed: 4410 * 2 = 8820 fits, but from 32768
    // samples on the upper bytes would be needed as well.
    const uint8_t data[] = {'d', 'a', 't', 'a', uint8_t(samples * 2), uint8_t((samples * 2) >> 8), 0, 0};
    wav.insert(wav.end(), data, data + 8);
    for (uint32_t i = 0; i < samples; ++i) {
        const int16_t v = int16_t((i % 100) * 300 - 15000);
        wav.push_back(uint8_t(v));
        wav.push_back(uint8_t(uint16_t(v) >> 8));
    }
    // The RIFF size leaves out its own first 8 bytes and is known only once everything is
    // appended: 44 + 8820 - 8 = 8856.
    const uint32_t riff = uint32_t(wav.size() - 8);
    for (int i = 0; i < 4; ++i) wav[size_t(4 + i)] = uint8_t(riff >> (8 * i));

    // With the plain tree gone, a successful load can only have come from the archive.
    fs::remove_all(game / "Data");
    writeArchive(game / "Data.dat", folder("", {folder("System", {member("Canvas.png", readFile(root / "canvas.png"))}),
                                                folder("SE", {member("Beep.wav", wav)})}));
    resetArchiveLookup();
    const int image = kitLoadImage("Data\\System\\Canvas.png");
    EXPECT_GT(image, 0);
    EXPECT_EQ(kitImageWidth(image), 800);
    EXPECT_EQ(kitImageHeight(image), 640);
    EXPECT_GT(kitLoadSound("Data\\SE\\Beep.wav", 3), 0);
    EXPECT_EQ(kitLoadImage("Data\\System\\Missing.png"), -1);
    kitShutdown();
}

// Works on the built game data instead of the fixture's folder, so it sets the switch and the
// extension itself and does not rely on what earlier tests left behind.
TEST(ArchiveGameData, EveryFileOfTheBuiltDataReadsTheSameFromTheArchive) {
    const fs::path build = PEBBLOR_BINARY_DIR;
    if (!fs::exists(build / "Data.dat") || !fs::exists(build / "Data")) GTEST_SKIP() << "no game data built";
    const fs::path before = fs::current_path();
    fs::current_path(build);
    resetArchiveLookup();
    setArchiveLookup(true);
    setArchiveExtension("dat");
    size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(build / "Data")) {
        if (!entry.is_regular_file()) continue;
        // Cuts the build folder off and writes the rest the way the game spells paths:
        // <build>/Data/Map/1.map becomes Data\Map\1.map.
        std::string path = "Data" + entry.path().string().substr((build / "Data").string().size());
        for (char& c : path)
            if (c == '/') c = '\\';
        std::vector<uint8_t> bytes;
        EXPECT_TRUE(readWholeStream(path.c_str(), bytes)) << path;
        EXPECT_TRUE(bytes == readFile(entry.path())) << path;
        int slot;
        std::string memberPath;
        // Equal bytes alone would not show where they came from, as the plain file lies beside the
        // archive; this asks for the source as well.
        EXPECT_TRUE(resolveArchive(path.c_str(), slot, memberPath)) << path << " comes from the archive";
        releaseArchive(slot);
        ++files;
    }
    // An empty Data folder would otherwise pass without comparing anything.
    EXPECT_GT(files, 0u);
    // Drops the build folder's archive before the working directory goes back, so that nothing of
    // it serves later tests.
    resetArchiveLookup();
    fs::current_path(before);
}
