// ArchiveFiles (format): opening archives from files or memory, the record tables, member lookup.
// Every offset, count and size taken from a table is checked against the table block before use:
// a damaged table makes the open or the lookup fail, it is never read outside the block.
#include <cstring>
#include <set>

#include "archive/archive_files.h"

namespace {

uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint8_t asciiUpper(uint8_t c) { return (c >= 'a' && c <= 'z') ? uint8_t(c - 'a' + 'A') : c; }

void parseHeader(const uint8_t* raw, ArchiveHeader& header) {
    header.magic = le16(raw);
    header.version = le16(raw + 2);
    header.tableSize = le32(raw + 4);
    header.dataStart = le32(raw + 8);
    header.tableStart = le32(raw + 12);
    header.fileTableOffset = le32(raw + 16);
    header.directoryTableOffset = le32(raw + 20);
    header.codePage = header.version >= 4 ? le32(raw + 24) : 0;
}

// True when [offset, offset + length) lies inside a block of `size` bytes.
bool inside(uint64_t offset, uint64_t length, uint64_t size) { return offset <= size && length <= size - offset; }

// The table block must at least hold the root DirectoryRecord where the header says.
bool tablesPlausible(const Archive& archive) {
    const ArchiveHeader& h = archive.header;
    return inside(h.fileTableOffset, 0, h.tableSize) &&
           inside(h.directoryTableOffset, DirectoryRecordSize, h.tableSize);
}

struct DirectoryRecord {
    uint32_t parentOffset;
    uint32_t entryCount;
    uint32_t firstEntryOffset;
};

bool readDirectory(const Archive& archive, uint32_t offset, DirectoryRecord& out) {
    const uint64_t at = uint64_t(archive.header.directoryTableOffset) + offset;
    if (!inside(at, DirectoryRecordSize, archive.table.size())) return false;
    const uint8_t* p = archive.table.data() + at;
    out.parentOffset = le32(p + 4);
    out.entryCount = le32(p + 8);
    out.firstEntryOffset = le32(p + 12);
    return true;
}

bool readFileRecord(const Archive& archive, const DirectoryRecord& directory, uint32_t index, FileRecord& out) {
    const size_t size = FileRecordSize(archive.header.version);
    const uint64_t at = uint64_t(archive.header.fileTableOffset) + directory.firstEntryOffset + uint64_t(index) * size;
    if (!inside(at, size, archive.table.size())) return false;
    const uint8_t* p = archive.table.data() + at;
    out.nameOffset = le32(p);
    out.attributes = le32(p + 4);
    out.dataOffset = le32(p + 32);
    out.dataSize = le32(p + 36);
    out.packedSize = archive.header.version >= 2 ? le32(p + 40) : ArchiveNone;
    return true;
}

// The NameRecord at `offset`: its word count and where its two names lie; false when it does not fit.
bool readName(const Archive& archive, uint32_t offset, uint16_t& wordCount, uint16_t& nameSum,
              const uint8_t*& upperName, const uint8_t*& writtenName) {
    if (!inside(offset, 4, archive.table.size())) return false;
    const uint8_t* p = archive.table.data() + offset;
    wordCount = le16(p);
    nameSum = le16(p + 2);
    if (!inside(uint64_t(offset) + 4, uint64_t(wordCount) * 8, archive.table.size())) return false;
    upperName = p + 4;
    writtenName = p + 4 + size_t(wordCount) * 4;
    return true;
}

// A path component prepared for comparison with the upper-case names of the table.
struct SearchName {
    uint8_t bytes[MaxSearchName + 4];
    uint16_t wordCount = 0;
    uint16_t nameSum = 0;
};

bool makeSearchName(CharSet charSet, const char* name, size_t length, SearchName& out) {
    if (length > MaxSearchName) return false;
    uint16_t sum = 0;
    for (size_t i = 0; i < length; ++i) {
        uint8_t c = uint8_t(name[i]);
        if (isLeadByte(charSet, c) && i + 1 < length) {   // a double-byte character, copied whole
            out.bytes[i] = c;
            out.bytes[i + 1] = uint8_t(name[i + 1]);
            sum = uint16_t(sum + c + uint8_t(name[i + 1]));
            ++i;
            continue;
        }
        c = asciiUpper(c);
        out.bytes[i] = c;
        sum = uint16_t(sum + c);
    }
    out.wordCount = uint16_t(length / 4 + 1);
    std::memset(out.bytes + length, 0, size_t(out.wordCount) * 4 - length);
    out.nameSum = sum;
    return true;
}

bool nameMatches(const Archive& archive, const FileRecord& record, const SearchName& name) {
    uint16_t wordCount, nameSum;
    const uint8_t *upper, *written;
    if (!readName(archive, record.nameOffset, wordCount, nameSum, upper, written)) return false;
    return wordCount == name.wordCount && nameSum == name.nameSum &&
           std::memcmp(upper, name.bytes, size_t(wordCount) * 4) == 0;
}

// The first entry of the current directory, directory or not as asked, that matches `name`.
bool findEntry(const Archive& archive, const SearchName& name, bool directory, FileRecord& found) {
    DirectoryRecord current;
    if (!readDirectory(archive, archive.currentDirectory, current)) return false;
    for (uint32_t i = 0; i < current.entryCount; ++i) {
        FileRecord record;
        if (!readFileRecord(archive, current, i, record)) return false;   // a count past the table
        if (record.isDirectory() != directory) continue;
        if (nameMatches(archive, record, name)) {
            found = record;
            return true;
        }
    }
    return false;
}

bool findDirectory(Archive& archive, const char* name, size_t length) {
    SearchName search;
    if (!makeSearchName(archive.charSet, name, length, search)) return false;
    FileRecord record;
    if (!findEntry(archive, search, true, record)) return false;
    DirectoryRecord target;
    if (!readDirectory(archive, record.dataOffset, target)) return false;   // points outside the table
    archive.currentDirectory = record.dataOffset;
    return true;
}

bool isSeparator(char c) { return c == '\\' || c == '/'; }

// The end of the component that starts at `p`; a double-byte character's second byte is never a separator.
const char* componentEnd(CharSet charSet, const char* p) {
    while (*p && !isSeparator(*p)) {
        if (isLeadByte(charSet, uint8_t(*p)) && p[1]) p += 2;
        else ++p;
    }
    return p;
}

// One directory step: ".", "..", or a name. False when it cannot be taken.
bool stepDirectory(Archive& archive, const char* name, size_t length) {
    if (length == 1 && name[0] == '.') return true;
    if (length == 2 && name[0] == '.' && name[1] == '.') {
        DirectoryRecord current;
        if (!readDirectory(archive, archive.currentDirectory, current)) return false;
        if (current.parentOffset == ArchiveNone) return false;
        DirectoryRecord parent;
        if (!readDirectory(archive, current.parentOffset, parent)) return false;
        archive.currentDirectory = current.parentOffset;
        return true;
    }
    return findDirectory(archive, name, length);
}

// The mark in the first 8 bytes: first with the archive's key, then with the fallback key,
// which then becomes the archive's. raw is unscrambled in place when either fits.
bool unscrambleMark(Archive& archive, uint8_t* raw) {
    uint8_t trial[8];
    std::memcpy(trial, raw, 8);
    unscramble(trial, 8, 0, archive.key);
    if (le16(trial) != ArchiveMagic) {
        archive.key = fallbackArchiveKey();
        std::memcpy(trial, raw, 8);
        unscramble(trial, 8, 0, archive.key);
        if (le16(trial) != ArchiveMagic) return false;
    }
    std::memcpy(raw, trial, 8);
    return true;
}

bool readHeaderFrom(PlainStream& file, Archive& archive, uint8_t* raw) {
    if (!plainReadAt(file, 0, raw, 8) || !unscrambleMark(archive, raw)) return false;
    const uint16_t version = le16(raw + 2);
    if (version > ArchiveNewestVersion) return false;
    const size_t rest = ArchiveHeaderSize(version) - 8;
    if (!plainReadAt(file, 8, raw + 8, rest)) return false;
    unscramble(raw + 8, rest, 8, archive.key);
    return true;
}

}  // namespace

