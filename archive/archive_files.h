// ArchiveFiles: the archive format, its scrambling and packing, member lookup, the table of open
// archives and the streams over members.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "archive/archive_key.h"
#include "archive/plain_files.h"

// ---- format -----------------------------------------------------------------------------
constexpr uint16_t ArchiveMagic = 0x4147;            // 'G' then 'A'
constexpr uint16_t ArchiveNewestVersion = 5;
constexpr uint32_t ArchiveNone = 0xFFFFFFFFu;        // packedSize of a stored member; the root's parent
constexpr uint32_t ArchiveDirectoryBit = 0x10;
constexpr size_t ArchiveHeaderSize(int version) { return version >= 4 ? 28 : 24; }
constexpr size_t FileRecordSize(int version) { return version >= 2 ? 44 : 40; }
constexpr size_t DirectoryRecordSize = 16;
constexpr size_t PackedBlockHeadSize = 9;
constexpr size_t MaxSearchName = 1024;               // bytes of one name component

// Utf8 (code page 65001, the names of this system) has no double-byte characters: every byte of a
// multi-byte sequence lies above 0x7F, so ASCII folding and separators work byte by byte.
enum class CharSet { Default, ShiftJis, Hangul, Big5, Gb, Utf8 };
CharSet charSetOfCodePage(uint32_t codePage);
bool isLeadByte(CharSet charSet, uint8_t byte);      // the byte starts a double-byte character

struct ArchiveHeader {
    uint16_t magic = 0;
    uint16_t version = 0;
    uint32_t tableSize = 0;
    uint32_t dataStart = 0;
    uint32_t tableStart = 0;
    uint32_t fileTableOffset = 0;
    uint32_t directoryTableOffset = 0;
    uint32_t codePage = 0;
};

// One FileRecord as read from the table (times left out: the reader never needs them).
struct FileRecord {
    uint32_t nameOffset = 0;
    uint32_t attributes = 0;
    uint32_t dataOffset = 0;
    uint32_t dataSize = 0;
    uint32_t packedSize = ArchiveNone;
    bool isDirectory() const { return (attributes & ArchiveDirectoryBit) != 0; }
};

struct Archive {
    bool open = false;
    ArchiveHeader header;
    CharSet charSet = CharSet::Default;
    std::string path;                    // the archive file as found on this system (empty for an image)
    PlainStream file;                    // the archive's own handle, kept while it is open
    long long fileSize = 0;              // of the file or the memory image
    uint8_t* image = nullptr;            // an archive held in a caller's memory (else nullptr)
    ArchiveKey key{};
    std::vector<uint8_t> table;          // the table block, unscrambled
    uint32_t currentDirectory = 0;       // offset of a DirectoryRecord in the directory table
};

// Header stays in place; the table block is checked as a whole before use (see archive_files.cpp).
int openArchive(Archive& archive, const char* path, const char* keyString = nullptr);
int openArchiveImage(Archive& archive, uint8_t* image, size_t size);   // decoded in place
void closeArchive(Archive& archive);                                   // scrambles an image back
bool findMember(Archive& archive, const char* memberPath, FileRecord& found);
bool isPackedMember(const Archive& archive, const FileRecord& record);
// The entries of a directory (the root for an empty path), in table order, with their written names.
struct ArchiveEntry {
    std::string name;
    FileRecord record;
};
bool listDirectory(const Archive& archive, uint32_t directoryOffset, std::vector<ArchiveEntry>& entries);

// ---- decoding ---------------------------------------------------------------------------
ArchiveKey makeArchiveKey(const char* keyString);
ArchiveKey fallbackArchiveKey();
void unscramble(uint8_t* bytes, size_t length, uint64_t position, const ArchiveKey& key);
// The content size a packed block declares, or -1 when the block is too short to have a head.
long long packedOriginalSize(const uint8_t* block, size_t blockLength);
// Unpacks a block of `blockLength` bytes into `destination` of `capacity` bytes. Returns
// originalSize, or -1 for a block that is damaged in any way (head, escape, selector 3, a copy
// before the output's start, output past originalSize or capacity, a code running past its end,
// output shorter than originalSize). Never reads or writes outside the two buffers.
// With destination nullptr it only returns originalSize (or -1 without a head).
long long unpack(const uint8_t* block, size_t blockLength, uint8_t* destination, size_t capacity);
// The most a packed block with this many code bytes can expand to.
uint64_t greatestUnpackedSize(uint64_t codeBytes);

// ---- lookup -----------------------------------------------------------------------------
constexpr int MaxOpenArchives = 4096;
std::string archiveFullPath(const char* path);
// Finds the archive that covers `path`; one more user of its ArchiveTable slot on success.
bool resolveArchive(const char* path, int& slot, std::string& memberPath);
void releaseArchive(int slot);              // one user less, not below 0
void releaseUnusedArchives();
Archive* archiveInSlot(int slot);
int archiveReferenceCount(int slot);        // -1 for an empty slot
int liveArchiveCount();
void resetArchiveLookup();                  // closes every archive and forgets lastArchive (tests, shut-down)

struct MemberStream {
    Archive* archive = nullptr;
    FileRecord record;
    bool packed = false;
    std::unique_ptr<uint8_t[]> content;  // packed members: the whole content (dataSize bytes), unpacked at open
    PlainStream file;                    // a handle of its own on the archive file
    long long position = 0;
    bool eof = false;
};
std::unique_ptr<MemberStream> memberOpen(Archive& archive, const char* memberPath);
// The member of a record already found (the archive tool's walk), with the size limit of its
// kind taken from `memberPath`.
std::unique_ptr<MemberStream> memberOpenRecord(Archive& archive, const FileRecord& record, const char* memberPath);
long long memberRead(MemberStream& stream, void* buffer, size_t length);   // bytes delivered, -1 on a read error
int memberSeek(MemberStream& stream, long long offset, int origin);
long long memberTell(const MemberStream& stream);
int memberEof(const MemberStream& stream);
void memberClose(MemberStream& stream);
