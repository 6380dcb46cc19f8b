// Placeholder file layer until the stream table lands. Delete when archive/ is implemented.
#include "archive/file_layer.h"
// Each function here ignores its arguments and returns a fixed failure or empty result, so nothing
// opens, and readFormattedStream gives -1 at its first streamEof check.
int setArchiveLookup(bool) { return 0; }
int setArchiveExtension(const char*) { return 0; }
StreamHandle streamOpen(const char*, bool, bool, bool) { return 0; }
int streamClose(StreamHandle) { return -1; }
long long streamTell(StreamHandle) { return -1; }
int streamSeek(StreamHandle, long long, int) { return -1; }
long long streamRead(void*, size_t, size_t, StreamHandle) { return -1; }
int streamEof(StreamHandle) { return -1; }
// A 0 here would keep ByteSource::next waiting forever.
int streamIdle(StreamHandle) { return -1; }
bool readWholeStream(const char*, std::vector<uint8_t>&) { return false; }
int openTextFile(const char*) { return 0; }
int readFormatted(int, const char*, ...) { return -1; }
int closeTextFile(int) { return -1; }
