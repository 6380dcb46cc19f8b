// The solver: a breadth-first search over player moves, each simulated frame by frame on the
// game's own rules (rebuildGrids + updateStage), with states deduplicated by a hash of what the
// rules read.
#include "tools/solver/solver_core.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>
#include <unordered_map>

#include "common/game_state.h"
#include "common/input.h"
#include "rules/rules.h"
#include "stage/stage.h"

namespace {

bool clearReached = false;
bool hooksSaved = false;
RuleHooks savedHooks;

void silentEffect(int) {}
// Stands in for the clear sequence: the rules only see that no stage is current any more.
void markClear() {
    clearReached = true;
    game.currentStage = -1;
}

// The edge rule of input sampling: a fresh press is JustPressed for one frame, then Held.
EdgeState nextEdge(bool down, EdgeState previous) {
    if (!down) return Released;
    return previous == Released ? JustPressed : Held;
}

void sampleFrame(const ScriptFrame& frame) {
    input.mouseX = frame.x;
    input.mouseY = frame.y;
    input.leftButton = nextEdge((frame.buttons & 1) != 0, input.leftButton);
    input.rightButton = nextEdge((frame.buttons & 2) != 0, input.rightButton);
    input.leftKeyHeld = (frame.keys & ScriptKeyLeft) != 0;
    input.rightKeyHeld = (frame.keys & ScriptKeyRight) != 0;
    input.upKey = nextEdge((frame.keys & ScriptKeyUp) != 0, input.upKey);
    input.downKey = nextEdge((frame.keys & ScriptKeyDown) != 0, input.downKey);
}

// One frame of the play scene as far as the rules go. The solver never opens the pause menu.
void stepFrame(const ScriptFrame& frame) {
    sampleFrame(frame);
    rebuildGrids();
    updateStage();
}

}  // namespace

std::string scriptLine(int count, const ScriptFrame& frame) {
    std::string keys;
    if (frame.keys & ScriptKeyLeft) keys += '<';
    if (frame.keys & ScriptKeyRight) keys += '>';
    if (frame.keys & ScriptKeyUp) keys += '^';
    if (frame.keys & ScriptKeyDown) keys += 'v';
    if (keys.empty()) keys = "-";
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "%d %d %d %d %s", count, frame.x, frame.y, frame.buttons, keys.c_str());
    return buffer;
}

bool readInputScript(const std::string& text, std::vector<ScriptFrame>& frames, std::string& message) {
    std::istringstream in(text);
    std::string line;
    int lineNo = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        size_t hash = line.find('#');
        if (hash != std::string::npos) line.resize(hash);
        std::istringstream words(line);
        std::string count, x, y, buttons, keys, wheel, extra;
        if (!(words >> count)) continue;
        words >> x >> y >> buttons >> keys >> wheel >> extra;
        ScriptFrame frame;
        char* end = nullptr;
        long n = std::strtol(count.c_str(), &end, 10);
        bool ok = *end == 0 && n >= 1 && n <= 100000000 && !keys.empty() && extra.empty();
        if (ok) {
            frame.x = static_cast<int>(std::strtol(x.c_str(), &end, 10));
            ok = ok && *end == 0 && !x.empty();
            frame.y = static_cast<int>(std::strtol(y.c_str(), &end, 10));
            ok = ok && *end == 0 && !y.empty();
            frame.buttons = static_cast<int>(std::strtol(buttons.c_str(), &end, 10));
            ok = ok && *end == 0 && !buttons.empty() && frame.buttons >= 0 && frame.buttons <= 3;
        }
        if (ok && keys != "-") {
            for (char k : keys) {
                if (k == '<' || k == 'a') frame.keys |= ScriptKeyLeft;
                else if (k == '>' || k == 'd') frame.keys |= ScriptKeyRight;
                else if (k == '^' || k == 'w') frame.keys |= ScriptKeyUp;
                else if (k == 'v' || k == 's') frame.keys |= ScriptKeyDown;
                else ok = false;
            }
        }
        if (!ok) {
            message = "line " + std::to_string(lineNo) + ": expected COUNT X Y BUTTONS KEYS [WHEEL]";
            return false;
        }
        frames.insert(frames.end(), static_cast<size_t>(n), frame);
    }
    return true;
}

