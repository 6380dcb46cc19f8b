// The archive coder as it was before the word-wide unpacker and the row match finder, kept
// unchanged (only renamed) as the baseline that the archive benchmark measures the coder against
// in the same run. Not used by the game.
#include <cstring>
#include <memory>
#include <vector>

#include "archive/archive_files.h"
#include "bench/archive_coder_before.h"

namespace coder_before {

namespace {

constexpr int HashBits = 16;
constexpr size_t WindowBits = 20;                    // distances up to 1 MiB
constexpr size_t WindowSize = size_t(1) << WindowBits;
constexpr size_t MinMatch = 4;
constexpr size_t MaxMatch = 8195;
constexpr int MaxChain = 24;
constexpr size_t NiceMatch = 96;                     // long enough: stop searching

uint32_t read32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

uint32_t hashAt(const uint8_t* p) { return (read32(p) * 2654435761u) >> (32 - HashBits); }

// Bytes that a back-reference of this length and distance takes in the code.
size_t referenceCost(size_t length, size_t distance) {
    const size_t v = distance - 1;
    return 2 + (length - 4 >= 32 ? 1 : 0) + (v < 256 ? 1 : v < 65536 ? 2 : 3);
}

size_t matchLength(const uint8_t* a, const uint8_t* b, size_t limit) {
    size_t n = 0;
    while (n + 8 <= limit) {
        uint64_t x, y;
        std::memcpy(&x, a + n, 8);
        std::memcpy(&y, b + n, 8);
        if (x != y) return n + size_t(__builtin_ctzll(x ^ y) >> 3);
        n += 8;
    }
    while (n < limit && a[n] == b[n]) ++n;
    return n;
}

struct Match {
    size_t length = 0;
    size_t distance = 0;
    long saving = 0;   // literal bytes saved over writing the bytes as they are
};

// The chain ring holds the window, or the whole content when that is smaller.
size_t ringSize(size_t size) {
    size_t ring = 1024;
    while (ring < size && ring < WindowSize) ring <<= 1;
    return ring;
}

struct MatchFinder {
    const uint8_t* data;
    size_t size;
    size_t ringMask;
    std::unique_ptr<int32_t[]> head{new int32_t[size_t(1) << HashBits]};
    std::unique_ptr<int32_t[]> previous;

