// ArchiveFiles (writing): lays out header, data area and table block, scrambles and writes them.
#include "archive/archive_writer.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace {

// Low byte first: 0x0102 is stored as 02 01. The vector must already reach past at + 1, since
// nothing here grows it.
void putLe16(std::vector<uint8_t>& out, size_t at, uint16_t v) {
    out[at] = uint8_t(v);
    out[at + 1] = uint8_t(v >> 8);
}
void putLe32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// Reads until fread gives nothing, so the size need not be known beforehand. An empty file
// succeeds with an empty vector; after a read error the result is false and `out` keeps what came
// before it.
bool readFileBytes(const std::string& path, std::vector<uint8_t>& out) {
    out.clear();
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    uint8_t buffer[1 << 16];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) out.insert(out.end(), buffer, buffer + got);
    const bool ok = !std::ferror(file);
    std::fclose(file);
    return ok;
}

// Where the bytes go: a file, or a memory image.
struct Sink {
    // One of `file` and `memory` must be set before the first write; with both set the file wins.
    FILE* file = nullptr;
    std::vector<uint8_t>* memory = nullptr;
    uint64_t size = 0;
    // Sticky: a failed write does not stop the work, and writeArchive looks at this once, at its
    // end.
    bool failed = false;
    void write(const uint8_t* bytes, size_t length) {
        if (length == 0) return;
        if (file) failed |= std::fwrite(bytes, 1, length, file) != length;
        else memory->insert(memory->end(), bytes, bytes + length);
        size += length;
    }
    // Goes over bytes already there, so room for the header must have been written first, and
    // `size` stays as it is. A file is then positioned right behind the header, so nothing may be
    // appended after this call.
    void writeAtStart(const std::vector<uint8_t>& bytes) {
        if (file) failed |= std::fseek(file, 0, SEEK_SET) != 0 || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size();
        else std::copy(bytes.begin(), bytes.end(), memory->begin());
    }
};

// One record of the file table to be. For a member `dataOffset` counts from the start of the data
// area; for a directory it is the byte offset of its record in the directory table. `packedSize`
// stays ArchiveNone for directories and for members stored unpacked.
struct Flat {
    const ArchiveNode* node;
    uint32_t nameOffset;
    uint32_t dataOffset = 0;
    uint32_t dataSize = 0;
    uint32_t packedSize = ArchiveNone;
};

// The entries of a directory lie side by side in the file table, so a first index and a count
// describe them. `parentOffset` is the byte offset of the parent's record, ArchiveNone for the
// root.
struct FlatDirectory {
    const ArchiveNode* node;
    uint32_t parentOffset;
    uint32_t firstEntry;   // index into the file table
    uint32_t entryCount;
};

// Appends the word count, the sum, the upper-case copy and the copy as written. length / 4 + 1
// words leave at least one zero byte after the name: "data" takes 2 words, so 8 bytes a copy and 4
// + 16 = 20 in all. The sum runs over the folded bytes and wraps at 16 bits; "Ab" gives 0x41 +
// 0x42 = 0x83.
void appendName(std::vector<uint8_t>& names, CharSet charSet, const std::string& name) {
    const size_t length = name.size();
    const size_t words = length / 4 + 1;
    std::vector<uint8_t> upper(words * 4, 0), written(words * 4, 0);
    uint16_t sum = 0;
    for (size_t i = 0; i < length; ++i) {
        uint8_t c = uint8_t(name[i]);
        written[i] = c;
        // Both bytes of a double-byte character go through unfolded, since the second may have the
        // value of a lower-case letter. A lead byte at the very end has no partner and counts as a
        // single byte.
        if (isLeadByte(charSet, c) && i + 1 < length) {
            upper[i] = c;
            upper[i + 1] = uint8_t(name[i + 1]);
            written[i + 1] = uint8_t(name[i + 1]);
            sum = uint16_t(sum + c + uint8_t(name[i + 1]));
            ++i;
            continue;
        }
        if (c >= 'a' && c <= 'z') c = uint8_t(c - 'a' + 'A');
        upper[i] = c;
        sum = uint16_t(sum + c);
    }
    const size_t at = names.size();
    names.resize(at + 4);
    putLe16(names, at, uint16_t(words));
    putLe16(names, at + 2, sum);
    names.insert(names.end(), upper.begin(), upper.end());
    names.insert(names.end(), written.begin(), written.end());
}

