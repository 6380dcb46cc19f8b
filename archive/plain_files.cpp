// PlainFiles: plain file streams over POSIX descriptors, and case-insensitive path resolution.
#include "archive/plain_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

// Turns game paths into paths that exist on disk and reads regular files through positioned system
// calls. Opening resolves the path first, then fills a PlainStream whose descriptor, position,
// size and end flag the other calls share. Reads work from the stored position and never from the
// kernel's file offset, so seeking is plain arithmetic that touches no descriptor. Small reads
// pass through the stream's window, while larger ones go straight into the caller's buffer.
static bool isSeparator(char c) { return c == '\\' || c == '/'; }

static char asciiUpper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

// Both names must end together: "ab" against "abc" stops after two equal letters and fails the
// final test. Bytes outside a-z are compared as they are.
static bool equalIgnoringAsciiCase(const char* a, const std::string& b) {
    size_t i = 0;
    for (; a[i] != 0 && i < b.size(); ++i)
        if (asciiUpper(a[i]) != asciiUpper(b[i])) return false;
    return a[i] == 0 && i == b.size();
}

static bool exists(const std::string& path) {
    struct stat info;
    // lstat looks at a symbolic link itself, so a dangling link counts as existing here and fails
    // only when it is opened.
    return lstat(path.c_str(), &info) == 0;
}

// The entry of `directory` whose name equals `name` without regard to ASCII case; the smallest
// such name in byte order, so that the choice does not depend on the directory's order.
static bool findIgnoringCase(const std::string& directory, const std::string& name, std::string& found) {
    // An empty directory is the start of a relative path; opendir would fail on an empty string.
    DIR* dir = opendir(directory.empty() ? "." : directory.c_str());
    if (!dir) return false;
    bool any = false;
    while (const dirent* entry = readdir(dir)) {
        if (!equalIgnoringAsciiCase(entry->d_name, name)) continue;
        // With both "DATA" and "Data" present, a search for "data" gives "DATA", because 'A' sorts
        // before 'a'.
        if (!any || std::strcmp(entry->d_name, found.c_str()) < 0) found = entry->d_name;
        any = true;
    }
    closedir(dir);
    return any;
}

bool resolvePathIgnoringCase(const char* path, std::string& resolved) {
    resolved.clear();
    if (!path || !*path) return false;
    // An absolute path inside the current directory keeps that directory's bytes as they are:
    // its name is the system's and may hold a backslash, which is no separator there.
    std::string literal;
    const char* rest = path;
    if (path[0] == '/') {
        if (char* cwd = getcwd(nullptr, 0)) {
            const size_t length = std::strlen(cwd);
            // The '/' after the prefix makes the match end at a component: with /home/a as current
            // directory, /home/ab/x does not match. A current directory of "/" needs no special
            // care and is left out.
            if (length > 1 && std::strncmp(path, cwd, length) == 0 && path[length] == '/') {
                literal = cwd;
                rest = path + length;
            }
            std::free(cwd);
        }
    }
    std::string direct = literal + rest;
    // Starts after the literal prefix, so a backslash in the current directory's own name
    // survives.
    for (size_t i = literal.size(); i < direct.size(); ++i)
        if (direct[i] == '\\') direct[i] = '/';
    if (exists(direct)) {   // the usual case: the data are named as the game names them
        resolved = direct;
        return true;
    }
    std::string result = !literal.empty() ? literal : isSeparator(path[0]) ? "/" : "";
    const char* p = rest;
    // Example: for "data\Map1.txt" with Data/map1.txt on disk, "data" becomes "Data", then
    // "Map1.txt" is looked up inside it, giving "Data/map1.txt". A choice made for one component
    // is final; later ones are searched only below it.
    while (*p) {
        while (isSeparator(*p)) ++p;
        if (!*p) break;
        const char* end = p;
        while (*end && !isSeparator(*end)) ++end;
        std::string component(p, end);
        p = end;
        std::string candidate = result;
        if (!candidate.empty() && candidate.back() != '/') candidate += '/';
        if (component == "." || component == ".." || exists(candidate + component)) {
            result = candidate + component;
            continue;
        }
        std::string found;
        if (!findIgnoringCase(result, component, found)) return false;
        result = candidate + found;
    }
    if (result.empty()) return false;
    resolved = result;
    return true;
}

