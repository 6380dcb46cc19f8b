// Archive format: every version and both keys, member lookup rules, memory images, damaged files.
#include <gtest/gtest.h>

#include <cstring>

#include "archive/archive_files.h"
#include "archive/archive_writer.h"
#include "tests/archive_support_test.h"

using namespace archive_test;

namespace {

// Tests address these nodes by index as well as by path: children[2] is the A chain and
// children[7] the noise. A new entry therefore belongs at the end. DamagedArchivesFailCleanly
// keeps only the first six children, which drops Big.bin and Noise.wav but leaves every path it
// reads.
ArchiveNode sampleTree() {
    return folder("", {
        folder("System", {member("Title.png", packableBytes(5000, 2)), member("Cursor.png", "cursor")}),
        folder("Map", {member("1.map", "1,2,3,"), member("50.map", packableBytes(3000, 5))}),
        folder("A", {folder("B", {folder("C", {member("deep.txt", "deep")})})}),
        member("DATA", "four letters"),
        member("ABCDEFGH", "eight"),
        member("empty", ""),
        member("Big.bin", packableBytes(3 << 20, 9)),
        member("Noise.wav", noiseBytes(200000)),
    });
}

// Reads in pieces of 4096 bytes, so larger members take many calls and the stream must carry its
// position from one to the next. ok turns false both when the open fails and when a read reports
// an error; in the second case the bytes read before the error are still returned, so check ok
// before trusting the content.
std::vector<uint8_t> readMember(Archive& archive, const char* path, bool& ok) {
    std::vector<uint8_t> out;
    std::unique_ptr<MemberStream> stream = memberOpen(archive, path);
    ok = stream != nullptr;
    if (!stream) return out;
    uint8_t buffer[4096];
    // Signed, because memberRead tells an error (below 0) apart from the end of the member (0),
    // and both end the loop.
    long long got;
    while ((got = memberRead(*stream, buffer, sizeof buffer)) > 0) out.insert(out.end(), buffer, buffer + got);
    if (got < 0) ok = false;
    memberClose(*stream);
    return out;
}

class ArchiveFormatTest : public ArchiveFolderTest {
protected:
    // Returning the path lets callers nest the call, as in openArchive(archive,
    // save(image).c_str()): the temporary path lives until the whole expression ends, so the
    // pointer holds for the duration of the open.
    fs::path save(const std::vector<uint8_t>& image, const char* name = "Data.dat") {
        const fs::path path = root / name;
        writeFile(path, image);
        return path;
    }
};

}  // namespace