bool startStageForSolver(const char* mapPath, int stageNumber) {
    if (!hooksSaved) {
        savedHooks = ruleHooks;
        hooksSaved = true;
    }
    ruleHooks.playEffect = silentEffect;
    ruleHooks.stageClear = markClear;
    clearReached = false;
    game = GameState{};
    input = InputState{};
    if (!loadStageFromPath(mapPath)) return false;
    // What the stage select does when its fade-out ends.
    game.currentStage = stageNumber - 1;
    game.scene = 2;
    return true;
}

bool stageClearReached() { return clearReached; }

void endSolverSession() {
    if (hooksSaved) ruleHooks = savedHooks;
    hooksSaved = false;
}

int replayFrames(const std::vector<ScriptFrame>& frames) {
    for (size_t i = 0; i < frames.size(); ++i) {
        stepFrame(frames[i]);
        if (clearReached) return static_cast<int>(i) + 1;
    }
    return 0;
}

// ---- the search -------------------------------------------------------------------------

namespace {

constexpr int MaskWords = (CellCount + 31) / 32;
// A stored object: four words of two 16-bit halves each: x and y, kind and the slots that can
// change (a piece: activity, facing, airborne, speeds; anything else: slots 1 and 2). A piece's
// colours never change, so they come from the stage as loaded.
constexpr int ObjectWords = 4;

int32_t pack(int high, int low) {
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint16_t>(high)) << 16 | static_cast<uint16_t>(low));
}
int unpackHigh(int32_t word) { return static_cast<int16_t>(static_cast<uint32_t>(word) >> 16); }
int unpackLow(int32_t word) { return static_cast<int16_t>(static_cast<uint32_t>(word) & 0xFFFF); }
bool fitsHalf(int v) { return v >= -32768 && v <= 32767; }
bool usesSlot1(int kind) {
    return (kind >= Board && kind <= Board + 2) || (kind >= Switch && kind <= 34) || kind == BeamBlock || kind == Explosion;
}
bool usesSlot2(int kind) { return kind >= Wall && kind <= 34; }

bool isDynamicKind(int kind) {
    return isPieceKind(kind) || (kind >= Board && kind <= Board + 2) || (kind >= Switch && kind <= 34)
        || kind == Bomb || kind == BeamBlock || kind == Explosion || kind == Removed;
}

// How a node was reached: enough to write its frames again.
struct MoveRecord {
    uint8_t kind = 0;          // SolveMove::Kind
    int16_t piece = -1;
    int16_t clickX = 0, clickY = 0;
    uint16_t holdFrames = 0;   // frames with the command's keys or button
    uint16_t settleFrames = 0; // idle frames after it
    uint8_t jumps = 0;         // walks: frames (1-based) in which the jump key is tapped
    uint16_t jumpAt[6] = {};
};
constexpr int MaxWalkJumps = 6;

struct Node {
    int32_t parent;
    int32_t moves;
    int64_t frames;
    MoveRecord move;
    bool goal;
};

struct Search {
    SolveLimits limits;
    Stage initial;
    GameState initialGame;
    std::vector<int> dynamic;          // table indices worth storing
    bool terrainCanChange = false;     // only bombs change the terrain
    int stride = 0;
    std::vector<int32_t> pool;         // node states, `stride` words each
    std::vector<Node> nodes;
    std::unordered_map<uint64_t, int64_t> best;   // normalized state -> lowest cost seen
    long long framesSimulated = 0;

    // Working copies for forks inside one move.
    Stage forkStage;
    InputState forkInput;
    GameState forkGame;

    bool valueOutOfRange = false;   // a value did not fit the packed form (never in valid play)

