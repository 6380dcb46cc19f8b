// PlainFiles: streams over plain files of the operating system, and the path rules of this system.
#pragma once
#include <cstddef>
#include <string>

// One open plain file: its descriptor, our own position (reads are positioned, so two streams on
// the same file never share a position), the size taken once at open, the end-of-file flag.
// Small reads (the formatted reader takes one byte at a time) are served from a read-ahead
// window, so that a map costs a handful of system calls instead of one per byte.
constexpr size_t PlainWindowSize = 4096;

struct PlainStream {
    int fd = -1;
    long long position = 0;
    long long size = 0;
    bool eof = false;
    long long windowStart = 0;      // file offset of window[0]
    size_t windowLength = 0;        // bytes of the file held in window
    char window[PlainWindowSize];
};

// Turns a game path into a path of this system. Both '\' and '/' separate components; a
// component that does not exist with exactly that letter case is matched in its directory
// without regard to ASCII case (the exact name wins, then the first case-insensitive match in
// name order). Paths of any length. False when some component cannot be found.
bool resolvePathIgnoringCase(const char* path, std::string& resolved);

// Opens an existing regular file for reading. False (and no stream) when it cannot be opened.
bool plainOpen(PlainStream& stream, const char* path);
void plainClose(PlainStream& stream);

// Reads whole elements: s = 0 gives 0; at (or beyond) the end raises the end-of-file flag and
// gives 0; otherwise as many whole elements as remain, at most `count`.
long long plainRead(PlainStream& stream, void* buffer, size_t elementSize, size_t elementCount);
// Origin 0 from the start, 1 from the position, 2 from the end, any other: position 0.
// Not clamped to the size; a negative result is refused with -1 and the position kept.
int plainSeek(PlainStream& stream, long long offset, int origin);
long long plainTell(const PlainStream& stream);
int plainEof(const PlainStream& stream);   // -1 when the flag is raised

// Reads exactly `length` bytes at `offset` without touching the position; false on a short read.
bool plainReadAt(const PlainStream& stream, long long offset, void* buffer, size_t length);
