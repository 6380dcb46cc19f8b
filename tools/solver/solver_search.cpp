// The solver's search: breadth-first over player moves, each simulated frame by frame on the
// game's own rules, with states told apart by a hash of what the rules read. A stored state is
// the packed difference from the stage as loaded; only the layer being expanded keeps its states,
// every older state keeps its hash, its parent and its frames, and a solution's moves are found
// again by replaying the chain from the root.
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <sched.h>
#endif
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>
#include <climits>
#include <deque>
#include <iterator>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

#include "common/game_state.h"
#include "common/input.h"
#include "rules/rules.h"
#include "stage/stage.h"
#include "tools/solver/solver_internal.h"

namespace {

// ---- kinds -------------------------------------------------------------------------------

// (The families by the names the stage model gives them; each coloured family comes in three.)
bool isBoardKind(int kind) { return kind >= Board && kind < Board + 3; }
bool isAnyWallKind(int kind) { return kind >= Wall && kind < WallInverse + 3; }
bool isAnySwitchBlockKind(int kind) { return kind >= SwitchBlock && kind < SwitchBlockInverse + 3; }
// Switches, walls and switch blocks, the gimmicks that follow the switches.
bool isGimmickKind(int kind) { return kind >= Switch && kind < SwitchBlockInverse + 3; }

// The state slots a kind's rules change (and so the ones a stored state keeps).
bool usesSlot1(int kind) { return isBoardKind(kind) || isGimmickKind(kind) || kind == BeamBlock || kind == Explosion; }
bool usesSlot2(int kind) { return isAnyWallKind(kind) || isAnySwitchBlockKind(kind); }

// Kinds whose objects can change in play (the others are fixed for the whole stage).
bool isDynamicKind(int kind) {
    return isPieceKind(kind) || isBoardKind(kind) || isGimmickKind(kind) || kind == Bomb || kind == BeamBlock
        || kind == Explosion || kind == Removed;
}

// One step of the hash that tells states apart (and keys the walks and flights).
void mixHash(uint64_t& h, int64_t v) {
    h ^= static_cast<uint64_t>(v) + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 31;
}
// Two 32-bit values in one step (the step is one to one in the word it takes).
void mixPair(uint64_t& h, int32_t a, int32_t b) {
    mixHash(h, static_cast<int64_t>(static_cast<uint32_t>(a) | static_cast<uint64_t>(static_cast<uint32_t>(b)) << 32));
}

// ---- tables keyed by state hashes ------------------------------------------------------------

// Open addressing over 64-bit hashes; the hash 0 is kept aside, as it marks an empty slot.
// Value void makes it a set.
template <class Value>
class HashTable {
    static constexpr bool HasValues = !std::is_void_v<Value>;
    using Stored = std::conditional_t<HasValues, Value, char>;

public:
    // The value stored for the key (for a set, any non-null pointer), or nullptr.
    Stored* find(uint64_t key) {
        if (key == 0) return hasZero_ ? &zeroValue_ : nullptr;
        if (keys_.empty()) return nullptr;
        for (size_t i = slotOf(key);; i = (i + 1) & mask_) {
            if (keys_[i] == key) return HasValues ? &values_[i] : &zeroValue_;
            if (keys_[i] == 0) return nullptr;
        }
    }
    bool contains(uint64_t key) { return find(key) != nullptr; }
    // The key must not be present yet.
    void insert(uint64_t key, const Stored& value = Stored{}) {
        if (key == 0) {
            hasZero_ = true;
            zeroValue_ = value;
            return;
        }
        if ((count_ + 1) * 4 > keys_.size() * 3) grow();
        place(key, value);
        ++count_;
    }
    void clear() {
        std::vector<uint64_t>().swap(keys_);
        std::vector<Stored>().swap(values_);
        count_ = 0;
        mask_ = 0;
        hasZero_ = false;
    }
    template <class Visit>
    void forEach(Visit visit) const {
        if (hasZero_) visit(uint64_t{0}, zeroValue_);
        for (size_t i = 0; i < keys_.size(); ++i)
            if (keys_[i] != 0) visit(keys_[i], HasValues ? values_[i] : zeroValue_);
    }
    size_t size() const { return count_ + (hasZero_ ? 1 : 0); }

private:
    size_t slotOf(uint64_t key) const { return static_cast<size_t>((key ^ (key >> 29)) * 0x9E3779B97F4A7C15ull >> 20) & mask_; }
    void place(uint64_t key, const Stored& value) {
        size_t i = slotOf(key);
        while (keys_[i] != 0) i = (i + 1) & mask_;
        keys_[i] = key;
        if (HasValues) values_[i] = value;
    }
    void grow() {
        std::vector<uint64_t> oldKeys(std::max<size_t>(1024, keys_.size() * 2), 0);
        std::vector<Stored> oldValues(HasValues ? oldKeys.size() : 0);
        oldKeys.swap(keys_);
        oldValues.swap(values_);
        mask_ = keys_.size() - 1;
        for (size_t i = 0; i < oldKeys.size(); ++i)
            if (oldKeys[i] != 0) place(oldKeys[i], HasValues ? oldValues[i] : Stored{});
    }

    std::vector<uint64_t> keys_;
    std::vector<Stored> values_;
    size_t count_ = 0, mask_ = 0;
    bool hasZero_ = false;
    Stored zeroValue_{};
};
using HashIndex = HashTable<uint32_t>;
using HashSet = HashTable<void>;

// ---- packed states ---------------------------------------------------------------------------

void putVarint(std::vector<uint8_t>& out, uint32_t v) {
    while (v >= 0x80) {
        out.push_back(static_cast<uint8_t>(v | 0x80));
        v >>= 7;
    }
    out.push_back(static_cast<uint8_t>(v));
}
uint32_t getVarint(const uint8_t*& p) {
    uint32_t v = 0;
    for (int shift = 0;; shift += 7) {
        const uint8_t b = *p++;
        v |= static_cast<uint32_t>(b & 0x7F) << shift;
        if ((b & 0x80) == 0) return v;
    }
}
uint32_t zigzag(int32_t v) { return (static_cast<uint32_t>(v) << 1) ^ static_cast<uint32_t>(v >> 31); }
int32_t unzigzag(uint32_t v) { return static_cast<int32_t>(v >> 1) ^ -static_cast<int32_t>(v & 1); }

// The values of an object that a stored state keeps: position, kind and the slots it changes
// (a piece: activity, facing, airborne, speeds; anything else: slots 1 and 2 where its kind uses
// them, as the others may hold anything from earlier stages). A piece's colours never change.
constexpr int ObjectFields = 8;
void objectFields(const StageObject& o, const ObjectState& s, int32_t v[ObjectFields]) {
    v[0] = o.x, v[1] = o.y, v[2] = o.kind;
    for (int k = 3; k < ObjectFields; ++k) v[k] = 0;
    if (isPieceKind(o.kind)) {
        v[3] = s.slot[SlotActivity], v[4] = s.slot[SlotFacing], v[5] = s.slot[SlotAirborne];
        v[6] = s.slot[SlotSpeedX], v[7] = s.slot[SlotSpeedY];
    } else {
        if (usesSlot1(o.kind)) v[3] = s.slot[1];
        if (usesSlot2(o.kind)) v[4] = s.slot[2];
    }
}

// Everything a move can change in the live stage, to fork a move and come back.
struct LiveState {
    std::vector<StageObject> objects;
    std::vector<ObjectState> states;
    std::vector<TerrainCell> terrain;   // only where bombs can change it
    uint32_t terrainVersion = 0;        // which terrain it holds (0: none yet)
    int32_t sleepSoundCountdown = 0;
    InputState input;
    GameState game;
};

struct StateCodec {
    const Stage* initial = nullptr;
    std::vector<int> dynamic;          // table indices worth storing
    std::vector<int> pieces;           // the table indices of the pieces as loaded (a piece may fall out)
    bool terrainCanChange = false;     // only bombs change the terrain
    std::vector<size_t> bombs;         // the dynamic objects (by place in `dynamic`) that are bombs
    std::vector<int32_t> base;         // objectFields of each dynamic object as loaded

    void setUp(const Stage& loaded) {
        initial = &loaded;
        dynamic.clear();
        pieces.clear();
        bombs.clear();
        terrainCanChange = false;
        const int count = loaded.objectCount < 0 ? 0 : std::min(loaded.objectCount, MaxObjects);
        for (int i = 0; i < count; ++i) {
            const int kind = loaded.objects[i].kind;
            const bool bomb = kind == Bomb || (kind == Piece1x1 && loaded.states[i].slot[SlotColour0] == MarkerBomb);
            if (bomb) {
                terrainCanChange = true;
                bombs.push_back(dynamic.size());
            }
            if (isDynamicKind(kind)) dynamic.push_back(i);
            if (isPieceKind(kind)) pieces.push_back(i);
        }
        base.resize(dynamic.size() * ObjectFields);
        for (size_t k = 0; k < dynamic.size(); ++k)
            objectFields(loaded.objects[dynamic[k]], loaded.states[dynamic[k]], &base[k * ObjectFields]);
    }

    // Appends the live stage's state: a bit per object that differs from the stage as loaded, and
    // for each of those a byte of which values differ, then the differences; the blown terrain
    // cells; the sleep sound's countdown.
    void pack(std::vector<uint8_t>& out) const {
        int32_t v[ObjectFields];
        const size_t mapAt = out.size();
        out.resize(mapAt + (dynamic.size() + 7) / 8, 0);
        for (size_t k = 0; k < dynamic.size(); ++k) {
            const int i = dynamic[k];
            objectFields(stage.objects[i], stage.states[i], v);
            const int32_t* b = &base[k * ObjectFields];
            uint8_t changed = 0;
            for (int f = 0; f < ObjectFields; ++f)
                if (v[f] != b[f]) changed |= static_cast<uint8_t>(1u << f);
            if (changed == 0) continue;
            out[mapAt + k / 8] |= static_cast<uint8_t>(1u << (k % 8));
            out.push_back(changed);
            for (int f = 0; f < ObjectFields; ++f)
                if (changed & (1u << f)) putVarint(out, zigzag(static_cast<int32_t>(static_cast<uint32_t>(v[f]) - static_cast<uint32_t>(b[f]))));
        }
        if (terrainCanChange) {
            const TerrainSummary& t = terrainSummary();
            out.insert(out.end(), t.packed.begin(), t.packed.end());
        }
        putVarint(out, zigzag(stage.sleepSoundCountdown));
    }

    // What a stored state and a move's key keep of the terrain, taken once for each version of
    // it: the blown cells, and their packed form. Usually the blown cells are just the blasts of
    // the bombs that have gone off (0); otherwise (a bomb piece that fell out of the field, say)
    // they are listed (1). (The bombs that have gone off no longer move: an explosion or a
    // removed object stays where it is.)
    struct TerrainSummary {
        uint32_t version = 0;
        std::vector<int32_t> blown;
        std::vector<uint8_t> packed;
    };
    mutable TerrainSummary summary;
    const TerrainSummary& terrainSummary() const {
        const uint32_t version = terrainVersion();
        if (summary.version == version) return summary;
        summary.version = version;
        summary.blown.clear();
        summary.packed.clear();
        bool blast[CellCount];
        blastCells(blast);
        bool asBlasts = true;
        for (int c = 0; c < CellCount; ++c) {
            if (blownCell(c)) summary.blown.push_back(c);
            if (blownCell(c) != (blast[c] && initialDiffersFromBlown(c))) asBlasts = false;
        }
        summary.packed.push_back(asBlasts ? 0 : 1);
        if (!asBlasts) {
            putVarint(summary.packed, static_cast<uint32_t>(summary.blown.size()));
            int last = 0;
            for (int c : summary.blown) {
                putVarint(summary.packed, static_cast<uint32_t>(c - last));
                last = c;
            }
        }
        return summary;
    }

    // The live stage from a packed state (fixed objects and pictures' counters as loaded).
    void unpack(const uint8_t* p) const {
        const uint8_t* map = p;
        p += (dynamic.size() + 7) / 8;
        for (size_t k = 0; k < dynamic.size(); ++k) {
            const int i = dynamic[k];
            StageObject& o = stage.objects[i];
            int32_t* slot = stage.states[i].slot;
            o = initial->objects[i];
            stage.states[i] = initial->states[i];
            int32_t v[ObjectFields];
            const int32_t* b = &base[k * ObjectFields];
            const uint8_t changed = (map[k / 8] & (1u << (k % 8))) ? *p++ : 0;
            for (int f = 0; f < ObjectFields; ++f)
                v[f] = (changed & (1u << f)) ? static_cast<int32_t>(static_cast<uint32_t>(b[f]) + static_cast<uint32_t>(unzigzag(getVarint(p))))
                                             : b[f];
            o.x = v[0], o.y = v[1], o.kind = v[2];
            if (isPieceKind(o.kind)) {
                slot[SlotActivity] = v[3], slot[SlotFacing] = v[4], slot[SlotAirborne] = v[5];
                slot[SlotSpeedX] = v[6], slot[SlotSpeedY] = v[7];
            } else {
                if (usesSlot1(o.kind)) slot[1] = v[3];
                if (usesSlot2(o.kind)) slot[2] = v[4];
            }
        }
        if (terrainCanChange) {
            std::memcpy(stage.terrain, initial->terrain, sizeof stage.terrain);
            newTerrainVersion();
            if (*p++ == 0) {
                bool blast[CellCount];
                blastCells(blast);
                for (int c = 0; c < CellCount; ++c)
                    if (blast[c]) blowCell(c);
            } else {
                const uint32_t blown = getVarint(p);
                for (uint32_t n = 0, c = 0; n < blown; ++n) {
                    c += getVarint(p);
                    if (c < static_cast<uint32_t>(CellCount)) blowCell(static_cast<int>(c));
                }
            }
        }
        stage.sleepSoundCountdown = unzigzag(getVarint(p));
    }

