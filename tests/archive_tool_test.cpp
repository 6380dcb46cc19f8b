// The archive tool pebblor-pack: create in every version, list, cat, read, key, exit statuses.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <sstream>

#include "archive/archive_files.h"
#include "tests/archive_support_test.h"

using namespace archive_test;

namespace {

// Drives the built command-line tool as a child process and judges it by what a user sees: exit
// status, standard output and standard error. A test lays out trees or archives under the
// fixture's temporary root, calls run(), then looks at output(), errors() or the files left on
// disk. Each run() that starts the tool overwrites both captured streams, so they must be read
// before the next call. Some tests also open the archive through the library, or patch its bytes,
// to compare the tool with the code it is built on.
class ArchiveToolTest : public ArchiveFolderTest {
protected:
    // Has to be an absolute path for runs that name a directory, because the shell changes folder
    // before it starts the tool.
    const std::string tool = std::string(PEBBLOR_BINARY_DIR) + "/pebblor-pack";
    fs::path out() const { return root / "stdout.bin"; }

    // Runs the tool in `directory` with its output in out(); returns its exit status.
    int run(const std::string& arguments, const fs::path& directory = {}) {
        // Paths added here are wrapped in single quotes, but arguments goes to the shell as it is,
        // so callers quote their own paths. The cd happens in the child shell and leaves the
        // test's working folder alone; if it fails, && keeps the tool from starting.
        std::string command;
        if (!directory.empty()) command = "cd '" + directory.string() + "' && ";
        command += "'" + tool + "' " + arguments + " > '" + out().string() + "' 2> '" + (root / "stderr.txt").string() + "'";
        const int status = std::system(command.c_str());
        // std::system returns a wait status, not an exit code. A crash of the tool shows up as -1
        // or as the shell's 128 plus the signal number, so it cannot be mistaken for the statuses
        // 0, 1 and 2 the tests expect.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string output() {
        const std::vector<uint8_t> bytes = readFile(out());
        return std::string(bytes.begin(), bytes.end());
    }
    std::string errors() {
        const std::vector<uint8_t> bytes = readFile(root / "stderr.txt");
        return std::string(bytes.begin(), bytes.end());
    }
};

struct TreeFile {
    std::string path;                // under the tree
    std::vector<uint8_t> content;
};

// The order matters: the create test picks entries 0 (System/Title.png) and 5 (BGM/Music.wav) by
// index. Names of four and eight letters fill whole 4-byte words, so their terminating zero needs
// one more word in the name record: "abcd" takes 4 / 4 + 1 = 2 words. The two BGM files, 1 MiB and
// 2 MiB, are the ones above the 100000-byte limit of the extract test.
std::vector<TreeFile> sampleFiles() {
    return {
        {"System/Title.png", packableBytes(20000, 1)},
        {"System/MixedCase.PNG", bytesOf("mixed")},
        {"Map/1.map", bytesOf("1,2,3,\r\n4,5,6,")},
        {"Map/Deeper/Still/abcd", bytesOf("a name of four letters")},
        {"BGM/1.wav", noiseBytes(1 << 20, 5)},
        {"BGM/Music.wav", packableBytes(2 << 20, 2)},
        {"Empty.txt", {}},
        {"EIGHTCHR", bytesOf("eight")},
    };
}

}  // namespace