// Six versions, packed or stored, with two keys make 24 images, and each has all ten members read
// back. openArchive gets no key string here, so it must find out by itself which of the two keys
// fits.
TEST_F(ArchiveFormatTest, EveryVersionPackedAndStoredWithBothKeysRoundTrips) {
    const ArchiveNode tree = sampleTree();
    // The paths differ from the names in the tree in letter case and separators, so each read also
    // exercises the lookup's folding. The node pointers point into tree, which must stay alive and
    // unchanged while the table is in use.
    const struct { const char* path; const ArchiveNode* node; } members[] = {
        {"SYSTEM\\TITLE.PNG", &tree.children[0].children[0]},
        {"system/cursor.png", &tree.children[0].children[1]},
        {"Map\\1.map", &tree.children[1].children[0]},
        {"MAP/50.MAP", &tree.children[1].children[1]},
        {"A\\B\\C\\DEEP.TXT", &tree.children[2].children[0].children[0].children[0]},
        {"data", &tree.children[3]},
        {"abcdefgh", &tree.children[4]},
        {"EMPTY", &tree.children[5]},
        {"BIG.BIN", &tree.children[6]},
        {"noise.wav", &tree.children[7]},
    };
    for (int version = 0; version <= 5; ++version) {
        for (bool pack : {true, false}) {
            for (bool fallback : {false, true}) {
                PackOptions options = optionsFor(version, pack);
                if (fallback) options.key = fallbackArchiveKey();
                const std::vector<uint8_t> image = buildImage(tree, options);
                const fs::path path = save(image);
                Archive archive;
                ASSERT_EQ(openArchive(archive, path.c_str()), 0) << "version " << version;
                EXPECT_EQ(archive.header.version, version);
                EXPECT_EQ(std::memcmp(archive.key.bytes, options.key.bytes, 12), 0) << "the key that decoded it";
                // The refused second open must also leave the first one working, because the
                // member loop below goes on reading through the same object.
                EXPECT_EQ(openArchive(archive, path.c_str()), -1) << "an open archive is not opened again";
                for (const auto& m : members) {
                    bool ok = false;
                    const std::vector<uint8_t> content = readMember(archive, m.path, ok);
                    EXPECT_TRUE(ok) << m.path << " v" << version << (pack ? " packed" : " stored");
                    EXPECT_TRUE(content == m.node->content) << m.path << " v" << version;
                    FileRecord record;
                    ASSERT_TRUE(findMember(archive, m.path, record));
                    const bool packedMember = isPackedMember(archive, record);
                    // Versions 0 and 1 store members even when packing is asked for. For later
                    // versions nothing is claimed here about the small members, since whether
                    // packing pays depends on their content; the two clear cases, BIG.BIN and
                    // NOISE.WAV, are checked after the loop.
                    if (version < 2 || !pack) {
                        EXPECT_FALSE(packedMember) << m.path;
                    }
                }
                FileRecord big;
                ASSERT_TRUE(findMember(archive, "BIG.BIN", big));
                EXPECT_EQ(isPackedMember(archive, big), version >= 2 && pack) << "v" << version;
                FileRecord noise;
                ASSERT_TRUE(findMember(archive, "NOISE.WAV", noise));
                EXPECT_FALSE(isPackedMember(archive, noise)) << "noise is stored: packing does not pay";
                closeArchive(archive);
                EXPECT_FALSE(archive.open);
            }
        }
    }
}

TEST_F(ArchiveFormatTest, LookupRules) {
    const std::vector<uint8_t> image = buildImage(
        folder("", {folder("SYSTEM", {member("x.png", "x")}), member("A", "a member named A"),
                    folder("Two", {folder("Three", {member("Four.txt", "4")})})}),
        optionsFor(5));
    Archive archive;
    ASSERT_EQ(openArchive(archive, save(image).c_str()), 0);
    struct Lookup { const char* path; bool found; };
    // Dot components are walked, not compared as names: TWO\THREE\..\THREE\FOUR.TXT goes down, up
    // and down again and still arrives. Going above the root fails, so ..\A misses although A
    // exists in the root. Names are not searched for in deeper folders either, which is why
    // THREE\FOUR.TXT misses.
    const Lookup lookups[] = {
        {"SYSTEM\\X.PNG", true},   {"system/x.png", true},        {"\\SYSTEM\\X.PNG", true},
        {"SYSTEM", false},         {"A", true},                   {"A\\B\\C.png", false},
        {"A\\", false},            {"TWO\\THREE\\FOUR.TXT", true}, {"TWO\\.\\THREE\\FOUR.TXT", true},
        {"TWO\\THREE\\..\\THREE\\FOUR.TXT", true},               {"..\\A", false},
        {"TWO\\FOUR.TXT", false},  {"THREE\\FOUR.TXT", false},   {"", false},
        {"SYSTEM\\X.PNG\\Y", false},
    };
    for (const Lookup& l : lookups) {
        FileRecord record;
        EXPECT_EQ(findMember(archive, l.path, record), l.found) << l.path;
        // Offset 0 is the root directory. The check runs after misses too, since a walk that gives
        // up halfway must not leave the next relative lookup starting in a subfolder.
        EXPECT_EQ(archive.currentDirectory, 0u) << "a lookup leaves the current directory: " << l.path;
    }
    // A component far longer than the stored names must simply miss; it must not overrun any space
    // in which the lookup folds or compares it.
    std::string longName(2000, 'Q');
    FileRecord record;
    EXPECT_FALSE(findMember(archive, longName.c_str(), record));
    closeArchive(archive);
}