    // The cells within the blasts of the bombs that have gone off, as the live objects show them:
    // a bomb turns into an explosion (later removed) placed BlastOffset pixels up and left of the
    // corner of the middle cell of the 5 x 5 cells it blows away.
    static constexpr int BlastOffset = 72;
    void blastCells(bool blast[CellCount]) const {
        std::fill(blast, blast + CellCount, false);
        for (size_t k : bombs) {
            const StageObject& o = stage.objects[dynamic[k]];
            if (o.kind != Explosion && o.kind != Removed) continue;
            const int bc = cellOf(o.x + BlastOffset), br = cellOf(o.y + BlastOffset);
            for (int i = -2; i <= 2; ++i)
                for (int j = -2; j <= 2; ++j)
                    if (cellInField(bc + i, br + j)) blast[cellIndex(bc + i, br + j)] = true;
        }
    }
    void blowCell(int c) const {
        stage.terrain[c].colour = stage.backdropColour;
        stage.terrain[c].solid = 0;
    }
    bool initialDiffersFromBlown(int c) const {
        return initial->terrain[c].solid != 0 || initial->terrain[c].colour != initial->backdropColour;
    }

    bool blownCell(int c) const {
        return stage.terrain[c].solid != initial->terrain[c].solid || stage.terrain[c].colour != initial->terrain[c].colour;
    }

    // The length of a packed state.
    size_t packedSize(const uint8_t* start) const {
        const uint8_t* p = start + (dynamic.size() + 7) / 8;
        for (size_t k = 0; k < dynamic.size(); ++k) {
            if ((start[k / 8] & (1u << (k % 8))) == 0) continue;
            const uint8_t changed = *p++;
            for (int f = 0; f < ObjectFields; ++f)
                if (changed & (1u << f)) getVarint(p);
        }
        if (terrainCanChange && *p++ != 0) {
            const uint32_t blown = getVarint(p);
            for (uint32_t n = 0; n < blown; ++n) getVarint(p);
        }
        getVarint(p);
        return static_cast<size_t>(p - start);
    }

    // How many bombs have gone off: the terrain changes only when this grows.
    int blastCount() const {
        int n = 0;
        for (size_t k : bombs) n += stage.objects[dynamic[k]].kind == Explosion || stage.objects[dynamic[k]].kind == Removed;
        return n;
    }
    // The terrain's version: a number for each terrain the live stage has held, new when a bomb
    // goes off (the only rule that changes the terrain turns its bomb into an explosion, so the
    // count of bombs gone off grows) or a stored state is unpacked; a captured state keeps the
    // number of the terrain it holds. What is derived from the terrain is taken again only when
    // its version has changed, and a terrain is copied only where another version is held.
    mutable uint32_t liveVersion = 0, lastVersion = 0;
    mutable int versionBlasts = -1;
    uint32_t terrainVersion() const {
        if (!terrainCanChange) return 1;
        const int blasts = blastCount();
        if (blasts != versionBlasts || liveVersion == 0) {
            versionBlasts = blasts;
            liveVersion = ++lastVersion;
        }
        return liveVersion;
    }
    void newTerrainVersion() const {
        versionBlasts = -1;
        liveVersion = 0;
    }
    // The terrain cells whose solidity differs from the stage as loaded, for the terrain's version.
    mutable uint32_t diffVersion = 0;
    mutable std::vector<int32_t> solidDiff;

    void capture(LiveState& live) const {
        live.objects.resize(dynamic.size());
        live.states.resize(dynamic.size());
        for (size_t k = 0; k < dynamic.size(); ++k) {
            live.objects[k] = stage.objects[dynamic[k]];
            live.states[k] = stage.states[dynamic[k]];
        }
        if (terrainCanChange) {
            const uint32_t version = terrainVersion();
            if (live.terrainVersion != version) {
                live.terrain.assign(stage.terrain, stage.terrain + CellCount);
                live.terrainVersion = version;
            }
        }
        live.sleepSoundCountdown = stage.sleepSoundCountdown;
        live.input = input;
        live.game = game;
    }
    void apply(const LiveState& live) const {
        const uint32_t version = terrainVersion();   // (of the objects as they are, before they are restored)
        for (size_t k = 0; k < dynamic.size(); ++k) {
            stage.objects[dynamic[k]] = live.objects[k];
            stage.states[dynamic[k]] = live.states[k];
        }
        if (terrainCanChange && live.terrainVersion != version) {
            std::copy(live.terrain.begin(), live.terrain.end(), stage.terrain);
            liveVersion = live.terrainVersion;
            versionBlasts = blastCount();
        }
        stage.sleepSoundCountdown = live.sleepSoundCountdown;
        input = live.input;
        game = live.game;
        clearStageClearMark();
    }

    // What the rules can tell apart, in a fixed order: positions, who is awake, facing, motion,
    // gimmick states and the blown terrain. Sounds, pictures and counters are left out.
    // (Written through a pointer into room made beforehand: at most 8 values an object.)
    void ruleValues(std::vector<int32_t>& values) const {
        if (terrainCanChange) {
            const uint32_t version = terrainVersion();
            if (version != diffVersion) {
                diffVersion = version;
                solidDiff.clear();
                for (int c = 0; c < CellCount; ++c)
                    if (stage.terrain[c].solid != initial->terrain[c].solid) solidDiff.push_back(c);
            }
        }
        const size_t room = dynamic.size() * 8 + (terrainCanChange ? solidDiff.size() : 0);
        if (values.size() < room) values.resize(room);
        int32_t* out = values.data();
        for (int i : dynamic) {
            const StageObject& o = stage.objects[i];
            const ObjectState& s = stage.states[i];
            const int kind = o.kind == Explosion ? Removed : o.kind;
            *out++ = kind;
            if (isPieceKind(kind)) {
                *out++ = o.x;
                *out++ = o.y;
                *out++ = s.slot[SlotActivity] != -1;
                *out++ = s.slot[SlotFacing] % 100;
                *out++ = s.slot[SlotAirborne];
                if (s.slot[SlotAirborne]) {
                    *out++ = s.slot[SlotSpeedX];
                    *out++ = s.slot[SlotSpeedY];
                }
            } else if (isAnyWallKind(kind)) {
                *out++ = s.slot[SlotExtension];
            } else if (isAnySwitchBlockKind(kind) || kind == BeamBlock) {
                *out++ = s.slot[SlotPresent];
            }
        }
        if (terrainCanChange) out = std::copy(solidDiff.begin(), solidDiff.end(), out);
        values.resize(static_cast<size_t>(out - values.data()));
    }

    uint64_t hash() const {
        ruleValues(scratch);
        uint64_t h = 0x243F6A8885A308D3ull;
        const size_t n = scratch.size();
        // Two values a step (each step is one to one in the word it takes, so a state differing
        // in one value always hashes otherwise).
        for (size_t k = 0; k + 1 < n; k += 2) mixPair(h, scratch[k], scratch[k + 1]);
        if (n % 2) mixHash(h, scratch[n - 1]);
        mixHash(h, static_cast<int64_t>(n));
        return h;
    }
    mutable std::vector<int32_t> scratch;
};

// ---- moves ---------------------------------------------------------------------------------

// A walk's move may end where the piece passes a column's middle: pixel 15 of the column (where
// a sleeping piece settles), give or take the pixel a three-pixel step can skip.
constexpr int ColumnMiddle = CellSize / 2 - 1;
bool nearColumnMiddle(int x) { return std::abs(x % CellSize - ColumnMiddle) <= 1; }
// The longest walk: three times a walk across the field at twelve frames a column.
constexpr int MaxWalkFrames = FieldColumns * 12 * 3;

// How a state was reached from its parent: enough to write its frames again.
constexpr int MaxWalkJumps = 6;
struct MoveRecord {
    uint8_t kind = 0;          // SolveMove::Kind
    int16_t piece = -1;
    int16_t clickX = 0, clickY = 0;
    uint16_t holdFrames = 0;   // frames with the command's keys or button
    uint16_t settleFrames = 0; // idle frames after it
    uint8_t jumps = 0;         // walks: frames (1-based) in which the jump key is tapped
    uint16_t jumpAt[MaxWalkJumps] = {};
};

// A state reached by a move, waiting to join the next layer; its packed state is in the part's bytes.
struct Record {
    uint64_t hash;
    int32_t parent;
    int32_t frames;
    uint32_t offset;
    uint32_t goal;
};
// A walk at a column's middle: the frames of the whole solution so far, the walk's own frames
// and its hops.
struct WalkMark {
    int32_t frames;
    uint16_t walked;
    uint8_t jumps;
};
struct WalkEntry {
    uint64_t key;
    WalkMark mark;
};

struct Part {
    std::vector<Record> records;
    std::vector<uint8_t> bytes;
    std::vector<WalkEntry> walks;   // the walks this process marked
    // The jumps and walks a worker kept (see Search::FlightOut, WalkOut), as bytes.
    std::vector<uint8_t> flightsKept, walksKept, eventsKept;
};

// A state of the layer being expanded.
struct FrontierState {
    int32_t node;
    int32_t frames;
    const uint8_t* packed;
};

enum FlightOutcome : uint8_t { FlightNone, FlightRest, FlightGoal };
// How a frame updates the moving piece: what its activity counter does.
enum FlightStep : uint16_t { StepNone = 0, StepStanding = 1, StepAirborne = 2 };

// A walk played out once, as what happened along it: the rests it forked, the columns where it
// asked whether it joined an earlier walk, and how it ended. Like a flight, it is kept only if
// nothing but the walking piece moved, and it depends only on the piece, the gimmicks and the
// sleeping pieces near its path. A walk that stopped where it joined an earlier one ends in a
// mark to go on from: a walk replayed from another state that does not join there is played on
// from that point.
enum WalkEventKind : uint8_t { EventFork, EventJoin, EventGoal, EventEnd, EventEndAtLimit, EventJoinedHere };
// The moving piece's values that a move changes, in 16 bits each (a move whose values do not
// fit is not kept).
struct PieceValues {
    int16_t x, y, kind, facing, airborne, speedX, speedY;
};
struct WalkEvent {
    uint8_t kind;
    uint8_t outcome;            // a fork's
    uint8_t jumps;              // hops so far (the first of the walk's hop frames)
    uint8_t speedsWritten;      // whether the piece's speeds are its own by now (it has been in the air)
    uint16_t frame;             // the walk's frame in which it happened
    uint16_t holdFrames;        // a fork's
    uint16_t settleFrames;      // a fork's
    uint16_t activityLast;      // frames (from the walk's start) to the last one standing, and
    uint16_t activityUpdates;   //   updated at all: what the piece's activity counter did
    int16_t hopX;               // where the piece last hopped from (joins)
    int16_t countdown;
    PieceValues piece;          // at the end of a fork, or at the column of a join
};
// Events are compared as bytes.
static_assert(std::has_unique_object_representations_v<WalkEvent>);
struct WalkTrace {
    uint64_t nearHash;
    int32_t next;
    int8_t left, right, top, bottom;    // cells
    uint32_t eventsAt;
    uint16_t eventCount;
    uint16_t inputAt;           // the controls at the mark to go on from, if it ends in one
    uint16_t jumpAt[MaxWalkJumps];
};
// A jump played out once: how it ended, and what it needs to end the same way from another state.
// While the piece flies and comes to rest nothing else changes (or it is not kept), so the flight
// depends only on the piece, on the gimmicks, bombs and terrain (all part of its key), and on the
// sleeping pieces that lie within a few cells of its path (`nearHash`, over the cells from
// `left`/`top` to `right`/`bottom`); the sleeping pieces further away are never read.
struct Flight {
    uint64_t nearHash;
    int32_t next;                        // the next flight with the same key, or -1
    int8_t left, right, top, bottom;     // cells
    WalkEvent end;                       // how it ended, and the piece at rest
};

// An event's activity frames for a piece put to sleep.
constexpr uint16_t PieceAsleep = 0xFFFF;
// The activity counter after `updates` frames of which the last standing one was `last`: each
// frame adds one, and a standing frame wraps it at 40.
int32_t activityAfterFrames(int32_t activity, int last, int updates) {
    return last > 0 ? (activity + last) % 40 + (updates - last) : activity + updates;
}

// Where a walk is: what its loop carries from frame to frame.
struct WalkCursor {
    int f = 0;                  // frames walked
    MoveRecord move;
    bool previousStanding = true;
    int lastCentreColumn = -1;
    int lastJumpX = -1000;
    bool jumpNext = false;
};

// A state seen by the search: all that is kept once its layer has been expanded.
struct SeenState {
    uint64_t hash;
    int32_t parent;
    int32_t frames;
};

// ---- processors ----

// The scheduler at times leaves a worker forked for a layer on its parent's processor for most of
// the layer, and the layer then takes as long as in one process. So while a layer is expanded the
// parent stays on the processor it is on and its workers keep off it (where the process may run
// on two processors or more; elsewhere nothing changes).
#ifdef __linux__
struct ProcessorShare {
    int parent = -1;   // the processor the parent is on; -1: nothing is held
    cpu_set_t allowed{};   // the processors the parent may run on otherwise
    bool held = false;
};
ProcessorShare shareProcessors() {
    ProcessorShare share;
    if (sched_getaffinity(0, sizeof share.allowed, &share.allowed) != 0 || CPU_COUNT(&share.allowed) < 2) return share;
    const int processor = sched_getcpu();
    if (processor >= 0 && processor < CPU_SETSIZE && CPU_ISSET(processor, &share.allowed)) share.parent = processor;
    return share;
}
void keepWorkerOff(const ProcessorShare& share) {
    if (share.parent < 0) return;
    cpu_set_t others = share.allowed;
    CPU_CLR(share.parent, &others);
    sched_setaffinity(0, sizeof others, &others);
}
void holdParent(ProcessorShare& share) {
    if (share.parent < 0) return;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(share.parent, &one);
    share.held = sched_setaffinity(0, sizeof one, &one) == 0;
}
void releaseParent(const ProcessorShare& share) {
    if (share.held) sched_setaffinity(0, sizeof share.allowed, &share.allowed);
}
#else
struct ProcessorShare {};
ProcessorShare shareProcessors() { return {}; }
void keepWorkerOff(const ProcessorShare&) {}
void holdParent(ProcessorShare&) {}
void releaseParent(const ProcessorShare&) {}
#endif

struct Search {
    SolveLimits limits;
    Stage initial;
    GameState initialGame;
    StateCodec codec;
    std::deque<SeenState> nodes;       // grows in blocks: never copied whole as it grows
    HashSet seen;              // hashes of every state in an expanded or adopted layer
    std::vector<uint8_t> rootPacked;
    long long framesSimulated = 0;