TEST_F(ArchiveToolTest, CreateInEveryVersionThenReadBackByteExact) {
    ASSERT_TRUE(fs::exists(tool)) << "pebblor-pack is built with the tests";
    const fs::path tree = root / "game" / "Data";
    for (const TreeFile& f : sampleFiles()) writeFile(tree / f.path, f.content);
    fs::create_directories(tree / "EmptyDir");
    // Eight files and six folders give 14 lines. Each folder ends in a slash and comes directly
    // before its own contents, and siblings are sorted by name, so the order in which the file
    // system returns them must not show.
    const std::string expectedList =
        "BGM/\nBGM/1.wav\nBGM/Music.wav\nEIGHTCHR\nEmpty.txt\nEmptyDir/\nMap/\nMap/1.map\nMap/Deeper/\n"
        "Map/Deeper/Still/\nMap/Deeper/Still/abcd\nSystem/\nSystem/MixedCase.PNG\nSystem/Title.png\n";
    // The archive lies beside the folder and shares its name, which is how a path starting with
    // Data/ leads to Data.dat in the read steps below.
    const fs::path archive = root / "game" / "Data.dat";
    // Six versions, each packed and stored, make twelve rounds that write to the same archive
    // path, so create must also replace an existing archive.
    for (int version = 0; version <= 5; ++version) {
        for (bool store : {false, true}) {
            const std::string flags = "--version " + std::to_string(version) + (store ? " --store" : "");
            ASSERT_EQ(run("create " + flags + " '" + archive.string() + "' '" + tree.string() + "'"), 0) << errors();
            ASSERT_EQ(run("list '" + archive.string() + "'"), 0);
            EXPECT_EQ(output(), expectedList) << flags;
            Archive opened;
            ASSERT_EQ(openArchive(opened, archive.c_str()), 0);
            EXPECT_EQ(opened.header.version, version);
            FileRecord music;
            ASSERT_TRUE(findMember(opened, "BGM\\MUSIC.WAV", music));
            // Versions 0 and 1 are expected to hold members unpacked even without --store; from
            // version 2 on, only --store prevents packing. The member has to be one that shrinks,
            // which this repetitive text does.
            EXPECT_EQ(isPackedMember(opened, music), version >= 2 && !store) << flags;
            closeArchive(opened);
            for (const TreeFile& f : sampleFiles()) {
                ASSERT_EQ(run("cat '" + archive.string() + "' '" + f.path + "'"), 0) << f.path;
                EXPECT_TRUE(readFile(out()) == f.content) << flags << " cat " << f.path;
            }
            // read: as the game opens files, from the game's folder, in several spellings.
            std::string backslashed = "Data/" + sampleFiles()[0].path;
            for (char& c : backslashed)
                if (c == '/') c = '\\';
            // The spellings vary separators, letter case and dot segments. In the last one "."
            // drops out and "System\.." cancels itself, which leaves Data\System\Title.png.
            const std::string spellings[] = {backslashed, "data/system/title.png", "DATA\\SYSTEM\\TITLE.PNG",
                                             "Data\\.\\System\\..\\System\\Title.png"};
            // The plain tree moves away so only the archive can answer.
            fs::rename(tree, root / "game" / "Plain");
            for (const std::string& path : spellings) {
                // The path is relative, so the tool has to start in the game folder for Data to be
                // found next to Data.dat.
                ASSERT_EQ(run("read '" + path + "'", root / "game"), 0) << path << errors();
                EXPECT_TRUE(readFile(out()) == sampleFiles()[0].content) << flags << " read " << path;
            }
            ASSERT_EQ(run("read Data/BGM/Music.wav", root / "game"), 0);
            EXPECT_TRUE(readFile(out()) == sampleFiles()[5].content) << flags;
            // The next round packs from this folder again, so it must be back in place before the
            // loop continues.
            fs::rename(root / "game" / "Plain", tree);
        }
    }
}

TEST_F(ArchiveToolTest, KeyPrintsTheSetting) {
    ASSERT_EQ(run("key"), 0);
    const ArchiveKey key = makeArchiveKey(nullptr);
    char hex[25];
    // Each call writes two digits and a zero, and the next call overwrites that zero. The last
    // one, i = 11, fills indexes 22 to 24, which is why the buffer holds 25 characters.
    for (int i = 0; i < 12; ++i) std::snprintf(hex + 2 * i, 3, "%02x", key.bytes[i]);
    char fallback[3];
    std::snprintf(fallback, sizeof fallback, "%02x", fallbackArchiveKey().bytes[0]);
    EXPECT_EQ(output(), "default " + std::string(hex) + "\nfallback " + fallback + "\n");
}