    void save(std::vector<int32_t>& out) {
        size_t base = out.size();
        out.resize(base + stride);
        int32_t* w = out.data() + base;
        for (int i : dynamic) {
            const StageObject& o = stage.objects[i];
            const int32_t* slot = stage.states[i].slot;
            int v[8] = {o.x, o.y, o.kind, 0, 0, 0, 0, 0};
            if (isPieceKind(o.kind)) {
                v[3] = slot[SlotActivity], v[4] = slot[SlotFacing], v[5] = slot[SlotAirborne];
                v[6] = slot[SlotSpeedX], v[7] = slot[SlotSpeedY];
            } else {
                // Only the slots the kind uses: the others may hold anything from earlier stages.
                if (usesSlot1(o.kind)) v[3] = slot[1];
                if (usesSlot2(o.kind)) v[4] = slot[2];
            }
            for (int k = 0; k < 8; ++k)
                if (!fitsHalf(v[k])) valueOutOfRange = true;
            *w++ = pack(v[0], v[1]);
            *w++ = pack(v[2], v[3]);
            *w++ = pack(v[4], v[5]);
            *w++ = pack(v[6], v[7]);
        }
        for (int k = 0; k < MaskWords; ++k) w[k] = 0;
        for (int c = 0; terrainCanChange && c < CellCount; ++c)
            if (stage.terrain[c].solid != initial.terrain[c].solid || stage.terrain[c].colour != initial.terrain[c].colour)
                w[c / 32] |= static_cast<int32_t>(1u << (c % 32));
        w[MaskWords] = stage.sleepSoundCountdown;
    }

    void restore(int node) {
        stage = initial;
        game = initialGame;
        clearReached = false;
        const int32_t* r = pool.data() + static_cast<size_t>(node) * stride;
        for (int i : dynamic) {
            StageObject& o = stage.objects[i];
            int32_t* slot = stage.states[i].slot;
            o.x = unpackHigh(r[0]);
            o.y = unpackLow(r[0]);
            o.kind = unpackHigh(r[1]);
            if (isPieceKind(o.kind)) {
                slot[SlotActivity] = unpackLow(r[1]);
                slot[SlotFacing] = unpackHigh(r[2]);
                slot[SlotAirborne] = unpackLow(r[2]);
                slot[SlotSpeedX] = unpackHigh(r[3]);
                slot[SlotSpeedY] = unpackLow(r[3]);
            } else {
                if (usesSlot1(o.kind)) slot[1] = unpackLow(r[1]);
                if (usesSlot2(o.kind)) slot[2] = unpackHigh(r[2]);
            }
            r += ObjectWords;
        }
        for (int c = 0; terrainCanChange && c < CellCount; ++c)
            if (static_cast<uint32_t>(r[c / 32]) & (1u << (c % 32))) {
                stage.terrain[c].colour = stage.backdropColour;
                stage.terrain[c].solid = 0;
            }
        stage.sleepSoundCountdown = r[MaskWords];
        // At rest every control is up.
        input.leftButton = input.rightButton = input.upKey = input.downKey = Released;
        input.leftKeyHeld = input.rightKeyHeld = false;
    }

    // What the rules can tell apart: positions, who is awake, facing, motion, gimmick states
    // and the blown terrain. Sounds, pictures and counters are left out.
    uint64_t normalizedHash() const {
        uint64_t h = 0x243F6A8885A308D3ull;
        auto mix = [&h](int64_t v) {
            h ^= static_cast<uint64_t>(v) + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
            h *= 0xBF58476D1CE4E5B9ull;
            h ^= h >> 31;
        };
        for (int i : dynamic) {
            const StageObject& o = stage.objects[i];
            const ObjectState& s = stage.states[i];
            int kind = o.kind == Explosion ? Removed : o.kind;
            mix(kind);
            if (isPieceKind(kind)) {
                mix(o.x);
                mix(o.y);
                mix(s.slot[SlotActivity] != -1);
                mix(s.slot[SlotFacing] % 100);
                mix(s.slot[SlotAirborne]);
                if (s.slot[SlotAirborne]) {
                    mix(s.slot[SlotSpeedX]);
                    mix(s.slot[SlotSpeedY]);
                }
            } else if (kind >= Wall && kind <= 28) {
                mix(s.slot[SlotExtension]);
            } else if ((kind >= SwitchBlock && kind <= 34) || kind == BeamBlock) {
                mix(s.slot[SlotPresent]);
            }
        }
        for (int c = 0; terrainCanChange && c < CellCount; ++c) {
            if (stage.terrain[c].solid != initial.terrain[c].solid) mix(c);
        }
        return h;
    }