    // The state being expanded, and where its moves go.
    int32_t parent = 0;
    int32_t parentFrames = 0;
    LiveState parentLive, forkLive, previousLive;
    std::vector<int32_t> settleBefore, settleAfter;   // the rules' values over two idle frames
    Part out;
    HashIndex outIndex;                 // hash -> record of this process's layer
    // Where the walks of this layer and of the one before passed a column's middle.
    HashTable<WalkMark> walksThisLayer, walksBefore;
    // Whether a walk has been cut short by its frame or hop limit; until then the walks that
    // share a mark all end in the same place, and their limits need not be compared.
    bool walkLimitReached = false;

    // Finding a move again: the first move from the parent that reaches the target.
    bool retracing = false;
    uint64_t targetHash = 0;
    int32_t targetFrames = 0;
    bool targetGoal = false;
    bool found = false;
    MoveRecord foundMove;
    std::vector<uint8_t> foundPacked;

    // Jumps and sleeps played so far (by key: the first of a chain), and the move being played.
    HashIndex flightIndex;
    std::deque<Flight> flights;   // (in blocks, as the states seen)
    bool flightsUsable = false;        // no beams (a beam could carry a far piece's effect), no bombs
    uint64_t gimmickKey = 0;           // of the state being expanded: all but the pieces
    long long flightsReplayed = 0, replayMismatches = 0;
    struct Recording {
        bool on = false, spoiled = false, done = false;
        int piece = -1;
        int blasts = 0;             // bombs gone off when it started
        int left = 0, right = 0, top = 0, bottom = 0;
        uint8_t outcome = FlightNone;
        uint16_t settleFrames = 0;
        // Walks: their events, the activity counter's frames and whether the speeds are the
        // piece's own, now and a frame ago (an edge forks from there).
        bool walk = false, cut = false;
        size_t spoiledAtEvent = 0;  // the events noted before something else moved
        std::vector<WalkEvent> events;
        int activityLast = 0, activityUpdates = 0, previousLast = 0, previousUpdates = 0;
        bool speedsWritten = false, previousWritten = false;
        WalkEvent fork{};           // the values at the end of the last fork's rest
        uint16_t walkJumpAt[MaxWalkJumps] = {};
        InputState joinedInput;     // the controls where the walk joined an earlier one
    } recording;
    // Walks played so far, like the flights.
    HashIndex walkIndex;
    std::deque<WalkTrace> walkTraces;
    std::deque<WalkEvent> walkEvents;
    std::vector<InputState> walkInputs;
    long long walksReplayed = 0;
    static constexpr int MaxChain = 32;   // moves kept for one key
    // A worker hands the moves it kept on to the process that forked it, for the next layers.
    bool handingOn = false;
    struct FlightOut {
        uint64_t key;
        Flight flight;
    };
    struct WalkOut {
        uint64_t key;
        WalkTrace trace;
        uint32_t eventsFrom;
        bool joined;
        InputState controls;
    };
    std::vector<FlightOut> flightsOut;
    std::vector<WalkOut> walksOut;
    std::vector<WalkEvent> eventsOut;
    int parentAwakeAt = -1;            // the awake piece's place among the dynamic objects

    // The terrain's solid cells for rebuildGridsOver, taken again only when the terrain may have
    // changed: a bomb went off, or a state was restored.
    alignas(64) uint8_t terrainSolid[CellCount] = {};   // (aligned: the grids are copied from it every frame)
    uint32_t terrainSolidVersion = 0;
    // What the grids were last built from: for each object that can change, what rebuildGridsOver
    // reads of it. Where no emitter casts beams (the beam grid stays clear) and these are as
    // they were, the grids are as they were, and are not built again.
    bool beamsCanBeCast = true;
    bool gridsBuilt = false;
    std::vector<uint64_t> gridInputs;
    // The raw values they were last taken from: position, kind and the slot read; an object
    // whose raw values are as they were needs no more look.
    // (An awake piece keeps kind INT32_MIN here and its kind in `awakeKind`; a slot not read has
    // mask 0, so that one compare without a branch serves every kind.)
    struct GridRaw {
        int32_t x, y, kind, slotValue;
        int slot;
        uint32_t slotMask;
        int32_t awakeKind;
    };
    std::vector<GridRaw> gridRaw;
    // The same, in a form quick to compare: a copy of the table's positions and kinds over the
    // places the objects that can change span (the fixed objects between them never change), the
    // piece awake when they were taken (its position is not compared; none if two were awake,
    // and then this form is not used), and the slots read, each with its value.
    struct SlotCheck {
        const int32_t* at;
        int32_t value;
    };
    std::vector<StageObject> gridObjects;
    std::vector<SlotCheck> gridSlots;
    int gridObjectsFirst = 0;
    int gridAwake = -1, gridAwakeKind = 0;
    bool gridQuick = false;
    void takeGridQuick() {
        const int first = codec.dynamic.front(), last = codec.dynamic.back();
        gridObjectsFirst = first;
        gridObjects.assign(stage.objects + first, stage.objects + last + 1);
        gridSlots.clear();
        gridAwake = -1;
        gridQuick = true;
        for (size_t k = 0; k < codec.dynamic.size(); ++k) {
            const int i = codec.dynamic[k];
            const GridRaw& raw = gridRaw[k];
            if (raw.kind == INT32_MIN) {
                if (gridAwake >= 0) gridQuick = false;
                gridAwake = i, gridAwakeKind = raw.awakeKind;
            } else if (raw.slotMask != 0) {
                gridSlots.push_back(SlotCheck{&stage.states[i].slot[raw.slot], raw.slotValue});
            }
        }
    }
    // Whether every object's raw values are as they were last taken, and the piece awake then is
    // awake still, of the same kind: then no grid input can have changed. Most frames move only
    // the awake piece, so this is asked first: two runs of the table compared whole, and the slots.
    bool gridRawUnchanged() const {
        if (!gridQuick) return false;
        const StageObject* now = stage.objects + gridObjectsFirst;
        const StageObject* then = gridObjects.data();
        if (gridAwake < 0) {
            if (std::memcmp(now, then, gridObjects.size() * sizeof(StageObject)) != 0) return false;
        } else {
            const size_t before = static_cast<size_t>(gridAwake - gridObjectsFirst);
            if (stage.objects[gridAwake].kind != gridAwakeKind || stage.states[gridAwake].slot[SlotActivity] == -1) return false;
            if (std::memcmp(now, then, before * sizeof(StageObject)) != 0
                || std::memcmp(now + before + 1, then + before + 1, (gridObjects.size() - before - 1) * sizeof(StageObject)) != 0)
                return false;
        }
        uint32_t diff = 0;
        for (const SlotCheck& c : gridSlots) diff |= static_cast<uint32_t>(*c.at ^ c.value);
        return diff == 0;
    }
    // Takes them anew; whether any has changed.
    bool gridInputsChanged() {
        if (gridRaw.size() != codec.dynamic.size()) {
            gridInputs.assign(codec.dynamic.size(), ~uint64_t{0});
            gridRaw.assign(codec.dynamic.size(), GridRaw{0, 0, INT32_MIN, 0, 0, 0, INT32_MIN});
        } else if (gridRawUnchanged()) {
            return false;
        }
        bool changed = false;
        for (size_t k = 0; k < codec.dynamic.size(); ++k) {
            const int i = codec.dynamic[k];
            const StageObject& o = stage.objects[i];
            const int32_t* slot = stage.states[i].slot;
            GridRaw& raw = gridRaw[k];
            if (isPieceKind(o.kind) && slot[SlotActivity] != -1) {
                // An awake piece is not in the grids, wherever it stands.
                raw.kind = INT32_MIN;   // (its raw values are taken again once it sleeps)
                raw.awakeKind = o.kind;
                const uint64_t value = static_cast<uint64_t>(static_cast<uint16_t>(o.kind)) | uint64_t{2} << 48;
                if (gridInputs[k] != value) {
                    gridInputs[k] = value;
                    changed = true;
                }
                continue;
            }
            if (o.x == raw.x && o.y == raw.y && o.kind == raw.kind && ((slot[raw.slot] ^ raw.slotValue) & raw.slotMask) == 0) continue;
            raw.x = o.x, raw.y = o.y, raw.kind = o.kind;
            raw.slot = isPieceKind(o.kind) ? SlotActivity
                     : isAnyWallKind(o.kind) ? SlotExtension
                     : (isAnySwitchBlockKind(o.kind) || o.kind == BeamBlock) ? SlotPresent : -1;
            raw.slotMask = raw.slot < 0 ? 0 : ~uint32_t{0};
            if (raw.slot < 0) raw.slot = 0;
            raw.slotValue = slot[raw.slot];
            uint64_t marks = 0;
            if (isPieceKind(o.kind)) marks = slot[SlotActivity] != -1;
            else if (isAnyWallKind(o.kind)) marks = static_cast<uint64_t>(std::clamp(slot[SlotExtension], 0, 3));
            else if (isAnySwitchBlockKind(o.kind) || o.kind == BeamBlock) marks = slot[SlotPresent] == 1;
            const uint64_t value = (static_cast<uint64_t>(static_cast<uint16_t>(o.kind)) | static_cast<uint64_t>(static_cast<uint16_t>(cellOf(o.x))) << 16
                                    | static_cast<uint64_t>(static_cast<uint16_t>(cellOf(o.y))) << 32) | marks << 48;
            if (gridInputs[k] != value) {
                gridInputs[k] = value;
                changed = true;
            }
        }
        if (!codec.dynamic.empty()) takeGridQuick();
        return changed;
    }
    // The grids of the live stage as it stands (its terrain's solid cells taken again if the
    // terrain is another).
    void gridsOfLiveStage() {
        if (codec.terrainVersion() != terrainSolidVersion) {
            terrainSolidCells(terrainSolid);
            terrainSolidVersion = codec.terrainVersion();
            gridsBuilt = false;
        }
        buildGrids();
    }
    void buildGrids() {
        if (!beamsCanBeCast) {
            if (!gridInputsChanged() && gridsBuilt) {
                ++gridsKept;
                if (limits.checkGrids) checkKeptGrids();
                return;
            }
            gridsBuilt = true;
        }
        rebuildGridsOver(terrainSolid);
    }
    // The grids kept, against the game's own rebuildGrids over the stage as it stands.
    long long gridsKept = 0, gridMismatches = 0;
    void checkKeptGrids() {
        uint8_t solid[CellCount];
        BeamCell beams[CellCount];
        std::memcpy(solid, stage.solidGrid, sizeof solid);
        std::memcpy(beams, stage.beamGrid, sizeof beams);
        rebuildGrids();
        if (std::memcmp(solid, stage.solidGrid, sizeof solid) != 0 || std::memcmp(beams, stage.beamGrid, sizeof beams) != 0) ++gridMismatches;
    }

    // One frame of the play scene, as stepSolverFrame plays it.
    void frame(const ScriptFrame& f) {
        sampleSolverInput(f);
        if (recording.on) recordStep();
        gridsOfLiveStage();
        updateStage();
        ++framesSimulated;
        if (recording.on) recordFrame();
    }

    // ---- jumps and sleeps replayed ----