// Status 2 means the command line itself is wrong, 1 that a well-formed command failed, and 0
// success.
TEST_F(ArchiveToolTest, ExitStatuses) {
    const fs::path tree = root / "t";
    writeFile(tree / "a.txt", packableBytes(5000));
    const fs::path archive = root / "a.dat";
    ASSERT_EQ(run("create '" + archive.string() + "' '" + tree.string() + "'"), 0);
    const std::vector<uint8_t> good = readFile(archive);
    writeFile(root / "truncated.dat", std::vector<uint8_t>(good.begin(), good.end() - 40));
    writeFile(root / "garbage.dat", noiseBytes(5000));
    std::vector<uint8_t> badMember = good;
    badMember[40] ^= 0xFF;   // inside the packed member's code
    writeFile(root / "badmember.dat", badMember);
    struct Run { std::string arguments; int status; };
    // Version 6 is one past the highest accepted version, so it counts as a usage error. A.TXT
    // succeeds although the file was packed as a.txt, because member lookup ignores letter case.
    const Run runs[] = {
        {"", 2},
        {"frobnicate", 2},
        {"create --version 6 x y", 2},
        {"create --bogus x y", 2},
        {"create onlyone", 2},
        {"list", 2},
        {"cat '" + archive.string() + "'", 2},
        {"key extra", 2},
        {"list '" + (root / "missing.dat").string() + "'", 1},
        {"list '" + (root / "truncated.dat").string() + "'", 1},
        {"list '" + (root / "garbage.dat").string() + "'", 1},
        {"cat '" + archive.string() + "' nothere.txt", 1},
        {"cat '" + archive.string() + "' A.TXT", 0},
        {"verify '" + archive.string() + "'", 0},
        {"read '" + (root / "nowhere" / "x.png").string() + "'", 1},
        {"create '" + (root / "x.dat").string() + "' '" + (root / "no-such-dir").string() + "'", 1},
    };
    for (const Run& r : runs) EXPECT_EQ(run(r.arguments), r.status) << r.arguments << "\n" << errors();
    // A damaged member: cat and verify report it, and nothing crashes.
    const int cat = run("cat '" + (root / "badmember.dat").string() + "' a.txt");
    const int verify = run("verify '" + (root / "badmember.dat").string() + "'");
    // The changed byte may or may not make unpacking fail, so the test does not fix the status. It
    // demands that both commands judge the member alike and that neither ends in a crash or a
    // usage error.
    EXPECT_EQ(cat, verify);
    EXPECT_TRUE(cat == 0 || cat == 1);
}

TEST_F(ArchiveToolTest, ExtractWritesTheTreeAndRefusesNamesThatLeaveIt) {
    const fs::path tree = root / "t";
    for (const TreeFile& f : sampleFiles())
        if (f.content.size() < 100000) writeFile(tree / f.path, f.content);
    const fs::path archive = root / "a.dat";
    ASSERT_EQ(run("create '" + archive.string() + "' '" + tree.string() + "'"), 0);
    ASSERT_EQ(run("extract '" + archive.string() + "' '" + (root / "out").string() + "'"), 0) << errors();
    for (const TreeFile& f : sampleFiles()) {
        // Repeats the limit used when the tree was written; without it the loop would look for the
        // two BGM files, which were never packed.
        if (f.content.size() < 100000) {
            EXPECT_TRUE(readFile(root / "out" / f.path) == f.content) << f.path;
        }
    }
    EXPECT_EQ(run("extract '" + archive.string() + "' '" + (root / "out").string() + "'"), 1) << "the folder exists";

    // A damaged archive whose entry is named "..": extract refuses it and writes nothing above.
    std::vector<uint8_t> image = buildImage(folder("", {member("ab", "escape")}), optionsFor(5));
    Archive opened;
    // Opening gets a writable copy, so image keeps its scrambled bytes exactly as built and can be
    // patched below. Only the table's position and size are needed from the opened archive.
    std::vector<uint8_t> copy = image;
    ASSERT_EQ(openArchiveImage(opened, copy.data(), copy.size()), 0);
    const uint32_t tableStart = opened.header.tableStart, tableSize = opened.header.tableSize;
    closeArchive(opened);
    const ArchiveKey key = makeArchiveKey(nullptr);
    // Unscrambling is its own inverse for the same key and start position, so the same call before
    // and after the patch restores the scrambled form. Position 0 counts from the start of the
    // table, not of the image.
    unscramble(image.data() + tableStart, tableSize, 0, key);
    // A name record has a word count and a sum of two bytes each, then the upper-case and the
    // written name. "ab" and its zero fit one 4-byte word, so the names start at 4 and 8, and ".."
    // replaces it without changing the record's size.
    image[tableStart + 4] = image[tableStart + 5] = '.';   // upperName
    image[tableStart + 8] = image[tableStart + 9] = '.';   // writtenName
    unscramble(image.data() + tableStart, tableSize, 0, key);
    writeFile(root / "evil.dat", image);
    fs::create_directories(root / "deep");
    EXPECT_EQ(run("extract '" + (root / "evil.dat").string() + "' '" + (root / "deep" / "x").string() + "'"), 1);
    EXPECT_NE(errors().find("not a plain name"), std::string::npos) << errors();
    // The target folder itself is created before the entry is refused, so it must exist and be
    // empty. The count below then shows that x is the only thing in deep, where a name of ".."
    // would lead.
    EXPECT_TRUE(fs::is_empty(root / "deep" / "x")) << "nothing written";
    EXPECT_EQ(std::distance(fs::directory_iterator(root / "deep"), fs::directory_iterator()), 1);
}