CharSet charSetOfCodePage(uint32_t codePage) {
    switch (codePage) {
        case 932: return CharSet::ShiftJis;
        case 949: return CharSet::Hangul;
        case 950: return CharSet::Big5;
        case 936: return CharSet::Gb;
        case 65001: return CharSet::Utf8;   // this system's names: no double-byte characters
        default: return CharSet::Default;
    }
}

bool isLeadByte(CharSet charSet, uint8_t byte) {
    switch (charSet) {
        case CharSet::Hangul:
        case CharSet::Big5:
        case CharSet::Gb: return byte >= 0x80;
        case CharSet::ShiftJis:
        case CharSet::Default: return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
        case CharSet::Utf8: return false;   // no byte of a multi-byte sequence is ASCII
    }
    return false;
}

int openArchive(Archive& archive, const char* path, const char* keyString) {
    if (archive.open || !path) return -1;
    Archive fresh;
    // The path as found on this system, so that member streams open it again without a search.
    if (!resolvePathIgnoringCase(path, fresh.path) || !plainOpen(fresh.file, fresh.path.c_str())) return -1;
    fresh.fileSize = fresh.file.size;
    fresh.key = makeArchiveKey(keyString);
    uint8_t raw[28] = {};
    if (!readHeaderFrom(fresh.file, fresh, raw)) {
        plainClose(fresh.file);
        return -1;
    }
    parseHeader(raw, fresh.header);
    fresh.charSet = charSetOfCodePage(fresh.header.codePage);
    // The table block must lie in the file: a size the file cannot back is never allocated.
    const ArchiveHeader& h = fresh.header;
    if (!inside(h.tableStart, h.tableSize, uint64_t(fresh.fileSize)) || !tablesPlausible(fresh)) {
        plainClose(fresh.file);
        return -1;
    }
    fresh.table.resize(h.tableSize);
    if (!plainReadAt(fresh.file, h.tableStart, fresh.table.data(), h.tableSize)) {
        plainClose(fresh.file);
        return -1;
    }
    unscramble(fresh.table.data(), fresh.table.size(), h.version >= 5 ? 0 : h.tableStart, fresh.key);
    fresh.currentDirectory = 0;
    fresh.open = true;
    archive = std::move(fresh);
    return 0;
}