    // Whether a sleeping piece's cells are left out of a flight's key.
    bool looseSleeper(int i, int awake) const {
        return i != awake && isPieceKind(stage.objects[i].kind) && !isBombPiece(i);
    }
    void widenRecording(int i) {
        const StageObject& o = stage.objects[i];
        const int c = cellOf(o.x), r = cellOf(o.y);
        recording.left = std::min(recording.left, c);
        recording.right = std::max(recording.right, c + pieceWidth(o.kind) - 1);
        recording.top = std::min(recording.top, r - pieceHeight(o.kind) + 1);
        recording.bottom = std::max(recording.bottom, r);
    }
    // Everything of the state but the pieces that sleep (the awake piece comes into the key of
    // each flight): the gimmicks, bombs and bomb pieces, what has been removed, the blown terrain.
    uint64_t gimmickHash(int awake) const {
        uint64_t h = 0x13198A2E03707344ull;
        for (int i : codec.dynamic) {
            if (looseSleeper(i, awake) || i == awake) continue;
            const StageObject& o = stage.objects[i];
            mixPair(h, i, o.x);
            mixPair(h, o.y, o.kind);
            const int32_t* slot = stage.states[i].slot;
            static_assert(std::size(ObjectState{}.slot) % 2 == 0);
            for (size_t k = 0; k < std::size(ObjectState{}.slot); k += 2) mixPair(h, slot[k], slot[k + 1]);
        }
        if (codec.terrainCanChange)
            for (int32_t c : codec.terrainSummary().blown) mixHash(h, c);
        mixHash(h, stage.sleepSoundCountdown);
        return h;
    }
    // The jump's key: the gimmicks and the piece as it stands (its activity counter and its
    // speeds aside: a jump sets both speeds, a sleep keeps them, and the counter is carried by
    // counting frames). The command's kind is part of it: sleeps are kept as flights are.
    uint64_t flightKey(int awake, int kind) const {
        uint64_t h = gimmickKey;
        const StageObject& o = stage.objects[awake];
        const int32_t* slot = stage.states[awake].slot;
        mixPair(h, kind, awake);
        mixPair(h, o.x, o.y);
        mixPair(h, o.kind, slot[SlotColour0]);
        for (int k = SlotColour0 + 1; k + 1 <= SlotAirborne; k += 2) mixPair(h, slot[k], slot[k + 1]);
        static_assert((SlotAirborne - SlotColour0) % 2 == 0);
        return h;
    }
    uint64_t nearHash(int awake, int left, int right, int top, int bottom) const {
        uint64_t h = 0x452821E638D01377ull;
        for (int i : codec.dynamic) {
            if (!looseSleeper(i, awake)) continue;
            const StageObject& o = stage.objects[i];
            const int c = cellOf(o.x), r = cellOf(o.y);
            if (c + pieceWidth(o.kind) - 1 < left || c > right || r < top || r - pieceHeight(o.kind) + 1 > bottom) continue;
            const int32_t* slot = stage.states[i].slot;
            mixPair(h, i, o.x);
            mixPair(h, o.y, o.kind);
            mixPair(h, slot[SlotActivity], slot[SlotAirborne]);
        }
        return h;
    }
    // The last cells' near hash of one lookup (the moves of a chain often share their cells).
    struct NearMemo {
        int left = 0, right = -1, top = 0, bottom = -1;
        uint64_t hash = 0;
        uint64_t of(const Search& search, int awake, int l, int r, int t, int b) {
            if (l != left || r != right || t != top || b != bottom) {
                left = l, right = r, top = t, bottom = b;
                hash = search.nearHash(awake, l, r, t, b);
            }
            return hash;
        }
    };
    // Kept moves (flights and walks) hang in chains from their key's slot, newest first. Their
    // near pieces decide: the first of the chain whose near pieces stand as they do now is it.
    template <class Kept>
    const Kept* findKept(HashIndex& index, const std::deque<Kept>& kept, uint64_t key, int awake, int& chain) {
        chain = 0;
        const uint32_t* first = index.find(key);
        NearMemo memo;
        for (int32_t at = first ? static_cast<int32_t>(*first) : -1; at >= 0; at = kept[at].next, ++chain) {
            const Kept& k = kept[at];
            if (memo.of(*this, awake, k.left, k.right, k.top, k.bottom) == k.nearHash) return &k;
        }
        return nullptr;
    }
    template <class Kept>
    static void chainKept(HashIndex& index, std::deque<Kept>& kept, uint64_t key, Kept k) {
        k.next = -1;
        if (uint32_t* first = index.find(key)) {
            k.next = static_cast<int32_t>(*first);
            *first = static_cast<uint32_t>(kept.size());
        } else {
            index.insert(key, static_cast<uint32_t>(kept.size()));
        }
        kept.push_back(k);
    }
    // Whether a move another process kept is not worth taking: this one has it (the same near
    // pieces over the same box), or the key's chain is full.
    template <class Kept>
    static bool keptAlready(HashIndex& index, const std::deque<Kept>& kept, uint64_t key, const Kept& k) {
        const uint32_t* first = index.find(key);
        int chain = 0;
        for (int32_t at = first ? static_cast<int32_t>(*first) : -1; at >= 0; at = kept[at].next, ++chain) {
            const Kept& g = kept[at];
            if (chain >= MaxChain || (g.nearHash == k.nearHash && g.left == k.left && g.right == k.right && g.top == k.top && g.bottom == k.bottom))
                return true;
        }
        return false;
    }
    // The parent state's table (its objects that can change are those of `parentLive`), and the
    // runs of neighbouring table places that hold the objects that can change other than the
    // recorded piece: what a recorded move compares each frame, a run at a time.
    struct TableRun {
        int first;
        size_t count;
    };
    std::vector<StageObject> parentObjects;
    std::vector<ObjectState> parentStates;
    std::vector<TableRun> otherRuns;
    int otherRunsPiece = -2;
    void startRecording(int awake) {
        if (otherRunsPiece != awake) {
            otherRunsPiece = awake;
            otherRuns.clear();
            for (int i : codec.dynamic) {
                if (i == awake) continue;
                if (!otherRuns.empty() && otherRuns.back().first + static_cast<int>(otherRuns.back().count) == i) ++otherRuns.back().count;
                else otherRuns.push_back(TableRun{i, 1});
            }
        }
        recording.on = true;
        recording.spoiled = recording.done = false;
        recording.piece = awake;
        recording.blasts = codec.terrainCanChange ? codec.blastCount() : 0;
        const int c = cellOf(stage.objects[awake].x), r = cellOf(stage.objects[awake].y);
        recording.left = recording.right = c;
        recording.top = recording.bottom = r;
        widenRecording(awake);
        recording.walk = recording.cut = false;
        recording.events.clear();
        recording.activityLast = recording.activityUpdates = recording.previousLast = recording.previousUpdates = 0;
        recording.speedsWritten = recording.previousWritten = false;
    }
    // Before a frame's update: how the piece will be updated (its activity counter's step).
    void recordStep() {
        const int i = recording.piece;
        const uint16_t step = !isPieceKind(stage.objects[i].kind) || stage.states[i].slot[SlotActivity] == -1 ? StepNone
                            : stage.states[i].slot[SlotAirborne] == 0                                      ? StepStanding
                                                                                                             : StepAirborne;
        if (step != StepNone) {
            ++recording.activityUpdates;
            if (step == StepStanding) recording.activityLast = recording.activityUpdates;
        }
    }
    // After it: the piece's cells, and whether anything else moved.
    void recordFrame() {
        widenRecording(recording.piece);
        if (stage.states[recording.piece].slot[SlotAirborne] != 0) recording.speedsWritten = true;
        if (recording.spoiled) return;
        if (codec.terrainCanChange && codec.blastCount() != recording.blasts) {   // the terrain changed
            recording.spoiled = true;
            recording.spoiledAtEvent = recording.events.size();
            return;
        }
        for (const TableRun& run : otherRuns) {
            if (std::memcmp(&stage.objects[run.first], &parentObjects[run.first], run.count * sizeof(StageObject)) != 0
                || std::memcmp(&stage.states[run.first], &parentStates[run.first], run.count * sizeof(ObjectState)) != 0) {
                recording.spoiled = true;
                recording.spoiledAtEvent = recording.events.size();
                return;
            }
        }
    }
    void noteOutcome(FlightOutcome outcome, int settleFrames) {
        if (!recording.on) return;
        recording.done = true;
        recording.outcome = outcome;
        recording.settleFrames = static_cast<uint16_t>(settleFrames);
        recording.fork = pieceEvent(EventFork, 0);
        recording.fork.outcome = outcome;
        recording.fork.settleFrames = static_cast<uint16_t>(settleFrames);
    }
    // The awake piece as it is now, as an event of a walk at frame `f`.
    WalkEvent pieceEvent(WalkEventKind kind, int f) {
        WalkEvent e{};
        e.kind = kind;
        e.frame = static_cast<uint16_t>(f);
        e.speedsWritten = recording.speedsWritten;
        e.activityLast = static_cast<uint16_t>(recording.activityLast);
        e.activityUpdates = static_cast<uint16_t>(recording.activityUpdates);
        if (stage.states[recording.piece].slot[SlotActivity] == -1) e.activityLast = e.activityUpdates = PieceAsleep;
        const StageObject& o = stage.objects[recording.piece];
        const int32_t* slot = stage.states[recording.piece].slot;
        const int32_t values[] = {o.x, o.y, o.kind, slot[SlotFacing], slot[SlotAirborne], slot[SlotSpeedX], slot[SlotSpeedY], stage.sleepSoundCountdown};
        for (int32_t v : values)
            if (v != static_cast<int16_t>(v)) recording.cut = true;   // does not fit: not kept
        e.piece = PieceValues{static_cast<int16_t>(o.x), static_cast<int16_t>(o.y), static_cast<int16_t>(o.kind),
                              static_cast<int16_t>(slot[SlotFacing]), static_cast<int16_t>(slot[SlotAirborne]),
                              static_cast<int16_t>(slot[SlotSpeedX]), static_cast<int16_t>(slot[SlotSpeedY])};
        e.countdown = static_cast<int16_t>(stage.sleepSoundCountdown);
        return e;
    }
    // The awake piece of the parent state as an event leaves it (the rest of the stage is the parent's).
    void applyPieceEvent(const WalkEvent& e, int awake) {
        const StageObject& before = parentLive.objects[parentAwakeAt];
        const ObjectState& beforeState = parentLive.states[parentAwakeAt];
        StageObject& o = stage.objects[awake];
        int32_t* slot = stage.states[awake].slot;
        stage.states[awake] = beforeState;
        o = before;
        o.x = e.piece.x, o.y = e.piece.y, o.kind = e.piece.kind;
        slot[SlotFacing] = e.piece.facing;
        slot[SlotAirborne] = e.piece.airborne;
        if (e.speedsWritten) slot[SlotSpeedX] = e.piece.speedX, slot[SlotSpeedY] = e.piece.speedY;
        slot[SlotActivity] = e.activityUpdates == PieceAsleep ? -1
                                                              : activityAfterFrames(beforeState.slot[SlotActivity], e.activityLast, e.activityUpdates);
        stage.sleepSoundCountdown = e.countdown;
    }
    static constexpr int Margin = 3;   // cells around a kept move's path: the probes and pushes of a frame reach one
    // Whether the cells of the path, with their margin, fit a move's record.
    bool cellsFit() const {
        return recording.left >= -100 && recording.top >= -100 && recording.right <= 100 && recording.bottom <= 100;
    }
    // Keeps the flight just played, if nothing but the piece moved and it was played to its end.
    void keepFlight(uint64_t key, int chain) {
        if (!recording.done || recording.spoiled || recording.cut || chain >= MaxChain || !cellsFit()) return;
        if (cachesFull()) letCachesGo(), chain = 0;
        Flight f{};
        f.left = static_cast<int8_t>(recording.left - Margin);
        f.right = static_cast<int8_t>(recording.right + Margin);
        f.top = static_cast<int8_t>(recording.top - Margin);
        f.bottom = static_cast<int8_t>(recording.bottom + Margin);
        f.nearHash = nearHash(recording.piece, f.left, f.right, f.top, f.bottom);
        f.end = recording.fork;
        f.end.holdFrames = 1;
        insertFlight(key, f);
        if (handingOn) flightsOut.push_back(FlightOut{key, f});
    }
    void insertFlight(uint64_t key, const Flight& f) { chainKept(flightIndex, flights, key, f); }
    // A flight another process kept, unless this one has it or its chain is long enough.
    void adoptFlight(uint64_t key, const Flight& f) {
        if (!keptAlready(flightIndex, flights, key, f)) insertFlight(key, f);
    }
    void replayFlight(const Flight& f, MoveRecord move) {
        ++flightsReplayed;
        const int32_t frames = parentFrames + 1 + f.end.settleFrames;
        if (f.end.outcome == FlightNone || cannotBeatGoal(frames)) return;
        move.settleFrames = f.end.settleFrames;
        if (f.end.outcome == FlightRest) applyPieceEvent(f.end, move.piece);
        addState(move, frames, f.end.outcome == FlightGoal);
    }
    // The flight just played against the one that would have been replayed.
    void compareFlight(const Flight& f) {
        if (!recording.done || recording.cut) return;   // cut short by a goal of this layer
        ++flightsReplayed;
        WalkEvent now = recording.fork;
        now.holdFrames = 1;
        if (!now.speedsWritten) now.piece.speedX = f.end.piece.speedX, now.piece.speedY = f.end.piece.speedY;   // the parents' own
        if (recording.spoiled || std::memcmp(&now, &f.end, sizeof(WalkEvent)) != 0) ++replayMismatches;
    }

    // What the replayed moves may keep: past it they are all let go, and kept anew.
    bool cachesFull() const {
        const size_t bytes = flights.size() * sizeof(Flight) + walkTraces.size() * sizeof(WalkTrace)
                           + walkEvents.size() * sizeof(WalkEvent) + walkInputs.size() * sizeof(InputState)
                           + (flightIndex.size() + walkIndex.size()) * 2 * (sizeof(uint64_t) + sizeof(uint32_t));
        return bytes > (size_t{1} << 20) + 112 * nodes.size();
    }
    void letCachesGo() {
        flightIndex.clear();
        std::deque<Flight>().swap(flights);
        walkIndex.clear();
        std::deque<WalkTrace>().swap(walkTraces);
        std::deque<WalkEvent>().swap(walkEvents);
        std::vector<InputState>().swap(walkInputs);
    }

    // The parent state again, at rest with every control up.
    void restoreParent() {
        codec.apply(parentLive);
        input.leftButton = input.rightButton = input.upKey = input.downKey = Released;
        input.leftKeyHeld = input.rightKeyHeld = false;
    }
    void loadParent(const uint8_t* packed) {
        game = initialGame;
        codec.unpack(packed);
        codec.capture(parentLive);
        restoreParent();
        parentObjects.assign(stage.objects, stage.objects + objectTotal());
        parentStates.assign(stage.states, stage.states + objectTotal());
    }

    // Runs idle frames until a frame changes nothing the rules can see. Returns false if the
    // stage does not come to rest within the limit; `frames` counts the idle frames, and
    // `cleared` tells whether the goal was reached on the way (frames then ends there).
    // (An awake piece in the air has changed in its frame: its fall speed grows by the gravity of
    // two physics steps, and one that has just left the ground is airborne now. So the frame's
    // values are not taken, and the first frame on the ground differs from the one before it.)
    bool settle(const ScriptFrame& idle, int& frames, bool& cleared, int32_t framesBefore = 0) {
        frames = 0;
        cleared = false;
        bool beforeTaken = !awakePieceAirborne();
        if (beforeTaken) codec.ruleValues(settleBefore);
        while (frames < limits.settleFrames) {
            if (cannotBeatGoal(framesBefore + frames + 1)) return false;
            frame(idle);
            ++frames;
            if (stageClearReached()) {
                cleared = true;
                return true;
            }
            if (awakePieceAirborne()) {
                beforeTaken = false;
                continue;
            }
            codec.ruleValues(settleAfter);
            if (beforeTaken && settleAfter == settleBefore) return true;
            settleBefore.swap(settleAfter);
            beforeTaken = true;
        }
        return false;
    }
    bool awakePieceAirborne() const {
        for (int i : codec.pieces) {
            const int32_t* slot = stage.states[i].slot;
            if (isPieceKind(stage.objects[i].kind) && slot[SlotActivity] != -1 && slot[SlotAirborne] != 0) return true;
        }
        return false;
    }

    // Once this process has found a goal in the layer (the layer then holds the solution), only
    // a goal with fewer frames can still count: the other states need not be kept, and a move
    // need not be played past the goal's frames. A goal with as many frames found later comes
    // later in the merge, and loses.
    int32_t goalFrames = INT32_MAX;

