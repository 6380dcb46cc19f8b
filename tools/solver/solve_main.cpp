// pebblor-solve: finds a shortest solution of a stage over the game's own rules and writes it
// as an input script for the headless runner.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>
#include <string>

#include "tools/solver/solver_core.h"

namespace {

// Returns 2 so that callers can write `return usage();`. Exit status 2 covers bad arguments and
// files that cannot be read or written; 1 is kept for a search or a checked script that ends
// without a clear.
int usage() {
    std::fprintf(stderr,
                 "usage: pebblor-solve MAP [--stage N] [--out FILE] [--max-states N] [--max-moves N] [--jobs N] [--progress]\n"
                 "                     [--check-replays] [--check-grids]\n"
                 "       pebblor-solve MAP [--stage N] --check SCRIPT\n"
                 "  MAP           a map file (Data/Map/N.map)\n"
                 "  --stage N     the stage it is played as, 1-50 (default: N of N.map, else 1)\n"
                 "  --out FILE    write the input script there (default: standard output)\n"
                 "  --max-states  states to expand before giving up (default 400000)\n"
                 "  --max-moves   longest solution to look for (default 80)\n"
                 "  --jobs N      processes sharing the search (default 2)\n"
                 "  --progress    a line per move depth searched\n"
                 "  --check-replays  play every replayed move (and every wake or sleep found) as well,\n"
                 "                and report how many ended otherwise\n"
                 "  --check-grids build the grids afresh in every frame that keeps them, and report how many differed\n"
                 "  --check FILE  replay an input script instead: exit 0 if it clears the stage, 1 if not\n");
    return 2;
}

// The whole text must be a decimal number within low..high: "12x" fails because parsing stops at
// the x, and "" because nothing was parsed. A number too big for long comes back from strtol as
// its limit, which lies outside the ranges used here. `value` is written only on success.
bool readNumber(const char* text, int low, int high, int& value) {
    char* end = nullptr;
    long n = std::strtol(text, &end, 10);
    if (end == text || *end != 0 || n < low || n > high) return false;
    value = static_cast<int>(n);
    return true;
}

// "12.map" (any folder) -> 12; otherwise 1.
int stageFromPath(const std::string& path) {
    // Either separator ends the folder part, whatever the platform.
    size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    int n = 0;
    // More than 4 characters leaves at least one before ".map" and keeps the subtraction from
    // wrapping. "Data/Map/12.map" gives "12" and so stage 12; "60.map" is out of range and falls
    // through to 1.
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".map") == 0
        && readNumber(name.substr(0, name.size() - 4).c_str(), 1, 50, n))
        return n;
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::string map, out, check;
    int stageNumber = 0;
    SolveLimits limits;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // An option that needs a value but comes last matches no branch above the final one, so it
        // ends in the usage text instead of reading past argv.
        bool hasValue = i + 1 < argc;
        if (arg == "--stage" && hasValue) {
            if (!readNumber(argv[++i], 1, 50, stageNumber)) return usage();
        } else if (arg == "--out" && hasValue) {
            out = argv[++i];
        } else if (arg == "--max-states" && hasValue) {
            if (!readNumber(argv[++i], 1, 100000000, limits.maxStates)) return usage();
        } else if (arg == "--check" && hasValue) {
            check = argv[++i];
        } else if (arg == "--check-replays") {
            limits.checkFlights = true;
        } else if (arg == "--check-grids") {
            limits.checkGrids = true;
        } else if (arg == "--progress") {
            limits.progress = true;
        } else if (arg == "--jobs" && hasValue) {
            if (!readNumber(argv[++i], 1, 64, limits.jobs)) return usage();
        } else if (arg == "--max-moves" && hasValue) {
            if (!readNumber(argv[++i], 1, 10000, limits.maxMoves)) return usage();
        } else if (!arg.empty() && arg[0] != '-' && map.empty()) {
            // Only the first argument without a dash lands here; a second one finds `map` filled
            // and is refused.
            map = arg;
        } else {
            return usage();
        }
    }
    if (map.empty()) return usage();
    // 0 cannot come from --stage, whose range starts at 1, so it means the option was not given.
    if (stageNumber == 0) stageNumber = stageFromPath(map);

    // Both the script check and the search work on the stage loaded here, so this must come before
    // either.
    if (!startStageForSolver(map.c_str(), stageNumber)) {
        std::fprintf(stderr, "pebblor-solve: %s cannot be read as a map\n", map.c_str());
        return 2;
    }
    // This branch always returns, so the search options and --out have no effect together with
    // --check.
    if (!check.empty()) {
        // Replay a script (a solution edited by hand, say) over the rules.
        std::ifstream in(check, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "pebblor-solve: %s cannot be read\n", check.c_str());
            return 2;
        }
        std::stringstream text;
        text << in.rdbuf();
        std::vector<ScriptFrame> frames;
        std::string message;
        if (!readInputScript(text.str(), frames, message)) {
            std::fprintf(stderr, "pebblor-solve: %s: %s\n", check.c_str(), message.c_str());
            return 2;
        }
        const int clearFrame = replayFrames(frames);
        // Frames are counted from 1, which leaves 0 free to mean that no frame cleared the stage.
        if (clearFrame == 0) {
            std::fprintf(stderr, "%s does not clear the stage in its %zu frames\n", check.c_str(), frames.size());
            return 1;
        }
        std::fprintf(stderr, "%s clears the stage in frame %d\n", check.c_str(), clearFrame);
        return 0;
    }
    SolveResult result = solveLoadedStage(limits);
    // Reports go to standard error because standard output may carry the script. The counts are
    // printed before the result is tested, so a failed search shows them too.
    std::fprintf(stderr,
                 "states expanded %lld, states seen %lld, frames simulated %lld, jumps replayed %lld, walks replayed %lld, "
                 "wakes found from sleeps %lld, sleeps found %lld\n",
                 result.statesExpanded, result.statesSeen, result.framesSimulated, result.flightsReplayed, result.walksReplayed,
                 result.wakesDerived, result.sleepsDerived);
    // Mismatches are only reported; they do not change the exit status.
    if (limits.checkFlights) std::fprintf(stderr, "replays that played out otherwise: %lld\n", result.replayMismatches);
    if (limits.checkGrids)
        std::fprintf(stderr, "frames that kept their grids: %lld, of which differed from the grids built afresh: %lld\n", result.gridsKept,
                     result.gridMismatches);
    if (!result.solved) {
        std::fprintf(stderr, "no solution: %s\n", result.reason.c_str());
        return 1;
    }
    // Prove it the way the tests will: from a fresh load, frame by frame.
    startStageForSolver(map.c_str(), stageNumber);
    int clearFrame = replayFrames(solutionFrames(result));
    // A solution that fails its replay is never written out.
    if (clearFrame == 0) {
        std::fprintf(stderr, "pebblor-solve: the solution found does not replay to a clear (a fault of the solver)\n");
        return 1;
    }
    std::string script = solutionScript(result, stageNumber);
    if (out.empty()) {
        std::fputs(script.c_str(), stdout);
    } else {
        // The file is opened only now, so a failed search leaves an existing one untouched. Binary
        // mode keeps the script's line ends as they are.
        std::ofstream file(out, std::ios::binary | std::ios::trunc);
        file << script;
        // This one test also catches a failed open or write, since the stream stays in its failed
        // state until here.
        if (!file.flush()) {
            std::fprintf(stderr, "pebblor-solve: %s cannot be written\n", out.c_str());
            return 2;
        }
    }
    std::fprintf(stderr, "solved: %zu moves, %d wakes, %d frames (clear in frame %d)\n", result.moves.size(), result.wakes,
                 result.frames, clearFrame);
    return 0;
}