TEST_F(ArchiveFormatTest, NamesOfAWholeNumberOfWordsEndInAZeroWord) {
    const std::vector<uint8_t> image = buildImage(folder("", {member("data", "d")}), optionsFor(5));
    Archive archive;
    ASSERT_EQ(openArchive(archive, save(image).c_str()), 0);
    // The checks below read the raw table, so its length is asserted first: 4 bytes of word count
    // and letter sum, then two name copies of 2 words, 8 bytes each, make 20.
    ASSERT_GE(archive.table.size(), 20u);
    const uint8_t* name = archive.table.data();   // the first NameRecord
    EXPECT_EQ(name[0] | name[1] << 8, 2) << "wordCount = 4 / 4 + 1";
    // The sum is taken over the folded letters: 68 + 65 + 84 + 65 = 282, or 0x011A. It exceeds
    // 255, so the second byte counts and both have to be combined, low byte first.
    EXPECT_EQ(name[2] | name[3] << 8, 'D' + 'A' + 'T' + 'A');
    // Two copies follow each other: the folded one, then the name as it was written. The listing
    // below must return the second, so that the original letter case survives.
    EXPECT_EQ(std::memcmp(name + 4, "DATA\0\0\0\0", 8), 0);
    EXPECT_EQ(std::memcmp(name + 12, "data\0\0\0\0", 8), 0);
    std::vector<ArchiveEntry> entries;
    ASSERT_TRUE(listDirectory(archive, 0, entries));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "data");
    closeArchive(archive);
}

TEST_F(ArchiveFormatTest, DoubleByteCharactersAreNeverFolded) {
    // Shift-JIS: 0x82 0x60 is a full-width 'A', 0x82 0x81 a full-width 'a'; their second bytes
    // must not be folded, and 0x81 0x5C ends in the byte of '\', which must not split the name.
    const std::string wideUpper = "\x82\x60.png";
    const std::string wideLower = "\x82\x81.png";
    // The literal is split because a hex escape takes in every hex digit that follows: written in
    // one piece, the b would become part of the escape. The same goes for the a in tail.
    const std::string slashTail = "\x81\x5C" "b.png";
    const std::string tail = "\x82" "a";   // the lead byte makes 'a' part of one character
    PackOptions options = optionsFor(5);
    options.codePage = 932;
    const std::vector<uint8_t> image = buildImage(
        folder("", {member(wideUpper, "upper"), member(slashTail, "slash"), member(tail, "tail")}), options);
    Archive archive;
    ASSERT_EQ(openArchive(archive, save(image).c_str()), 0);
    EXPECT_EQ(archive.charSet, CharSet::ShiftJis);
    FileRecord record;
    EXPECT_TRUE(findMember(archive, wideUpper.c_str(), record));
    EXPECT_TRUE(findMember(archive, "\x82\x60.PNG", record)) << "ASCII letters fold";
    // Folding the second byte as if it were a letter of its own would confuse different
    // characters, so only the exact byte pair 0x82 0x60 may match here.
    EXPECT_FALSE(findMember(archive, wideLower.c_str(), record)) << "full-width letters do not";
    EXPECT_TRUE(findMember(archive, slashTail.c_str(), record)) << "a trail byte is never a separator";
    EXPECT_TRUE(findMember(archive, "\x81\x5C" "B.PNG", record));
    EXPECT_TRUE(findMember(archive, tail.c_str(), record));
    EXPECT_FALSE(findMember(archive, "\x82" "A", record)) << "the trail byte 'a' is not a letter";
    closeArchive(archive);
}

TEST_F(ArchiveFormatTest, Utf8NamesFoldTheirAsciiLettersOnly) {
    // "\xE3\x81\x82" is one UTF-8 character whose later bytes would be lead bytes under the
    // default set; under code page 65001 the 'a' behind it still folds.
    const std::string name = "\xE3\x81\x82" "a.png";
    // The folder name ends in byte 0x81. A double-byte reading would join it with a backslash that
    // follows, just as in the Shift-JIS test, and the path would no longer split there. The second
    // lookup below uses that very separator.
    const std::vector<uint8_t> image = buildImage(folder("", {folder("\xC4\x81", {member(name, "utf8")})}), optionsFor(5));
    Archive archive;
    ASSERT_EQ(openArchive(archive, save(image).c_str()), 0);
    EXPECT_EQ(archive.header.codePage, 65001u);
    EXPECT_EQ(archive.charSet, CharSet::Utf8);
    FileRecord record;
    EXPECT_TRUE(findMember(archive, ("\xC4\x81/" + name).c_str(), record));
    EXPECT_TRUE(findMember(archive, "\xC4\x81\\\xE3\x81\x82" "A.PNG", record));
    closeArchive(archive);
    // The image was saved as Data.dat in root, so from here the path component Data leads to it.
    // This repeats the check through the path lookup, where the path is folded before any archive
    // has told its code page.
    fs::current_path(root);
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(readWholeStream("Data/\xC4\x81/\xE3\x81\x82" "A.Png", bytes)) << "through the lookup";
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "utf8");
}