// A name is one component: no separator outside a double-byte character, and short enough to look up.
bool validName(const std::string& name, CharSet charSet, std::string& error) {
    bool ok = !name.empty() && name != "." && name != ".." && name.size() <= MaxSearchName;
    for (size_t i = 0; ok && i < name.size(); ++i) {
        // The second byte of a double-byte character may equal a backslash without being a
        // separator, so it is skipped.
        if (isLeadByte(charSet, uint8_t(name[i])) && i + 1 < name.size()) ++i;
        else if (name[i] == '\\' || name[i] == '/') ok = false;
    }
    if (!ok) error = "cannot store the name \"" + name + "\" in an archive";
    return ok;
}

// A name as the lookup compares it: ASCII letters in upper case, double-byte characters as they are.
std::string foldedName(const std::string& name, CharSet charSet) {
    std::string folded = name;
    for (size_t i = 0; i < folded.size(); ++i) {
        // The pairing must match appendName, or namesApart would compare something other than the
        // stored upper-case copy.
        if (isLeadByte(charSet, uint8_t(folded[i])) && i + 1 < folded.size()) ++i;
        else if (folded[i] >= 'a' && folded[i] <= 'z') folded[i] = char(folded[i] - 'a' + 'A');
    }
    return folded;
}

// Two entries of one directory whose names differ only in letter case could not be told apart by
// the game's lookup (the later one would never be found): the archive is not written.
bool namesApart(const std::vector<const ArchiveNode*>& children, CharSet charSet, std::string& error) {
    // "Map" and "map" both become the key "MAP": the second emplace inserts nothing, and `at`
    // leads to the first name for the message. Two identical names are refused the same way.
    std::map<std::string, const std::string*> seen;
    for (const ArchiveNode* child : children) {
        const auto [at, fresh] = seen.emplace(foldedName(child->name, charSet), &child->name);
        if (fresh) continue;
        error = "the names \"" + *at->second + "\" and \"" + child->name +
                "\" differ only in letter case, which the game's lookup does not tell apart";
        return false;
    }
    return true;
}

