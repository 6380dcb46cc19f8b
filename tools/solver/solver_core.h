// The stage solver's core: input scripts, in-process replay over the rules, and the search.
// Shared by pebblor-solve and the tests.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The raw input of one frame, as a line of the headless runner's input script holds it.
struct ScriptFrame {
    int x = 0, y = 0;
    int buttons = 0;      // 1 left, 2 right
    int keys = 0;         // bits: ScriptKeyLeft ...
};
enum ScriptKey { ScriptKeyLeft = 1, ScriptKeyRight = 2, ScriptKeyUp = 4, ScriptKeyDown = 8 };

// A line of text for the script: "COUNT X Y BUTTONS KEYS".
std::string scriptLine(int count, const ScriptFrame& frame);
// Reads an input script ("#" comments, blank lines, "COUNT X Y BUTTONS KEYS [WHEEL]").
// False with a message "line N: ..." on a malformed line.
bool readInputScript(const std::string& text, std::vector<ScriptFrame>& frames, std::string& message);

// Loads map FILE as stage `stageNumber` (1-50) the way the stage select starts a stage, with the
// rules' sounds silenced and the clear sequence replaced by a marker. False if the map cannot be read.
bool startStageForSolver(const char* mapPath, int stageNumber);
// Gives the rules back their own sounds and clear sequence.
void endSolverSession();
// Whether the goal rule has fired since the last startStageForSolver.
bool stageClearReached();
// Feeds the frames through input sampling, rebuildGrids and updateStage, as the play scene does.
// Returns the number of the frame (1-based) in which the stage was cleared, or 0 if it was not.
int replayFrames(const std::vector<ScriptFrame>& frames);

struct SolveLimits {
    int maxStates = 400000;   // states expanded
    int maxMoves = 80;
    int settleFrames = 400;   // frames a move may take to come to rest
    int jobs = 2;             // processes that share each layer of the search
    bool progress = false;    // one line per layer on standard error
    // A walk that reaches a column's middle exactly as an earlier walk did (the same state, at
    // no lower cost) stops there: all it would reach has been reached. Off only to compare.
    bool joinWalks = true;
    // A jump or a walk that leaves everything but its piece as it was is played once and
    // replayed wherever the piece, the gimmicks and whatever lies near its path are the same.
    // Off only to compare; `checkFlights` plays every replayed move as well and counts those
    // that end otherwise.
    bool replayFlights = true;
    bool checkFlights = false;
    // Each frame whose grids are kept (nothing they are built from has changed) also builds them
    // afresh and counts those that differ. Only to check; slower.
    bool checkGrids = false;
};

// One player move of a solution, for the report and the script's comments.
struct SolveMove {
    enum Kind { Wake, WalkLeft, WalkRight, Jump, JumpLeft, JumpRight, Sleep } kind = Wake;
    int piece = -1;               // table index of the piece it concerns
    int column = 0, row = 0;      // where the piece stands when the move ends (its cell)
    bool removed = false;         // the piece fell out of the field
    std::vector<ScriptFrame> frames;
};

struct SolveResult {
    bool solved = false;
    std::vector<ScriptFrame> opening;   // idle frames before the first move
    std::vector<SolveMove> moves;
    int wakes = 0;
    int frames = 0;               // frames until the clear
    long long statesExpanded = 0;
    long long statesSeen = 0;
    long long framesSimulated = 0;
    long long flightsReplayed = 0;
    long long walksReplayed = 0;
    long long wakesDerived = 0;       // wakes found from the sleep of the piece they put to sleep, not played
    long long sleepsDerived = 0;      // sleeps found as they end (nothing can tell the piece asleep), not played
    long long replayMismatches = 0;   // with checkFlights: replayed jumps and walks, found wakes and sleeps that played out otherwise
    long long gridsKept = 0;          // frames whose grids were kept, not built again
    long long gridMismatches = 0;     // with checkGrids: kept grids that differ from those built afresh
    std::string reason;           // why nothing was found
};

// Searches the stage loaded by startStageForSolver for a solution with the fewest moves (and,
// among those, the fewest frames). Leaves the stage in an unspecified state.
SolveResult solveLoadedStage(const SolveLimits& limits);

// The whole solution as an input script, with a comment line per move. `extraFrames` idle frames
// follow the clear so that the runner sees it settle.
std::string solutionScript(const SolveResult& result, int stageNumber, int extraFrames = 2);
std::string moveDescription(const SolveMove& move);
// The same as frames.
std::vector<ScriptFrame> solutionFrames(const SolveResult& result, int extraFrames = 2);