    int awakePiece() const {
        for (int i = 0; i < objectTotal(); ++i)
            if (isPieceKind(stage.objects[i].kind) && stage.states[i].slot[SlotActivity] != -1) return i;
        return -1;
    }

    void frame(const ScriptFrame& f) {
        stepFrame(f);
        ++framesSimulated;
    }

    // Runs idle frames until a frame changes nothing the rules can see. Returns false if the
    // stage does not come to rest within the limit; `frames` counts the idle frames, and
    // `cleared` tells whether the goal was reached on the way (frames then ends there).
    bool settle(const ScriptFrame& idle, int& frames, bool& cleared) {
        frames = 0;
        cleared = false;
        uint64_t before = normalizedHash();
        while (frames < limits.settleFrames) {
            frame(idle);
            ++frames;
            if (clearReached) {
                cleared = true;
                return true;
            }
            uint64_t after = normalizedHash();
            if (after == before) return true;
            before = after;
        }
        return false;
    }

    // A state reached by a move, waiting to join the next layer.
    struct Record {
        uint64_t hash;
        int32_t parent;
        int32_t moves;
        int64_t frames;
        MoveRecord move;
        uint8_t goal;
    };
    std::vector<Record> out;
    std::vector<int32_t> outPool;                    // `stride` words per record
    std::unordered_map<uint64_t, size_t> outIndex;   // hash -> record, for this worker's layer

    void addNode(int parent, const MoveRecord& move, int64_t frames, bool goal) {
        const int moves = nodes[parent].moves + 1;
        uint64_t h = 0;
        if (!goal) {
            h = normalizedHash();
            const int64_t cost = static_cast<int64_t>(moves) << 40 | frames;
            auto it = best.find(h);
            if (it != best.end() && it->second <= cost) return;
            auto local = outIndex.find(h);
            if (local != outIndex.end()) {
                Record& known = out[local->second];
                if (known.frames <= frames) return;
                known = Record{h, parent, moves, frames, move, 0};
                std::vector<int32_t> words;
                save(words);
                std::copy(words.begin(), words.end(), outPool.begin() + static_cast<long>(local->second * stride));
                return;
            }
            outIndex[h] = out.size();
        }
        out.push_back(Record{h, parent, moves, frames, move, static_cast<uint8_t>(goal)});
        save(outPool);
    }

    void addRoot(const MoveRecord& move, int64_t frames) {
        nodes.push_back({-1, 0, frames, move, false});
        save(pool);
        best[normalizedHash()] = frames;
    }

    // The move has run its command frames; rest and record the result.
    void finishMove(int parent, MoveRecord move, const ScriptFrame& idle, int64_t framesSoFar) {
        int64_t frames = nodes[parent].frames + framesSoFar;
        if (clearReached) {
            addNode(parent, move, frames, true);
            return;
        }
        int settleFrames = 0;
        bool cleared = false;
        if (!settle(idle, settleFrames, cleared)) return;
        move.settleFrames = static_cast<uint16_t>(settleFrames);
        addNode(parent, move, frames + settleFrames, cleared);
    }

    void snapshotFork() {
        forkStage = stage;
        forkInput = input;
        forkGame = game;
    }
    void restoreFork() {
        stage = forkStage;
        input = forkInput;
        game = forkGame;
        clearReached = false;
    }

