// ArchiveFiles (lookup): full paths, archive candidates, the table of open archives, member streams.
// Everything here but the member reads runs under the file layer's lock.
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "archive/archive_files.h"
#include "archive/archive_walk.h"
#include "archive/file_layer.h"

namespace {

// One open archive, shared by every stream over its members; stays open after its last user.
struct ArchiveTableEntry {
    int referenceCount = 0;
    Archive archive;
    std::string path;   // the upper-case candidate it was found as: its identity in the table
};

std::unique_ptr<ArchiveTableEntry> archiveTable[MaxOpenArchives];
int liveArchives = 0;

// The archive that the last scan found: its path, the length of its directory prefix, its slot.
struct LastArchive {
    std::string path;
    std::string openPath;   // the same candidate in the letter case of the path it came from
    size_t prefixLength = 0;
    int slot = -1;
};
LastArchive lastArchive;

// The character set of paths: the system's own, which on this system is UTF-8.
constexpr CharSet kitCharSet = CharSet::Utf8;

bool isSeparator(char c) { return c == '\\' || c == '/'; }
char asciiUpper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

// Upper-cases ASCII letters, leaving double-byte characters of the kit's character set alone.
std::string upperPath(const std::string& text) {
    std::string out = text;
    for (size_t i = 0; i < out.size(); ++i) {
        if (isLeadByte(kitCharSet, uint8_t(out[i])) && i + 1 < out.size()) {
            ++i;
            continue;
        }
        out[i] = asciiUpper(out[i]);
    }
    return out;
}

const char* componentEnd(const char* p) {
    while (*p && !isSeparator(*p)) {
        if (isLeadByte(kitCharSet, uint8_t(*p)) && p[1]) p += 2;
        else ++p;
    }
    return p;
}

// Candidates are looked for only below this folder, never above it: a folder that any user can
// write above the game's (the system's shared temporary folder) must not serve the game's data.
// It is the current directory of each lookup, which the game sets to its own folder at start-up.
std::string lookupRoot() {
    std::string root;
    if (char* cwd = getcwd(nullptr, 0)) {
        root = cwd;
        std::free(cwd);
    }
    while (!root.empty() && root.back() == '/') root.pop_back();
    return root;
}

constexpr size_t OutsideTheRoot = std::string::npos;

// Appends the components of `path` ('\\' and '/' both separate them) to `written` with '/',
// "." dropped, ".." removing the last component (never above the system's root).
void appendComponents(const char* path, std::string& written) {
    const char* p = path;
    while (*p) {
        const char* end = componentEnd(p);
        const std::string component(p, end);
        const bool endsPath = *end == 0;
        p = endsPath ? end : end + 1;
        if (!endsPath) {
            if (component.empty() || component == ".") continue;
            if (component == "..") {
                const size_t cut = written.find_last_of('/');
                if (cut != std::string::npos) written.resize(cut);
                continue;
            }
        }
        if (endsPath && component.empty()) break;
        written += '/' + component;
    }
}

// The absolute path in two spellings of equal length: upper case (for comparisons) and as
// written (for opening). The root '/' stands where a drive would; components join with '/'.
// `rootLength` is the length of the lookup's root folder at the path's start (whose own bytes,
// a backslash included, are kept as they are), or OutsideTheRoot for a path that leaves it.
void fullPaths(const char* path, std::string& upper, std::string& written, size_t& rootLength) {
    const std::string root = lookupRoot();
    const size_t given = std::strlen(path);
    // A path inside the root, relative or spelled out from '/', keeps the root's bytes whole.
    const char* rest = nullptr;
    if (!isSeparator(path[0])) rest = path;
    else if (!root.empty() && given > root.size() && std::memcmp(path, root.data(), root.size()) == 0 &&
             isSeparator(path[root.size()]))
        rest = path + root.size() + 1;
    if (rest) {
        written = root;
        appendComponents(rest, written);
        rootLength = root.size();
        if (written.size() < root.size() || written.compare(0, root.size(), root) != 0 ||
            (written.size() > root.size() && written[root.size()] != '/'))
            rootLength = OutsideTheRoot;   // ".." led above the root
    } else {
        written.clear();
        appendComponents(path, written);
        rootLength = OutsideTheRoot;
    }
    upper = upperPath(written);
}

int acquire(const std::string& path, const std::string& openPath, int slotHint) {
    if (slotHint >= 0 && slotHint < MaxOpenArchives && archiveTable[slotHint] && archiveTable[slotHint]->path == path) {
        ++archiveTable[slotHint]->referenceCount;
        return slotHint;
    }
    int empty = -1;
    int seen = 0;
    for (int i = 0; i < MaxOpenArchives && seen < liveArchives; ++i) {
        if (!archiveTable[i]) {
            empty = i;
            continue;
        }
        ++seen;
        if (archiveTable[i]->path == path) {
            ++archiveTable[i]->referenceCount;
            return i;
        }
    }
    if (liveArchives >= MaxOpenArchives) {
        releaseUnusedArchives();
        if (liveArchives >= MaxOpenArchives) return -1;
        empty = -1;
    }
    if (empty < 0)
        for (int i = 0; i < MaxOpenArchives; ++i)
            if (!archiveTable[i]) {
                empty = i;
                break;
            }
    if (empty < 0) return -1;
    std::unique_ptr<ArchiveTableEntry> entry(new (std::nothrow) ArchiveTableEntry);
    if (!entry) return -1;
    if (openArchive(entry->archive, openPath.c_str(), nullptr) != 0) return -1;
    entry->referenceCount = 1;
    entry->path = path;
    archiveTable[empty] = std::move(entry);
    ++liveArchives;
    return empty;
}

std::string candidateFor(const std::string& prefix) {
    const char* extension = archiveExtension();
    return prefix + "." + (extension[0] ? extension : "ARC");
}

}  // namespace


