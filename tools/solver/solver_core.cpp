// The solver's session: input scripts, the rules' hooks while it runs, and in-process replay.
// The search itself is in solver_search.cpp.
#include "tools/solver/solver_core.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "tools/solver/solver_internal.h"

#include "common/game_state.h"
#include "common/input.h"
#include "kit/kit.h"
#include "rules/rules.h"
#include "shell/input_script.h"
#include "stage/stage.h"

namespace {

// Set by markClear from inside a frame's update and polled after it; it stays set until
// startStageForSolver or clearStageClearMark resets it.
bool clearReached = false;
// True while savedHooks holds the rules' own hooks, from the first startStageForSolver until
// endSolverSession.
bool hooksSaved = false;
RuleHooks savedHooks;

void silentEffect(int) {}
// Stands in for the clear sequence: the rules only see that no stage is current any more.
void markClear() {
    clearReached = true;
    game.currentStage = -1;
}

}  // namespace

// The solver's key bits are the kit's arrow keys, so the game's own sampling reads them.
static_assert(ScriptKeyLeft == 1 << KitKeyLeft && ScriptKeyRight == 1 << KitKeyRight &&
              ScriptKeyUp == 1 << KitKeyUp && ScriptKeyDown == 1 << KitKeyDown);

void sampleSolverInput(const ScriptFrame& frame) {
    applyRawInput(input, frame.x, frame.y, frame.buttons, unsigned(frame.keys));
}

// The solver never opens the pause menu.
void stepSolverFrame(const ScriptFrame& frame) {
    sampleSolverInput(frame);
    // The search's own frame step keeps this same order of input, grids and update. A solution
    // found there is played again through here, so a change to one has to be made in both.
    rebuildGrids();
    updateStage();
}

// Resets the flag alone. markClear also set game.currentStage to -1, which the caller has to put
// back with the rest of the game state.
void clearStageClearMark() { clearReached = false; }

std::string scriptLine(int count, const ScriptFrame& frame) {
    // Room for all four keys and a terminating zero, which the initialiser supplies. Left with up,
    // for example, gives "<^".
    char keys[5] = {};
    int n = 0;
    if (frame.keys & ScriptKeyLeft) keys[n++] = '<';
    if (frame.keys & ScriptKeyRight) keys[n++] = '>';
    if (frame.keys & ScriptKeyUp) keys[n++] = '^';
    if (frame.keys & ScriptKeyDown) keys[n++] = 'v';
    // Keeps the KEYS field from being empty when no key is held.
    if (n == 0) keys[0] = '-';
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "%d %d %d %d %s", count, frame.x, frame.y, frame.buttons, keys);
    return buffer;
}

// Appends to `frames` without clearing it, so when a later line exceeds the COUNT limit, the
// frames of the lines before it are already in there.
bool readInputScript(const std::string& text, std::vector<ScriptFrame>& frames, std::string& message) {
    std::vector<ScriptLine> lines;
    std::string error;
    if (!parseInputScript(text, lines, error)) {
        message = "line " + error;
        return false;
    }
    // The solver plays the moves alone: W A S D count as the arrows, the other keys not at all.
    for (const ScriptLine& line : lines) {
        // Checked before the insert below, which expands the line into COUNT separate frames.
        if (line.count > 100000000) {
            message = "line " + std::to_string(line.sourceLine) + ": COUNT must be at most 100000000";
            return false;
        }
        // Each KitKey is a bit position in line.keys. W held with D, for example, becomes
        // ScriptKeyUp | ScriptKeyRight, which is 6.
        const auto held = [&](KitKey a, KitKey b) { return ((line.keys >> a) & 1u) != 0 || ((line.keys >> b) & 1u) != 0; };
        ScriptFrame frame;
        frame.x = line.x;
        frame.y = line.y;
        frame.buttons = line.buttons;
        frame.keys = (held(KitKeyLeft, KitKeyA) ? ScriptKeyLeft : 0) | (held(KitKeyRight, KitKeyD) ? ScriptKeyRight : 0) |
                     (held(KitKeyUp, KitKeyW) ? ScriptKeyUp : 0) | (held(KitKeyDown, KitKeyS) ? ScriptKeyDown : 0);
        frames.insert(frames.end(), static_cast<size_t>(line.count), frame);
    }
    return true;
}

