// Archive decoding: the key, scrambling by position, and unpacking of hand-made and packed blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "archive/archive_files.h"
#include "archive/archive_writer.h"
#include "bench/archive_coder_before.h"
#include "tests/archive_support_test.h"

using namespace archive_test;

TEST(ArchiveKey, KeyStringsRepeatAndTheDefaultComesFromTheSetting) {
    // With every transform undone, a key string shows through as the spelled-out rule says.
    auto raw = [](const char* s) {
        ArchiveKey key = makeArchiveKey(s);
        for (int i = 0; i < 12; ++i) {
            const KeyTransform& t = archiveKeySetting.transforms[i];
            uint8_t b = uint8_t(key.bytes[i] ^ t.mask);
            const unsigned r = t.rotateLeft & 7;
            b = r ? uint8_t((b >> r) | (b << (8 - r))) : b;
            if (t.complement) b = uint8_t(~b);
            key.bytes[i] = b;
        }
        return std::string(reinterpret_cast<const char*>(key.bytes), 12);
    };
    EXPECT_EQ(raw("abcde"), "abcdeabcdeab");
    EXPECT_EQ(raw("k"), "kkkkkkkkkkkk");
    EXPECT_EQ(raw("0123456789AB"), "0123456789AB");
    EXPECT_EQ(raw("0123456789ABCDEF"), "0123456789AB");
    EXPECT_EQ(raw(nullptr), std::string(12, char(archiveKeySetting.fillByte)));
    EXPECT_EQ(raw(""), std::string(12, char(archiveKeySetting.fillByte)));
    const ArchiveKey fallback = fallbackArchiveKey();
    for (uint8_t b : fallback.bytes) EXPECT_EQ(b, archiveKeySetting.fallbackByte);
    EXPECT_NE(std::memcmp(makeArchiveKey(nullptr).bytes, fallback.bytes, 12), 0);
}

TEST(ArchiveScrambling, PositionsPickTheKeyBytes) {
    ArchiveKey key;
    for (int i = 0; i < 12; ++i) key.bytes[i] = uint8_t(0x10 + i);
    uint8_t bytes[11] = {};
    unscramble(bytes, 11, 11, key);
    const uint8_t expected[11] = {0x1B, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19};
    EXPECT_EQ(std::memcmp(bytes, expected, 11), 0);

    // Long ranges at every starting phase agree with the byte-by-byte rule, and twice is nothing.
    const std::vector<uint8_t> original = noiseBytes(1000);
    for (uint64_t position : {0ull, 1ull, 5ull, 11ull, 12ull, 4095ull, 0xFFFFFFFFull}) {
        for (size_t length : {0u, 1u, 12u, 13u, 999u}) {
            std::vector<uint8_t> fast(original.begin(), original.begin() + long(length));
            unscramble(fast.data(), fast.size(), position, key);
            for (size_t i = 0; i < length; ++i)
                ASSERT_EQ(fast[i], uint8_t(original[i] ^ key.bytes[(position + i) % 12])) << position << "+" << i;
            unscramble(fast.data(), fast.size(), position, key);
            EXPECT_TRUE(std::equal(fast.begin(), fast.end(), original.begin())) << position;
        }
    }
}

namespace {

std::vector<uint8_t> block(uint32_t originalSize, uint8_t escape, std::vector<uint8_t> code, int sizeDelta = 0) {
    std::vector<uint8_t> out(9);
    const uint32_t blockSize = uint32_t(int(9 + code.size()) + sizeDelta);
    for (int i = 0; i < 4; ++i) {
        out[size_t(i)] = uint8_t(originalSize >> (8 * i));
        out[size_t(4 + i)] = uint8_t(blockSize >> (8 * i));
    }
    out[8] = escape;
    out.insert(out.end(), code.begin(), code.end());
    return out;
}

struct UnpackCase {
    const char* name;
    std::vector<uint8_t> block;
    long long result;
    std::vector<uint8_t> output;
};

}  // namespace