TEST_F(ArchiveFormatTest, VersionsAndKeysThatAreRefused) {
    const ArchiveNode tree = folder("", {member("a.txt", "a")});
    // Version 6: written as version 5, then the version field changed under the scrambling.
    std::vector<uint8_t> image = buildImage(tree, optionsFor(5));
    // This must be the key that the image was built with. Unscrambling with the same key and
    // position a second time restores the scrambled form, so the two calls around the change leave
    // only the version altered.
    const ArchiveKey key = makeArchiveKey(nullptr);
    unscramble(image.data(), 4, 0, key);
    image[2] = 6;
    unscramble(image.data(), 4, 0, key);
    // One object serves all the refusals below. Each must leave it closed, or the open with the
    // right key string would fail merely because the archive is already open.
    Archive archive;
    EXPECT_EQ(openArchive(archive, save(image, "v6.dat").c_str()), -1);
    EXPECT_FALSE(archive.open);

    PackOptions other = optionsFor(5);
    other.key = makeArchiveKey("another key");
    EXPECT_EQ(openArchive(archive, save(buildImage(tree, other), "otherkey.dat").c_str()), -1) << "neither key";
    EXPECT_EQ(openArchive(archive, save(buildImage(tree, other), "otherkey.dat").c_str(), "another key"), 0)
        << "with its key string it opens";
    // Without this close the remaining refusals would prove nothing: an open archive answers -1 to
    // any further open.
    closeArchive(archive);

    const std::vector<uint8_t> plain = bytesOf("GA plain text that merely starts like an archive");
    EXPECT_EQ(openArchive(archive, save(plain, "text.dat").c_str()), -1);
    EXPECT_EQ(openArchive(archive, save({}, "empty.dat").c_str()), -1);
    EXPECT_EQ(openArchive(archive, (root / "missing.dat").c_str()), -1);
    EXPECT_EQ(openArchive(archive, root.c_str()), -1) << "a directory";
}

TEST_F(ArchiveFormatTest, VersionFourAndFiveScrambleEqualMembersDifferently) {
    const std::vector<uint8_t> content = noiseBytes(64, 11);
    // The 5-byte member in the middle exists only to shift c. The key repeats every 12 bytes and
    // 69 = 5 * 12 + 9, so c meets the key 9 bytes out of step with a. A filler of 8 bytes would
    // give 72 = 6 * 12, and the version 4 check would fail.
    const ArchiveNode tree = folder("", {member("a", content), member("b", noiseBytes(5, 1)), member("c", content)});
    for (int version : {4, 5}) {
        const std::vector<uint8_t> image = buildImage(tree, optionsFor(version, false));
        const size_t start = ArchiveHeaderSize(version);
        const uint8_t* a = image.data() + start;
        const uint8_t* c = image.data() + start + 64 + 5;   // 69 bytes on: not a multiple of 12
        // Both members hold 64 bytes, so in version 5 their scrambling starts at the same position
        // wherever they lie in the file. Any code that unscrambles a version 5 member must
        // therefore start from its dataSize, as DamagedMembersFailTheirOpen does.
        if (version == 5) {
            EXPECT_EQ(std::memcmp(a, c, 64), 0) << "positions count from dataSize";
        } else {
            EXPECT_NE(std::memcmp(a, c, 64), 0) << "positions are file offsets";
        }
    }
}