namespace {

// Every member of the tree under the root. Damaged tables may loop or share records between
// directories: each directory is visited once, and the walk stops after as many entries as the
// file table can hold, which a sound tree never exceeds (each record belongs to one directory).
template <typename Visit>
void visitMembers(const Archive& archive, Visit visit) {
    std::set<uint32_t> seenDirectories;
    std::vector<uint32_t> pending{0};
    uint64_t budget = archive.table.size() / FileRecordSize(archive.header.version);
    while (!pending.empty()) {
        const uint32_t offset = pending.back();
        pending.pop_back();
        if (!seenDirectories.insert(offset).second) continue;
        DirectoryRecord directory;
        if (!readDirectory(archive, offset, directory)) continue;
        for (uint32_t i = 0; i < directory.entryCount; ++i) {
            if (budget == 0) return;
            --budget;
            FileRecord record;
            if (!readFileRecord(archive, directory, i, record)) break;
            if (record.isDirectory()) pending.push_back(record.dataOffset);
            else visit(record);
        }
    }
}

// Scrambles (or unscrambles) the stored bytes of every member of a version-5 image in place.
void scrambleImageMembers(Archive& archive) {
    std::set<std::pair<uint64_t, uint64_t>> done;   // data two records share: once, on open and on close alike
    visitMembers(archive, [&](const FileRecord& record) {
        const uint64_t start = uint64_t(archive.header.dataStart) + record.dataOffset;
        const uint64_t stored = isPackedMember(archive, record) ? record.packedSize : record.dataSize;
        if (stored == 0 || !inside(start, stored, uint64_t(archive.fileSize))) return;
        if (!done.insert({start, stored}).second) return;
        unscramble(archive.image + start, size_t(stored), record.dataSize, archive.key);
    });
}

}  // namespace