TEST(ArchiveUnpack, HandMadeBlocks) {
    std::vector<uint8_t> sixty(69, 'A');
    std::vector<uint8_t> farCopy(4661 + 69);
    for (size_t i = 0; i < 4661; ++i) farCopy[i] = uint8_t(i * 7);
    for (size_t i = 0; i < 69; ++i) farCopy[4661 + i] = farCopy[i];
    std::vector<uint8_t> farCode(farCopy.begin(), farCopy.begin() + 4661);
    for (uint8_t& b : farCode)
        if (b == 0x10) b = 0x11;   // keep the escape out of the literals
    for (size_t i = 0; i < 4661; ++i) farCopy[i] = farCode[i];
    for (size_t i = 0; i < 69; ++i) farCopy[4661 + i] = farCopy[i];
    farCode.insert(farCode.end(), {0x10, 0x0D, 0x02, 0x34, 0x12});

    // 70000 literals, then 4 bytes from 65537 back: selector 2, distance bytes 00 00 01.
    std::vector<uint8_t> threeByte(70000);
    for (size_t i = 0; i < threeByte.size(); ++i) threeByte[i] = uint8_t(0x20 + i % 200);
    std::vector<uint8_t> threeByteCode = threeByte;
    threeByteCode.insert(threeByteCode.end(), {0x10, 0x02, 0x00, 0x00, 0x01});
    for (size_t i = 0; i < 4; ++i) threeByte.push_back(threeByte[threeByte.size() - 65537]);

    const UnpackCase cases[] = {
        {"escaped literal", block(1, 0x10, {0x10, 0x10}), 1, {0x10}},
        {"short reference above the escape", block(12, 0x10, {1, 2, 3, 4, 5, 6, 0x10, 0x11, 0x05}), 12,
         {1, 2, 3, 4, 5, 6, 1, 2, 3, 4, 5, 6}},
        {"long reference with a length byte, two distance bytes", block(uint32_t(farCopy.size()), 0x10, farCode),
         (long long)farCopy.size(), farCopy},
        {"distance 1 repeats the last byte", block(11, 0x10, {0x41, 0x10, (6 << 3) + 1, 0}), 11,
         std::vector<uint8_t>(11, 0x41)},
        {"distance 3 overlaps", block(10, 0x10, {1, 2, 3, 0x10, (3 << 3) + 1, 2}), 10, {1, 2, 3, 1, 2, 3, 1, 2, 3, 1}},
        {"three distance bytes", block(uint32_t(threeByte.size()), 0x10, threeByteCode), (long long)threeByte.size(),
         threeByte},
        {"empty block", block(0, 0x10, {}), 0, {}},
        {"escape 0: every Y above it is one more", block(6, 0x00, {7, 8, 0x00, 0x01, 0x01}), 6, {7, 8, 7, 8, 7, 8}},
        {"escape 0xFF", block(2, 0xFF, {0xFF, 0xFF, 0x00}), 2, {0xFF, 0x00}},
        {"selector 3 is refused", block(8, 0x10, {1, 2, 3, 4, 0x10, 0x03, 0}), -1, {}},
        {"distance before the output's start", block(8, 0x10, {1, 2, 3, 0x10, 0x00, 3}), -1, {}},
        {"output past originalSize", block(5, 0x10, {1, 2, 3, 0x10, 0x00, 2}), -1, {}},
        {"escape as the last code byte", block(1, 0x10, {1, 0x10}), -1, {}},
        {"reference cut before its length byte", block(4, 0x10, {1, 0x10, 0x04}), -1, {}},
        {"reference cut in its distance", block(9, 0x10, {1, 0x10, 0x01, 0}), -1, {}},
        {"literal past originalSize", block(2, 0x10, {1, 2, 3}), -1, {}},
        {"code ends before originalSize", block(5, 0x10, {1, 2, 3}), -1, {}},
        {"blockSize below the head", block(0, 0x10, {}, -3), -1, {}},
        {"blockSize past the bytes there are", block(3, 0x10, {1, 2, 3}, 5), -1, {}},
    };
    for (const UnpackCase& c : cases) {
        // The buffer holds what the head declares, followed by guard bytes that must stay.
        const size_t capacity = size_t(packedOriginalSize(c.block.data(), c.block.size()));
        std::vector<uint8_t> out(capacity + 16, 0xEE);
        const long long size = unpack(c.block.data(), c.block.size(), out.data(), capacity);
        EXPECT_EQ(size, c.result) << c.name;
        if (c.result >= 0) {
            EXPECT_TRUE(std::equal(c.output.begin(), c.output.end(), out.begin())) << c.name;
        }
        for (size_t i = capacity; i < out.size(); ++i) ASSERT_EQ(out[i], 0xEE) << c.name << ": wrote past the end";
    }
    EXPECT_EQ(unpack(block(4, 0x10, {}).data(), 9, nullptr, 0), 4) << "no destination: the size only";
    EXPECT_EQ(unpack(block(4, 0x10, {}).data(), 5, nullptr, 0), -1) << "too short for a head";
    const std::vector<uint8_t> tooBig = block(100, 0x10, {1});
    std::vector<uint8_t> small(10);
    EXPECT_EQ(unpack(tooBig.data(), tooBig.size(), small.data(), small.size()), -1) << "capacity is a limit";
}