    // The states seen that moves reached lately: the moves of one state, and of the states next
    // to it in the layer, mostly come back to a few of them, and the table of all the states seen
    // is too big to stay in the cache.
    static constexpr size_t RecentSlots = 4096;
    std::unique_ptr<uint64_t[]> recentSeen = std::make_unique<uint64_t[]>(RecentSlots);
    bool seenAlready(uint64_t h) {
        uint64_t& recent = recentSeen[(h ^ (h >> 32)) & (RecentSlots - 1)];
        if (recent == h && h != 0) return true;
        if (!seen.contains(h)) return false;
        recent = h;
        return true;
    }
    bool cannotBeatGoal(int32_t frames) const { return frames >= goalFrames; }

    // While the sleep is played ahead of the wakes (see expand), its state waits here for its turn.
    struct HeldState {
        bool held = false;
        MoveRecord move;
        int32_t frames = 0;
        bool goal = false;
        LiveState live;
    } heldSleep, heldWake;
    HeldState* holdInto = nullptr;

    void addState(const MoveRecord& move, int32_t frames, bool goal) {
        if (holdInto) {
            holdInto->held = true;
            holdInto->move = move;
            holdInto->frames = frames;
            holdInto->goal = goal;
            if (!goal) codec.capture(holdInto->live);
            return;
        }
        if (retracing) {
            if (!found && goal == targetGoal && frames == targetFrames && (goal || codec.hash() == targetHash)) {
                found = true;
                foundMove = move;
                foundPacked.clear();
                if (!goal) codec.pack(foundPacked);
            }
            return;
        }
        if (goal) {
            if (cannotBeatGoal(frames)) return;
            if (goalFrames == INT32_MAX) {
                out.records.clear();
                out.bytes.clear();
                outIndex.clear();
            }
            goalFrames = frames;
            out.records.push_back(Record{0, parent, frames, 0, 1});
            return;
        }
        if (goalFrames != INT32_MAX) return;
        const uint64_t h = codec.hash();
        if (seenAlready(h)) return;   // reached with fewer moves already
        const uint32_t offset = static_cast<uint32_t>(out.bytes.size());
        if (uint32_t* at = outIndex.find(h)) {
            Record& known = out.records[*at];
            if (known.frames <= frames) return;
            known = Record{h, parent, frames, offset, 0};
        } else {
            outIndex.insert(h, static_cast<uint32_t>(out.records.size()));
            out.records.push_back(Record{h, parent, frames, offset, 0});
        }
        codec.pack(out.bytes);
    }

    // ---- walks replayed ----

    // The walk's key: the gimmicks and the piece as it stands (its facing, speeds and activity
    // counter aside: the first frame's step sets the facing, and only a fall or a hop the speeds).
    uint64_t walkKey(int awake, int direction) const {
        uint64_t h = gimmickKey;
        const StageObject& o = stage.objects[awake];
        for (int64_t v : {int64_t{'W'}, int64_t{direction}, int64_t{awake}, int64_t{o.x}, int64_t{o.y}, int64_t{o.kind}}) mixHash(h, v);
        for (int slot = SlotColour0; slot <= SlotAirborne; ++slot)
            if (slot != SlotFacing) mixHash(h, stage.states[awake].slot[slot]);
        return h;
    }
    void keepWalk(uint64_t key, int chain) {
        if (recording.spoiled || recording.cut || chain >= MaxChain || goalFrames != INT32_MAX || recording.events.empty() || !cellsFit())
            return;
        if (cachesFull()) letCachesGo(), chain = 0;
        WalkTrace t{};
        t.left = static_cast<int8_t>(recording.left - Margin);
        t.right = static_cast<int8_t>(recording.right + Margin);
        t.top = static_cast<int8_t>(recording.top - Margin);
        t.bottom = static_cast<int8_t>(recording.bottom + Margin);
        t.nearHash = nearHash(recording.piece, t.left, t.right, t.top, t.bottom);
        t.eventCount = static_cast<uint16_t>(recording.events.size());
        std::copy(recording.walkJumpAt, recording.walkJumpAt + MaxWalkJumps, t.jumpAt);
        InputState controls = recording.joinedInput;
        controls.mouseX = controls.mouseY = 0;   // the parent's, in a replay
        const bool joined = recording.events.back().kind == EventJoinedHere;
        if (!insertWalk(key, t, recording.events.data(), joined ? &controls : nullptr)) return;
        if (handingOn) {
            walksOut.push_back(WalkOut{key, t, static_cast<uint32_t>(eventsOut.size()), joined, controls});
            eventsOut.insert(eventsOut.end(), recording.events.begin(), recording.events.end());
        }
    }
    bool insertWalk(uint64_t key, WalkTrace t, const WalkEvent* events, const InputState* controls) {
        if (controls) {
            // The controls where walks joined are one of a few.
            size_t at = 0;
            while (at < walkInputs.size() && std::memcmp(&walkInputs[at], controls, sizeof *controls) != 0) ++at;
            if (at == UINT16_MAX) return false;
            if (at == walkInputs.size()) walkInputs.push_back(*controls);
            t.inputAt = static_cast<uint16_t>(at);
        }
        t.eventsAt = static_cast<uint32_t>(walkEvents.size());
        walkEvents.insert(walkEvents.end(), events, events + t.eventCount);
        chainKept(walkIndex, walkTraces, key, t);
        return true;
    }
    void adoptWalk(uint64_t key, const WalkTrace& t, const WalkEvent* events, const InputState* controls) {
        if (keptAlready(walkIndex, walkTraces, key, t)) return;
        insertWalk(key, t, events, controls);
    }
    // Replays the walk's events from the parent state; a walk that does not join where the
    // played one did goes on from there, played, and is kept as a walk played from its start
    // (the same key, over the larger box its path now covers).
    void replayWalk(const WalkTrace& t, int piece, int direction, WalkCursor& cursor, uint64_t key, int chain) {
        ++walksReplayed;
        MoveRecord move = cursor.move;
        std::copy(t.jumpAt, t.jumpAt + MaxWalkJumps, move.jumpAt);
        for (int k = 0; k < t.eventCount; ++k) {
            const WalkEvent& e = walkEvents[t.eventsAt + k];
            if (cannotBeatGoal(parentFrames + e.frame)) return;
            move.jumps = e.jumps;
            switch (e.kind) {
            case EventFork: {
                const int32_t frames = parentFrames + e.holdFrames + e.settleFrames;
                if (e.outcome == FlightNone || cannotBeatGoal(frames)) break;
                MoveRecord fork = move;
                fork.holdFrames = e.holdFrames;
                fork.settleFrames = e.settleFrames;
                if (e.outcome == FlightRest) applyPieceEvent(e, piece);
                addState(fork, frames, e.outcome == FlightGoal);
                break;
            }
            case EventJoin:
            case EventJoinedHere:
                applyPieceEvent(e, piece);
                if (walkJoinsEarlier(piece, direction, e.frame, e.jumps, e.hopX)) return;
                if (e.kind == EventJoinedHere) {
                    // Go on from here as the walk would have: at this column, nothing forked yet.
                    const InputState controls = input;
                    input = walkInputs[t.inputAt];
                    input.mouseX = controls.mouseX, input.mouseY = controls.mouseY;
                    cursor.f = e.frame;
                    cursor.move = move;
                    cursor.move.holdFrames = e.frame;
                    for (int j = e.jumps; j < MaxWalkJumps; ++j) cursor.move.jumpAt[j] = 0;
                    cursor.previousStanding = true;
                    cursor.lastCentreColumn = cellOf(e.piece.x);
                    cursor.lastJumpX = e.hopX;
                    cursor.jumpNext = false;
                    recordWalkOn(t, k, piece);
                    walkFrom(piece, direction, cursor, true);
                    endWalkRecording(cursor, nullptr, key, chain);
                    return;
                }
                break;
            case EventGoal: {
                MoveRecord goal = move;
                goal.holdFrames = e.frame;
                addState(goal, parentFrames + e.frame, true);
                return;
            }
            case EventEndAtLimit: walkLimitReached = true; return;
            default: return;
            }
        }
    }
    // Records a walk that goes on from the column where the kept walk `t` stopped (its event `k`,
    // where it joined an earlier walk), as the recording of the same walk played from its start
    // would stand there: its box, its events, the piece's activity frames.
    void recordWalkOn(const WalkTrace& t, int k, int piece) {
        const WalkEvent& e = walkEvents[t.eventsAt + k];
        startRecording(piece);
        recording.walk = true;
        recording.left = std::min(recording.left, t.left + Margin);
        recording.right = std::max(recording.right, t.right - Margin);
        recording.top = std::min(recording.top, t.top + Margin);
        recording.bottom = std::max(recording.bottom, t.bottom - Margin);
        recording.events.assign(walkEvents.begin() + t.eventsAt, walkEvents.begin() + t.eventsAt + k);
        WalkEvent join = e;
        join.kind = EventJoin;
        recording.events.push_back(join);
        recording.activityLast = recording.previousLast = e.activityLast;
        recording.activityUpdates = recording.previousUpdates = e.activityUpdates;
        recording.speedsWritten = recording.previousWritten = e.speedsWritten != 0;
    }
    // The walk played (or played on) has ended: it is kept, or compared with the walk kept for it.
    void endWalkRecording(const WalkCursor& cursor, const WalkTrace* known, uint64_t key, int chain) {
        if (!recording.on) return;
        std::copy(cursor.move.jumpAt, cursor.move.jumpAt + MaxWalkJumps, recording.walkJumpAt);
        recording.on = false;
        if (!known) {
            keepWalk(key, chain);
            return;
        }
        compareWalk(*known);
        // Where the kept walk stopped at a join that this walk went on from, this walk is kept too,
        // as the walk played on from there would be.
        const size_t last = known->eventCount - size_t{1};
        if (walkEvents[known->eventsAt + last].kind == EventJoinedHere && recording.events.size() > last
            && recording.events[last].kind == EventJoin)
            keepWalk(key, chain);
    }

    // The walk just played against the one that would have been replayed, as far as both go.
    void compareWalk(const WalkTrace& t) {
        if (recording.cut || goalFrames != INT32_MAX) return;
        ++walksReplayed;
        const auto joinish = [](uint8_t kind) { return kind == EventJoinedHere ? uint8_t{EventJoin} : kind; };
        const size_t n = std::min<size_t>(t.eventCount, recording.events.size());
        // Past the end of the shorter walk (one that joined an earlier walk) the other may move more.
        bool same = !recording.spoiled || recording.spoiledAtEvent >= n;
        for (size_t k = 0; same && k < n; ++k) {
            WalkEvent a = walkEvents[t.eventsAt + k], b = recording.events[k];
            const bool lastOfEither = k + 1 == t.eventCount || k + 1 == recording.events.size();
            if (lastOfEither && joinish(a.kind) == EventJoin && joinish(b.kind) == EventJoin) a.kind = b.kind;
            if (!a.speedsWritten) a.piece.speedX = b.piece.speedX, a.piece.speedY = b.piece.speedY;   // the parents' own
            same = std::memcmp(&a, &b, sizeof(WalkEvent)) == 0;
        }
        const int hops = n > 0 ? recording.events[n - 1].jumps : 0;
        for (int j = 0; same && j < hops; ++j) same = t.jumpAt[j] == recording.walkJumpAt[j];
        if (!same) ++replayMismatches;
    }

    // The move has run its command frames; rest and record the result.
    void finishMove(MoveRecord move, const ScriptFrame& idle, int framesSoFar) {
        const int32_t frames = parentFrames + framesSoFar;
        if (stageClearReached()) {
            noteOutcome(FlightGoal, 0);
            addState(move, frames, true);
            return;
        }
        int settleFrames = 0;
        bool cleared = false;
        if (!settle(idle, settleFrames, cleared, frames)) {
            // Not at rest within the limit: nothing to keep, from whichever state it is played.
            if (settleFrames >= limits.settleFrames) noteOutcome(FlightNone, settleFrames);
            return;
        }
        noteOutcome(cleared ? FlightGoal : FlightRest, settleFrames);
        move.settleFrames = static_cast<uint16_t>(settleFrames);
        addState(move, frames + settleFrames, cleared);
    }

    // Finishes the move from the state of `from` and comes back to where the walk is.
    void finishForked(const LiveState* from, const MoveRecord& move, const ScriptFrame& idle, int framesSoFar) {
        codec.capture(forkLive);
        if (from) codec.apply(*from);
        finishMove(move, idle, framesSoFar);
        codec.apply(forkLive);
    }

    // Walking holds the key the whole way: across drops, and with a tap of the jump key when a
    // one-cell step is in the way (as a player walks). A move ends at the middle of any column on
    // the way, at the last position before walking off a ledge, or where the piece is stuck.
    void expandWalk(int piece, int direction) {
        restoreParent();
        WalkCursor cursor;
        cursor.move.kind = direction < 0 ? SolveMove::WalkLeft : SolveMove::WalkRight;
        cursor.move.piece = static_cast<int16_t>(piece);
        uint64_t key = 0;
        int chain = 0;
        const WalkTrace* known = nullptr;
        const bool replaying = flightsUsable && !retracing && parentAwakeAt >= 0;
        if (replaying) {
            key = walkKey(piece, direction);
            known = findKept(walkIndex, walkTraces, key, piece, chain);
            if (known && !limits.checkFlights) {
                replayWalk(*known, piece, direction, cursor, key, chain);
                return;
            }
            startRecording(piece);
            recording.walk = true;
        }
        codec.capture(previousLive);
        walkFrom(piece, direction, cursor, false);
        endWalkRecording(cursor, known, key, chain);
    }