int openArchiveImage(Archive& archive, uint8_t* image, size_t size) {
    if (archive.open || !image || size < 8) return -1;
    Archive fresh;
    fresh.image = image;
    fresh.fileSize = (long long)size;
    fresh.path = "";
    fresh.key = makeArchiveKey(nullptr);
    uint8_t raw[28] = {};
    std::memcpy(raw, image, 8);
    if (!unscrambleMark(fresh, raw)) return -1;
    const uint16_t version = le16(raw + 2);
    if (version > ArchiveNewestVersion || size < ArchiveHeaderSize(version)) return -1;
    std::memcpy(raw, image, ArchiveHeaderSize(version));
    unscramble(raw, ArchiveHeaderSize(version), 0, fresh.key);
    parseHeader(raw, fresh.header);
    fresh.charSet = charSetOfCodePage(fresh.header.codePage);
    const ArchiveHeader& h = fresh.header;
    if (!inside(h.tableStart, h.tableSize, size) || !tablesPlausible(fresh)) return -1;
    if (version < 5) {
        unscramble(image, size, 0, fresh.key);   // members are then read as they stand
        fresh.table.assign(image + h.tableStart, image + h.tableStart + h.tableSize);
    } else {
        unscramble(image + h.tableStart, h.tableSize, 0, fresh.key);
        fresh.table.assign(image + h.tableStart, image + h.tableStart + h.tableSize);
        scrambleImageMembers(fresh);
    }
    fresh.open = true;
    archive = std::move(fresh);
    return 0;
}

void closeArchive(Archive& archive) {
    if (!archive.open) return;
    if (archive.image) {
        // Give the caller its bytes back as they were.
        if (archive.header.version < 5) {
            unscramble(archive.image, size_t(archive.fileSize), 0, archive.key);
        } else {
            scrambleImageMembers(archive);
            unscramble(archive.image + archive.header.tableStart, archive.header.tableSize, 0, archive.key);
        }
    }
    plainClose(archive.file);
    archive = Archive{};
}

bool isPackedMember(const Archive& archive, const FileRecord& record) {
    return archive.header.version >= 2 && record.packedSize != ArchiveNone;
}

bool findMember(Archive& archive, const char* memberPath, FileRecord& found) {
    if (!archive.open || !memberPath) return false;
    const uint32_t start = archive.currentDirectory;
    bool ok = true;
    const char* p = memberPath;
    const char* last = p;
    // Walk the directory components (all but the last); each must be found as a directory.
    for (;;) {
        const char* end = componentEnd(archive.charSet, p);
        if (*end == 0) {
            last = p;
            break;
        }
        const size_t length = size_t(end - p);
        if (length == 0) {
            if (p == memberPath) archive.currentDirectory = 0;   // a leading separator: the root
        } else if (!stepDirectory(archive, p, length)) {
            ok = false;
            break;
        }
        p = end + 1;
    }
    if (ok) {
        SearchName name;
        ok = makeSearchName(archive.charSet, last, std::strlen(last), name) && findEntry(archive, name, false, found);
    }
    archive.currentDirectory = start;
    return ok;
}

bool listDirectory(const Archive& archive, uint32_t directoryOffset, std::vector<ArchiveEntry>& entries) {
    entries.clear();
    DirectoryRecord directory;
    if (!archive.open || !readDirectory(archive, directoryOffset, directory)) return false;
    for (uint32_t i = 0; i < directory.entryCount; ++i) {
        ArchiveEntry entry;
        if (!readFileRecord(archive, directory, i, entry.record)) return false;
        uint16_t wordCount, nameSum;
        const uint8_t *upper, *written;
        if (!readName(archive, entry.record.nameOffset, wordCount, nameSum, upper, written)) return false;
        const size_t room = size_t(wordCount) * 4;
        const void* zero = std::memchr(written, 0, room);
        entry.name.assign(reinterpret_cast<const char*>(written),
                          zero ? size_t(static_cast<const uint8_t*>(zero) - written) : room);
        entries.push_back(std::move(entry));
    }
    return true;
}