std::string archiveFullPath(const char* path) {
    std::string upper, written;
    size_t rootLength;
    if (path) fullPaths(path, upper, written, rootLength);
    return upper;
}

bool resolveArchive(const char* path, int& slot, std::string& memberPath) {
    if (!path || !*path) return false;
    std::string full, written;
    size_t rootLength;
    fullPaths(path, full, written, rootLength);
    if (rootLength == OutsideTheRoot) return false;
    const size_t l = lastArchive.prefixLength;
    if (l > rootLength && full.size() > l && full.compare(0, l, lastArchive.path, 0, l) == 0 && full[l] == '/') {
        slot = acquire(lastArchive.path, lastArchive.openPath, lastArchive.slot);
        if (slot < 0) return false;
        memberPath = full.substr(l + 1);
        return true;
    }
    // Candidates from the shallowest folder below the root down; the file name itself is never
    // one, and neither is the root or anything above it.
    size_t position = rootLength + 1;
    while (true) {
        if (position >= full.size()) return false;
        const char* start = full.c_str() + position;
        const char* end = componentEnd(start);
        if (*end == 0) return false;
        if (end == start) return false;
        const size_t prefixLength = size_t(end - full.c_str());
        const std::string candidate = candidateFor(full.substr(0, prefixLength));
        const std::string openPath = candidateFor(written.substr(0, prefixLength));
        const int found = acquire(candidate, openPath, -1);
        if (found >= 0) {
            lastArchive = {candidate, openPath, prefixLength, found};
            slot = found;
            memberPath = full.substr(prefixLength + 1);
            return true;
        }
        position = prefixLength + 1;
    }
}

void releaseArchive(int slot) {
    if (slot < 0 || slot >= MaxOpenArchives || !archiveTable[slot]) return;
    if (archiveTable[slot]->referenceCount > 0) --archiveTable[slot]->referenceCount;
}

void releaseUnusedArchives() {
    for (int i = 0; i < MaxOpenArchives; ++i) {
        if (!archiveTable[i] || archiveTable[i]->referenceCount > 0) continue;
        closeArchive(archiveTable[i]->archive);
        archiveTable[i].reset();
        --liveArchives;
    }
}

Archive* archiveInSlot(int slot) {
    if (slot < 0 || slot >= MaxOpenArchives || !archiveTable[slot]) return nullptr;
    return &archiveTable[slot]->archive;
}

int archiveReferenceCount(int slot) {
    if (slot < 0 || slot >= MaxOpenArchives || !archiveTable[slot]) return -1;
    return archiveTable[slot]->referenceCount;
}

int liveArchiveCount() { return liveArchives; }

void resetArchiveLookup() {
    for (int i = 0; i < MaxOpenArchives; ++i) {
        if (!archiveTable[i]) continue;
        closeArchive(archiveTable[i]->archive);
        archiveTable[i].reset();
    }
    liveArchives = 0;
    lastArchive = LastArchive{};
}

// ---- member streams ---------------------------------------------------------------------

static uint64_t storedStart(const Archive& archive, const FileRecord& record) {
    return uint64_t(archive.header.dataStart) + record.dataOffset;
}