TEST_F(ArchiveToolTest, TablesThatShareRecordsAreReportedDamaged) {
    // All 20000 directories point to the same 20000 records, so a table of about 1.2 MB describes
    // 400 million entries. The tool has to notice this and stop instead of walking them all.
    writeFile(root / "shared.dat", sharedRecordsArchive(20000, 20000));
    for (const char* command : {"list", "verify"}) {
        EXPECT_EQ(run(std::string(command) + " '" + (root / "shared.dat").string() + "'"), 1) << command;
        EXPECT_NE(errors().find("damaged"), std::string::npos) << errors();
    }
    EXPECT_EQ(run("extract '" + (root / "shared.dat").string() + "' '" + (root / "x").string() + "'"), 1);
}

TEST_F(ArchiveToolTest, OnlyPacksTheListedFiles) {
    const fs::path tree = root / "Data";
    writeFile(tree / "a.txt", bytesOf("a"));
    writeFile(tree / "sub" / "b.txt", bytesOf("b"));
    writeFile(tree / "stale.txt", bytesOf("left over from an older build"));
    // Covers the three kinds of line a list may hold: an absolute path inside the tree, a path
    // relative to the tree, and a path outside it, which is skipped without an error.
    writeFile(root / "list.txt", bytesOf((tree / "a.txt").string() + "\nsub/b.txt\n/elsewhere/not-under-data\n"));
    const fs::path archive = root / "Data.dat";
    ASSERT_EQ(run("create --only '" + (root / "list.txt").string() + "' '" + archive.string() + "' '" + tree.string() + "'"), 0)
        << errors();
    ASSERT_EQ(run("list '" + archive.string() + "'"), 0);
    EXPECT_EQ(output(), "a.txt\nsub/\nsub/b.txt\n");
    // A listed path that belongs to the tree but does not exist is an error, unlike the outside
    // path above.
    writeFile(root / "list.txt", bytesOf("a.txt\nsub/missing.txt\n"));
    EXPECT_EQ(run("create --only '" + (root / "list.txt").string() + "' '" + archive.string() + "' '" + tree.string() + "'"), 1);
    EXPECT_NE(errors().find("missing.txt is missing"), std::string::npos) << errors();
}

// Hostile archives and trees: the tool answers each with an exit status and a message, never a
// crash, a write through a planted link or one member's bytes under another's name.
struct HostileCase {
    const char* name;
    // Creates the case's input files; it runs after the leftovers of earlier cases are gone.
    std::function<void(const fs::path& root)> prepare;
    std::string command;   // {root} stands for the test's folder
    int status;
    const char* says;      // part of the message on standard error (nullptr: none asked for)
    // Runs after the status and message checks to look at what the tool left on disk; cases
    // without it skip that step.
    std::function<void(const fs::path& root)> check = nullptr;
};