TEST(ArchiveUnpack, LongShortDistanceCopiesMatchTheByteRule) {
    // Every distance 1..40 with the longest length: the doubling copy must equal the slow rule.
    for (size_t distance = 1; distance <= 40; ++distance) {
        std::vector<uint8_t> code;
        for (size_t i = 0; i < distance; ++i) code.push_back(uint8_t(0x20 + i));
        // Length 8195: D = 31 << 3 | 4 (a length byte of 255), selector 0; Y = D + 1 above escape 0x01.
        code.insert(code.end(), {0x01, uint8_t((31 << 3 | 4) + 1), 255, uint8_t(distance - 1)});
        const std::vector<uint8_t> b = block(uint32_t(distance + 8195), 0x01, code);
        std::vector<uint8_t> out(distance + 8195);
        ASSERT_EQ(unpack(b.data(), b.size(), out.data(), out.size()), (long long)out.size()) << distance;
        for (size_t i = distance; i < out.size(); ++i) ASSERT_EQ(out[i], out[i - distance]) << distance << " at " << i;
    }
}

// The code rule applied one byte at a time, for comparison with the word-wide unpacker.
std::vector<uint8_t> unpackByTheRule(const std::vector<uint8_t>& code, uint8_t escape) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i < code.size();) {
        if (code[i] != escape) {
            out.push_back(code[i++]);
            continue;
        }
        const uint8_t y = code[i + 1];
        i += 2;
        if (y == escape) {
            out.push_back(escape);
            continue;
        }
        const unsigned d = y > escape ? y - 1u : y;
        size_t length = (d >> 3) + 4;
        if (d & 4) length += size_t(code[i++]) * 32;
        size_t distance = 0;
        for (unsigned k = 0; k <= (d & 3); ++k) distance |= size_t(code[i++]) << (8 * k);
        distance += 1;
        for (size_t k = 0; k < length; ++k) out.push_back(out[out.size() - distance]);
    }
    return out;
}

TEST(ArchiveUnpack, WordWideCopiesMatchTheByteRuleEverywhere) {
    // Random well-formed code: literal runs of 0 to 40 bytes (escape codes among them, escaped),
    // back-references of every distance up to 70 and lengths up to 90, and a few far ones; the
    // output buffer exactly the content's size, so that the ends are met by every kind of copy.
    uint32_t x = 2024;
    auto next = [&x](uint32_t n) {
        x = x * 1664525u + 1013904223u;
        return (x >> 8) % n;
    };
    for (int round = 0; round < 300; ++round) {
        const uint8_t escape = uint8_t(next(256));
        std::vector<uint8_t> code;
        size_t produced = 0;
        for (int item = 0; item < 60; ++item) {
            const size_t run = next(41);
            for (size_t k = 0; k < run; ++k) {
                const uint8_t v = next(6) == 0 ? escape : uint8_t(next(256));
                code.push_back(v);
                if (v == escape) code.push_back(escape);
            }
            produced += run;
            if (produced == 0) continue;
            const size_t distance = next(8) == 0 ? 1 + next(uint32_t(produced)) : 1 + next(uint32_t(std::min<size_t>(produced, 70)));
            const size_t length = 4 + next(87);
            const size_t l = length - 4;
            const size_t v = distance - 1;
            const unsigned selector = v < 256 ? 0 : 1;
            const unsigned d = unsigned((l >= 32 ? (l & 31) : l) << 3) | (l >= 32 ? 4u : 0u) | selector;
            code.push_back(escape);
            code.push_back(uint8_t(d >= escape ? d + 1 : d));
            if (l >= 32) code.push_back(uint8_t(l >> 5));
            for (unsigned k = 0; k <= selector; ++k) code.push_back(uint8_t(v >> (8 * k)));
            produced += length;
        }
        const std::vector<uint8_t> expected = unpackByTheRule(code, escape);
        ASSERT_EQ(expected.size(), produced);
        const std::vector<uint8_t> b = block(uint32_t(produced), escape, code);
        std::vector<uint8_t> out(produced);
        ASSERT_EQ(unpack(b.data(), b.size(), out.data(), out.size()), (long long)produced) << round;
        ASSERT_TRUE(out == expected) << "round " << round;
        // One byte less of room than the content needs: refused, whatever the last copy is.
        if (produced > 0) {
            std::vector<uint8_t> shortOut(produced - 1);
            const std::vector<uint8_t> tooLong = block(uint32_t(produced - 1), escape, code);
            EXPECT_EQ(unpack(tooLong.data(), tooLong.size(), shortOut.data(), shortOut.size()), -1) << round;
        }
    }
}

