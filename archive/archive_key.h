// The archive key setting: the one place where the bytes that scramble every archive are chosen.
// The game and the archive tool both build their keys from this table.
#pragma once
#include <cstdint>

struct ArchiveKey {
    uint8_t bytes[12];
};

// One per-position transform of makeArchiveKey: complement, then rotate left, then XOR.
struct KeyTransform {
    bool complement;
    uint8_t rotateLeft;   // 0..7
    uint8_t mask;         // 0 = no XOR
};

struct ArchiveKeySetting {
    uint8_t fillByte;                // the key string's stand-in when none is given
    KeyTransform transforms[12];     // applied to key byte i
    uint8_t fallbackByte;            // every byte of the fallback key
};

// Each transform uses one or two of the three steps (documented in docs/archive-format.md).
inline constexpr ArchiveKeySetting archiveKeySetting = {
    0x5B,
    {
        {true, 0, 0x00},  {false, 3, 0x00}, {false, 0, 0xC6}, {true, 5, 0x00},
        {false, 1, 0x39}, {true, 0, 0x72},  {false, 6, 0x00}, {false, 0, 0x1D},
        {true, 2, 0x00},  {false, 7, 0xA4}, {true, 0, 0x4E},  {false, 4, 0x00},
    },
    0x9D,
};