TEST_F(ArchiveToolTest, HostileArchivesAndTrees) {
    auto write = [](const fs::path& path, const std::vector<uint8_t>& bytes) { writeFile(path, bytes); };
    // The depth limit lies somewhere between 200 levels, which must pass, and 60000, which must
    // not. With 2000-letter names each level adds 2001 bytes to the path, so the deepest of 1000
    // levels would need about 2 MB and a full listing about 1 GB.
    const HostileCase cases[] = {
        // Before the fix the walk recursed with a path string per level: 60000 levels overflowed
        // the stack, 1000 levels of 2000-byte names exhausted the memory.
        {"a chain of 60000 folders: list", [&](const fs::path& r) { write(r / "deep.dat", folderChainArchive(60000, 1)); },
         "list {root}/deep.dat", 1, "nested deeper"},
        {"a chain of 60000 folders: verify", [&](const fs::path& r) { write(r / "deep.dat", folderChainArchive(60000, 1)); },
         "verify {root}/deep.dat", 1, "nested deeper"},
        {"a chain of 60000 folders: extract", [&](const fs::path& r) { write(r / "deep.dat", folderChainArchive(60000, 1)); },
         "extract {root}/deep.dat {root}/out", 1, "nested deeper"},
        {"1000 folders of 2000-byte names: list", [&](const fs::path& r) { write(r / "long.dat", folderChainArchive(1000, 2000)); },
         "list {root}/long.dat", 1, "longer"},
        {"1000 folders of 2000-byte names: verify", [&](const fs::path& r) { write(r / "long.dat", folderChainArchive(1000, 2000)); },
         "verify {root}/long.dat", 1, "longer"},
        {"a chain of 200 folders is walked whole", [&](const fs::path& r) { write(r / "fine.dat", folderChainArchive(200, 1)); },
         "list {root}/fine.dat", 0, nullptr, [](const fs::path& r) {
             const std::vector<uint8_t> listed = readFile(r / "stdout.bin");
             // Each folder takes one line, so 200 line ends prove that the walk reached the bottom
             // of the chain.
             EXPECT_EQ(std::count(listed.begin(), listed.end(), '\n'), 200); }},
        // Names the lookup cannot tell apart: create refuses them; verify and extract of an
        // archive that has them say so instead of reading one member twice.
        {"create with a and A", [&](const fs::path& r) {
             // Needs a case-sensitive file system; elsewhere the second write would replace the
             // first and there would be no clash to refuse.
             write(r / "t" / "a", bytesOf("first"));
             write(r / "t" / "A", bytesOf("second")); }, "create {root}/x.dat {root}/t", 1, "\"A\" and \"a\" differ only in letter case",
         [](const fs::path& r) { EXPECT_FALSE(fs::exists(r / "x.dat")); }},
        {"create with folders Map and MAP", [&](const fs::path& r) {
             write(r / "t" / "Map" / "1.map", bytesOf("1"));
             write(r / "t" / "MAP" / "2.map", bytesOf("2")); }, "create {root}/x.dat {root}/t", 1, "differ only in letter case"},
        {"verify an archive with a and A", [&](const fs::path& r) { write(r / "twins.dat", caseTwinsArchive()); },
         "verify {root}/twins.dat", 1, "finds another entry"},
        {"extract an archive with a and A", [&](const fs::path& r) { write(r / "twins.dat", caseTwinsArchive()); },
         "extract {root}/twins.dat {root}/out", 1, "finds another entry", [](const fs::path& r) {
             // Before the fix "a" held A's content ("second").
             if (fs::exists(r / "out" / "a")) {
                 // Extract may stop before or after writing "a", so the file may be absent, but if
                 // it is there it must hold its own bytes.
                 EXPECT_EQ(readFile(r / "out" / "a"), bytesOf("first"));
             } }},
        // A link planted where the archive's temporary file goes is never written through.
        {"create with a link planted as ARCHIVE.part", [&](const fs::path& r) {
             write(r / "t" / "a.txt", bytesOf("content"));
             write(r / "victim", bytesOf("precious"));
             fs::create_symlink(r / "victim", r / "x.dat.part"); }, "create {root}/x.dat {root}/t", 0, nullptr,
         [](const fs::path& r) {
             EXPECT_EQ(readFile(r / "victim"), bytesOf("precious"));
             // symlink_status does not follow links, so this also fails if the planted link itself
             // was moved into the archive's place.
             EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(r / "x.dat"))); }},
    };
    for (const HostileCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Every name the cases create must be in this list. A leftover "out" would make extract
        // fail with status 1 for the wrong reason, and an old x.dat would break the check that
        // create wrote nothing. For a link, remove_all deletes the link and not its target.
        for (const char* leftover : {"deep.dat", "long.dat", "fine.dat", "twins.dat", "t", "x.dat", "x.dat.part", "victim", "out"})
            fs::remove_all(root / leftover);
        c.prepare(root);
        std::string command = c.command;
        // Replaces each six-character {root} with the quoted folder; the shell joins the quoted
        // part and the rest, such as /x.dat, into one argument.
        for (size_t at; (at = command.find("{root}")) != std::string::npos;) command.replace(at, 6, "'" + root.string() + "'");
        EXPECT_EQ(run(command), c.status) << errors();
        if (c.says) {
            EXPECT_NE(errors().find(c.says), std::string::npos) << errors();
        }
        if (c.check) c.check(root);
    }
}
