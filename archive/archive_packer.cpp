// ArchiveFiles (packing): a match finder over rows of recent positions, with two steps of lazy
// matching, that writes the back-reference code the game unpacks.
#include <cstring>
#include <vector>

#include "archive/archive_writer.h"

namespace {

constexpr size_t WindowBits = 20;                    // distances up to 1 MiB
constexpr size_t WindowSize = size_t(1) << WindowBits;
constexpr size_t MinMatch = 4;
constexpr size_t MaxMatch = 8195;
constexpr size_t NiceMatch = 96;                     // long enough: stop searching
constexpr size_t HashBytes = 5;                      // the bytes that pick a position's row and tag
constexpr int RowEntries = 16;                       // the most recent positions a row keeps
constexpr int MaxCandidates = 16;
constexpr size_t SecondLazyStep = 16;                // a match shorter than this also looks two bytes on

uint32_t read32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

uint64_t read64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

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

// The match finder keeps, for each row (picked by a hash of the next five bytes), the sixteen most
// recent positions and one tag byte of their hash each. A search looks only at the positions whose
// tag matches, newest first, so it touches one row and the candidates worth comparing, where a
// hash chain follows a pointer per candidate through the whole window. A second, small table holds
// the newest position of each hash of four bytes, for the short matches that the rows miss.
struct MatchFinder {
    const uint8_t* data;
    size_t size;
    int rowBits;
    std::vector<uint32_t> positions;   // RowEntries per row; 0xFFFFFFFF = empty
    std::vector<uint8_t> tags;         // RowEntries per row
    std::vector<uint8_t> heads;        // per row: the entry that holds its newest position
    std::vector<uint32_t> recent4;     // per hash of four bytes: the newest position
    int shortBits;

