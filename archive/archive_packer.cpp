// ArchiveFiles (packing): the back-reference code the game unpacks. Hash chains are laid over a
// member a stretch ahead of the parse, which then only reads them; matches are taken with lazy
// steps, priced in the code's bytes. Members of 1 MiB or more are first tried on samples, and
// those that pack only a little (noisy sound) search rows of recent positions instead.
#include <algorithm>
#include <cstring>
#include <vector>

#include "archive/archive_writer.h"

namespace {

constexpr size_t WindowBits = 20;                    // distances up to 1 MiB
constexpr size_t WindowSize = size_t(1) << WindowBits;
constexpr size_t MinMatch = 4;
constexpr size_t MaxMatch = 8195;
constexpr size_t NiceMatch = 96;                     // long enough: stop searching
constexpr size_t ChainBytes = 6;                     // the bytes whose hash links a position to the long chain
constexpr int ChainDepth = 8;                        // long candidates a member under 1 MiB compares at most
constexpr int LargeChainDepth = 4;                   // the same for a larger member, whose links lie in cold memory
constexpr size_t LazyLimit = 32;                     // a match this long is taken without looking on
constexpr size_t SecondLazyStep = 16;                // a shorter one also looks two bytes on (not on a large chain)
constexpr size_t HashBytes = 5;                      // the bytes that pick a position's row and tag
constexpr int RowEntries = 12;                       // the most recent positions a row keeps
constexpr int RowBits = 15;                          // at most 32768 rows (2 MiB)
constexpr size_t RowLazyLimit = NiceMatch;           // a match this long is taken without looking on (rows)
constexpr int SkipShift = 6;                         // misses in a row before the search skims faster
constexpr size_t SkimFrom = size_t(1) << SkipShift;  // misses in a row from which the parse skims
constexpr size_t BuildAhead = 256;                   // how far the chains run ahead of the parse
constexpr int LargeHeadBits = 18;                    // chain heads for a member of 1 MiB or more
constexpr size_t RingSize = 2 * WindowSize;          // the links a larger member keeps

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

// How many bytes from `a` and `b` are the same, up to `limit`; the first `n` are known to be.
size_t matchLength(const uint8_t* a, const uint8_t* b, size_t limit, size_t n = 0) {
    while (n + 8 <= limit) {
        const uint64_t x = read64(a + n) ^ read64(b + n);
        if (x) return n + size_t(__builtin_ctzll(x) >> 3);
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

// For a large member whose samples pack only a little (noisy sound): for each row (picked by a
// hash of the next five bytes), the twelve most recent positions and one tag byte of their hash
// each, in one cache line. A search looks only at the positions whose tag matches, newest first,
// so it touches one line and the candidates worth comparing, where a hash chain follows a pointer
// per candidate through a window of cold memory.
// A second, small table holds the newest position of each hash of four bytes, for the short
// matches that the rows miss.
struct alignas(64) Row {
    uint8_t tags[RowEntries];
    uint8_t head;                     // the entry that holds the newest position
    uint8_t unused[16 - RowEntries - 1];
    uint32_t positions[RowEntries];   // 0xFFFFFFFF = empty
};
static_assert(sizeof(Row) == 64, "a row fills one cache line");

// The row finder's tables, kept from one member to the next on each thread (no allocation per
// member; only the part a member uses is cleared).
struct RowTables {
    std::vector<Row> rows;
    std::vector<uint32_t> recent4;   // per hash of four bytes: the newest position
};
thread_local RowTables rowTables;

struct RowFinder {
    const uint8_t* data;
    size_t size;
    int rowBits;
    int shortBits;
    Row* rows;
    uint32_t* recent4;

    RowFinder(const uint8_t* d, size_t s) : data(d), size(s) {
        int bits = 6;   // about one row for every eight bytes
        while (bits < RowBits && (size_t(1) << (bits + 3)) < s) ++bits;
        rowBits = bits;
        shortBits = bits + 2;
        const size_t rowCount = size_t(1) << bits, shorts = size_t(1) << shortBits;
        RowTables& t = rowTables;
        if (t.rows.size() < rowCount) t.rows.resize(rowCount);
        if (t.recent4.size() < shorts) t.recent4.resize(shorts);
        rows = t.rows.data();
        recent4 = t.recent4.data();
        Row empty;
        std::memset(&empty, 0xFF, sizeof empty);
        std::memset(empty.tags, 0, sizeof empty.tags);   // a stale tag would send searches to empty entries
        empty.head = 0;
        for (size_t r = 0; r < rowCount; ++r) rows[r] = empty;
        std::memset(recent4, 0xFF, shorts * sizeof(uint32_t));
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
        Row& row = rows[h >> 8];
        row.head = uint8_t(row.head == 0 ? RowEntries - 1 : row.head - 1);
        row.tags[row.head] = uint8_t(h);
        row.positions[row.head] = uint32_t(position);
        recent4[shortHash(position)] = uint32_t(position);
    }
    // Where in eight tag bytes `tag` is, one bit per byte.
    static unsigned tagBits(uint64_t tags, uint8_t tag) {
        const uint64_t x = tags ^ (0x0101010101010101ull * tag);
        // The top bit of each byte of `zero` is set exactly where that byte of x is zero.
        const uint64_t zero = ~(((x & 0x7F7F7F7F7F7F7F7Full) + 0x7F7F7F7F7F7F7F7Full) | x | 0x7F7F7F7F7F7F7F7Full);
        // Gathers the eight top bits into one byte, in the bytes' order in memory.
        return unsigned(((zero & 0x8080808080808080ull) * 0x0002040810204081ull) >> 56);
    }
    // The row's entries whose tag is `tag`, one bit per entry (the two reads overlap).
    static unsigned tagMask(const Row& row, uint8_t tag) {
        return tagBits(read64(row.tags), tag) | tagBits(read64(row.tags + RowEntries - 8), tag) << (RowEntries - 8);
    }
    Match find(size_t position) const {
        Match best;
        if (position + 8 > size) return best;
        const size_t limit = size - position < MaxMatch ? size - position : MaxMatch;
        const uint32_t h = hashAt(position);
        const size_t row = h >> 8;
        const Row& entries = rows[row];
        const unsigned head = entries.head;
        unsigned mask = tagMask(entries, uint8_t(h));
        // Newest first: bit k of the turned mask is the entry k places after the head.
        mask = head ? ((mask >> head) | (mask << (RowEntries - head))) & ((1u << RowEntries) - 1) : mask;
        const uint8_t* here = data + position;
        while (mask) {
            const unsigned k = unsigned(__builtin_ctz(mask));
            mask &= mask - 1;
            const unsigned slot = head + k;
            const uint32_t candidate = entries.positions[slot < unsigned(RowEntries) ? slot : slot - RowEntries];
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

// Writes the code into a buffer sized for the worst case: every byte a literal, each escape code
// doubled (the escape is the rarest byte value, so at most one byte in 256 is one).
struct CodeWriter {
    uint8_t* out;
    uint8_t escape;
    void literals(const uint8_t* from, size_t count) {
        const uint8_t* const end = from + count;
        if (count < 16) {
            for (; from < end; ++from) {
                *out++ = *from;
                if (*from == escape) *out++ = escape;
            }
            return;
        }
        while (from < end) {
            const void* found = std::memchr(from, escape, size_t(end - from));
            const uint8_t* stop = found ? static_cast<const uint8_t*>(found) + 1 : end;
            std::memcpy(out, from, size_t(stop - from));
            out += stop - from;
            if (found) *out++ = escape;
            from = stop;
        }
    }
    void reference(size_t length, size_t distance) {
        const size_t l = length - 4;
        const bool longer = l >= 32;
        const size_t v = distance - 1;
        const unsigned selector = v < 256 ? 0 : v < 65536 ? 1 : 2;
        const unsigned d = unsigned((longer ? (l & 31) : l) << 3) | (longer ? 4u : 0u) | selector;
        *out++ = escape;
        *out++ = uint8_t(d >= escape ? d + 1 : d);   // the escape value itself is skipped
        if (longer) *out++ = uint8_t(l >> 5);
        for (unsigned i = 0; i <= selector; ++i) *out++ = uint8_t(v >> (8 * i));
    }
};

void putLe32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

// The rarest byte value of the content (the lowest of equals).
uint8_t rarestByte(const uint8_t* data, size_t size) {
    uint32_t counts[4][256] = {};   // four tables, so that runs of one value do not wait on one counter
    size_t i = 0;
    for (; i + 4 <= size; i += 4) {
        ++counts[0][data[i]];
        ++counts[1][data[i + 1]];
        ++counts[2][data[i + 2]];
        ++counts[3][data[i + 3]];
    }
    for (; i < size; ++i) ++counts[0][data[i]];
    uint8_t rarest = 0;
    uint64_t fewest = ~uint64_t(0);
    for (int b = 0; b < 256; ++b) {
        const uint64_t n = uint64_t(counts[0][b]) + counts[1][b] + counts[2][b] + counts[3][b];
        if (n < fewest) {
            fewest = n;
            rarest = uint8_t(b);
        }
    }
    return rarest;
}

// A block being written: its code goes in behind the head, and it pays only while the code stays
// smaller than the content (a block not smaller than its content, head included, is stored instead).
struct BlockCode {
    std::vector<uint8_t>& block;
    size_t size;
    CodeWriter writer;
    BlockCode(std::vector<uint8_t>& b, size_t s, uint8_t escape) : block(b), size(s), writer{nullptr, escape} {
        block.resize(PackedBlockHeadSize + size + size / 256 + 16);
        writer.out = block.data() + PackedBlockHeadSize;
    }
    size_t written() const { return size_t(writer.out - block.data()); }
    // The literals before a match, then the match; false once the block no longer pays.
    bool take(const uint8_t* literals, size_t count, const Match& match) {
        writer.literals(literals, count);
        writer.reference(match.length, match.distance);
        return written() < size;
    }
    // The last literals, then the head; false when the block does not pay.
    bool finish(const uint8_t* literals, size_t count) {
        writer.literals(literals, count);
        const size_t blockSize = written();
        if (blockSize >= size) return false;
        block.resize(blockSize);
        putLe32(block.data(), uint32_t(size));
        putLe32(block.data() + 4, uint32_t(blockSize));
        block[8] = writer.escape;
        return true;
    }
};

constexpr size_t TrialSize = 1 << 20;   // members this large are first tried on samples
constexpr size_t SampleCount = 16;
constexpr size_t SampleSize = 16 << 10;

// Packs with the given match finder; false when the block would not be smaller than the content.
template <class Finder>
bool packWith(Finder& finder, const uint8_t* data, size_t size, uint8_t escape, std::vector<uint8_t>& block) {
    BlockCode code(block, size, escape);
    size_t position = 0;
    size_t anchor = 0;     // the first byte not yet written
    size_t inserted = 0;   // every position below this is in the finder, or was skimmed on purpose
    auto insertUpTo = [&](size_t end) {
        for (; inserted < end; ++inserted) finder.insert(inserted);
    };
    size_t misses = 0;
    while (position < size) {
        insertUpTo(position);
        Match match = finder.find(position);
        if (match.saving <= 0) {
            // Long stretches without matches are skimmed faster, as such data rarely pack.
            const size_t step = 1 + (misses >> SkipShift);
            if (step > 1) {   // only the first of the skimmed bytes is kept for later searches
                insertUpTo(position + 1);
                inserted = position + step < size ? position + step : size;
            }
            position = position + step < size ? position + step : size;
            ++misses;
            continue;
        }
        misses = 0;
        // Lazy matching: a better match one byte on is worth a literal, and for a short match,
        // one two bytes on is worth two.
        while (match.length < RowLazyLimit && position + 1 < size) {
            insertUpTo(position + 1);
            const Match next = finder.find(position + 1);
            if (next.saving > match.saving + 1) {
                ++position;
                match = next;
                continue;
            }
            if (match.length < SecondLazyStep && position + 2 < size) {
                insertUpTo(position + 2);
                const Match after = finder.find(position + 2);
                if (after.saving > match.saving + 2) {
                    position += 2;
                    match = after;
                    continue;
                }
            }
            break;
        }
        if (!code.take(data + anchor, position - anchor, match)) return false;
        position += match.length;
        anchor = position;
    }
    return code.finish(data + anchor, size - anchor);
}


// Two hash chains, laid a stretch ahead of the parse in a loop that makes no decisions: for each
// position, the one before it with the same hash of the next six bytes (the candidates for long
// matches) and the one before it with the same hash of the next four (the newest short match).
// The parse reads them and hashes nothing: a byte with no short match before it (most literals)
// costs one look-up and one compare. Six bytes keep out of the long chain the many positions that
// share only a common word with this one, so a few candidates reach as far back as many more
// would on a chain of four.
struct ChainTables {
    std::vector<uint32_t> longHead, shortHead;   // per hash: the newest position + base
    std::vector<uint32_t> longPrev, shortPrev;   // per position: the one before it of its hash + base
    uint32_t base = 0;   // entries below this are from earlier members: a member clears nothing
};
thread_local ChainTables chainTables;

// The best match along `chain` from `entry` that is longer than `need` bytes and saves more than
// best.saving. Candidates come newest first, so one no longer than the best so far cannot be
// better, and a single byte at `need` rules out most of them.
template <bool Windowed>
void walkChain(const uint8_t* data, const uint32_t* chain, size_t mask, uint32_t base, size_t position, uint32_t entry,
               int depthMost, size_t limit, size_t need, Match& best) {
    const uint8_t* here = data + position;
    for (int depth = 0; depth < depthMost && entry >= base; ++depth) {
        const size_t candidate = entry - base;
        const size_t distance = position - candidate;
        if (Windowed && distance >= WindowSize) return;   // the rest are older still
        const uint8_t* there = data + candidate;
        entry = chain[candidate & mask];
        if (there[need] != here[need]) continue;
        const size_t length = matchLength(here, there, limit);
        if (length <= need) continue;
        const long saving = long(length) - long(referenceCost(length, distance));
        if (saving > best.saving) {
            best = {length, distance, saving};
            if (length >= NiceMatch || length == limit) return;
            need = length;
        }
    }
}

// Packs with chains whose heads have 2^HeadBits entries. A member under 1 MiB (never wider than
// the window) keeps a link for each of its positions; a larger one keeps them in a ring of the
// last 2 MiB, which holds every position a match may reach back to, and whose older links are
// never followed (a walk stops at the window's edge before it reads one).
template <int HeadBits, bool Windowed>
bool packChains(const uint8_t* data, size_t size, uint8_t escape, std::vector<uint8_t>& block) {
    ChainTables& t = chainTables;
    if (t.longHead.size() < (size_t(1) << HeadBits)) {
        t.longHead.assign(size_t(1) << HeadBits, 0);   // zeros: below any base
        t.shortHead.assign(size_t(1) << HeadBits, 0);
    }
    const size_t links = Windowed ? RingSize : size;
    const size_t mask = Windowed ? RingSize - 1 : ~size_t(0);
    if (t.longPrev.size() < links) {
        t.longPrev.resize(links);
        t.shortPrev.resize(links);
    }
    const int depthMost = Windowed ? LargeChainDepth : ChainDepth;
    const size_t secondLazyStep = Windowed ? 0 : SecondLazyStep;
    if (t.base == 0 || uint64_t(t.base) + size >= 0xFFFFFFFFu) {
        std::fill(t.longHead.begin(), t.longHead.end(), 0);
        std::fill(t.shortHead.begin(), t.shortHead.end(), 0);
        t.base = 1;
    }
    const uint32_t base = t.base;
    t.base += uint32_t(size);
    uint32_t* const longHead = t.longHead.data();
    uint32_t* const shortHead = t.shortHead.data();
    uint32_t* const longPrev = t.longPrev.data();
    uint32_t* const shortPrev = t.shortPrev.data();
    const size_t searchEnd = size - 8;   // a match starts where eight bytes can be read; the rest are literals
    size_t built = 0;                    // every position below this is in the chains, or was skimmed
    // Lays the chains up to `end`, in a loop that makes no decisions.
    auto buildTo = [&](size_t end) {
        if (end > searchEnd) end = searchEnd;
        for (; built < end; ++built) {
            const uint64_t v = read64(data + built);
            const uint32_t longHash = uint32_t(((v << (64 - 8 * ChainBytes)) * 0x9E3779B185EBCA87ull) >> (64 - HeadBits));
            const uint32_t shortHash = (uint32_t(v) * 2654435761u) >> (32 - HeadBits);
            longPrev[built & mask] = longHead[longHash];
            longHead[longHash] = base + uint32_t(built);
            shortPrev[built & mask] = shortHead[shortHash];
            shortHead[shortHash] = base + uint32_t(built);
        }
    };

    BlockCode code(block, size, escape);
    auto limitAt = [size](size_t position) { return size - position < MaxMatch ? size - position : MaxMatch; };
    size_t position = 0;
    size_t anchor = 0;   // the first byte not yet written
    size_t misses = 0;
    while (position < searchEnd) {
        // The chains run ahead of the parse in stretches; while it skims, only the bytes it looks at join.
        if (position + 2 >= built) buildTo(misses < SkimFrom ? position + BuildAhead : position + 3);
        const uint32_t shortEntry = shortPrev[position & mask];
        const size_t shortCandidate = shortEntry >= base ? shortEntry - base : position;
        const uint64_t x = read64(data + shortCandidate) ^ read64(data + position);
        Match match;
        if (shortEntry >= base && uint32_t(x) == 0 && (!Windowed || position - shortCandidate < WindowSize)) {
            const size_t limit = limitAt(position);
            const size_t length = x ? size_t(__builtin_ctzll(x) >> 3) : matchLength(data + position, data + shortCandidate, limit, 8);
            const size_t distance = position - shortCandidate;
            const long saving = long(length) - long(referenceCost(length, distance));
            if (saving > 0) match = {length, distance, saving};
            if (length < NiceMatch && length < limit)
                walkChain<Windowed>(data, longPrev, mask, base, position, longPrev[position & mask], depthMost, limit,
                                    length >= ChainBytes ? length : MinMatch - 1, match);
        }
        if (match.saving <= 0) {
            // Long stretches without matches are skimmed faster, as such data rarely pack; a match
            // found after a skip still takes in the skipped bytes it covers (below).
            const size_t step = 1 + (misses >> SkipShift);
            position += step;
            if (step > 1 && built < position) built = position < searchEnd ? position : searchEnd;
            ++misses;
            continue;
        }
        misses = 0;
        // Lazy matching: a match one byte on is taken if it saves two bytes more (worth the
        // literal), one two bytes on for a short match if it saves three more. So a candidate
        // there must be longer than the current saving and four (or five) bytes; `betterAt` finds
        // such a match `step` bytes on, if there is one.
        auto betterAt = [&](size_t step) {
            Match better;
            better.saving = match.saving + long(step);
            const size_t at = position + step, need = size_t(match.saving) + 3 + step;
            if (need < limitAt(at))
                walkChain<Windowed>(data, longPrev, mask, base, at, longPrev[at & mask], depthMost, limitAt(at), need, better);
            return better;
        };
        while (match.length < LazyLimit && position + 1 < searchEnd) {
            if (position + 2 >= built) buildTo(position + 3);
            if (const Match next = betterAt(1); next.length != 0) {
                ++position;
                match = next;
                continue;
            }
            if (match.length < secondLazyStep && position + 2 < searchEnd) {
                if (const Match after = betterAt(2); after.length != 0) {
                    position += 2;
                    match = after;
                    continue;
                }
            }
            break;
        }
        // A match also covers the literals before it that repeat the bytes before its source.
        while (position > anchor && position > match.distance && match.length < MaxMatch &&
               data[position - 1] == data[position - 1 - match.distance]) {
            --position;
            ++match.length;
        }
        if (!code.take(data + anchor, position - anchor, match)) return false;
        position += match.length;
        anchor = position;
    }
    return code.finish(data + anchor, size - anchor);
}

}  // namespace

bool packBlock(const uint8_t* data, size_t size, std::vector<uint8_t>& block) {
    block.clear();
    if (size < 16 || size > 0xFFFFFFF0u) return false;
    // A large member packs only if some of its samples, spread evenly over it, pack on their own:
    // the game's music does not, and is then stored without searching all of it. The samples also
    // pick its search: where they pack by less than a quarter in all (noisy sound), the rows, which
    // skim such data at less cost; otherwise the chains, which find more.
    bool packsLittle = false;
    if (size >= TrialSize) {
        bool anyPacks = false;
        size_t sampled = 0;   // the samples' bytes as they would be kept
        for (size_t k = 0; k < SampleCount; ++k) {
            const bool packs = packBlock(data + (size - SampleSize) / (SampleCount - 1) * k, SampleSize, block);
            anyPacks = anyPacks || packs;
            sampled += packs ? block.size() : SampleSize;
        }
        block.clear();
        if (!anyPacks) return false;
        packsLittle = sampled > SampleCount * SampleSize / 4 * 3;
    }
    // The rarest byte value escapes: it costs two bytes each time it appears as a literal.
    const uint8_t escape = rarestByte(data, size);

    // Tables as small as the member allows, so that they stay near at hand.
    if (size <= (size_t(1) << 12)) return packChains<12, false>(data, size, escape, block);
    if (size <= (size_t(1) << 14)) return packChains<14, false>(data, size, escape, block);
    if (size < WindowSize) return packChains<16, false>(data, size, escape, block);
    if (packsLittle) {
        RowFinder finder(data, size);
        return packWith(finder, data, size, escape, block);
    }
    return packChains<LargeHeadBits, true>(data, size, escape, block);
}
