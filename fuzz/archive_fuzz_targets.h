// The bodies of the file layer's fuzz targets, shared by the libFuzzer programs and the test that
// runs them over their seed corpora. Each returns normally for every input; a broken promise
// (a byte read or written outside a buffer, a wrong result) aborts or trips the sanitizers.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "archive/archive_files.h"
#include "archive/archive_walk.h"
#include "archive/archive_writer.h"
#include "archive/file_layer.h"
#include "archive/format_reader.h"
#include "fuzz/memory_stream.h"

namespace archive_fuzz {

// ---- the formatted reader over a stream held in memory ------------------------------------
using fuzz_memory::MemoryHandle;
using fuzz_memory::memoryStream;
using fuzz_memory::memoryTable;

// The first byte picks a format (the game's own and a few more); the rest is the file.
inline int fuzzFormatReader(const uint8_t* data, size_t size) {
    static const char* const formats[] = {"%d,", "%d,%d,%d,", "%d,%d,%d,%d,", "%3d", "%*d,%d,", "%hd %I64d %ld",
                                          " %d ; %d", "%%%d", "%0d", "%d,%", "x%dy%5d\n%d"};
    if (size == 0) return 0;
    const char* format = formats[data[0] % (sizeof formats / sizeof formats[0])];
    memoryStream = {data + 1, (long long)size - 1, 0, false, true};
    installStreamTable(&memoryTable);
    // Room for every destination any format names, 64 bits each, with guards around it.
    int64_t slots[8];
    std::memset(slots, 0, sizeof slots);
    for (int round = 0; round < 4; ++round) {
        const int result = readFormattedFrom(MemoryHandle, format, &slots[1], &slots[2], &slots[3], &slots[4]);
        if (result < -1 || result > 4) std::abort();
        if (memoryStream.position < 0 || memoryStream.position > memoryStream.size) std::abort();
        if (result == -1) break;
    }
    if (slots[0] != 0 || slots[5] != 0) std::abort();
    installStreamTable(nullptr);
    return 0;
}

// ---- unpack against the byte-by-byte rule ---------------------------------------------------
// The plain rule, in the slowest and most obvious form: the reference the fast copy must equal.
inline long long referenceUnpack(const uint8_t* block, size_t length, std::vector<uint8_t>& out) {
    if (length < 9) return -1;
    const uint32_t originalSize = uint32_t(block[0] | block[1] << 8 | block[2] << 16 | uint32_t(block[3]) << 24);
    const uint32_t blockSize = uint32_t(block[4] | block[5] << 8 | block[6] << 16 | uint32_t(block[7]) << 24);
    const uint8_t escape = block[8];
    if (blockSize < 9 || blockSize > length) return -1;
    out.clear();
    size_t i = 9;
    auto next = [&](uint32_t& v) {
        if (i >= blockSize) return false;
        v = block[i++];
        return true;
    };
    while (i < blockSize) {
        uint32_t x, y, e = 0, b;
        next(x);
        if (x != escape) {
            out.push_back(uint8_t(x));
        } else {
            if (!next(y)) return -1;
            if (y == escape) {
                out.push_back(escape);
            } else {
                const uint32_t d = y > escape ? y - 1 : y;
                if ((d & 4) && !next(e)) return -1;
                const size_t copy = (d >> 3) + e * 32 + 4;
                if ((d & 3) == 3) return -1;
                size_t distance = 0;
                for (uint32_t k = 0; k <= (d & 3); ++k) {
                    if (!next(b)) return -1;
                    distance |= size_t(b) << (8 * k);
                }
                distance += 1;
                if (distance > out.size()) return -1;
                for (size_t k = 0; k < copy; ++k) out.push_back(out[out.size() - distance]);
            }
        }
        if (out.size() > originalSize) return -1;
    }
    if (out.size() != originalSize) return -1;
    return originalSize;
}

inline int fuzzUnpack(const uint8_t* data, size_t size) {
    const long long declared = packedOriginalSize(data, size);
    if (declared < 0) {
        if (unpack(data, size, nullptr, 0) != -1) std::abort();
        return 0;
    }
    if (declared > (1 << 22)) return 0;   // sizes the fuzzer cannot back are refused by the callers
    // Exactly the declared size on the heap, so that the sanitizers see any byte written past it.
    const size_t capacity = static_cast<size_t>(declared);
    std::unique_ptr<uint8_t[]> out(new uint8_t[capacity > 0 ? capacity : 1]);
    const long long got = unpack(data, size, out.get(), capacity);
    std::vector<uint8_t> reference;
    const long long expected = referenceUnpack(data, size, reference);
    if (got != expected) std::abort();
    if (got > 0 && std::memcmp(out.get(), reference.data(), size_t(got)) != 0) std::abort();
    // The same bytes as a member's content: what the packer writes unpacks to them, by the fast
    // copy and by the rule, and is smaller than they are.
    std::vector<uint8_t> packed;
    if (packBlock(data, size, packed)) {
        if (packed.size() >= size) std::abort();
        std::unique_ptr<uint8_t[]> back(new uint8_t[size]);
        if (unpack(packed.data(), packed.size(), back.get(), size) != (long long)size) std::abort();
        if (std::memcmp(back.get(), data, size) != 0) std::abort();
        if (referenceUnpack(packed.data(), packed.size(), reference) != (long long)size) std::abort();
        if (std::memcmp(reference.data(), data, size) != 0) std::abort();
    }
    return 0;
}

// ---- an archive: open it (from memory, and as a file), read every member ---------------------
inline void readEveryMember(Archive& archive) {
    std::set<uint32_t> seen;
    std::vector<std::pair<uint32_t, std::string>> pending{{0, ""}};
    size_t visits = 0;
    while (!pending.empty() && visits < 4096) {
        const auto [directory, prefix] = pending.back();
        pending.pop_back();
        if (!seen.insert(directory).second) continue;
        std::vector<ArchiveEntry> entries;
        listDirectory(archive, directory, entries);
        for (const ArchiveEntry& entry : entries) {
            if (++visits > 4096) break;
            const std::string path = prefix + entry.name;
            if (entry.record.isDirectory()) {
                pending.push_back({entry.record.dataOffset, path + "\\"});
                continue;
            }
            std::unique_ptr<MemberStream> stream = memberOpen(archive, path.c_str());
            if (!stream) continue;
            uint8_t buffer[1024];
            long long total = 0, got;
            while ((got = memberRead(*stream, buffer, sizeof buffer)) > 0) total += got;
            if (got == 0 && total != (long long)stream->record.dataSize) std::abort();
            memberSeek(*stream, -5, 2);
            memberRead(*stream, buffer, 3);
            memberClose(*stream);
        }
    }
}

// The archive tool's walk over the same archive: every entry it reaches has a path within the
// walk's bounds, and every member opens by its own record and reads back its declared size.
inline void walkEveryEntry(Archive& archive) {
    size_t visits = 0;
    walkArchive(archive, [&](const std::string& path, const ArchiveEntry& entry) {
        if (path.size() > MaxWalkPathLength || size_t(std::count(path.begin(), path.end(), '/')) >= MaxWalkDepth)
            std::abort();
        if (++visits > 4096) return false;
        if (entry.record.isDirectory()) return true;
        lookupFindsRecord(archive, path, entry.record);
        std::unique_ptr<MemberStream> stream = memberOpenRecord(archive, entry.record, path.c_str());
        if (!stream) return true;
        uint8_t buffer[1024];
        long long total = 0, got;
        while ((got = memberRead(*stream, buffer, sizeof buffer)) > 0) total += got;
        if (got == 0 && total != (long long)entry.record.dataSize) std::abort();
        memberClose(*stream);
        return true;
    });
}

inline int fuzzArchiveOpen(const uint8_t* data, size_t size, const char* scratchPath) {
    std::vector<uint8_t> image(data, data + size);
    Archive archive;
    if (openArchiveImage(archive, image.data(), image.size()) == 0) {
        readEveryMember(archive);
        walkEveryEntry(archive);
        closeArchive(archive);
    }
    if (size > 0 && std::memcmp(image.data(), data, size) != 0) std::abort();   // the caller's bytes come back
    if (scratchPath) {
        FILE* file = std::fopen(scratchPath, "wb");
        if (!file) return 0;
        std::fwrite(data, 1, size, file);
        std::fclose(file);
        Archive fromFile;
        if (openArchive(fromFile, scratchPath) == 0) {
            readEveryMember(fromFile);
            closeArchive(fromFile);
        }
    }
    return 0;
}

}  // namespace archive_fuzz