TEST_F(ArchiveFormatTest, MemoryImagesDecodeInPlaceAndAreGivenBackUnchanged) {
    const ArchiveNode tree = sampleTree();
    for (int version = 0; version <= 5; ++version) {
        // The archive works directly in this buffer, so the vector must neither be resized nor
        // destroyed while the archive is open.
        std::vector<uint8_t> image = buildImage(tree, optionsFor(version));
        const std::vector<uint8_t> original = image;
        Archive archive;
        ASSERT_EQ(openArchiveImage(archive, image.data(), image.size()), 0) << version;
        bool ok = false;
        EXPECT_TRUE(readMember(archive, "SYSTEM\\TITLE.PNG", ok) == tree.children[0].children[0].content) << version;
        EXPECT_TRUE(ok);
        EXPECT_TRUE(readMember(archive, "a\\b\\c\\deep.txt", ok) == bytesOf("deep")) << version;
        EXPECT_TRUE(readMember(archive, "NOISE.WAV", ok) == tree.children[7].content) << version;
        EXPECT_TRUE(readMember(archive, "BIG.BIN", ok) == tree.children[6].content) << version;
        // The close is what scrambles the decoded parts again, so the comparison with the original
        // only makes sense after it.
        closeArchive(archive);
        EXPECT_TRUE(image == original) << "version " << version << ": the caller's bytes come back";
    }
    std::vector<uint8_t> junk = noiseBytes(100);
    const std::vector<uint8_t> junkCopy = junk;
    Archive archive;
    // Looking for a valid header may decode bytes in place, so a refusal has to undo that before
    // it returns.
    EXPECT_EQ(openArchiveImage(archive, junk.data(), junk.size()), -1);
    EXPECT_TRUE(junk == junkCopy);
}

TEST_F(ArchiveFormatTest, DamagedArchivesFailCleanly) {
    ArchiveNode tree = sampleTree();
    tree.children.resize(6);   // the small members are enough here
    for (int version : {1, 3, 5}) {
        const std::vector<uint8_t> good = buildImage(tree, optionsFor(version));
        Archive reference;
        // A separate copy is opened because opening decodes in place; good has to stay scrambled
        // as the starting point for all the damage below.
        std::vector<uint8_t> referenceImage = good;
        ASSERT_EQ(openArchiveImage(reference, referenceImage.data(), referenceImage.size()), 0);
        const ArchiveHeader header = reference.header;
        closeArchive(reference);
        const ArchiveKey key = makeArchiveKey(nullptr);
        // The header is decoded, one little-endian field is replaced, and the header is scrambled
        // again, so exactly one field is wrong: 0xFFFFFF00 goes in as 00 FF FF FF. Should a
        // version's header be shorter than 28 bytes, the bytes after it come back unchanged,
        // because the second pass undoes the first.
        auto withHeaderField = [&](size_t offset, uint32_t value) {
            std::vector<uint8_t> bad = good;
            unscramble(bad.data(), 28, 0, key);
            for (int i = 0; i < 4; ++i) bad[offset + size_t(i)] = uint8_t(value >> (8 * i));
            unscramble(bad.data(), 28, 0, key);
            return bad;
        };
        const std::vector<uint8_t> headerDamage[] = {
            withHeaderField(4, 0xFFFFFF00u),                    // a table block larger than the file
            withHeaderField(12, 0xFFFFFFF0u),                   // a table block beyond the end
            withHeaderField(16, header.tableSize + 1),          // the file table beyond the block
            withHeaderField(20, header.tableSize - 8),          // the root directory cut off
            std::vector<uint8_t>(good.begin(), good.end() - 1), // truncated
            std::vector<uint8_t>(good.begin(), good.begin() + 10),
        };
        for (const std::vector<uint8_t>& bad : headerDamage) {
            Archive archive;
            EXPECT_EQ(openArchive(archive, save(bad, "bad.dat").c_str()), -1) << version;
            std::vector<uint8_t> copy = bad;
            EXPECT_EQ(openArchiveImage(archive, copy.data(), copy.size()), -1) << version;
            EXPECT_TRUE(copy == bad) << "a refused image is left as it was";
        }
        // Every single byte of the table block damaged in turn: opens may succeed, lookups and
        // reads must fail or give some bytes, never read outside anything (the sanitizer build
        // and the fuzz target watch that).
        for (size_t i = 0; i < header.tableSize; i += 7) {
            std::vector<uint8_t> bad = good;
            bad[header.tableStart + i] ^= 0xA5;
            Archive archive;
            if (openArchiveImage(archive, bad.data(), bad.size()) != 0) continue;
            // The results are ignored on purpose: depending on the byte struck, a read may fail or
            // still succeed. What counts is that every call returns.
            bool ok;
            readMember(archive, "SYSTEM\\TITLE.PNG", ok);
            readMember(archive, "A\\B\\C\\DEEP.TXT", ok);
            readMember(archive, "MAP\\50.MAP", ok);
            std::vector<ArchiveEntry> entries;
            listDirectory(archive, 0, entries);
            closeArchive(archive);
        }
    }
}