bool startStageForSolver(const char* mapPath, int stageNumber) {
    // Saved only once per session: a second start would otherwise store silentEffect and markClear
    // as the hooks to give back.
    if (!hooksSaved) {
        savedHooks = ruleHooks;
        hooksSaved = true;
    }
    ruleHooks.playEffect = silentEffect;
    ruleHooks.stageClear = markClear;
    clearReached = false;
    game = GameState{};
    input = InputState{};
    // On failure the solver's hooks stay installed, so endSolverSession is still needed to restore
    // the rules' own.
    if (!loadStageFromPath(mapPath)) return false;
    // What the stage select does when its fade-out ends.
    game.currentStage = stageNumber - 1;
    game.scene = ScenePlay;
    return true;
}

bool stageClearReached() { return clearReached; }

void endSolverSession() {
    if (hooksSaved) ruleHooks = savedHooks;
    hooksSaved = false;
}

// Plays on from the live stage and resets nothing, so the result depends on startStageForSolver
// having prepared the stage.
int replayFrames(const std::vector<ScriptFrame>& frames) {
    for (size_t i = 0; i < frames.size(); ++i) {
        invariantChecks.frame = static_cast<long long>(i) + 1;   // named by a broken invariant
        stepSolverFrame(frames[i]);
        // Stops at the clear and leaves later frames unplayed. A clear on frames[0] returns 1,
        // which keeps 0 free to mean no clear.
        if (clearReached) return static_cast<int>(i) + 1;
    }
    return 0;
}

std::string moveDescription(const SolveMove& move) {
    // Indexed by SolveMove::Kind, so the order must follow that enum, from Wake at 0 to Sleep at
    // 6.
    static const char* const names[] = {"wake", "walk left", "walk right", "jump", "jump left", "jump right", "sleep"};
    std::string text = std::string(names[move.kind]) + " piece " + std::to_string(move.piece);
    if (move.removed) text += ", which falls out of the field";
    else text += ", ending in cell (" + std::to_string(move.column) + ", " + std::to_string(move.row) + ")";
    return text;
}

std::string solutionScript(const SolveResult& result, int stageNumber, int extraFrames) {
    std::string text = "# Stage " + std::to_string(stageNumber) + ": " + std::to_string(result.moves.size()) + " moves, "
        + std::to_string(result.wakes) + " wakes, " + std::to_string(result.frames) + " frames, "
        + std::to_string(result.statesExpanded) + " states explored (found by pebblor-solve)\n";
    // Writes runs of equal frames as one line each: three equal frames and then a different one
    // give a line with count 3 and a line with count 1. Comparing bytes works because ScriptFrame
    // is four ints with no padding.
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
    ScriptFrame last{RestPointerX, RestPointerY, 0, 0};
    for (size_t k = 0; k < result.moves.size(); ++k) {
        text += "# " + std::to_string(k + 1) + ": " + moveDescription(result.moves[k]) + "\n";
        emit(result.moves[k].frames);
        // A move without frames leaves the pointer where the previous move had it.
        if (!result.moves[k].frames.empty()) last = result.moves[k].frames.back();
    }
    if (extraFrames > 0) {
        text += "# the clear\n";
        // The closing frames keep the last pointer position but release every button and key.
        last.buttons = 0;
        last.keys = 0;
        text += scriptLine(extraFrames, last) + "\n";
    }
    return text;
}

// Builds the same sequence that solutionScript writes out as text, so the two must treat the
// opening, the moves and the closing idle frames alike.
std::vector<ScriptFrame> solutionFrames(const SolveResult& result, int extraFrames) {
    std::vector<ScriptFrame> frames = result.opening;
    ScriptFrame last{RestPointerX, RestPointerY, 0, 0};
    for (const SolveMove& move : result.moves) {
        frames.insert(frames.end(), move.frames.begin(), move.frames.end());
        if (!move.frames.empty()) last = move.frames.back();
    }
    last.buttons = 0;
    last.keys = 0;
    frames.insert(frames.end(), static_cast<size_t>(extraFrames), last);
    return frames;
}