    void noteWalk(const WalkEvent& e) {
        if (recording.on && recording.walk) recording.events.push_back(e);
    }
    void noteWalkEnd(WalkEventKind kind, int f, int jumps) {
        if (!(recording.on && recording.walk)) return;
        WalkEvent e = pieceEvent(kind, f);
        e.jumps = static_cast<uint8_t>(jumps);
        recording.events.push_back(e);
    }
    // A fork of the walk (from the frame before it for an edge), noted as an event.
    void forkWalk(const LiveState* from, const MoveRecord& move, const ScriptFrame& idle, int framesSoFar, int f) {
        const bool noting = recording.on && recording.walk;
        const int last = recording.activityLast, updates = recording.activityUpdates;
        const bool written = recording.speedsWritten;
        if (noting) {
            recording.done = false;
            if (from) {
                recording.activityLast = recording.previousLast;
                recording.activityUpdates = recording.previousUpdates;
                recording.speedsWritten = recording.previousWritten;
            }
        }
        finishForked(from, move, idle, framesSoFar);
        if (!noting) return;
        recording.activityLast = last, recording.activityUpdates = updates, recording.speedsWritten = written;
        if (!recording.done) {
            recording.cut = true;
            return;
        }
        WalkEvent e = recording.fork;
        e.frame = static_cast<uint16_t>(f);
        e.jumps = move.jumps;
        e.outcome = recording.outcome;
        e.holdFrames = move.holdFrames;
        e.settleFrames = recording.settleFrames;
        recording.events.push_back(e);
    }

    // The walk's loop from `cursor` on; `atColumn` goes on from a column's middle where the walk
    // did not join an earlier one, before its rest there was forked.
    void walkFrom(int piece, int direction, WalkCursor& cursor, bool atColumn) {
        const int keys = direction < 0 ? ScriptKeyLeft : ScriptKeyRight;
        const ScriptFrame idle{input.mouseX, input.mouseY, 0, 0};
        MoveRecord& move = cursor.move;
        bool& previousStanding = cursor.previousStanding;
        int& lastCentreColumn = cursor.lastCentreColumn;
        int& lastJumpX = cursor.lastJumpX;
        bool& jumpNext = cursor.jumpNext;
        if (atColumn) {
            forkWalk(nullptr, move, idle, cursor.f, cursor.f);
            codec.capture(previousLive);
        }
        for (int f = cursor.f + 1; f <= MaxWalkFrames; ++f) {
            if (cannotBeatGoal(parentFrames + f)) {
                recording.cut = true;
                return;
            }
            const int x0 = stage.objects[piece].x;
            const ScriptFrame hold{input.mouseX, input.mouseY, 0, keys | (jumpNext ? ScriptKeyUp : 0)};
            if (jumpNext) {
                if (move.jumps >= MaxWalkJumps) {
                    walkLimitReached = true;
                    noteWalkEnd(EventEndAtLimit, f, move.jumps);
                    return;
                }
                move.jumpAt[move.jumps++] = static_cast<uint16_t>(f);
            }
            jumpNext = false;
            frame(hold);
            move.holdFrames = static_cast<uint16_t>(f);
            if (stageClearReached()) {
                noteWalkEnd(EventGoal, f, move.jumps);
                addState(move, parentFrames + f, true);
                return;
            }
            const StageObject& o = stage.objects[piece];
            const ObjectState& s = stage.states[piece];
            if (!isPieceKind(o.kind) || s.slot[SlotActivity] == -1) {   // fell out of the field
                noteWalkEnd(EventEnd, f, move.jumps);
                return;
            }
            const bool standing = s.slot[SlotAirborne] == 0;
            if (!standing) {
                if (previousStanding && move.jumpAt[move.jumps > 0 ? move.jumps - 1 : 0] != f) {
                    // Walked off a ledge: the last position on it is the edge to jump from.
                    MoveRecord edge = move;
                    edge.holdFrames = static_cast<uint16_t>(f - 1);
                    if (f > 1) forkWalk(&previousLive, edge, idle, f - 1, f);
                }
                previousStanding = false;
                continue;
            }
            previousStanding = true;
            if (o.x == x0) {
                // Stuck: rest here, and try a hop unless this spot has been hopped from already.
                forkWalk(nullptr, move, idle, f, f);
                if (o.x == lastJumpX) {
                    noteWalkEnd(EventEnd, f, move.jumps);
                    return;
                }
                lastJumpX = o.x;
                jumpNext = true;
            } else {
                const int column = cellOf(o.x);
                if (column != lastCentreColumn && nearColumnMiddle(o.x)) {
                    lastCentreColumn = column;
                    if (!retracing && limits.joinWalks) {
                        const bool noting = recording.on && recording.walk;
                        WalkEvent e{};
                        if (noting) {
                            e = pieceEvent(EventJoin, f);
                            e.jumps = static_cast<uint8_t>(move.jumps);
                            e.hopX = static_cast<int16_t>(lastJumpX);
                        }
                        if (walkJoinsEarlier(piece, direction, f, move.jumps, lastJumpX)) {
                            if (noting) {
                                e.kind = EventJoinedHere;
                                recording.joinedInput = input;
                                noteWalk(e);
                            }
                            return;
                        }
                        noteWalk(e);
                    }
                    forkWalk(nullptr, move, idle, f, f);
                }
            }
            codec.capture(previousLive);
            notePrevious();
        }
        walkLimitReached = true;
        noteWalkEnd(EventEndAtLimit, MaxWalkFrames, move.jumps);
    }
    // The walk's frame just played is the one an edge forks from.
    void notePrevious() {
        recording.previousLast = recording.activityLast;
        recording.previousUpdates = recording.activityUpdates;
        recording.previousWritten = recording.speedsWritten;
    }

    // Whether a walk now at a column's middle goes on exactly as one walked before, so that all
    // it would still reach has been reached at no greater cost: the rules' state, the piece, the
    // direction and the spot it hopped from (unless that is behind it) are the same, the other
    // walk came from a state with fewer moves, or from one of this layer that this process
    // expanded earlier with no more frames so far, and (once any walk has run into its limits)
    // it had at least as many frames and hops left. Otherwise marks this walk here.
    bool walkJoinsEarlier(int piece, int direction, int f, int jumps, int lastJumpX) {
        const int x = stage.objects[piece].x;
        const int hopMemory = (lastJumpX - x) * direction >= 0 ? lastJumpX : -1000;
        uint64_t key = codec.hash();
        for (int64_t v : {int64_t{piece}, int64_t{direction}, int64_t{hopMemory}}) mixHash(key, v);
        const int32_t framesNow = parentFrames + f;
        auto limitsAllow = [&](const WalkMark& mark) { return !walkLimitReached || (mark.walked <= f && mark.jumps <= jumps); };
        if (const WalkMark* before = walksBefore.find(key))
            if (limitsAllow(*before)) return true;
        if (WalkMark* mark = walksThisLayer.find(key)) return limitsAllow(*mark) && mark->frames <= framesNow;
        walksThisLayer.insert(key, WalkMark{framesNow, static_cast<uint16_t>(f), static_cast<uint8_t>(jumps)});
        return false;
    }

    int awakePiece() const {
        for (int i = 0; i < objectTotal(); ++i)
            if (isPieceKind(stage.objects[i].kind) && stage.states[i].slot[SlotActivity] != -1) return i;
        return -1;
    }

    // ---- wakes found from the sleep ----

    // A wake of a sleeping piece Q puts the awake piece P to sleep in its first frame: where P comes
    // first in the table, P's own rule takes the click as it takes the down key; where Q comes
    // first, Q's wake puts P to sleep before P's rule runs, and P drifts from that frame on, one
    // frame early. Either way P then drifts to its column's middle as after its sleep, while Q,
    // awake and standing where it slept, changes nothing but its activity counter. So where the
    // sleep left everything but P as it was, and Q lies clear of P's path and of whatever could
    // tell it awake from asleep, the wake ends as the sleep does, with Q awake: it is not played.
    struct SleepEnd {
        bool usable = false;
        WalkEvent end{};
        int left = 0, right = -1, top = 0, bottom = -1;   // the cells P passed, and one more around them
    } sleepEnd;
    long long wakesDerived = 0;
    // Not where a beam could carry a change across the field; on stages with bombs too, as this
    // keeps nothing (it is not a replay).
    bool wakesFromSleeps = false;
    void noteSleepEnd(const WalkEvent& end, int left, int right, int top, int bottom) {
        sleepEnd.usable = end.outcome == FlightRest && end.activityUpdates == PieceAsleep;
        sleepEnd.end = end;
        sleepEnd.left = left, sleepEnd.right = right, sleepEnd.top = top, sleepEnd.bottom = bottom;
    }
    // Whether the rules could tell the standing piece `p` awake from asleep only by its body in the
    // grids: no wall reaches down over it (a wall's next cell is free of an awake body, and a wall
    // above presses on a wake), and no switch lies in a cell of it above its bottom row (a switch
    // there is pressed by a sleeping body, not by a standing piece); it is no bomb or beam piece.
    bool bodyGoesUnseen(int p) const {
        const StageObject& o = stage.objects[p];
        const int32_t* slot = stage.states[p].slot;
        if (slot[SlotAirborne] != 0 || isBombPiece(p) || isBeamPiece(p) || o.x < 0 || o.y < 0) return false;
        const int c0 = cellOf(o.x), c1 = c0 + pieceWidth(o.kind) - 1, bottom = cellOf(o.y), top = bottom - pieceHeight(o.kind) + 1;
        for (int i : codec.dynamic) {
            const StageObject& g = stage.objects[i];
            const int gc = cellOf(g.x), gr = cellOf(g.y);
            if (i == p || gc < c0 || gc > c1) continue;
            if (isAnyWallKind(g.kind) && gr <= bottom) return false;
            if (isSwitchKind(g.kind) && gr >= top && gr < bottom) return false;
        }
        return true;
    }
    // Whether waking the sleeping piece `q` of the parent state (its grids built) ends as the
    // awake piece's sleep does. Q must stand still where it sleeps, on something solid, with no
    // bomb under it, off the cells next to those P passed (P's body, solid once asleep, could hold
    // Q up), wake from the click (which lands on no other piece), and its body go unseen.
    bool wakeFollowsSleep(int q) const {
        const StageObject& o = stage.objects[q];
        const int32_t* slot = stage.states[q].slot;
        if (slot[SlotActivity] != -1 || !bodyGoesUnseen(q)) return false;
        if (o.x % CellSize != AnchorOffsetX || o.y % CellSize != AnchorOffsetY) return false;
        const int width = pieceWidth(o.kind), height = pieceHeight(o.kind);
        const int c0 = cellOf(o.x), c1 = c0 + width - 1, bottom = cellOf(o.y), top = bottom - height + 1;
        if (c1 >= sleepEnd.left && c0 <= sleepEnd.right && bottom >= sleepEnd.top && top <= sleepEnd.bottom) return false;
        const int cx = o.x, cy = o.y - CellSize / 2 + 1;
        for (int i : codec.dynamic) {
            if (i == q) continue;
            const StageObject& g = stage.objects[i];
            const int gc = cellOf(g.x), gr = cellOf(g.y);
            // A bomb right under a standing awake piece goes off.
            if ((g.kind == Bomb || isBombPiece(i)) && gc >= c0 && gc <= c1 && gr == bottom + 1) return false;
            if (isPieceKind(g.kind)) {
                const int left = g.x - AnchorOffsetX, right = left + CellSize * pieceWidth(g.kind) - 1;
                if (cx >= left && cx <= right && cy >= g.y - CellSize * pieceHeight(g.kind) + 1 && cy <= g.y) return false;
            }
        }
        bool supported = false;
        for (int c = c0; c <= c1; ++c) supported = supported || pieceProbeSolid(c, cellOf(o.y + 2));
        return supported && canWake(q, width, height);
    }
    // The wake of `q` as the sleep of `awake` ended, in the live stage; its frames.
    int32_t deriveWake(int q, int awake, MoveRecord& move) {
        const bool awakeFirst = awake < q;
        const int settleFrames = awakeFirst ? sleepEnd.end.settleFrames : std::max(sleepEnd.end.settleFrames - 1, 1);
        const int total = 1 + settleFrames;
        move.settleFrames = static_cast<uint16_t>(settleFrames);
        applyPieceEvent(sleepEnd.end, awake);
        stage.states[q].slot[SlotActivity] = activityAfterFrames(0, total - 1, total - 1);
        if (!awakeFirst) {
            // No piece's own rule took a sleep command: the sleep sound's countdown runs on from the parent's.
            int32_t countdown = parentLive.sleepSoundCountdown;
            for (int f = 0; f < total; ++f) countdown = sleepCountdownStep(countdown);
            stage.sleepSoundCountdown = countdown;
        }
        return parentFrames + total;
    }
    // The wake found from the sleep; with `checkFlights`, played as well, and compared.
    void wakeFromSleep(int q, int awake, MoveRecord move, const ScriptFrame& click) {
        ++wakesDerived;
        const int32_t frames = deriveWake(q, awake, move);
        const bool kept = !cannotBeatGoal(frames);
        if (!limits.checkFlights) {
            if (kept) addState(move, frames, false);
            return;
        }
        std::vector<uint8_t> derived;
        codec.pack(derived);
        restoreParent();
        frame(click);
        heldWake.held = false;
        holdInto = &heldWake;
        const bool woke = stageClearReached() || stage.states[q].slot[SlotActivity] != -1;
        if (woke) finishMove(move, ScriptFrame{click.x, click.y, 0, 0}, 1);
        holdInto = nullptr;
        bool same = woke && heldWake.held == kept;
        if (same && kept) {
            std::vector<uint8_t> played;
            codec.pack(played);
            same = !heldWake.goal && heldWake.frames == frames && heldWake.move.settleFrames == move.settleFrames && played == derived;
        }
        if (!same) ++replayMismatches;
        if (heldWake.held) addState(heldWake.move, heldWake.frames, heldWake.goal);   // (the live stage is the played wake's)
    }