    MatchFinder(const uint8_t* d, size_t s) : data(d), size(s), ringMask(ringSize(s) - 1), previous(new int32_t[ringMask + 1]) {
        std::memset(head.get(), 0xFF, sizeof(int32_t) << HashBits);
    }
    void insert(size_t position) {
        if (position + 4 > size) return;
        const uint32_t h = hashAt(data + position);
        previous[position & ringMask] = head[h];
        head[h] = int32_t(position);
    }
    Match find(size_t position) const {
        Match best;
        if (position + MinMatch > size) return best;
        const size_t limit = size - position < MaxMatch ? size - position : MaxMatch;
        int32_t candidate = head[hashAt(data + position)];
        for (int depth = 0; depth < MaxChain && candidate >= 0; ++depth) {
            const size_t distance = position - size_t(candidate);
            if (distance == 0 || distance >= WindowSize) break;
            const uint8_t* here = data + position;
            const uint8_t* there = data + candidate;
            if (best.length == 0 || (best.length < limit && there[best.length] == here[best.length])) {
                const size_t length = matchLength(here, there, limit);
                if (length >= MinMatch) {
                    const long saving = long(length) - long(referenceCost(length, distance));
                    if (saving > best.saving) best = {length, distance, saving};
                    if (length >= NiceMatch || length == limit) break;
                }
            }
            candidate = previous[size_t(candidate) & ringMask];
        }
        return best;
    }
};

struct CodeWriter {
    std::vector<uint8_t>& out;
    uint8_t escape;
    void literal(uint8_t byte) {
        out.push_back(byte);
        if (byte == escape) out.push_back(escape);
    }
    void reference(size_t length, size_t distance) {
        const size_t l = length - 4;
        const bool longer = l >= 32;
        const size_t v = distance - 1;
        const unsigned selector = v < 256 ? 0 : v < 65536 ? 1 : 2;
        const unsigned d = unsigned((longer ? (l & 31) : l) << 3) | (longer ? 4u : 0u) | selector;
        out.push_back(escape);
        out.push_back(uint8_t(d >= escape ? d + 1 : d));   // the escape value itself is skipped
        if (longer) out.push_back(uint8_t(l >> 5));
        for (unsigned i = 0; i <= selector; ++i) out.push_back(uint8_t(v >> (8 * i)));
    }
};

void putLe32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

}  // namespace

bool packBlockBefore(const uint8_t* data, size_t size, std::vector<uint8_t>& block) {
    block.clear();
    if (size < 16 || size > 0xFFFFFFF0u) return false;
    // The rarest byte value escapes: it costs two bytes each time it appears as a literal.
    size_t counts[256] = {};
    for (size_t i = 0; i < size; ++i) ++counts[data[i]];
    uint8_t escape = 0;
    for (int b = 1; b < 256; ++b)
        if (counts[b] < counts[escape]) escape = uint8_t(b);

    block.reserve(size + 16);
    block.resize(PackedBlockHeadSize);
    CodeWriter writer{block, escape};
    MatchFinder finder(data, size);
    const size_t budget = size + PackedBlockHeadSize;   // at or beyond this, packing does not pay
    size_t position = 0;
    size_t misses = 0;
    while (position < size) {
        if (block.size() >= budget) return false;
        Match match = finder.find(position);
        if (match.saving <= 0) {
            // Long stretches without matches are skimmed faster, as such data rarely pack.
            const size_t step = 1 + (misses >> 6);
            for (size_t k = 0; k < step && position < size; ++k) {
                if (k == 0) finder.insert(position);
                writer.literal(data[position++]);
            }
            ++misses;
            continue;
        }
        misses = 0;
        finder.insert(position);
        // One step of lazy matching: a better match at the next byte is worth a literal.
        while (match.length < NiceMatch && position + 1 < size) {
            const Match next = finder.find(position + 1);
            if (next.saving <= match.saving + 1) break;
            writer.literal(data[position++]);
            finder.insert(position);
            match = next;
        }
        writer.reference(match.length, match.distance);
        for (size_t k = 1; k < match.length; ++k) finder.insert(position + k);
        position += match.length;
    }
    if (block.size() >= budget) return false;
    putLe32(block.data(), uint32_t(size));
    putLe32(block.data() + 4, uint32_t(block.size()));
    block[8] = escape;
    return true;
}

namespace {

uint32_t readLe32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Copies `length` bytes from `distance` behind `out` (distance >= 1), as the byte-by-byte rule
// does, in spans that double when the distance is shorter than the length.
void copyBack(uint8_t* out, size_t distance, size_t length) {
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

}  // namespace

long long unpackBefore(const uint8_t* block, size_t blockLength, uint8_t* destination, size_t capacity) {
    if (!block || blockLength < PackedBlockHeadSize) return -1;
    const uint32_t originalSize = readLe32(block);
    const uint32_t blockSize = readLe32(block + 4);
    const uint8_t escape = block[8];
    if (!destination) return originalSize;
    if (blockSize < PackedBlockHeadSize || blockSize > blockLength || originalSize > capacity) return -1;

    const uint8_t* in = block + PackedBlockHeadSize;
    const uint8_t* const end = block + blockSize;
    uint8_t* out = destination;
    uint8_t* const outEnd = destination + originalSize;
    while (in < end) {
        // A run of literals ends at the next escape code.
        const void* found = std::memchr(in, escape, size_t(end - in));
        const uint8_t* stop = found ? static_cast<const uint8_t*>(found) : end;
        const size_t run = size_t(stop - in);
        if (run > size_t(outEnd - out)) return -1;
        std::memcpy(out, in, run);
        out += run;
        in = stop;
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
        copyBack(out, distance, length);
        out += length;
    }
    if (out != outEnd) return -1;   // the code ended before the declared content did
    return originalSize;
}

}  // namespace coder_before
