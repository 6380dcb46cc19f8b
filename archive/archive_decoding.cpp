// ArchiveFiles (decoding): the archive key, scrambling by position, and unpacking of packed members.
#include <cstring>

#include "archive/archive_files.h"

static uint8_t rotateLeft(uint8_t value, unsigned count) {
    count &= 7;
    return count == 0 ? value : uint8_t((value << count) | (value >> (8 - count)));
}

ArchiveKey makeArchiveKey(const char* keyString) {
    ArchiveKey key{};
    const size_t length = keyString ? std::strlen(keyString) : 0;
    for (size_t i = 0; i < 12; ++i)
        key.bytes[i] = length == 0 ? archiveKeySetting.fillByte : uint8_t(keyString[i % length]);
    for (size_t i = 0; i < 12; ++i) {
        const KeyTransform& t = archiveKeySetting.transforms[i];
        uint8_t b = key.bytes[i];
        if (t.complement) b = uint8_t(~b);
        b = rotateLeft(b, t.rotateLeft);
        b ^= t.mask;
        key.bytes[i] = b;
    }
    return key;
}

ArchiveKey fallbackArchiveKey() {
    ArchiveKey key;
    std::memset(key.bytes, archiveKeySetting.fallbackByte, sizeof key.bytes);
    return key;
}

void unscramble(uint8_t* bytes, size_t length, uint64_t position, const ArchiveKey& key) {
    size_t i = 0;
    // Single bytes up to a key boundary, then whole 12-byte groups as three 32-bit words.
    while (i < length && (position + i) % 12 != 0) {
        bytes[i] ^= key.bytes[(position + i) % 12];
        ++i;
    }
    uint32_t words[3];
    std::memcpy(words, key.bytes, 12);
    for (; i + 12 <= length; i += 12) {
        uint32_t group[3];
        std::memcpy(group, bytes + i, 12);
        group[0] ^= words[0];
        group[1] ^= words[1];
        group[2] ^= words[2];
        std::memcpy(bytes + i, group, 12);
    }
    for (; i < length; ++i) bytes[i] ^= key.bytes[(position + i) % 12];
}

static uint32_t readLe32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

long long packedOriginalSize(const uint8_t* block, size_t blockLength) {
    if (!block || blockLength < PackedBlockHeadSize) return -1;
    return readLe32(block);
}

uint64_t greatestUnpackedSize(uint64_t codeBytes) {
    // The densest code is a 4-byte back-reference of 8195 bytes: at most 2049 bytes per code byte.
    return codeBytes * 2049;
}

// Copies `length` bytes from `distance` behind `out` (distance >= 1), as the byte-by-byte rule
// does, in spans that double when the distance is shorter than the length.
static void copyBack(uint8_t* out, size_t distance, size_t length) {
    const uint8_t* from = out - distance;
    if (distance >= length) {
        std::memcpy(out, from, length);
        return;
    }
    size_t done = 0;
    while (done < length) {
        // `done` is a multiple of the distance, so the bytes from `from` repeat at `out + done`.
        const size_t span = done + distance;
        const size_t n = span < length - done ? span : length - done;
        std::memcpy(out + done, from, n);
        done += n;
    }
}

// True on a little-endian host, where the first byte in memory is a word's lowest: the wide
// literal scan below finds the first escape code with a count of trailing zeros.
static bool littleEndianHost() {
    const uint16_t probe = 1;
    uint8_t first;
    std::memcpy(&first, &probe, 1);
    return first == 1;
}

long long unpack(const uint8_t* block, size_t blockLength, uint8_t* destination, size_t capacity) {
    if (!block || blockLength < PackedBlockHeadSize) return -1;
    const uint32_t originalSize = readLe32(block);
    const uint32_t blockSize = readLe32(block + 4);
    const uint8_t escape = block[8];
    if (!destination) return originalSize;
    if (blockSize < PackedBlockHeadSize || blockSize > blockLength || originalSize > capacity) return -1;

    static const bool wide = littleEndianHost();
    const uint64_t escapes = 0x0101010101010101ull * escape;
    const uint8_t* in = block + PackedBlockHeadSize;
    const uint8_t* const end = block + blockSize;
    uint8_t* out = destination;
    uint8_t* const outEnd = destination + originalSize;
    while (in < end) {
        // A run of literals ends at the next escape code. Short runs go eight bytes at a time
        // while eight can be read and written: the word is stored whole, and only the bytes before
        // an escape code in it count (the rest are written again by what follows, before anything
        // reads them). A run longer than four words goes on with the library's search and copy.
        if (wide) {
            for (int words = 0; words < 4 && end - in >= 8 && outEnd - out >= 8; ++words) {
                uint64_t word;
                std::memcpy(&word, in, 8);
                std::memcpy(out, &word, 8);
                const uint64_t x = word ^ escapes;
                const uint64_t zero = (x - 0x0101010101010101ull) & ~x & 0x8080808080808080ull;
                if (zero == 0) {
                    in += 8;
                    out += 8;
                    continue;
                }
                // The lowest flagged byte is always a real escape code.
                const size_t n = size_t(__builtin_ctzll(zero) >> 3);
                in += n;
                out += n;
                break;
            }
        }
        if (in < end && *in != escape) {
            const void* found = std::memchr(in, escape, size_t(end - in));
            const uint8_t* stop = found ? static_cast<const uint8_t*>(found) : end;
            const size_t run = size_t(stop - in);
            if (run > size_t(outEnd - out)) return -1;
            std::memcpy(out, in, run);
            out += run;
            in = stop;
        }
        if (in == end) break;

        ++in;   // the escape code
        if (in == end) return -1;
        const uint8_t y = *in++;
        if (y == escape) {
            if (out == outEnd) return -1;
            *out++ = escape;
            continue;
        }
        const unsigned d = y > escape ? unsigned(y) - 1 : y;
        size_t length = d >> 3;
        if (d & 4) {
            if (in == end) return -1;
            length += size_t(*in++) * 32;
        }
        length += 4;
        const unsigned selector = d & 3;
        if (selector == 3) return -1;
        const size_t distanceBytes = selector + 1;
        if (size_t(end - in) < distanceBytes) return -1;
        size_t distance = 0;
        for (size_t i = 0; i < distanceBytes; ++i) distance |= size_t(in[i]) << (8 * i);
        in += distanceBytes;
        distance += 1;
        if (distance > size_t(out - destination) || length > size_t(outEnd - out)) return -1;
        if (distance >= 8 && size_t(outEnd - out) - length >= 8) {
            // Whole words, each read from bytes already written before it (the distance is at
            // least a word); the last word may run up to seven bytes past the copy, inside the
            // output, where what follows writes again.
            const uint8_t* from = out - distance;
            uint8_t* const stop = out + length;
            uint8_t* to = out;
            do {
                uint64_t word;
                std::memcpy(&word, from, 8);
                std::memcpy(to, &word, 8);
                from += 8;
                to += 8;
            } while (to < stop);
        } else if (distance == 1) {
            std::memset(out, out[-1], length);
        } else {
            copyBack(out, distance, length);
        }
        out += length;
    }
    if (out != outEnd) return -1;   // the code ended before the declared content did
    return originalSize;
}