    // A sleep whose body goes unseen changes nothing but the piece: it drifts a pixel a frame to its
    // column's middle pixel and in its first drift frame to its row's last pixel, then an idle frame
    // finds it at rest; the sleep sound's countdown is set to 2 in the command's frame and runs on.
    long long sleepsDerived = 0;
    WalkEvent sleepWithoutPlay(int awake) {
        const StageObject& o = stage.objects[awake];
        const int32_t* slot = stage.states[awake].slot;
        const int mx = o.x % CellSize, my = o.y % CellSize;
        const int steps = std::max(std::abs(mx - AnchorOffsetX), my != 0 && my != AnchorOffsetY ? 1 : 0);
        const int total = steps + 2;
        int32_t countdown = 2;
        for (int f = 1; f < total; ++f) countdown = sleepCountdownStep(countdown);
        WalkEvent e{};
        e.kind = EventFork;
        e.outcome = FlightRest;
        e.holdFrames = 1;
        e.settleFrames = static_cast<uint16_t>(total - 1);
        e.activityLast = e.activityUpdates = PieceAsleep;
        e.piece = PieceValues{static_cast<int16_t>(o.x - mx + AnchorOffsetX), static_cast<int16_t>(my != 0 ? o.y - my + AnchorOffsetY : o.y),
                              static_cast<int16_t>(o.kind), static_cast<int16_t>(slot[SlotFacing]), 0,
                              static_cast<int16_t>(slot[SlotSpeedX]), static_cast<int16_t>(slot[SlotSpeedY])};
        e.countdown = static_cast<int16_t>(countdown);
        return e;
    }
    bool sleepFits(int awake) const {
        const StageObject& o = stage.objects[awake];
        const int32_t* slot = stage.states[awake].slot;
        for (int32_t v : {o.x + CellSize, o.y + CellSize, slot[SlotFacing], slot[SlotSpeedX], slot[SlotSpeedY]})
            if (v != static_cast<int16_t>(v)) return false;
        // Nothing else may still be moving on in what a state keeps: an explosion fading, a board
        // rising, a wall's picture sliding.
        for (int i : codec.dynamic) {
            const int kind = stage.objects[i].kind;
            const int32_t* g = stage.states[i].slot;
            if (kind == Explosion || (isBoardKind(kind) && g[SlotRise] > 0 && g[SlotRise] < 128)
                || (isAnyWallKind(kind) && g[SlotSlide] != g[SlotExtension] * 32))
                return false;
        }
        return bodyGoesUnseen(awake);
    }
    Flight sleepMade{};

    // A jump or the sleep from the parent state: replayed if kept, else played (and kept if it can
    // be); a sleep is watched where wakes are found from it, and found as it ends where its body
    // goes unseen.
    void playFlight(SolveMove::Kind kind, int keys, int awake, bool replaying, bool watch) {
        restoreParent();
        const ScriptFrame idle{input.mouseX, input.mouseY, 0, 0};
        MoveRecord move;
        move.kind = static_cast<uint8_t>(kind);
        move.piece = static_cast<int16_t>(awake);
        move.holdFrames = 1;
        uint64_t key = 0;
        int chain = 0;
        const Flight* known = nullptr;
        if (replaying) {
            key = flightKey(awake, kind);
            known = findKept(flightIndex, flights, key, awake, chain);
            if (known && kind == SolveMove::Sleep)
                noteSleepEnd(known->end, known->left + Margin - 1, known->right - Margin + 1, known->top + Margin - 1, known->bottom - Margin + 1);
            if (known && !limits.checkFlights) {
                replayFlight(*known, move);
                return;
            }
        }
        if (!known && kind == SolveMove::Sleep && wakesFromSleeps && !retracing && sleepFits(awake)) {
            ++sleepsDerived;
            sleepMade.end = sleepWithoutPlay(awake);
            const int c = cellOf(stage.objects[awake].x), r = cellOf(stage.objects[awake].y);
            noteSleepEnd(sleepMade.end, c - 1, c + pieceWidth(stage.objects[awake].kind), r - pieceHeight(stage.objects[awake].kind), r + 1);
            if (!limits.checkFlights) {
                const int32_t frames = parentFrames + 1 + sleepMade.end.settleFrames;
                if (cannotBeatGoal(frames)) return;
                move.settleFrames = sleepMade.end.settleFrames;
                applyPieceEvent(sleepMade.end, awake);
                addState(move, frames, false);
                return;
            }
            known = &sleepMade;   // played as well, and compared
            replaying = true;
        }
        if (replaying || watch) startRecording(awake);
        frame(ScriptFrame{input.mouseX, input.mouseY, 0, keys});
        finishMove(move, idle, 1);
        if (recording.on) {
            recording.on = false;
            if (known) {
                compareFlight(*known);
            } else {
                if (kind == SolveMove::Sleep && recording.done && !recording.spoiled && !recording.cut && cellsFit()) {
                    WalkEvent end = recording.fork;
                    end.holdFrames = 1;
                    noteSleepEnd(end, recording.left - 1, recording.right + 1, recording.top - 1, recording.bottom + 1);
                }
                if (replaying) keepFlight(key, chain);
            }
        }
    }

    // Every move from the parent state, in a fixed order: wake each sleeping piece, then the
    // awake piece's sleep, jumps and walks. Where moves are replayed, the sleep is played first
    // (its state waits for its turn), so that the wakes can be found from it.
    void expand(int32_t node, int32_t frames, const uint8_t* packed) {
        parent = node;
        parentFrames = frames;
        if (cannotBeatGoal(parentFrames + 1)) return;   // every move takes a frame at least
        loadParent(packed);
        const int awake = awakePiece();
        parentAwakeAt = -1;
        for (size_t k = 0; k < codec.dynamic.size(); ++k)
            if (codec.dynamic[k] == awake) parentAwakeAt = static_cast<int>(k);
        const int count = objectTotal();
        const bool replaying = flightsUsable && !retracing;
        sleepEnd.usable = false;
        bool sleepAhead = false;
        if (wakesFromSleeps && !retracing && parentAwakeAt >= 0 && stage.states[awake].slot[SlotAirborne] == 0) {
            for (int i = 0; i < count && !sleepAhead; ++i)
                sleepAhead = i != awake && isPieceKind(stage.objects[i].kind) && stage.states[i].slot[SlotActivity] == -1;
            if (sleepAhead) {
                if (replaying) gimmickKey = gimmickHash(awake);
                heldSleep.held = false;
                holdInto = &heldSleep;
                playFlight(SolveMove::Sleep, ScriptKeyDown, awake, replaying, true);
                holdInto = nullptr;
            }
        }
        // Wake each sleeping piece with a click on the middle of its bottom-left cell.
        for (int i = 0; i < count; ++i) {
            if (!isPieceKind(stage.objects[i].kind) || i == awake) continue;
            restoreParent();
            if (stage.states[i].slot[SlotActivity] != -1) continue;
            const int cx = stage.objects[i].x;
            const int cy = stage.objects[i].y - CellSize / 2 + 1;
            MoveRecord move;
            move.kind = SolveMove::Wake;
            move.piece = static_cast<int16_t>(i);
            move.clickX = static_cast<int16_t>(cx);
            move.clickY = static_cast<int16_t>(cy);
            move.holdFrames = 1;
            const ScriptFrame click{cx, cy, 1, 0};
            if (sleepEnd.usable) {
                gridsOfLiveStage();
                if (wakeFollowsSleep(i)) {
                    wakeFromSleep(i, awake, move, click);
                    continue;
                }
            }
            frame(click);
            if (!stageClearReached() && stage.states[i].slot[SlotActivity] == -1) continue;   // could not wake
            finishMove(move, ScriptFrame{cx, cy, 0, 0}, 1);
        }
        if (awake < 0) return;
        restoreParent();
        if (stage.states[awake].slot[SlotAirborne] != 0) return;
        struct Command {
            SolveMove::Kind kind;
            int keys;
        };
        const Command commands[] = {
            {SolveMove::Sleep, ScriptKeyDown},
            {SolveMove::Jump, ScriptKeyUp},
            {SolveMove::JumpLeft, ScriptKeyUp | ScriptKeyLeft},
            {SolveMove::JumpRight, ScriptKeyUp | ScriptKeyRight},
        };
        if (replaying && !sleepAhead) gimmickKey = gimmickHash(awake);
        for (const Command& command : commands) {
            if (command.kind == SolveMove::Sleep && sleepAhead) {
                if (heldSleep.held) {
                    if (!heldSleep.goal) codec.apply(heldSleep.live);
                    addState(heldSleep.move, heldSleep.frames, heldSleep.goal);
                }
                continue;
            }
            playFlight(command.kind, command.keys, awake, replaying, false);
        }
        expandWalk(awake, -1);
        expandWalk(awake, +1);
    }

    // ---- one layer ----

    // A large layer's states are dealt alternately into two hands (a small layer's into one), and
    // each hand is expanded as if alone: its own findings (a state found again with fewer frames
    // takes the place where it was found again) and its own walk marks. So what a layer finds
    // does not depend on which process expanded which hand, or whether one process expanded both.
    static constexpr size_t HandsOfLargeLayer = 2;
    static constexpr size_t LargeLayer = 32;
    static size_t handsOf(const std::vector<FrontierState>& frontier) { return frontier.size() >= LargeLayer ? HandsOfLargeLayer : 1; }
    struct Hand {
        Part out;
        HashIndex outIndex;
        HashTable<WalkMark> walks;
        bool walkLimitReached = false;
    };
    void swapHand(Hand& hand) {
        std::swap(out, hand.out);
        std::swap(outIndex, hand.outIndex);
        std::swap(walksThisLayer, hand.walks);
        std::swap(walkLimitReached, hand.walkLimitReached);
    }
    // Expands the states of the hands marked in `mine` (the frontier's state i is in hand i % hands),
    // in the frontier's order, and returns what each hand found.
    std::vector<Hand> expandHands(const std::vector<FrontierState>& frontier, const std::vector<bool>& mine) {
        const size_t hands = mine.size();
        std::vector<Hand> found(hands);
        for (Hand& hand : found) hand.walkLimitReached = walkLimitReached;
        out = Part{};
        outIndex.clear();
        walksThisLayer.clear();
        goalFrames = INT32_MAX;   // a goal in one hand cuts the other's moves only where they could not beat it
        size_t current = hands;
        for (size_t i = 0; i < frontier.size(); ++i) {
            const size_t hand = i % hands;
            if (!mine[hand]) continue;
            if (hand != current) {
                if (current < hands) swapHand(found[current]);
                swapHand(found[hand]);
                current = hand;
            }
            expand(frontier[i].node, frontier[i].frames, frontier[i].packed);
        }
        if (current < hands) swapHand(found[current]);
        return found;
    }

    // Each layer's hands are shared among up to `jobs` processes forked from this one (the rules
    // run on the game's globals, so processes rather than threads); each worker expands one hand
    // and hands back what it found through a temporary file. False if a worker failed.
    // `frontierParts` hold the frontier's packed states; they are let go as soon as this process
    // has expanded its share (the workers have their own copies), before the workers' findings
    // are read in.
    bool expandLayer(const std::vector<FrontierState>& frontier, std::vector<Part>& frontierParts, std::vector<Part>& parts) {
        const size_t hands = handsOf(frontier);
        const size_t jobs = std::min(hands, static_cast<size_t>(std::max(1, limits.jobs)));
        std::vector<FILE*> files;
        std::vector<pid_t> workers;
        ProcessorShare share = jobs > 1 ? shareProcessors() : ProcessorShare{};
        for (size_t k = 1; k < jobs; ++k) {
            FILE* file = std::tmpfile();
            if (!file) break;
            std::fflush(nullptr);
            const pid_t pid = fork();
            if (pid < 0) {
                std::fclose(file);
                break;
            }
            if (pid == 0) {
                keepWorkerOff(share);
                framesSimulated = 0;
                handingOn = true;
                flightsReplayed = replayMismatches = walksReplayed = wakesDerived = sleepsDerived = 0;
                gridsKept = gridMismatches = 0;
                std::vector<bool> mine(hands, false);
                mine[k] = true;
                std::vector<Hand> found = expandHands(frontier, mine);
                swapHand(found[k]);
                _exit(writePart(file) ? 0 : 1);
            }
            files.push_back(file);
            workers.push_back(pid);
        }
        if (!workers.empty()) holdParent(share);
        // Worker w expanded hand w + 1; this process the first hand and those of workers not started.
        std::vector<bool> mine(hands, false);
        for (size_t hand = 0; hand < hands; ++hand) mine[hand] = hand == 0 || hand > workers.size();
        std::vector<Hand> found = expandHands(frontier, mine);
        releaseParent(share);
        std::vector<Part>().swap(frontierParts);
        parts.clear();
        parts.resize(hands);
        bool ok = true;
        for (size_t hand = 0; hand < hands; ++hand) {
            if (!mine[hand]) continue;
            parts[hand] = std::move(found[hand].out);
            if (found[hand].walkLimitReached) walkLimitReached = true;
        }
        for (size_t w = 0; w < workers.size(); ++w) {
            int status = 0;
            waitpid(workers[w], &status, 0);
            std::rewind(files[w]);
            if (!(WIFEXITED(status) && WEXITSTATUS(status) == 0 && readPart(files[w], parts[w + 1]))) ok = false;
            std::fclose(files[w]);
        }
        // The moves the workers kept join this process's (and so the next layer's workers').
        for (Part& part : parts) {
            const size_t flightCount = part.flightsKept.size() / sizeof(FlightOut);
            for (size_t k = 0; k < flightCount && !cachesFull(); ++k) {
                FlightOut kept;
                std::memcpy(&kept, part.flightsKept.data() + k * sizeof(FlightOut), sizeof kept);
                adoptFlight(kept.key, kept.flight);
            }
            const size_t walkCount = part.walksKept.size() / sizeof(WalkOut);
            const size_t eventCount = part.eventsKept.size() / sizeof(WalkEvent);
            std::vector<WalkEvent> events(eventCount);
            if (eventCount > 0) std::memcpy(events.data(), part.eventsKept.data(), eventCount * sizeof(WalkEvent));
            for (size_t k = 0; k < walkCount && !cachesFull(); ++k) {
                WalkOut kept;
                std::memcpy(&kept, part.walksKept.data() + k * sizeof(WalkOut), sizeof kept);
                if (kept.eventsFrom + size_t{kept.trace.eventCount} > eventCount) break;
                adoptWalk(kept.key, kept.trace, events.data() + kept.eventsFrom, kept.joined ? &kept.controls : nullptr);
            }
            std::vector<uint8_t>().swap(part.flightsKept);
            std::vector<uint8_t>().swap(part.walksKept);
            std::vector<uint8_t>().swap(part.eventsKept);
        }
        // The next layer's walks meet the marks of every hand's walks of this one (the first
        // hand's mark where two hands marked the same).
        walksBefore = std::move(found[0].walks);
        for (size_t hand = 1; hand < hands; ++hand) {
            auto mark = [this](uint64_t key, const WalkMark& mark) {
                if (!walksBefore.contains(key)) walksBefore.insert(key, mark);
            };
            found[hand].walks.forEach(mark);
            for (const WalkEntry& entry : parts[hand].walks) mark(entry.key, entry.mark);
            std::vector<WalkEntry>().swap(parts[hand].walks);
        }
        std::vector<Hand>().swap(found);
        return ok;
    }