std::unique_ptr<MemberStream> memberOpen(Archive& archive, const char* memberPath) {
    FileRecord record;
    if (!findMember(archive, memberPath, record)) return nullptr;
    return memberOpenRecord(archive, record, memberPath);
}

std::unique_ptr<MemberStream> memberOpenRecord(Archive& archive, const FileRecord& record, const char* memberPath) {
    if (record.isDirectory()) return nullptr;
    std::unique_ptr<MemberStream> stream(new (std::nothrow) MemberStream);
    if (!stream) return nullptr;
    stream->archive = &archive;
    stream->record = record;
    stream->packed = isPackedMember(archive, record);
    const uint64_t start = storedStart(archive, record);
    const uint64_t stored = stream->packed ? record.packedSize : record.dataSize;
    // A size the archive cannot back is never trusted for an allocation.
    if (start > uint64_t(archive.fileSize) || stored > uint64_t(archive.fileSize) - start) return nullptr;
    if (!archive.image && !plainOpen(stream->file, archive.path.c_str())) return nullptr;
    if (!stream->packed) return stream;

    // A packed member that would unpack to more than its kind of file may have is refused before
    // anything is allocated or written (an archive of a few MB could otherwise ask for gigabytes).
    if (stored < PackedBlockHeadSize || record.dataSize > greatestUnpackedSize(stored - PackedBlockHeadSize) ||
        record.dataSize > wholeFileLimit(memberPath)) {
        memberClose(*stream);
        return nullptr;
    }
    std::unique_ptr<uint8_t[]> block;
    const uint8_t* blockBytes;
    if (archive.image) {
        blockBytes = archive.image + start;   // already unscrambled in place
    } else {
        block.reset(new (std::nothrow) uint8_t[size_t(stored)]);
        if (!block || !plainReadAt(stream->file, (long long)start, block.get(), size_t(stored))) {
            memberClose(*stream);
            return nullptr;
        }
        unscramble(block.get(), size_t(stored), archive.header.version >= 5 ? record.dataSize : start, archive.key);
        blockBytes = block.get();
    }
    stream->content.reset(new (std::nothrow) uint8_t[record.dataSize > 0 ? record.dataSize : 1]);
    if (!stream->content) {
        memberClose(*stream);
        return nullptr;
    }
    const long long size = unpack(blockBytes, size_t(stored), stream->content.get(), record.dataSize);
    if (size != (long long)record.dataSize) {   // damaged code, or a head that disagrees with the table
        memberClose(*stream);
        return nullptr;
    }
    // Every read now comes from memory, so the stream gives its own file handle back at once.
    plainClose(stream->file);
    return stream;
}

long long memberRead(MemberStream& stream, void* buffer, size_t length) {
    if (stream.eof) return 0;
    const uint64_t size = stream.record.dataSize;
    if (uint64_t(stream.position) >= size) {
        stream.eof = true;
        return 0;
    }
    if (length > size - uint64_t(stream.position)) length = size_t(size - uint64_t(stream.position));
    if (length == 0) return 0;
    const Archive& archive = *stream.archive;
    auto* out = static_cast<uint8_t*>(buffer);
    if (stream.packed) {
        std::memcpy(out, stream.content.get() + stream.position, length);
    } else {
        const uint64_t at = storedStart(archive, stream.record) + uint64_t(stream.position);
        if (archive.image) {
            std::memcpy(out, archive.image + at, length);
        } else {
            if (!plainReadAt(stream.file, (long long)at, out, length)) return -1;
            unscramble(out, length, archive.header.version >= 5 ? size + uint64_t(stream.position) : at, archive.key);
        }
    }
    stream.position += (long long)length;
    stream.eof = false;
    return (long long)length;
}

int memberSeek(MemberStream& stream, long long offset, int origin) {
    long long base = 0;
    if (origin == 1) base = stream.position;
    else if (origin == 2) base = stream.record.dataSize;
    long long target;
    if (__builtin_add_overflow(base, offset, &target)) target = offset < 0 ? 0 : (long long)stream.record.dataSize;
    if (target < 0) target = 0;
    if (target > (long long)stream.record.dataSize) target = stream.record.dataSize;
    stream.position = target;
    stream.eof = false;
    return 0;
}

long long memberTell(const MemberStream& stream) { return stream.position; }

int memberEof(const MemberStream& stream) { return stream.eof ? -1 : 0; }

void memberClose(MemberStream& stream) {
    plainClose(stream.file);
    stream.content.reset();
}