TEST(ArchivePack, PackedBlocksUnpackToTheirContent) {
    struct Sample { const char* name; std::vector<uint8_t> bytes; bool packs; };
    std::vector<uint8_t> allEscapes(5000);
    for (size_t i = 0; i < allEscapes.size(); ++i) allEscapes[i] = uint8_t(i);   // every value equally often
    std::vector<uint8_t> sawtooth(300000);
    for (size_t i = 0; i < sawtooth.size(); ++i) sawtooth[i] = uint8_t((i * i) >> 9);
    const Sample samples[] = {
        {"text", packableBytes(200000), true},
        {"one byte repeated", std::vector<uint8_t>(100000, 0x33), true},
        {"every byte value", allEscapes, true},
        {"noise", noiseBytes(100000), false},
        {"sawtooth", sawtooth, true},
        {"tiny", bytesOf("abc"), false},
        {"far repeats", [] {
             std::vector<uint8_t> v = noiseBytes(70000, 3);
             std::vector<uint8_t> again(v.begin(), v.begin() + 70000);
             v.insert(v.end(), again.begin(), again.end());
             return v;
         }(), true},
    };
    // 2000 bytes of noise followed by their first k bytes again: one match saves a few bytes,
    // less than the block's 9-byte head until k = 16. A block that is not smaller than its
    // content is not kept (before the fix blocks up to 8 bytes larger were).
    auto repeatedStart = [](size_t k) {
        std::mt19937 random(7);
        std::vector<uint8_t> v(2000);
        for (uint8_t& b : v) b = uint8_t(random());
        for (size_t i = 0; i < k; ++i) v.push_back(v[i]);
        return v;
    };
    const Sample nearlyEven[] = {
        {"noise and 7 bytes again (block 8 bytes larger)", repeatedStart(7), false},
        {"noise and 12 bytes again (block 3 bytes larger)", repeatedStart(12), false},
        {"noise and 15 bytes again (block as large)", repeatedStart(15), false},
        {"noise and 16 bytes again (block 1 byte smaller)", repeatedStart(16), true},
    };
    std::vector<Sample> all(std::begin(samples), std::end(samples));
    all.insert(all.end(), std::begin(nearlyEven), std::end(nearlyEven));
    for (const Sample& s : all) {
        std::vector<uint8_t> packed;
        const bool packs = packBlock(s.bytes.data(), s.bytes.size(), packed);
        EXPECT_EQ(packs, s.packs) << s.name;
        if (!packs) continue;
        EXPECT_LT(packed.size(), s.bytes.size()) << s.name;
        std::vector<uint8_t> out(s.bytes.size());
        ASSERT_EQ(unpack(packed.data(), packed.size(), out.data(), out.size()), (long long)s.bytes.size()) << s.name;
        EXPECT_TRUE(out == s.bytes) << s.name;
    }
}