// Flattens the tree into records, reserves the header, writes the data and the tables, and goes
// back for the header last. On false the sink may hold part of an archive, which the caller has to
// drop. The member counts and byte totals in `stats` are added to, not reset.
bool writeArchive(const ArchiveNode& root, const PackOptions& options, Sink& sink, std::string& error,
                  ArchiveWriteStats* stats) {
    const int version = options.version;
    if (version < 0 || version > ArchiveNewestVersion) {
        error = "version must be 0 to 5";
        return false;
    }
    const CharSet charSet = version >= 4 ? charSetOfCodePage(options.codePage) : CharSet::Default;
    const size_t recordSize = FileRecordSize(version);
    const uint32_t headerSize = uint32_t(ArchiveHeaderSize(version));

    // Directories breadth first, each directory's entries side by side in name order.
    std::vector<FlatDirectory> directories{{&root, ArchiveNone, 0, 0}};
    std::vector<Flat> files;
    std::vector<uint8_t> names;
    // The list grows while it is walked, which gives the breadth-first order. push_back may move
    // the elements, so they are reached by index and not through a kept reference.
    for (size_t d = 0; d < directories.size(); ++d) {
        std::vector<const ArchiveNode*> children;
        for (const ArchiveNode& child : directories[d].node->children) children.push_back(&child);
        std::sort(children.begin(), children.end(),
                  [](const ArchiveNode* a, const ArchiveNode* b) { return a->name < b->name; });
        if (!namesApart(children, charSet, error)) return false;
        directories[d].firstEntry = uint32_t(files.size());
        directories[d].entryCount = uint32_t(children.size());
        for (const ArchiveNode* child : children) {
            if (!validName(child->name, charSet, error)) return false;
            Flat flat{child, uint32_t(names.size())};
            appendName(names, charSet, child->name);
            if (child->directory) {
                // The new directory's record is the next one pushed, so its place is known
                // already. With directories a and b in the root, the root is record 0, a is 1 and
                // b is 2, each times DirectoryRecordSize. Its first entry and count are filled in
                // when the outer loop reaches it.
                flat.dataOffset = uint32_t(directories.size() * DirectoryRecordSize);
                directories.push_back({child, uint32_t(d * DirectoryRecordSize), 0, 0});
            }
            files.push_back(flat);
        }
    }

    std::vector<uint8_t> header(headerSize, 0);
    sink.write(header.data(), header.size());   // written again at the end, once it is known

    // Members in file-table order, packed side by side in small batches, written in order.
    std::vector<size_t> members;
    for (size_t i = 0; i < files.size(); ++i)
        if (!files[i].node->directory) members.push_back(i);
    const size_t threads = size_t(std::max(1, options.threads));
    const bool packing = options.pack && version >= 2;
    uint64_t dataSize = 0;
    // One batch of contents and blocks is in memory at a time. With 2 threads and 5 members the
    // batches are members 0 to 3, then 4 alone.
    for (size_t batchStart = 0; batchStart < members.size(); batchStart += threads * 2) {
        const size_t batchEnd = std::min(members.size(), batchStart + threads * 2);
        std::vector<std::vector<uint8_t>> contents(batchEnd - batchStart), blocks(batchEnd - batchStart);
        // char and not bool: std::vector<bool> packs its flags into shared bytes, and workers
        // setting neighbouring flags would race.
        std::vector<char> packed(batchEnd - batchStart, 0), readOk(batchEnd - batchStart, 1);
        std::vector<std::thread> workers;
        size_t next = 0;
        std::mutex nextLock;
        // A worker takes the next index under the lock and then touches just the elements of that
        // index, so reading and packing need no lock.
        auto work = [&]() {
            for (;;) {
                size_t k;
                {
                    std::lock_guard<std::mutex> guard(nextLock);
                    if (next >= contents.size()) return;
                    k = next++;
                }
                const ArchiveNode& node = *files[members[batchStart + k]].node;
                if (!node.sourcePath.empty()) readOk[k] = readFileBytes(node.sourcePath, contents[k]);
                else contents[k] = node.content;
                // With the 1/32 rule below, a member of 3200 bytes must come down to 3200 - 100 =
                // 3100 or fewer to stay packed; at 3101 it is stored.
                if (readOk[k] && packing) packed[k] = packBlock(contents[k].data(), contents[k].size(), blocks[k]);
                // A packed member is unpacked whole into memory when it opens; a stored one is read
                // as it is needed (the game's music streams so). Packing that saves less than 1/32
                // of a member is not worth that: it is stored.
                if (packed[k] && blocks[k].size() > contents[k].size() - contents[k].size() / 32) packed[k] = false;
            }
        };
        // The calling thread works too, so one thread fewer is started, and none when `threads` is
        // 1.
        for (size_t t = 1; t < threads; ++t) workers.emplace_back(work);
        work();
        for (std::thread& worker : workers) worker.join();
        // Results are written by index, not by who finished first, so the number of threads does
        // not change the archive.
        for (size_t k = 0; k < contents.size(); ++k) {
            Flat& flat = files[members[batchStart + k]];
            if (!readOk[k]) {
                error = "cannot read " + flat.node->sourcePath;
                return false;
            }
            std::vector<uint8_t>& stored = packed[k] ? blocks[k] : contents[k];
            // Offsets and sizes are kept in 32 bits, so this must come before the casts. The
            // content size has its own check, as it may pass the limit while the packed block does
            // not.
            if (contents[k].size() > 0xFFFFFFF0u || dataSize + stored.size() > 0xFFFFFFF0u - headerSize) {
                error = "the archive would pass 4 GiB";
                return false;
            }
            flat.dataOffset = uint32_t(dataSize);
            flat.dataSize = uint32_t(contents[k].size());
            flat.packedSize = packed[k] ? uint32_t(stored.size()) : ArchiveNone;
            // The scrambling position is the unpacked size from version 5 on, and the absolute
            // offset in the archive before that. The bytes are changed in place, so after the next
            // call `stored` is no longer plain.
            const uint64_t position = version >= 5 ? flat.dataSize : headerSize + dataSize;
            unscramble(stored.data(), stored.size(), position, options.key);
            sink.write(stored.data(), stored.size());
            dataSize += stored.size();
            if (stats) {
                ++stats->members;
                stats->packedMembers += packed[k] ? 1 : 0;
                stats->contentBytes += contents[k].size();
                stats->storedBytes += stored.size();
            }
        }
    }

    // The table block: names, then the file table, then the directory table.
    std::vector<uint8_t> table = names;
    // Table offsets in the header count from the start of the table block, so the file table
    // begins where the names end.
    const uint32_t fileTableOffset = uint32_t(table.size());
    table.resize(table.size() + files.size() * recordSize, 0);
    for (size_t i = 0; i < files.size(); ++i) {
        const size_t at = fileTableOffset + i * recordSize;
        const Flat& flat = files[i];
        putLe32(table, at, flat.nameOffset);
        putLe32(table, at + 4, flat.node->directory ? ArchiveDirectoryBit : 0x20);   // 0x20: an archive-bit file
        // Times stay zero, so that the same tree always gives the same archive.
        putLe32(table, at + 32, flat.dataOffset);
        putLe32(table, at + 36, flat.dataSize);
        if (version >= 2) putLe32(table, at + 40, flat.packedSize);
    }
    const uint32_t directoryTableOffset = uint32_t(table.size());
    table.resize(table.size() + directories.size() * DirectoryRecordSize, 0);
    for (size_t d = 0; d < directories.size(); ++d) {
        const size_t at = directoryTableOffset + d * DirectoryRecordSize;
        putLe32(table, at, 0);
        putLe32(table, at + 4, directories[d].parentOffset);
        putLe32(table, at + 8, directories[d].entryCount);
        // The index becomes a byte offset: first entry 3 gives 3 * recordSize. An empty directory
        // has count 0, and its offset points at no entry of its own.
        putLe32(table, at + 12, uint32_t(directories[d].firstEntry * recordSize));
    }
    const uint64_t tableStart = uint64_t(headerSize) + dataSize;
    // Names and records count towards the limit as well; the 32-bit casts for the header rely on
    // this check.
    if (tableStart + table.size() > 0xFFFFFFF0u) {
        error = "the archive would pass 4 GiB";
        return false;
    }
    unscramble(table.data(), table.size(), version >= 5 ? 0 : tableStart, options.key);
    sink.write(table.data(), table.size());

    putLe16(header, 0, ArchiveMagic);
    putLe16(header, 2, uint16_t(version));
    putLe32(header, 4, uint32_t(table.size()));
    putLe32(header, 8, headerSize);
    putLe32(header, 12, uint32_t(tableStart));
    putLe32(header, 16, fileTableOffset);
    putLe32(header, 20, directoryTableOffset);
    if (version >= 4) putLe32(header, 24, options.codePage);
    unscramble(header.data(), header.size(), 0, options.key);
    sink.writeAtStart(header);
    if (stats) stats->archiveBytes = sink.size;
    if (sink.failed) error = "cannot write the archive";
    return !sink.failed;
}

}  // namespace