    MatchFinder(const uint8_t* d, size_t s) : data(d), size(s) {
        int bits = 6;   // about one row for every eight bytes, up to 16384 rows
        while (bits < 14 && (size_t(1) << (bits + 3)) < s) ++bits;
        rowBits = bits;
        positions.assign(size_t(RowEntries) << bits, 0xFFFFFFFFu);
        tags.assign(size_t(RowEntries) << bits, 0);
        heads.assign(size_t(1) << bits, 0);
        shortBits = bits + 2;
        recent4.assign(size_t(1) << shortBits, 0xFFFFFFFFu);
    }
    uint32_t shortHash(size_t position) const { return (read32(data + position) * 2654435761u) >> (32 - shortBits); }
    // Row in the high bits, tag in the low eight. Needs eight readable bytes at the position.
    uint32_t hashAt(size_t position) const {
        const uint64_t v = read64(data + position) << (64 - 8 * HashBytes);
        return uint32_t((v * 0x9E3779B185EBCA87ull) >> (64 - (rowBits + 8)));
    }
    void insert(size_t position) {
        if (position + 8 > size) return;
        const uint32_t h = hashAt(position);
        const size_t row = h >> 8;
        uint8_t& head = heads[row];
        head = uint8_t((head - 1) & (RowEntries - 1));
        tags[row * RowEntries + head] = uint8_t(h);
        positions[row * RowEntries + head] = uint32_t(position);
        recent4[shortHash(position)] = uint32_t(position);
    }
    // The row's entries whose tag is `tag`, one bit per entry.
    unsigned tagMask(const uint8_t* rowTags, uint8_t tag) const {
        const uint64_t spread = 0x0101010101010101ull * tag;
        unsigned mask = 0;
        for (int part = 0; part < RowEntries / 8; ++part) {
            const uint64_t x = read64(rowTags + 8 * part) ^ spread;
            // The top bit of each byte of `zero` is set exactly where that byte of x is zero.
            const uint64_t zero = ~(((x & 0x7F7F7F7F7F7F7F7Full) + 0x7F7F7F7F7F7F7F7Full) | x | 0x7F7F7F7F7F7F7F7Full);
            // Gathers the eight top bits into one byte, in the bytes' order in memory.
            const unsigned bits = unsigned(((zero & 0x8080808080808080ull) * 0x0002040810204081ull) >> 56);
            mask |= bits << (8 * part);
        }
        return mask;
    }
    Match find(size_t position) const {
        Match best;
        if (position + 8 > size) return best;
        const size_t limit = size - position < MaxMatch ? size - position : MaxMatch;
        const uint32_t h = hashAt(position);
        const size_t row = h >> 8;
        const unsigned head = heads[row];
        unsigned mask = tagMask(&tags[row * RowEntries], uint8_t(h));
        // Newest first: bit k of the turned mask is the entry k places after the head.
        mask = head ? ((mask >> head) | (mask << (RowEntries - head))) & ((1u << RowEntries) - 1) : mask;
        const uint32_t* rowPositions = &positions[row * RowEntries];
        const uint8_t* here = data + position;
        for (int checked = 0; mask && checked < MaxCandidates; ++checked) {
            const unsigned k = unsigned(__builtin_ctz(mask));
            mask &= mask - 1;
            const uint32_t candidate = rowPositions[(head + k) & (RowEntries - 1)];
            if (candidate >= position) continue;   // empty
            const size_t distance = position - candidate;
            if (distance >= WindowSize) break;     // the rest are older still
            const uint8_t* there = data + candidate;
            if (best.length == 0 || (best.length < limit && there[best.length] == here[best.length])) {
                const size_t length = matchLength(here, there, limit);
                if (length >= MinMatch) {
                    const long saving = long(length) - long(referenceCost(length, distance));
                    if (saving > best.saving) best = {length, distance, saving};
                    if (length >= NiceMatch || length == limit) break;
                }
            }
        }
        if (best.length < 8) {   // a short match the five-byte rows may have missed
            const uint32_t candidate = recent4[shortHash(position)];
            if (candidate < position && position - candidate < WindowSize) {
                const size_t distance = position - candidate;
                const size_t length = matchLength(here, data + candidate, limit);
                if (length >= MinMatch) {
                    const long saving = long(length) - long(referenceCost(length, distance));
                    if (saving > best.saving) best = {length, distance, saving};
                }
            }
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

bool packBlock(const uint8_t* data, size_t size, std::vector<uint8_t>& block) {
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
    const size_t budget = size;   // a block not smaller than its content (head included) is stored instead
    size_t position = 0;
    size_t inserted = 0;   // every position below this is in the finder, or was skimmed on purpose
    auto insertUpTo = [&](size_t end) {
        for (; inserted < end; ++inserted) finder.insert(inserted);
    };
    size_t misses = 0;
    while (position < size) {
        if (block.size() >= budget) return false;
        insertUpTo(position);
        Match match = finder.find(position);
        if (match.saving <= 0) {
            // Long stretches without matches are skimmed faster, as such data rarely pack.
            const size_t step = 1 + (misses >> 6);
            if (step > 1) {   // only the first of the skimmed bytes is kept for later searches
                insertUpTo(position + 1);
                inserted = position + step < size ? position + step : size;
            }
            for (size_t k = 0; k < step && position < size; ++k) writer.literal(data[position++]);
            ++misses;
            continue;
        }
        misses = 0;
        // Lazy matching: a better match one byte on is worth a literal, and for a short match,
        // one two bytes on is worth two.
        while (match.length < NiceMatch && position + 1 < size) {
            insertUpTo(position + 1);
            const Match next = finder.find(position + 1);
            if (next.saving > match.saving + 1) {
                writer.literal(data[position++]);
                match = next;
                continue;
            }
            if (match.length < SecondLazyStep && position + 2 < size) {
                insertUpTo(position + 2);
                const Match after = finder.find(position + 2);
                if (after.saving > match.saving + 2) {
                    writer.literal(data[position++]);
                    writer.literal(data[position++]);
                    match = after;
                    continue;
                }
            }
            break;
        }
        writer.reference(match.length, match.distance);
        position += match.length;
    }
    if (block.size() >= budget) return false;
    putLe32(block.data(), uint32_t(size));
    putLe32(block.data() + 4, uint32_t(block.size()));
    block[8] = escape;
    return true;
}