TEST_F(ArchiveFormatTest, DamagedMembersFailTheirOpen) {
    const std::vector<uint8_t> content = packableBytes(20000, 4);
    const std::vector<uint8_t> good = buildImage(folder("", {member("m.txt", content)}), optionsFor(5));
    Archive archive;
    std::vector<uint8_t> image = good;
    ASSERT_EQ(openArchiveImage(archive, image.data(), image.size()), 0);
    FileRecord record;
    ASSERT_TRUE(findMember(archive, "M.TXT", record));
    ASSERT_TRUE(isPackedMember(archive, record));
    closeArchive(archive);
    const ArchiveKey key = makeArchiveKey(nullptr);
    // 28 is the version 5 header size, and dataOffset counts from the end of the header. The
    // record is a copy, so it may still be used although its archive is closed.
    const size_t start = 28 + record.dataOffset;
    // Damage the packed block's code bytes (after unscrambling), then scramble it again.
    int failures = 0;
    // Starting at 9 spares the head of the packed block, two four-byte sizes and one marker byte,
    // so that only the code is damaged. The head gets its own case at the end.
    for (size_t at = 9; at < record.packedSize; at += 97) {
        std::vector<uint8_t> bad = good;
        unscramble(bad.data() + start, record.packedSize, record.dataSize, key);
        bad[start + at] ^= 0x5A;
        unscramble(bad.data() + start, record.packedSize, record.dataSize, key);
        Archive damaged;
        // The archive itself must still open, since its header and tables are intact; the damage
        // may only show once the member is opened.
        ASSERT_EQ(openArchive(damaged, save(bad, "badmember.dat").c_str()), 0);
        bool ok;
        const std::vector<uint8_t> out = readMember(damaged, "M.TXT", ok);
        if (!ok) {
            ++failures;
        } else {
            // A changed literal byte still unpacks without breaking a rule, so the content may
            // differ, but the size must be the declared one.
            EXPECT_EQ(out.size(), content.size());
        }
        closeArchive(damaged);
    }
    EXPECT_GT(failures, 0) << "damaged code must be caught at least sometimes";
    // A head that declares a size other than the table's fails too.
    std::vector<uint8_t> bad = good;
    unscramble(bad.data() + start, 9, record.dataSize, key);
    // This flips the lowest bit of the declared unpacked size: 20000 is 0x4E20, so the head now
    // says 20001 while the file table still says 20000.
    bad[start] ^= 1;
    unscramble(bad.data() + start, 9, record.dataSize, key);
    ASSERT_EQ(openArchive(archive, save(bad, "badhead.dat").c_str()), 0);
    bool ok;
    readMember(archive, "M.TXT", ok);
    EXPECT_FALSE(ok);
    closeArchive(archive);
}

TEST_F(ArchiveFormatTest, TablesThatShareRecordsBetweenDirectoriesEndTheWalk) {
    // 20000 directories that each list the same 20000 entries: walking them all would take
    // 4e8 steps; the walk stops once it has seen as many entries as the file table holds.
    std::vector<uint8_t> image = sharedRecordsArchive(20000, 20000);
    const std::vector<uint8_t> original = image;
    Archive archive;
    ASSERT_EQ(openArchiveImage(archive, image.data(), image.size()), 0);
    FileRecord record;
    // No time limit is asserted, so a walk that lost its bound would show as a test that hardly
    // ends, not as a wrong result.
    EXPECT_FALSE(findMember(archive, "D\\D\\D\\x", record));
    closeArchive(archive);
    EXPECT_TRUE(image == original);
}