TEST(ArchivePack, EveryUnpackerReadsWhatThePackerWrites) {
    // Members under 1 MiB keep a chain link for every position; larger ones are first tried on
    // samples, then keep the links of the last 2 MiB only, or search rows where the samples pack
    // only a little. Each block is read by today's unpacker, by the unpacker as it was before and
    // by the code rule one byte at a time, and each must give the content back.
    auto joined = [](std::vector<std::vector<uint8_t>> parts) {
        std::vector<uint8_t> v;
        for (const auto& p : parts) v.insert(v.end(), p.begin(), p.end());
        return v;
    };
    std::vector<uint8_t> escapes(40000);   // every byte value equally often, in runs and alone
    for (size_t i = 0; i < escapes.size(); ++i) escapes[i] = uint8_t(i % 7 == 0 ? i / 7 : i);
    const std::vector<uint8_t> noise = noiseBytes(300000, 11);
    const std::vector<uint8_t> far = noiseBytes(600000, 14);
    struct Sample { const char* name; std::vector<uint8_t> bytes; };
    const Sample samples[] = {
        {"short text (chains)", packableBytes(6000, 3)},
        {"long text (chains)", packableBytes(400000, 6)},
        {"text just under 1 MiB (chains)", packableBytes((1 << 20) - 1, 4)},
        {"text of 1 MiB (samples, then the last 2 MiB of links)", packableBytes(1 << 20, 5)},
        {"escape codes everywhere", escapes},
        {"runs longer than the longest copy", joined({std::vector<uint8_t>(20000, 0), noiseBytes(100, 2), std::vector<uint8_t>(9000, 9)})},
        {"repeats 64 KiB to 1 MiB back (three distance bytes)", joined({noise, noiseBytes(200000, 12), noise})},
        {"a large member whose samples pack", joined({noiseBytes(1 << 20, 13), packableBytes(1 << 20, 7)})},
        {"a member longer than the links it keeps, a repeat just inside the window",
         joined({packableBytes(1 << 20, 8), far, noiseBytes(440000, 15), far, packableBytes(1 << 20, 9)})},
        {"a large member whose samples pack only a little (rows)",
         joined({noiseBytes(3 << 19, 16), packableBytes(64 << 10, 10)})},
    };
    for (const Sample& s : samples) {
        std::vector<uint8_t> packed;
        ASSERT_TRUE(packBlock(s.bytes.data(), s.bytes.size(), packed)) << s.name;
        ASSERT_LT(packed.size(), s.bytes.size()) << s.name;
        std::vector<uint8_t> now(s.bytes.size()), before(s.bytes.size());
        ASSERT_EQ(unpack(packed.data(), packed.size(), now.data(), now.size()), (long long)s.bytes.size()) << s.name;
        EXPECT_TRUE(now == s.bytes) << s.name;
        ASSERT_EQ(coder_before::unpackBefore(packed.data(), packed.size(), before.data(), before.size()), (long long)s.bytes.size()) << s.name;
        EXPECT_TRUE(before == s.bytes) << s.name;
        const std::vector<uint8_t> code(packed.begin() + PackedBlockHeadSize, packed.end());
        EXPECT_TRUE(unpackByTheRule(code, packed[8]) == s.bytes) << s.name;
    }
}

TEST(ArchivePack, LargeMembersWhoseSamplesDoNotPackAreStored) {
    // Sixteen samples of 16 KiB, spread evenly, decide for a member of 1 MiB or more: where none
    // packs on its own the member is stored, as the game's music is. Below 1 MiB every member is
    // searched whole, so a repeat that a sample would miss still packs.
    std::vector<uint8_t> packed;
    const std::vector<uint8_t> noise = noiseBytes(2 << 20, 21);
    EXPECT_FALSE(packBlock(noise.data(), noise.size(), packed));
    // 60 KB repeated between the samples (they lie about 139 KB apart): stored all the same.
    std::vector<uint8_t> hidden = noise;
    const size_t gap = (hidden.size() - (16 << 10)) / 15;
    std::copy(hidden.begin() + long(gap + (20 << 10)), hidden.begin() + long(gap + (80 << 10)), hidden.begin() + long(3 * gap + (20 << 10)));
    EXPECT_FALSE(packBlock(hidden.data(), hidden.size(), packed));
    hidden.resize((1 << 20) - 1);   // below 1 MiB the whole member is searched: the repeat packs
    EXPECT_TRUE(packBlock(hidden.data(), hidden.size(), packed));
    std::vector<uint8_t> repeatedOnce = noiseBytes((1 << 20) / 2 - 1, 22);
    repeatedOnce.insert(repeatedOnce.end(), repeatedOnce.begin(), repeatedOnce.end());
    EXPECT_TRUE(packBlock(repeatedOnce.data(), repeatedOnce.size(), packed));
    std::vector<uint8_t> out(repeatedOnce.size());
    ASSERT_EQ(unpack(packed.data(), packed.size(), out.data(), out.size()), (long long)out.size());
    EXPECT_TRUE(out == repeatedOnce);
}
