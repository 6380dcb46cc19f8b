// A stream table over bytes held in memory, so that fuzz targets can feed the file layer
// (the formatted reader, the stage loader) without touching the disk.
#pragma once
#include <cstdint>
#include <cstdlib>

#include "archive/file_layer.h"

namespace fuzz_memory {

// Serves a borrowed byte buffer through the file layer's table of stream functions. A caller fills
// the one shared memoryStream and installs memoryTable; reads and seeks then work on that state,
// whatever handle they get. Opening ignores the path and does not rewind, so the stream must be
// set up afresh for each input.
struct MemoryStream {
    const uint8_t* bytes = nullptr;
    long long size = 0;
    long long position = 0;
    bool eof = false;
    bool oneByteReads = false;   // abort on any other read: the formatted reader promises this
};
inline MemoryStream memoryStream;
constexpr StreamHandle MemoryHandle = 0xF0000001u;

inline StreamHandle memoryOpen(const char*, bool, bool, bool) { return MemoryHandle; }
inline int memoryClose(StreamHandle) { return 0; }
inline long long memoryTell(StreamHandle) { return memoryStream.position; }
inline int memorySeek(StreamHandle, long long offset, int origin) {
    const long long base = origin == 1 ? memoryStream.position : origin == 2 ? memoryStream.size : 0;
    const long long target = base + offset;
    // A target before the start changes nothing; one past the end is accepted, and the next
    // non-empty read gets 0 bytes and sets eof.
    if (target < 0) return -1;
    memoryStream.position = target;
    memoryStream.eof = false;
    return 0;
}
inline long long memoryRead(void* buffer, size_t size, size_t count, StreamHandle) {
    if (memoryStream.oneByteReads && (size != 1 || count != 1)) std::abort();
    const long long wanted = (long long)(size * count);
    long long got = 0;
    while (got < wanted && memoryStream.position < memoryStream.size)
        static_cast<uint8_t*>(buffer)[got++] = memoryStream.bytes[memoryStream.position++];
    // Taking exactly the last byte leaves eof clear; only a read that falls short sets it.
    if (got < wanted) memoryStream.eof = true;
    // Counts whole elements: size 4, count 3 with 10 bytes left copies all 10 but returns 2.
    return size == 0 ? 0 : got / (long long)size;
}
inline int memoryEof(StreamHandle) { return memoryStream.eof ? -1 : 0; }
inline int memoryIdle(StreamHandle) { return 1; }
inline int noDirectory(const char*) { return -1; }
inline int noCurrent(char*, size_t) { return -1; }
inline int noFindFirst(const char*, void*) { return -1; }
inline int noFindNext(int, void*) { return -1; }
inline int noFindClose(int) { return -1; }
inline const StreamTable memoryTable = {memoryOpen, memoryClose, memoryTell, memorySeek, memoryRead,
                                        memoryEof, memoryIdle, noDirectory, noCurrent,
                                        noFindFirst, noFindNext, noFindClose};

}  // namespace fuzz_memory
