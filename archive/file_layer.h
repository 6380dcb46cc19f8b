// FileLayer: the stream table through which every asset is read, the archive switch and
// text-file handles. Plain files and archive members look the same from here.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// Stream handles are slot | 0xF0000000; 0 means the open failed.
using StreamHandle = uint32_t;

// The file layer's resource-limit messages (one line each) go to this sink: standard error until
// one is set, nothing for nullptr. The game's start-up connects it to the kit's log, which the
// game switches off; the tools keep standard error.
using FileLayerLogSink = void (*)(const char* message);
void setFileLayerLogSink(FileLayerLogSink sink);

int setArchiveLookup(bool on);                      // returns 0
// Archives are named after the directory they stand for, with this extension ("dat" for the game).
int setArchiveExtension(const char* extension);     // returns 0

StreamHandle streamOpen(const char* path, bool readCache, bool blockRead, bool asynchronous);
int streamClose(StreamHandle handle);               // 0, -1 for an empty slot
long long streamTell(StreamHandle handle);          // position, -1 for an empty slot
int streamSeek(StreamHandle handle, long long offset, int origin);   // 0 or -1
long long streamRead(void* buffer, size_t elementSize, size_t elementCount, StreamHandle handle);
int streamEof(StreamHandle handle);                 // -1 at end of file, 0 otherwise
int streamIdle(StreamHandle handle);                // 1 when no transfer is pending, -1 for an empty slot

// Reads a whole file through the stream table (for the kit's loaders). False when it cannot be
// opened, is larger than the limit of its kind (checked before anything is allocated), cannot be
// read whole, or cannot be given the memory (said in one line on standard error, never an abort).
bool readWholeStream(const char* path, std::vector<uint8_t>& out);

// The most a whole-file read may take of a file of this kind, by its extension: pictures and
// sounds 32 MiB (the game's largest, a piece of music, has about 6), maps 1 MiB (they have 5 KiB),
// anything else 32 MiB. An archive member that would unpack to more is refused at its open.
constexpr uint64_t PictureSizeLimit = 32u << 20, SoundSizeLimit = 32u << 20, MapSizeLimit = 1u << 20,
                   OtherFileSizeLimit = 32u << 20;
uint64_t wholeFileLimit(const char* path);

int openTextFile(const char* path);                 // > 0 handle; 0 cannot be opened; -1 no handle free
int readFormatted(int handle, const char* format, ...);   // count of stored values, or -1
int closeTextFile(int handle);                      // 0, -1 for an invalid handle

// ---- the stream table -------------------------------------------------------------------
// Twelve operations in this order. Two built-in sets exist: the archive-aware set (a path is
// first offered to the archive lookup) and the plain set (plain files only). A host may install
// a table of its own; switching the archive lookup then leaves it alone.
struct StreamTable {
    StreamHandle (*open)(const char* path, bool readCache, bool blockRead, bool asynchronous);
    int (*close)(StreamHandle handle);
    long long (*tell)(StreamHandle handle);
    int (*seek)(StreamHandle handle, long long offset, int origin);
    long long (*read)(void* buffer, size_t elementSize, size_t elementCount, StreamHandle handle);
    int (*eof)(StreamHandle handle);
    int (*idle)(StreamHandle handle);
    int (*setCurrentDirectory)(const char* path);
    int (*getCurrentDirectory)(char* buffer, size_t size);
    int (*findFirst)(const char* pattern, void* found);
    int (*findNext)(int search, void* found);
    int (*findClose)(int search);
};
const StreamTable* archiveStreamTable();
const StreamTable* plainStreamTable();
const StreamTable* installedStreamTable();
void installStreamTable(const StreamTable* table);   // nullptr puts back the set of the switch
bool archiveLookupOn();

constexpr int MaxOpenStreams = 0x8000;               // simultaneous streams
constexpr uint32_t StreamHandleMark = 0xF0000000u;   // the top four bits of every stream handle
constexpr int MaxTextFiles = 0x8000;                 // simultaneous text-file handles
int openStreamCount();

// The archive extension as set ("" when cleared; candidates then use "ARC").
const char* archiveExtension();
