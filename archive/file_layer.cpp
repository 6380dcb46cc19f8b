// FileLayer: the stream table and its slots, the archive switch, text-file handles, whole reads.
#include "archive/file_layer.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>

#include "archive/archive_files.h"
#include "archive/format_reader.h"
#include "archive/plain_files.h"

namespace {

// One open stream: a plain file, or a member of an archive held in the ArchiveTable.
struct StreamSlot {
    int kind = 0;                          // 0 plain file, 1 archive member
    PlainStream plain;
    // The hold on the archive taken at the open, -1 for a plain file; closeAny gives it back.
    int archiveSlot = -1;
    std::unique_ptr<MemberStream> member;
};

// The slot table and its count; written only under `fileLock` (reads of one stream are the
// business of the one thread that uses it).
std::unique_ptr<StreamSlot> slots[MaxOpenStreams];
// Equals the number of filled slots; a slot and this count must change together.
int openStreams = 0;
std::mutex fileLock;
bool started = false;

bool lookupOn = true;
const StreamTable* installed = nullptr;   // nullptr: the built-in set of the switch

std::string extensionSetting;             // "" = cleared

void logToStandardError(const char* message) { std::fputs(message, stderr); }
FileLayerLogSink logSink = &logToStandardError;

// Cuts the message to 255 characters. openStream calls this while it holds `fileLock`, so a sink
// must not open or close streams: the mutex is not recursive and would deadlock.
void logLine(const char* format, ...) {
    if (!logSink) return;
    char message[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    logSink(message);
}

// 0xF0000005 leads to slot 5; 0 lacks the mark and gives nullptr, as does an empty slot. A handle
// is good until its close: the slot is used again, and the old number then means another stream.
StreamSlot* slotOf(StreamHandle handle) {
    if ((handle & StreamHandleMark) != StreamHandleMark) return nullptr;
    const uint32_t index = handle & 0x0FFFFFFFu;
    if (index >= uint32_t(MaxOpenStreams)) return nullptr;
    return slots[index].get();
}

// Must be called under `fileLock`, which also guards `started`.
void startOnce() {
    if (started) return;
    started = true;
    releaseUnusedArchives();
}

// The slot table and the count change at the very end, after the open has succeeded, so the
// earlier returns leave both as they were.
StreamHandle openStream(const char* path, bool useArchives) {
    if (!path) return 0;
    std::lock_guard<std::mutex> guard(fileLock);
    startOnce();
    if (openStreams >= MaxOpenStreams) {
        logLine("Too many files are open at once\n");
        return 0;
    }
    // The lowest free slot is taken.
    int index = 0;
    while (index < MaxOpenStreams && slots[index]) ++index;
    std::unique_ptr<StreamSlot> slot(new (std::nothrow) StreamSlot);
    if (index >= MaxOpenStreams || !slot) {
        logLine("Could not allocate memory for the file record\n");
        return 0;
    }
    int archiveSlot = -1;
    std::string memberPath;
    if (useArchives && resolveArchive(path, archiveSlot, memberPath)) {
        // Where an archive covers the directory only the archive is looked at.
        Archive* archive = archiveInSlot(archiveSlot);
        std::unique_ptr<MemberStream> member = archive ? memberOpen(*archive, memberPath.c_str()) : nullptr;
        // No slot will remember this archive, so its hold is given back here. The path is not
        // tried as a plain file afterwards.
        if (!member) {
            releaseArchive(archiveSlot);
            return 0;
        }
        slot->kind = 1;
        slot->archiveSlot = archiveSlot;
        slot->member = std::move(member);
    } else {
        if (!plainOpen(slot->plain, path)) return 0;
        slot->kind = 0;
    }
    slots[index] = std::move(slot);
    ++openStreams;
    // The index is below 0x8000 and cannot touch the mark; the mark in turn keeps the handle of
    // slot 0 apart from the 0 of a failed open.
    return uint32_t(index) | StreamHandleMark;
}

StreamHandle openArchiveAware(const char* path, bool, bool, bool) { return openStream(path, true); }
StreamHandle openPlainOnly(const char* path, bool, bool, bool) { return openStream(path, false); }

int closeAny(StreamHandle handle) {
    std::lock_guard<std::mutex> guard(fileLock);
    StreamSlot* slot = slotOf(handle);
    if (!slot) return -1;
    // The member is closed before the archive it came from is released. A second close of the same
    // handle finds the slot empty and gives -1, unless a new stream has taken it.
    if (slot->kind == 1) {
        if (slot->member) memberClose(*slot->member);
        releaseArchive(slot->archiveSlot);
    } else {
        plainClose(slot->plain);
    }
    slots[handle & 0x0FFFFFFFu].reset();
    --openStreams;
    return 0;
}

// Takes no lock, like the seek, read and end-of-file calls, so no other thread may close this
// stream meanwhile.
long long tellAny(StreamHandle handle) {
    StreamSlot* slot = slotOf(handle);
    if (!slot) return -1;
    return slot->kind == 1 ? memberTell(*slot->member) : plainTell(slot->plain);
}

int seekAny(StreamHandle handle, long long offset, int origin) {
    StreamSlot* slot = slotOf(handle);
    if (!slot) return -1;
    return slot->kind == 1 ? memberSeek(*slot->member, offset, origin) : plainSeek(slot->plain, offset, origin);
}

// Returns whole elements, not bytes, and -1 for a handle without a stream.
long long readAny(void* buffer, size_t elementSize, size_t elementCount, StreamHandle handle) {
    StreamSlot* slot = slotOf(handle);
    if (!slot) return -1;
    if (slot->kind == 0) return plainRead(slot->plain, buffer, elementSize, elementCount);
    // Keeps the divisions below from dividing by zero.
    if (elementSize == 0) return 0;
    size_t bytes;
    // When the product does not fit, the request becomes the largest multiple of the element size:
    // for 4-byte elements SIZE_MAX - 3.
    if (__builtin_mul_overflow(elementSize, elementCount, &bytes)) bytes = SIZE_MAX - SIZE_MAX % elementSize;
    // A partial last element is consumed all the same; only whole elements are counted.
    const long long delivered = memberRead(*slot->member, buffer, bytes);
    // A failed member read looks like zero elements. Otherwise 10 bytes delivered for 4-byte
    // elements count as 2, with the position 10 bytes further on.
    if (delivered < 0) return 0;
    return delivered / (long long)elementSize;
}

int eofAny(StreamHandle handle) {
    StreamSlot* slot = slotOf(handle);
    if (!slot) return -1;
    return slot->kind == 1 ? memberEof(*slot->member) : plainEof(slot->plain);
}

int idleAny(StreamHandle handle) { return slotOf(handle) ? 1 : -1; }

// The program never changes the current directory; this layer does not either.
int setDirectoryUnsupported(const char*) { return -1; }

// getcwd also fails when the path and its closing zero do not fit, which gives -1.
int getDirectory(char* buffer, size_t size) {
    if (!buffer || size == 0) return -1;
    return getcwd(buffer, size) ? 0 : -1;
}

// Directory listing is never used by the game.
int findFirstUnsupported(const char*, void*) { return -1; }
int findNextUnsupported(int, void*) { return -1; }
int findCloseUnsupported(int) { return -1; }

// Filled by position, so the order must follow the fields of StreamTable. The two sets differ in
// `open` alone; a stream opened through one can be used and closed through the other after a
// switch.
const StreamTable archiveSet = {openArchiveAware, closeAny, tellAny, seekAny, readAny, eofAny, idleAny,
                                setDirectoryUnsupported, getDirectory, findFirstUnsupported,
                                findNextUnsupported, findCloseUnsupported};
const StreamTable plainSet = {openPlainOnly, closeAny, tellAny, seekAny, readAny, eofAny, idleAny,
                              setDirectoryUnsupported, getDirectory, findFirstUnsupported,
                              findNextUnsupported, findCloseUnsupported};

// Asked anew at every call, so a change of the switch or the table takes effect with the next
// operation.
const StreamTable& table() {
    if (installed) return *installed;
    return lookupOn ? archiveSet : plainSet;
}

// Text-file handles: positive numbers, index + 1; each holds one stream handle.
StreamHandle textFiles[MaxTextFiles];
// Held while openTextFile and closeTextFile go through the stream table, where the built-in sets
// take `fileLock`. Code that holds `fileLock` must therefore not wait for this one.
std::mutex textFileLock;

}  // namespace

const StreamTable* archiveStreamTable() { return &archiveSet; }
const StreamTable* plainStreamTable() { return &plainSet; }
const StreamTable* installedStreamTable() { return &table(); }
// A built-in set is recorded as nullptr, which hands the choice back to the switch: the plain set
// given here while `lookupOn` is true still leaves the archive-aware one in use. The pointer is
// kept, not a copy, so a host's table must outlive its use.
void installStreamTable(const StreamTable* newTable) {
    if (newTable == &archiveSet || newTable == &plainSet) newTable = nullptr;
    installed = newTable;
}
bool archiveLookupOn() { return lookupOn; }

void setFileLayerLogSink(FileLayerLogSink sink) { logSink = sink; }

int setArchiveLookup(bool on) {
    // A built-in set follows the switch; a table the host installed stays as it is.
    lookupOn = on;
    return 0;
}

// A null, an empty or a too long extension (64 characters or more) clears the setting.
int setArchiveExtension(const char* extension) {
    std::lock_guard<std::mutex> guard(fileLock);
    if (extension && extension[0] != 0 && std::strlen(extension) < 64) extensionSetting = extension;
    else extensionSetting.clear();
    return 0;
}

// The pointer is good until the next setArchiveExtension.
const char* archiveExtension() { return extensionSetting.c_str(); }

int openStreamCount() {
    std::lock_guard<std::mutex> guard(fileLock);
    return openStreams;
}

StreamHandle streamOpen(const char* path, bool readCache, bool blockRead, bool asynchronous) {
    return table().open(path, readCache, blockRead, asynchronous);
}
// The handle goes to the table in force now, so a host that changes tables should have no streams
// open that the new one does not know.
int streamClose(StreamHandle handle) { return table().close(handle); }
long long streamTell(StreamHandle handle) { return table().tell(handle); }
int streamSeek(StreamHandle handle, long long offset, int origin) { return table().seek(handle, offset, origin); }
long long streamRead(void* buffer, size_t elementSize, size_t elementCount, StreamHandle handle) {
    return table().read(buffer, elementSize, elementCount, handle);
}
int streamEof(StreamHandle handle) { return table().eof(handle); }
int streamIdle(StreamHandle handle) { return table().idle(handle); }

// The path is folded to lower case, the extension is not, so it must be given in lower case:
// "A.PNG" ends with ".png".
static bool endsWith(const char* path, const char* extension) {
    const size_t length = std::strlen(path), extensionLength = std::strlen(extension);
    if (length < extensionLength) return false;
    for (size_t i = 0; i < extensionLength; ++i) {
        char c = path[length - extensionLength + i];
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (c != extension[i]) return false;
    }
    return true;
}

uint64_t wholeFileLimit(const char* path) {
    if (!path) return OtherFileSizeLimit;
    if (endsWith(path, ".png")) return PictureSizeLimit;
    if (endsWith(path, ".wav")) return SoundSizeLimit;
    if (endsWith(path, ".map")) return MapSizeLimit;
    return OtherFileSizeLimit;
}

bool readWholeStream(const char* path, std::vector<uint8_t>& out) {
    out.clear();
    const StreamHandle handle = streamOpen(path, false, true, false);
    if (handle == 0) return false;
    // Origin 2 is the end of the file and 0 its start: the size is the position after seeking to
    // the end.
    bool ok = streamSeek(handle, 0, 2) == 0;
    const long long size = ok ? streamTell(handle) : -1;
    // A file larger than its kind may be is refused like a damaged one, before any allocation.
    ok = ok && size >= 0 && uint64_t(size) <= wholeFileLimit(path) && streamSeek(handle, 0, 0) == 0;
    if (ok) {
        try {
            out.resize(size_t(size));
        } catch (const std::bad_alloc&) {
            std::fprintf(stderr, "pebblor: %s: no memory for its %lld bytes; not read\n", path, size);
            ok = false;
        }
    }
    if (ok) {
        // A read may give less than asked, so it is repeated until `size` bytes are there; with an
        // element size of 1 the count is in bytes. An empty file skips the loop and succeeds.
        long long done = 0;
        while (done < size) {
            const long long got = streamRead(out.data() + done, 1, size_t(size - done), handle);
            if (got <= 0) break;
            done += got;
        }
        if (done != size) ok = false;
    }
    streamClose(handle);
    // The caller gets an empty vector rather than part of a file, and the memory is given back.
    if (!ok) {
        out.clear();
        out.shrink_to_fit();
    }
    return ok;
}

// The lock is held across the open, so the free entry found here cannot be taken by another
// thread.
int openTextFile(const char* path) {
    std::lock_guard<std::mutex> guard(textFileLock);
    int index = 0;
    while (index < MaxTextFiles && textFiles[index] != 0) ++index;
    if (index >= MaxTextFiles) {
        logLine("%s handles have reached their limit ( %d ); no new handle can be created", "File", MaxTextFiles);
        return -1;
    }
    const StreamHandle stream = streamOpen(path, false, true, false);
    if (stream == 0) return 0;
    textFiles[index] = stream;
    // The first entry gives handle 1, which leaves 0 to mean that the file could not be opened.
    return index + 1;
}

// Call with `textFileLock` held. A handle out of range and a free entry both give 0.
static StreamHandle textFileStream(int handle) {
    if (handle <= 0 || handle > MaxTextFiles) return 0;
    return textFiles[handle - 1];
}

int readFormatted(int handle, const char* format, ...) {
    StreamHandle stream;
    {
        // The lock covers the lookup and not the reading, so a long read does not hold up other
        // text files. The handle must not be closed while the read runs.
        std::lock_guard<std::mutex> guard(textFileLock);
        stream = textFileStream(handle);
    }
    if (stream == 0 || !format) return -1;
    va_list destinations;
    va_start(destinations, format);
    const int result = readFormattedStream(stream, format, destinations);
    va_end(destinations);
    return result;
}

int closeTextFile(int handle) {
    std::lock_guard<std::mutex> guard(textFileLock);
    const StreamHandle stream = textFileStream(handle);
    if (stream == 0) return -1;
    streamClose(stream);
    // Freed after the stream is closed, with the lock still held; closing the handle again then
    // gives -1.
    textFiles[handle - 1] = 0;
    return 0;
}