bool plainOpen(PlainStream& stream, const char* path) {
    // The reset overwrites fd without closing it, so pass a stream that holds no open file.
    stream = PlainStream{};
    std::string resolved;
    if (!resolvePathIgnoringCase(path, resolved)) return false;
    const int fd = open(resolved.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {   // existing files only, no directories
        close(fd);
        return false;
    }
    stream.fd = fd;
    stream.size = info.st_size;
    return true;
}

void plainClose(PlainStream& stream) {
    if (stream.fd >= 0) close(stream.fd);
    // Resetting fd to -1 makes a second close harmless and lets later reads and seeks refuse the
    // stream.
    stream = PlainStream{};
}

bool plainReadAt(const PlainStream& stream, long long offset, void* buffer, size_t length) {
    if (stream.fd < 0 || offset < 0) return false;
    auto* out = static_cast<char*>(buffer);
    size_t done = 0;
    while (done < length) {
        const ssize_t got = pread(stream.fd, out + done, length - done, off_t(offset + (long long)done));
        if (got < 0 && errno == EINTR) continue;
        // A result of 0 means the file ended early; the buffer may then be partly written.
        if (got <= 0) return false;
        done += size_t(got);
    }
    return true;
}

long long plainRead(PlainStream& stream, void* buffer, size_t elementSize, size_t elementCount) {
    if (stream.fd < 0 || elementSize == 0) return 0;
    if (stream.position >= stream.size) {   // at the end, or sought beyond it: no bytes
        stream.eof = true;
        return 0;
    }
    const unsigned long long remaining = (unsigned long long)(stream.size - stream.position);
    // With 10 bytes left and 4-byte elements, whole is 2, so a request for 5 reads 8 bytes. The
    // next call finds 2 bytes, less than one element, raises the flag and leaves the position
    // alone. Since count never exceeds whole, the product below cannot overflow.
    const unsigned long long whole = remaining / elementSize;
    const unsigned long long count = whole < elementCount ? whole : elementCount;
    if (count == 0) {
        stream.eof = true;
        return 0;
    }
    const size_t length = size_t(count * elementSize);
    auto* out = static_cast<char*>(buffer);
    size_t done = 0;
    if (length <= PlainWindowSize) {
        // The whole request must lie in the window; a partial overlap refills it. A new stream has
        // windowLength 0, so its first read always fills.
        const bool inWindow = stream.position >= stream.windowStart &&
                              stream.position + (long long)length <= stream.windowStart + (long long)stream.windowLength;
        if (!inWindow) {
            // Refill from the current position; the file may have shrunk since it was opened.
            const long long left = stream.size - stream.position;
            const size_t wanted = left < (long long)PlainWindowSize ? size_t(left) : PlainWindowSize;
            size_t filled = 0;
            while (filled < wanted) {
                const ssize_t got = pread(stream.fd, stream.window + filled, wanted - filled,
                                          off_t(stream.position + (long long)filled));
                if (got < 0 && errno == EINTR) continue;
                if (got <= 0) break;
                filled += size_t(got);
            }
            // Set even after a short or failed fill, so that offset below is 0 and available is
            // just what arrived.
            stream.windowStart = stream.position;
            stream.windowLength = filled;
        }
        const size_t offset = size_t(stream.position - stream.windowStart);
        const size_t available = stream.windowLength - offset;
        done = length < available ? length : available;
        std::memcpy(out, stream.window + offset, done);
    } else {
        while (done < length) {
            const ssize_t got = pread(stream.fd, out + done, length - done, off_t(stream.position + (long long)done));
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;   // the file shrank or the system failed: deliver what we have
            done += size_t(got);
        }
    }
    // Counts bytes, not elements: if a shrunken file yields 6 bytes of 4-byte elements, the
    // position moves by 6 and the result is 1.
    stream.position += (long long)done;
    return (long long)(done / elementSize);
}

int plainSeek(PlainStream& stream, long long offset, int origin) {
    if (stream.fd < 0) return -1;
    long long base = 0;
    if (origin == 0) base = 0;
    else if (origin == 1) base = stream.position;
    else if (origin == 2) base = stream.size;
    else offset = 0;   // an unknown origin goes to the start
    long long target;
    // Refused before any field changes. A target past the end is accepted, and the next read there
    // raises the flag.
    if (__builtin_add_overflow(base, offset, &target) || target < 0) return -1;
    // The window stays valid because it is tagged with its file offset, so stepping back one byte
    // usually costs no system call.
    stream.position = target;
    stream.eof = false;
    return 0;
}

long long plainTell(const PlainStream& stream) { return stream.position; }

int plainEof(const PlainStream& stream) { return stream.eof ? -1 : 0; }