    bool writePart(FILE* file) const {
        std::vector<WalkEntry> walks;
        walksThisLayer.forEach([&walks](uint64_t key, const WalkMark& mark) { walks.push_back(WalkEntry{key, mark}); });
        const uint64_t sizes[15] = {out.records.size(), out.bytes.size(), walks.size(), static_cast<uint64_t>(framesSimulated),
                                    walkLimitReached, static_cast<uint64_t>(flightsReplayed), static_cast<uint64_t>(replayMismatches),
                                    static_cast<uint64_t>(walksReplayed), flightsOut.size(), walksOut.size(), eventsOut.size(),
                                    static_cast<uint64_t>(wakesDerived), static_cast<uint64_t>(sleepsDerived),
                                    static_cast<uint64_t>(gridsKept), static_cast<uint64_t>(gridMismatches)};
        return std::fwrite(sizes, sizeof sizes, 1, file) == 1
            && std::fwrite(out.records.data(), sizeof(Record), out.records.size(), file) == out.records.size()
            && std::fwrite(out.bytes.data(), 1, out.bytes.size(), file) == out.bytes.size()
            && std::fwrite(walks.data(), sizeof(WalkEntry), walks.size(), file) == walks.size()
            && std::fwrite(flightsOut.data(), sizeof(FlightOut), flightsOut.size(), file) == flightsOut.size()
            && std::fwrite(walksOut.data(), sizeof(WalkOut), walksOut.size(), file) == walksOut.size()
            && std::fwrite(eventsOut.data(), sizeof(WalkEvent), eventsOut.size(), file) == eventsOut.size() && std::fflush(file) == 0;
    }
    bool readPart(FILE* file, Part& part) {
        uint64_t sizes[15] = {};
        if (std::fread(sizes, sizeof sizes, 1, file) != 1) return false;
        wakesDerived += static_cast<long long>(sizes[11]);
        sleepsDerived += static_cast<long long>(sizes[12]);
        gridsKept += static_cast<long long>(sizes[13]);
        gridMismatches += static_cast<long long>(sizes[14]);
        walksReplayed += static_cast<long long>(sizes[7]);
        flightsReplayed += static_cast<long long>(sizes[5]);
        replayMismatches += static_cast<long long>(sizes[6]);
        part.records.resize(sizes[0]);
        part.bytes.resize(sizes[1]);
        part.walks.resize(sizes[2]);
        framesSimulated += static_cast<long long>(sizes[3]);
        if (sizes[4] != 0) walkLimitReached = true;
        part.flightsKept.resize(sizes[8] * sizeof(FlightOut));
        part.walksKept.resize(sizes[9] * sizeof(WalkOut));
        part.eventsKept.resize(sizes[10] * sizeof(WalkEvent));
        return std::fread(part.records.data(), sizeof(Record), part.records.size(), file) == part.records.size()
            && std::fread(part.bytes.data(), 1, part.bytes.size(), file) == part.bytes.size()
            && std::fread(part.walks.data(), sizeof(WalkEntry), part.walks.size(), file) == part.walks.size()
            && std::fread(part.flightsKept.data(), 1, part.flightsKept.size(), file) == part.flightsKept.size()
            && std::fread(part.walksKept.data(), 1, part.walksKept.size(), file) == part.walksKept.size()
            && std::fread(part.eventsKept.data(), 1, part.eventsKept.size(), file) == part.eventsKept.size();
    }

    // Merges the processes' findings in a fixed order (by parent, then as found), so that the
    // result does not depend on the number of processes: a state keeps its first place and the
    // fewest frames it was reached with; a goal is the one with the fewest frames. Returns the
    // goal's record, or nullptr; `kept` gets the new states in order.
    const Record* mergeLayer(const std::vector<Part>& parts, std::vector<const Record*>& kept) {
        std::vector<const Record*> order;
        for (const Part& part : parts)
            for (const Record& record : part.records) order.push_back(&record);
        std::stable_sort(order.begin(), order.end(), [](const Record* a, const Record* b) { return a->parent < b->parent; });
        HashIndex layer;
        kept.clear();
        const Record* goal = nullptr;
        for (const Record* record : order) {
            if (record->goal) {
                if (!goal || record->frames < goal->frames) goal = record;
                continue;
            }
            if (uint32_t* at = layer.find(record->hash)) {
                if (kept[*at]->frames > record->frames) kept[*at] = record;
            } else if (!seen.contains(record->hash)) {
                layer.insert(record->hash, static_cast<uint32_t>(kept.size()));
                kept.push_back(record);
            }
        }
        return goal;
    }

    // ---- the solution ----

    // The first move from `parentPacked` that reaches the state seen as `node`.
    bool retrace(const uint8_t* parentPacked, const SeenState& from, const SeenState& node, bool goal) {
        retracing = true;
        goalFrames = INT32_MAX;
        found = false;
        targetHash = node.hash;
        targetFrames = node.frames;
        targetGoal = goal;
        expand(node.parent, from.frames, parentPacked);
        retracing = false;
        return found;
    }
};

SolveMove::Kind kindOf(const MoveRecord& record) { return static_cast<SolveMove::Kind>(record.kind); }

// The root: the stage at rest after its first idle frames (the controls start as held, so the
// first frame only releases them). False with the reason if the search cannot start from it.
bool settleRoot(Search& search, SolveResult& result) {
    input = InputState{};
    const ScriptFrame idle{RestPointerX, RestPointerY, 0, 0};
    int settleFrames = 0;
    bool cleared = false;
    if (!search.settle(idle, settleFrames, cleared) || cleared) {
        result.reason = cleared ? "the stage clears without any move" : "the stage does not come to rest";
        return false;
    }
    search.codec.pack(search.rootPacked);
    search.nodes.push_back(SeenState{search.codec.hash(), -1, settleFrames});
    search.seen.insert(search.nodes[0].hash);
    return true;
}

// Layer by layer (a layer = the states first reached with one more move). Within a layer a state
// keeps its fewest frames, so the first layer with a goal holds the solution with the fewest
// moves, and its goal with the fewest frames is taken. Returns the goal's node, or -1.
int searchLayers(Search& search, SolveResult& result) {
    const SolveLimits& limits = search.limits;
    std::vector<Part> frontierParts;   // the packed states of the frontier
    std::vector<FrontierState> frontier = {{0, search.nodes[0].frames, search.rootPacked.data()}};
    for (int depth = 0; !frontier.empty(); ++depth) {
        if (depth >= limits.maxMoves) break;
        if (result.statesExpanded + static_cast<long long>(frontier.size()) > limits.maxStates) {
            result.reason = "gave up after " + std::to_string(limits.maxStates) + " states";
            break;
        }
        result.statesExpanded += static_cast<long long>(frontier.size());
        std::vector<Part> parts;
        if (!search.expandLayer(frontier, frontierParts, parts)) {
            result.reason = "a search process failed";
            break;
        }
        std::vector<const Record*> kept;
        const Record* goal = search.mergeLayer(parts, kept);
        if (goal) {
            search.nodes.push_back(SeenState{0, goal->parent, goal->frames});
            return static_cast<int>(search.nodes.size()) - 1;
        }
        if (limits.progress)
            std::fprintf(stderr, "moves %d: %zu new states, %lld expanded so far, %lld frames simulated\n", depth + 1, kept.size(),
                         result.statesExpanded, search.framesSimulated);
        // The new layer: its states join the seen ones, and their packed states stay for its expansion.
        frontier.clear();
        for (const Record* record : kept) {
            search.seen.insert(record->hash);
            search.nodes.push_back(SeenState{record->hash, record->parent, record->frames});
        }
        // The kept states' packed forms, copied together; the rest of the layer's findings go.
        Part packedStates;
        std::vector<const uint8_t*> packedAt;
        size_t total = 0;
        for (const Record* record : kept) {
            const Part* owner = nullptr;
            for (const Part& part : parts)
                if (!part.records.empty() && record >= part.records.data() && record < part.records.data() + part.records.size()) owner = &part;
            packedAt.push_back(owner->bytes.data() + record->offset);
            total += search.codec.packedSize(packedAt.back());
        }
        packedStates.bytes.reserve(total);
        std::vector<uint32_t> offsets;
        for (const uint8_t* packed : packedAt) {
            offsets.push_back(static_cast<uint32_t>(packedStates.bytes.size()));
            packedStates.bytes.insert(packedStates.bytes.end(), packed, packed + search.codec.packedSize(packed));
        }
        std::vector<const uint8_t*>().swap(packedAt);
        const size_t first = search.nodes.size() - kept.size();
        for (size_t k = 0; k < kept.size(); ++k)
            frontier.push_back(FrontierState{static_cast<int32_t>(first + k), kept[k]->frames, nullptr});
        kept.clear();
        parts.clear();
        for (size_t k = 0; k < frontier.size(); ++k) frontier[k].packed = packedStates.bytes.data() + offsets[k];
        frontierParts.clear();
        frontierParts.push_back(std::move(packedStates));
#ifdef __GLIBC__
        // Give the layer's findings back to the system before the next layer's workers are forked
        // (a worker's resident pages include those it shares with this process).
        malloc_trim(0);
#endif
    }
    if (result.reason.empty())
        result.reason = frontier.empty() ? "every reachable state has been tried"
                                         : "nothing within " + std::to_string(limits.maxMoves) + " moves";
    return -1;
}

// Walks back from the goal and writes the frames of each move, finding each move again from its
// parent's state.
bool writeSolution(Search& search, int goalNode, SolveResult& result) {
    std::vector<int> chain;
    for (int i = goalNode; i >= 0; i = search.nodes[i].parent) chain.push_back(i);
    const long long simulated = search.framesSimulated;
    int pointerX = RestPointerX, pointerY = RestPointerY;
    result.opening.assign(static_cast<size_t>(search.nodes[chain.back()].frames), ScriptFrame{pointerX, pointerY, 0, 0});
    std::vector<uint8_t> packed = search.rootPacked;
    for (size_t k = chain.size() - 1; k-- > 0;) {
        const SeenState& node = search.nodes[chain[k]];
        const bool goal = chain[k] == goalNode;
        if (!search.retrace(packed.data(), search.nodes[node.parent], node, goal)) return false;
        const MoveRecord& n = search.foundMove;
        SolveMove move;
        move.kind = kindOf(n);
        move.piece = n.piece;
        if (move.kind == SolveMove::Wake) {
            pointerX = n.clickX;
            pointerY = n.clickY;
        }
        int keys = 0, buttons = 0;
        switch (move.kind) {
        case SolveMove::Wake: buttons = 1; break;
        case SolveMove::WalkLeft: keys = ScriptKeyLeft; break;
        case SolveMove::WalkRight: keys = ScriptKeyRight; break;
        case SolveMove::Jump: keys = ScriptKeyUp; break;
        case SolveMove::JumpLeft: keys = ScriptKeyUp | ScriptKeyLeft; break;
        case SolveMove::JumpRight: keys = ScriptKeyUp | ScriptKeyRight; break;
        case SolveMove::Sleep: keys = ScriptKeyDown; break;
        }
        move.frames.assign(n.holdFrames, ScriptFrame{pointerX, pointerY, buttons, keys});
        for (int j = 0; j < n.jumps; ++j) move.frames[n.jumpAt[j] - 1].keys |= ScriptKeyUp;
        move.frames.insert(move.frames.end(), n.settleFrames, ScriptFrame{pointerX, pointerY, 0, 0});
        // Where the piece ends: the state reached, or for the goal the parent played on to the clear.
        if (!goal) {
            search.loadParent(search.foundPacked.data());
            packed = search.foundPacked;
        } else {
            search.loadParent(packed.data());
            for (const ScriptFrame& f : move.frames) stepSolverFrame(f);
        }
        if (move.piece >= 0) {
            const StageObject& o = stage.objects[move.piece];
            move.column = cellOf(o.x);
            move.row = cellOf(o.y);
            move.removed = !isPieceKind(o.kind);
        }
        if (move.kind == SolveMove::Wake) ++result.wakes;
        result.moves.push_back(move);
    }
    search.framesSimulated = simulated;
    return true;
}

}  // namespace

SolveResult solveLoadedStage(const SolveLimits& limits) {
    SolveResult result;
    auto search = std::make_unique<Search>();
    search->limits = limits;
    search->initial = stage;
    search->initialGame = game;
    search->codec.setUp(search->initial);
    // On a stage with bombs each state keeps more (its blown terrain), which leaves too little room
    // for replayed moves to pay for playing them the first time: they are played.
    search->flightsUsable = limits.replayFlights && !search->codec.terrainCanChange;
    search->beamsCanBeCast = false;
    for (int i = 0; i < search->initial.objectCount && i < MaxObjects; ++i)
        if (isBeamEmitterKind(search->initial.objects[i].kind)) search->flightsUsable = false, search->beamsCanBeCast = true;
    search->wakesFromSleeps = limits.replayFlights && !search->beamsCanBeCast;
    if (settleRoot(*search, result)) {
        const int goalNode = searchLayers(*search, result);
        if (goalNode >= 0) {
            if (writeSolution(*search, goalNode, result)) {
                result.solved = true;
                result.frames = search->nodes[goalNode].frames;
            } else {
                result.reason = "the solution's moves could not be found again (a fault of the solver)";
            }
        }
    }
    result.statesSeen = static_cast<long long>(search->nodes.size());
    result.framesSimulated = search->framesSimulated;
    result.flightsReplayed = search->flightsReplayed;
    result.replayMismatches = search->replayMismatches;
    result.walksReplayed = search->walksReplayed;
    result.wakesDerived = search->wakesDerived;
    result.sleepsDerived = search->sleepsDerived;
    result.gridsKept = search->gridsKept;
    result.gridMismatches = search->gridMismatches;
    return result;
}