    // Walking holds the key the whole way: across drops, and with a tap of the jump key when a
    // one-cell step is in the way (as a player walks). A move ends at the middle of any column on
    // the way, at the last position before walking off a ledge, or where the piece is stuck.
    void expandWalk(int parent, int piece, int direction) {
        restore(parent);
        const int keys = direction < 0 ? ScriptKeyLeft : ScriptKeyRight;
        ScriptFrame idle{input.mouseX, input.mouseY, 0, 0};
        MoveRecord move;
        move.kind = direction < 0 ? SolveMove::WalkLeft : SolveMove::WalkRight;
        move.piece = static_cast<int16_t>(piece);
        Stage previousStage = stage;
        InputState previousInput = input;
        bool previousStanding = true;
        int lastCentreColumn = -1;
        int lastJumpX = -1000;
        bool jumpNext = false;
        const int maxFrames = 25 * 12 * 3;
        for (int f = 1; f <= maxFrames; ++f) {
            const int x0 = stage.objects[piece].x;
            ScriptFrame hold{input.mouseX, input.mouseY, 0, keys | (jumpNext ? ScriptKeyUp : 0)};
            if (jumpNext) {
                if (move.jumps >= MaxWalkJumps) return;
                move.jumpAt[move.jumps++] = static_cast<uint16_t>(f);
            }
            jumpNext = false;
            frame(hold);
            move.holdFrames = static_cast<uint16_t>(f);
            if (clearReached) {
                addNode(parent, move, nodes[parent].frames + f, true);
                return;
            }
            const StageObject& o = stage.objects[piece];
            const ObjectState& s = stage.states[piece];
            if (!isPieceKind(o.kind) || s.slot[SlotActivity] == -1) return;   // fell out of the field
            const bool standing = s.slot[SlotAirborne] == 0;
            if (!standing) {
                if (previousStanding && move.jumpAt[move.jumps > 0 ? move.jumps - 1 : 0] != f) {
                    // Walked off a ledge: the last position on it is the edge to jump from.
                    snapshotFork();
                    stage = previousStage;
                    input = previousInput;
                    MoveRecord edge = move;
                    edge.holdFrames = static_cast<uint16_t>(f - 1);
                    if (f > 1) finishMove(parent, edge, idle, f - 1);
                    restoreFork();
                }
                previousStanding = false;
                continue;
            }
            previousStanding = true;
            if (o.x == x0) {
                // Stuck: rest here, and try a hop unless this spot has been hopped from already.
                snapshotFork();
                finishMove(parent, move, idle, f);
                restoreFork();
                if (o.x == lastJumpX) return;
                lastJumpX = o.x;
                jumpNext = true;
            } else {
                const int column = cellOf(o.x);
                const int m = o.x % 32;
                if (column != lastCentreColumn && m >= 14 && m <= 16) {
                    lastCentreColumn = column;
                    snapshotFork();
                    finishMove(parent, move, idle, f);
                    restoreFork();
                }
            }
            previousStage = stage;
            previousInput = input;
        }
    }

    void expand(int node) {
        restore(node);
        const int awake = awakePiece();
        const int count = objectTotal();
        // Wake each sleeping piece with a click on its bottom-left cell.
        for (int i = 0; i < count; ++i) {
            const int kind = stage.objects[i].kind;
            if (!isPieceKind(kind) || i == awake) continue;
            restore(node);
            if (stage.states[i].slot[SlotActivity] != -1) continue;
            const int cx = stage.objects[i].x;
            const int cy = stage.objects[i].y - 15;
            ScriptFrame click{cx, cy, 1, 0};
            frame(click);
            if (!clearReached && stage.states[i].slot[SlotActivity] == -1) continue;   // could not wake
            MoveRecord move;
            move.kind = SolveMove::Wake;
            move.piece = static_cast<int16_t>(i);
            move.clickX = static_cast<int16_t>(cx);
            move.clickY = static_cast<int16_t>(cy);
            move.holdFrames = 1;
            finishMove(node, move, ScriptFrame{cx, cy, 0, 0}, 1);
        }
        if (awake < 0) return;
        restore(node);
        if (stage.states[awake].slot[SlotAirborne] != 0) return;
        const ScriptFrame idle{input.mouseX, input.mouseY, 0, 0};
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
        for (const Command& command : commands) {
            restore(node);
            frame(ScriptFrame{input.mouseX, input.mouseY, 0, command.keys});
            MoveRecord move;
            move.kind = static_cast<uint8_t>(command.kind);
            move.piece = static_cast<int16_t>(awake);
            move.holdFrames = 1;
            finishMove(node, move, idle, 1);
        }
        expandWalk(node, awake, -1);
        expandWalk(node, awake, +1);
    }
};