// Leaves `root.name` to the caller. One subdirectory that cannot be opened fails the whole scan.
bool scanDirectoryTree(const std::string& directory, ArchiveNode& root, std::string& error) {
    root.directory = true;
    root.children.clear();
    DIR* dir = opendir(directory.c_str());
    if (!dir) {
        error = "cannot read the directory " + directory;
        return false;
    }
    std::vector<std::string> names;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    // Closed before the recursion below, so a deep tree does not hold an open directory for every
    // level.
    closedir(dir);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        const std::string path = directory + "/" + name;
        struct stat info;
        if (stat(path.c_str(), &info) != 0) continue;   // a dangling link
        ArchiveNode child;
        child.name = name;
        if (S_ISDIR(info.st_mode)) {
            if (!scanDirectoryTree(path, child, error)) return false;
            child.name = name;
        } else if (S_ISREG(info.st_mode)) {
            // Just the path is kept; the file must still be readable when writeArchive gets to it.
            child.sourcePath = path;
        } else {
            continue;
        }
        root.children.push_back(std::move(child));
    }
    return true;
}

bool writeArchiveFile(const ArchiveNode& root, const std::string& archivePath, const PackOptions& options,
                      std::string& error, ArchiveWriteStats* stats) {
    // Written beside the target and renamed into place, so a failed run leaves no half archive.
    // The temporary file has a name of its own and is made exclusively, never through a link that
    // someone left in its place.
    std::string temporary;
    int fd = -1;
    // Just a name already taken leads to the next number; another error ends the loop. For "a.dat"
    // and process 42 the names are "a.dat.part-42-0", "a.dat.part-42-1" and so on.
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        temporary = archivePath + ".part-" + std::to_string(getpid()) + "-" + std::to_string(attempt);
        fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    Sink sink;
    // On success the FILE owns the descriptor and fclose closes both; if fdopen fails, the
    // descriptor has to be closed on its own.
    sink.file = fd >= 0 ? fdopen(fd, "wb") : nullptr;
    if (!sink.file) {
        if (fd >= 0) close(fd);
        error = "cannot create " + archivePath;
        return false;
    }
    bool ok = writeArchive(root, options, sink, error, stats);
    // fclose stands first so that it runs after a failure too. Buffered bytes may be written as
    // late as here, so its result counts and the rename has to wait for it.
    ok = (std::fclose(sink.file) == 0) && ok;
    if (ok && std::rename(temporary.c_str(), archivePath.c_str()) != 0) {
        error = "cannot create " + archivePath;
        ok = false;
    }
    if (!ok) std::remove(temporary.c_str());
    return ok;
}

// Replaces what `image` held. On false it may contain the beginning of an archive.
bool buildArchiveImage(const ArchiveNode& root, const PackOptions& options, std::vector<uint8_t>& image,
                       std::string& error, ArchiveWriteStats* stats) {
    image.clear();
    Sink sink;
    sink.memory = &image;
    return writeArchive(root, options, sink, error, stats);
}