SolveMove::Kind kindOf(const MoveRecord& record) { return static_cast<SolveMove::Kind>(record.kind); }

}  // namespace

SolveResult solveLoadedStage(const SolveLimits& limits) {
    SolveResult result;
    auto owned = std::make_unique<Search>();
    Search& search = *owned;
    search.limits = limits;
    search.initial = stage;
    search.initialGame = game;
    for (int i = 0; i < objectTotal(); ++i) {
        if (isDynamicKind(stage.objects[i].kind)) search.dynamic.push_back(i);
        if (stage.objects[i].kind == Bomb || (stage.objects[i].kind == Piece1x1 && stage.states[i].slot[SlotColour0] == MarkerBomb))
            search.terrainCanChange = true;
    }
    search.stride = static_cast<int>(search.dynamic.size()) * ObjectWords + MaskWords + 1;

    // The root: the stage at rest after its first idle frames (the controls start as held, so
    // the first frame only releases them).
    input = InputState{};
    ScriptFrame idle{400, 320, 0, 0};
    int settleFrames = 0;
    bool cleared = false;
    if (!search.settle(idle, settleFrames, cleared) || cleared) {
        result.reason = cleared ? "the stage clears without any move" : "the stage does not come to rest";
        return result;
    }
    MoveRecord root;
    root.settleFrames = static_cast<uint16_t>(settleFrames);
    root.clickX = 400;
    root.clickY = 320;
    search.addRoot(root, settleFrames);

    // Layer by layer (a layer = the states first reached with one more move), each layer's
    // expansion shared among `jobs` processes forked from this one. Within a layer a state keeps
    // its fewest frames, so the first layer with a goal holds the solution with the fewest moves,
    // and its goal with the fewest frames is taken.
    int goalNode = -1;
    std::vector<int> frontier = {0};
    for (int depth = 0; !frontier.empty(); ++depth) {
        if (depth >= limits.maxMoves) break;
        if (result.statesExpanded + static_cast<long long>(frontier.size()) > limits.maxStates) {
            result.reason = "gave up after " + std::to_string(limits.maxStates) + " states";
            break;
        }
        result.statesExpanded += static_cast<long long>(frontier.size());
        std::vector<std::vector<Search::Record>> parts;
        std::vector<std::vector<int32_t>> partPools;
        const int jobs = frontier.size() >= 32 ? std::max(1, limits.jobs) : 1;
        std::vector<FILE*> files;
        std::vector<pid_t> workers;
        for (int k = 1; k < jobs; ++k) {
            FILE* file = std::tmpfile();
            if (!file) break;
            std::fflush(nullptr);
            pid_t pid = fork();
            if (pid < 0) {
                std::fclose(file);
                break;
            }
            if (pid == 0) {
                // A worker: expand every jobs-th state of the frontier and hand back what it found.
                search.out.clear();
                search.outPool.clear();
                search.outIndex.clear();
                search.framesSimulated = 0;
                for (size_t i = static_cast<size_t>(k); i < frontier.size(); i += static_cast<size_t>(jobs)) search.expand(frontier[i]);
                const uint64_t count = search.out.size();
                const int64_t simulated = search.framesSimulated;
                bool ok = std::fwrite(&count, sizeof count, 1, file) == 1 && std::fwrite(&simulated, sizeof simulated, 1, file) == 1
                       && std::fwrite(search.out.data(), sizeof(Search::Record), search.out.size(), file) == search.out.size()
                       && std::fwrite(search.outPool.data(), sizeof(int32_t), search.outPool.size(), file) == search.outPool.size()
                       && std::fflush(file) == 0;
                _exit(!ok ? 1 : search.valueOutOfRange ? 3 : 0);
            }
            files.push_back(file);
            workers.push_back(pid);
        }
        const size_t share = workers.size() + 1;   // this process takes the states the workers do not
        search.out.clear();
        search.outPool.clear();
        search.outIndex.clear();
        for (size_t i = 0; i < frontier.size(); ++i) {
            const size_t slot = i % static_cast<size_t>(jobs);
            if (slot == 0 || slot >= share) search.expand(frontier[i]);
        }
        parts.push_back(std::move(search.out));
        partPools.push_back(std::move(search.outPool));
        bool workersOk = true;
        for (size_t w = 0; w < workers.size(); ++w) {
            int status = 0;
            waitpid(workers[w], &status, 0);
            FILE* file = files[w];
            std::rewind(file);
            uint64_t count = 0;
            int64_t simulated = 0;
            std::vector<Search::Record> records;
            std::vector<int32_t> words;
            if (WIFEXITED(status) && WEXITSTATUS(status) == 3) search.valueOutOfRange = true;
            bool ok = WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 3)
                   && std::fread(&count, sizeof count, 1, file) == 1
                   && std::fread(&simulated, sizeof simulated, 1, file) == 1;
            if (ok) {
                records.resize(count);
                words.resize(count * static_cast<size_t>(search.stride));
                ok = std::fread(records.data(), sizeof(Search::Record), count, file) == count
                  && std::fread(words.data(), sizeof(int32_t), words.size(), file) == words.size();
            }
            std::fclose(file);
            if (!ok) workersOk = false;
            search.framesSimulated += simulated;
            parts.push_back(std::move(records));
            partPools.push_back(std::move(words));
        }
        if (!workersOk) {
            result.reason = "a search process failed";
            break;
        }
        if (search.valueOutOfRange) {
            result.reason = "a position or state left the range the solver stores";
            break;
        }
        // Merge, in a fixed order so that the result does not depend on the number of processes.
        std::vector<std::pair<size_t, size_t>> order;
        for (size_t p = 0; p < parts.size(); ++p)
            for (size_t r = 0; r < parts[p].size(); ++r) order.push_back({p, r});
        std::stable_sort(order.begin(), order.end(), [&](const auto& a, const auto& b) {
            const Search::Record& x = parts[a.first][a.second];
            const Search::Record& y = parts[b.first][b.second];
            if (x.parent != y.parent) return x.parent < y.parent;
            return false;
        });
        std::unordered_map<uint64_t, size_t> layer;
        std::vector<std::pair<size_t, size_t>> kept;
        int bestGoal = -1;
        std::pair<size_t, size_t> goalAt;
        for (const auto& [p, r] : order) {
            const Search::Record& record = parts[p][r];
            if (record.goal) {
                if (bestGoal < 0 || record.frames < parts[goalAt.first][goalAt.second].frames) {
                    bestGoal = 1;
                    goalAt = {p, r};
                }
                continue;
            }
            auto it = layer.find(record.hash);
            if (it == layer.end()) {
                auto seen = search.best.find(record.hash);
                if (seen != search.best.end() && seen->second <= (static_cast<int64_t>(record.moves) << 40 | record.frames)) continue;
                layer[record.hash] = kept.size();
                kept.push_back({p, r});
            } else if (parts[kept[it->second].first][kept[it->second].second].frames > record.frames) {
                kept[it->second] = {p, r};
            }
        }
        auto adopt = [&](size_t p, size_t r) {
            const Search::Record& record = parts[p][r];
            search.nodes.push_back({record.parent, record.moves, record.frames, record.move, record.goal != 0});
            const int32_t* words = partPools[p].data() + r * static_cast<size_t>(search.stride);
            search.pool.insert(search.pool.end(), words, words + search.stride);
            return static_cast<int>(search.nodes.size()) - 1;
        };
        if (bestGoal >= 0) {
            goalNode = adopt(goalAt.first, goalAt.second);
            break;
        }
        if (limits.progress)
            std::fprintf(stderr, "moves %d: %zu new states, %lld expanded so far, %lld frames simulated\n", depth + 1, kept.size(),
                         result.statesExpanded, static_cast<long long>(search.framesSimulated));
        frontier.clear();
        for (const auto& [p, r] : kept) {
            const Search::Record& record = parts[p][r];
            search.best[record.hash] = static_cast<int64_t>(record.moves) << 40 | record.frames;
            frontier.push_back(adopt(p, r));
        }
    }
    result.statesSeen = static_cast<long long>(search.nodes.size());
    result.framesSimulated = search.framesSimulated;
    if (goalNode < 0) {
        if (result.reason.empty())
            result.reason = frontier.empty() ? "every reachable state has been tried"
                                             : "nothing within " + std::to_string(limits.maxMoves) + " moves";
        return result;
    }

    // Walk back from the goal and write the frames of each move.
    std::vector<int> chain;
    for (int i = goalNode; i >= 0; i = search.nodes[i].parent) chain.push_back(i);
    int pointerX = 400, pointerY = 320;
    result.opening.assign(search.nodes[chain.back()].move.settleFrames, ScriptFrame{pointerX, pointerY, 0, 0});
    for (size_t k = chain.size() - 1; k-- > 0;) {
        const Node& n = search.nodes[chain[k]];
        SolveMove move;
        move.kind = kindOf(n.move);
        move.piece = n.move.piece;
        if (move.kind == SolveMove::Wake) {
            pointerX = n.move.clickX;
            pointerY = n.move.clickY;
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
        move.frames.assign(n.move.holdFrames, ScriptFrame{pointerX, pointerY, buttons, keys});
        for (int j = 0; j < n.move.jumps; ++j) move.frames[n.move.jumpAt[j] - 1].keys |= ScriptKeyUp;
        move.frames.insert(move.frames.end(), n.move.settleFrames, ScriptFrame{pointerX, pointerY, 0, 0});
        if (!n.goal) {
            search.restore(chain[k]);
        } else {
            search.restore(n.parent);
            for (const ScriptFrame& f : move.frames) stepFrame(f);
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
    result.solved = true;
    result.frames = static_cast<int>(search.nodes[goalNode].frames);
    return result;
}

std::string moveDescription(const SolveMove& move) {
    static const char* const names[] = {"wake", "walk left", "walk right", "jump", "jump left", "jump right", "sleep"};
    std::string text = std::string(names[move.kind]) + " piece " + std::to_string(move.piece);
    if (move.removed) text += ", which falls out of the field";
    else text += ", ending in cell (" + std::to_string(move.column) + ", " + std::to_string(move.row) + ")";
    return text;
}

std::string solutionScript(const SolveResult& result, int stageNumber, int extraFrames) {
    std::string text = "# Stage " + std::to_string(stageNumber) + ": " + std::to_string(result.moves.size()) + " moves, "
        + std::to_string(result.wakes) + " wakes, " + std::to_string(result.frames) + " frames (found by pebblor-solve)\n";
    auto emit = [&text](const std::vector<ScriptFrame>& frames) {
        size_t i = 0;
        while (i < frames.size()) {
            size_t j = i;
            while (j < frames.size() && std::memcmp(&frames[j], &frames[i], sizeof(ScriptFrame)) == 0) ++j;
            text += scriptLine(static_cast<int>(j - i), frames[i]) + "\n";
            i = j;
        }
    };
    emit(result.opening);
    ScriptFrame last{400, 320, 0, 0};
    for (size_t k = 0; k < result.moves.size(); ++k) {
        text += "# " + std::to_string(k + 1) + ": " + moveDescription(result.moves[k]) + "\n";
        emit(result.moves[k].frames);
        if (!result.moves[k].frames.empty()) last = result.moves[k].frames.back();
    }
    if (extraFrames > 0) {
        text += "# the clear\n";
        last.buttons = 0;
        last.keys = 0;
        text += scriptLine(extraFrames, last) + "\n";
    }
    return text;
}

std::vector<ScriptFrame> solutionFrames(const SolveResult& result, int extraFrames) {
    std::vector<ScriptFrame> frames = result.opening;
    ScriptFrame last{400, 320, 0, 0};
    for (const SolveMove& move : result.moves) {
        frames.insert(frames.end(), move.frames.begin(), move.frames.end());
        if (!move.frames.empty()) last = move.frames.back();
    }
    last.buttons = 0;
    last.keys = 0;
    frames.insert(frames.end(), static_cast<size_t>(extraFrames), last);
    return frames;
}
