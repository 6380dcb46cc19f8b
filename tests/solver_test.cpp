// The solver on small stages that each need one idea, and the input scripts it writes.
#include <gtest/gtest.h>
#ifdef __linux__
#include <sched.h>
#endif

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "stage/stage.h"
#include "tools/solver/solver_core.h"
#include "tools/stagec/stage_source.h"

namespace {

// Each test gives the rules back their own hooks when it ends, for the tests that follow.
struct HookGuard {
    ~HookGuard() { endSolverSession(); }
};

// Compiles the stage source NAME.stage of FOLDER (in the source tree) into the tests' map folder.
std::string compiledStage(const std::string& folder, const std::string& name) {
    const std::filesystem::path dir = std::filesystem::path(PEBBLOR_BINARY_DIR) / "stagetools_test";
    std::filesystem::create_directories(dir);
    const std::string map = (dir / (name + ".map")).string();
    std::string messages;
    EXPECT_EQ(compileStageFile(std::string(PEBBLOR_SOURCE_DIR) + "/" + folder + "/" + name + ".stage", map, messages), 0)
        << messages;
    return map;
}

std::string compiledFixture(const std::string& name) { return compiledStage("tests/fixtures/stages", name); }
std::string compiledGameStage(const std::string& number) { return compiledStage("assets/stages", number); }

int countKind(int kind) {
    int n = 0;
    for (int i = 0; i < stage.objectCount; ++i) n += stage.objects[i].kind == kind;
    return n;
}

bool sleepingPieceAt(int column, int row) {
    for (int i = 0; i < stage.objectCount; ++i)
        if (isPieceKind(stage.objects[i].kind) && stage.states[i].slot[SlotActivity] == -1
            && cellOf(stage.objects[i].x) == column && cellOf(stage.objects[i].y) == row)
            return true;
    return false;
}

struct FixtureCase {
    const char* name;
    int minWakes;
    // What the stage at the moment of the clear shows about the idea the fixture needs.
    bool (*ideaShown)();
};

const FixtureCase fixtureCases[] = {
    // A wall two cells high beside the goal: one piece sleeps against it as a step.
    {"step", 2, [] { return sleepingPieceAt(11, 16); }},
    // An inverse wall shuts the corridor unless a piece sleeps on its switch.
    {"switch", 2, [] { return sleepingPieceAt(6, 16) && stage.switchPressed[0] == 1; }},
    // The goal lies in a sealed room below a bomb.
    {"bomb", 1, [] { return countKind(Bomb) == 0; }},
    // Beam blocks bridge a pit only while a beam piece relays the emitter's beam along them.
    {"beam", 2,
     [] {
         for (int i = 0; i < stage.objectCount; ++i)
             if (stage.objects[i].kind == BeamBlock && stage.states[i].slot[SlotPresent] != 1) return false;
         return sleepingPieceAt(9, 16);
     }},
};

TEST(Solver, SolvesFixturesThatNeedOneIdeaEach) {
    HookGuard guard;
    for (const FixtureCase& c : fixtureCases) {
        SCOPED_TRACE(c.name);
        const std::string map = compiledFixture(c.name);
        ASSERT_TRUE(startStageForSolver(map.c_str(), 2));
        SolveResult result = solveLoadedStage(SolveLimits{});
        ASSERT_TRUE(result.solved) << result.reason;
        EXPECT_GE(result.wakes, c.minWakes);
        EXPECT_GT(result.statesExpanded, 0);

        // The script replays from a fresh load to a clear in the frame the search counted.
        ASSERT_TRUE(startStageForSolver(map.c_str(), 2));
        const std::vector<ScriptFrame> frames = solutionFrames(result);
        EXPECT_EQ(replayFrames(frames), result.frames);
        EXPECT_TRUE(c.ideaShown());

        // The written script reads back as the same frames.
        std::vector<ScriptFrame> reread;
        std::string message;
        ASSERT_TRUE(readInputScript(solutionScript(result, 2), reread, message)) << message;
        ASSERT_EQ(reread.size(), frames.size());
        for (size_t i = 0; i < frames.size(); ++i) {
            EXPECT_EQ(reread[i].x, frames[i].x);
            EXPECT_EQ(reread[i].y, frames[i].y);
            EXPECT_EQ(reread[i].buttons, frames[i].buttons);
            EXPECT_EQ(reread[i].keys, frames[i].keys);
        }
    }
}

TEST(Solver, ReportsAStageWithoutASolution) {
    HookGuard guard;
    const std::string map = compiledFixture("sealed");
    ASSERT_TRUE(startStageForSolver(map.c_str(), 2));
    SolveResult result = solveLoadedStage(SolveLimits{});
    EXPECT_FALSE(result.solved);
    EXPECT_FALSE(result.reason.empty());
    EXPECT_GT(result.statesExpanded, 0);

    SolveLimits tight;
    tight.maxStates = 3;
    ASSERT_TRUE(startStageForSolver(map.c_str(), 2));
    result = solveLoadedStage(tight);
    EXPECT_FALSE(result.solved);
    EXPECT_NE(result.reason.find("gave up"), std::string::npos) << result.reason;
}

// Where two solutions tie in moves and frames, which one is written depends on the order the
// layers keep their states in: one process must keep them as two or three do. On a fixture, and
// on stage 19 of the game (two 8-move solutions of 420 frames), whose stored solution was found
// with the default two processes.
TEST(Solver, SameSolutionWhateverTheNumberOfProcesses) {
    HookGuard guard;
    const std::string fixture = compiledFixture("switch");
#ifdef __linux__
    cpu_set_t processorsBefore;
    ASSERT_EQ(sched_getaffinity(0, sizeof processorsBefore, &processorsBefore), 0);
#endif
    std::string scripts[4];
    for (int jobs = 1; jobs <= 3; ++jobs) {
        ASSERT_TRUE(startStageForSolver(fixture.c_str(), 2));
        SolveLimits limits;
        limits.jobs = jobs;
        SolveResult result = solveLoadedStage(limits);
        ASSERT_TRUE(result.solved) << result.reason;
        scripts[jobs] = solutionScript(result, 2);
    }
    EXPECT_EQ(scripts[2], scripts[1]);
    EXPECT_EQ(scripts[3], scripts[1]);
#ifdef __linux__
    // The search holds itself on one processor only while a layer is expanded.
    cpu_set_t processorsAfter;
    ASSERT_EQ(sched_getaffinity(0, sizeof processorsAfter, &processorsAfter), 0);
    EXPECT_TRUE(CPU_EQUAL(&processorsBefore, &processorsAfter));
#endif

    const std::string map = compiledGameStage("19");
    ASSERT_TRUE(startStageForSolver(map.c_str(), 19));
    SolveLimits limits;
    limits.maxStates = 2000000;
    limits.jobs = 1;
    SolveResult result = solveLoadedStage(limits);
    ASSERT_TRUE(result.solved) << result.reason;
    std::ifstream stored(std::string(PEBBLOR_SOURCE_DIR) + "/assets/stages/19.solution", std::ios::binary);
    ASSERT_TRUE(stored);
    std::ostringstream storedText;
    storedText << stored.rdbuf();
    EXPECT_EQ(solutionScript(result, 19), storedText.str());
}

// Walks that stop where they join an earlier walk find exactly what walking on would, with fewer
// frames simulated.
TEST(Solver, JoinedWalksGiveTheSameSolution) {
    HookGuard guard;
    long long framesWalkingOn = 0, framesJoined = 0;
    for (const char* name : {"step", "switch", "bomb", "beam"}) {
        SCOPED_TRACE(name);
        const std::string map = compiledFixture(name);
        SolveResult results[2];
        for (int join = 0; join <= 1; ++join) {
            ASSERT_TRUE(startStageForSolver(map.c_str(), 2));
            SolveLimits limits;
            limits.joinWalks = join == 1;
            results[join] = solveLoadedStage(limits);
            ASSERT_TRUE(results[join].solved) << results[join].reason;
        }
        EXPECT_EQ(solutionScript(results[1], 2), solutionScript(results[0], 2));
        EXPECT_EQ(results[1].statesExpanded, results[0].statesExpanded);
        EXPECT_EQ(results[1].statesSeen, results[0].statesSeen);
        EXPECT_LE(results[1].framesSimulated, results[0].framesSimulated);
        framesWalkingOn += results[0].framesSimulated;
        framesJoined += results[1].framesSimulated;
    }
    EXPECT_LT(framesJoined, framesWalkingOn);
}

// Jumps replayed from an earlier flight, sleeps found as they end and wakes found from the sleep of
// the piece they put to sleep find exactly what playing each move out would, with fewer frames
// simulated; played out as well, every replayed flight and every found sleep and wake ends as found.
TEST(Solver, ReplayedJumpsGiveTheSameSolution) {
    HookGuard guard;
    long long framesPlayed = 0, framesReplaying = 0, replayed = 0, wakesFound = 0, sleepsFound = 0;
    for (const char* name : {"step", "switch", "bomb", "beam"}) {
        SCOPED_TRACE(name);
        const std::string map = compiledFixture(name);
        SolveResult results[3];
        for (int mode = 0; mode < 3; ++mode) {
            ASSERT_TRUE(startStageForSolver(map.c_str(), 2));
            SolveLimits limits;
            limits.replayFlights = mode > 0;
            limits.checkFlights = mode == 2;
            results[mode] = solveLoadedStage(limits);
            ASSERT_TRUE(results[mode].solved) << results[mode].reason;
        }
        for (int mode = 1; mode < 3; ++mode) {
            EXPECT_EQ(solutionScript(results[mode], 2), solutionScript(results[0], 2));
            EXPECT_EQ(results[mode].statesExpanded, results[0].statesExpanded);
            EXPECT_EQ(results[mode].statesSeen, results[0].statesSeen);
        }
        EXPECT_EQ(results[0].flightsReplayed, 0);
        EXPECT_EQ(results[0].wakesDerived, 0);
        EXPECT_EQ(results[0].sleepsDerived, 0);
        EXPECT_EQ(results[2].wakesDerived, results[1].wakesDerived);
        EXPECT_EQ(results[2].sleepsDerived, results[1].sleepsDerived);
        EXPECT_EQ(results[2].replayMismatches, 0);
        EXPECT_EQ(results[2].framesSimulated, results[0].framesSimulated);
        EXPECT_LE(results[1].framesSimulated, results[0].framesSimulated);
        framesPlayed += results[0].framesSimulated;
        framesReplaying += results[1].framesSimulated;
        replayed += results[2].flightsReplayed;
        wakesFound += results[2].wakesDerived;
        sleepsFound += results[2].sleepsDerived;
    }
    EXPECT_GT(replayed, 0);
    EXPECT_GT(wakesFound, 0);
    EXPECT_GT(sleepsFound, 0);
    EXPECT_LT(framesReplaying, framesPlayed);
}

// The same on a stage of the game, whose states reach moves the fixtures do not (sleeps from pieces
// whose speeds differ, walks that go on from where an earlier walk joined another).
TEST(Solver, ReplayedMovesOnAStageOfTheGame) {
    HookGuard guard;
    const std::string map = compiledGameStage("02");
    SolveResult results[2];
    for (int mode = 0; mode < 2; ++mode) {
        ASSERT_TRUE(startStageForSolver(map.c_str(), 2));
        SolveLimits limits;
        limits.maxStates = 2000000;
        limits.replayFlights = mode == 1;
        limits.checkFlights = mode == 1;
        results[mode] = solveLoadedStage(limits);
        ASSERT_TRUE(results[mode].solved) << results[mode].reason;
    }
    EXPECT_EQ(solutionScript(results[1], 2), solutionScript(results[0], 2));
    EXPECT_GT(results[1].flightsReplayed, 0);
    EXPECT_GT(results[1].walksReplayed, 0);
    EXPECT_GT(results[1].wakesDerived, 0);
    EXPECT_GT(results[1].sleepsDerived, 0);
    EXPECT_EQ(results[1].replayMismatches, 0);
}

// A frame keeps the grids of the frame before where nothing they are built from has changed; with
// the check on, each such frame also builds them afresh as the game does and compares. Stage 10 of
// the game has walls that reach down and switch blocks that come and go, stage 30 a bomb.
TEST(Solver, KeptGridsAreTheGridsBuiltAfresh) {
    HookGuard guard;
    struct Case {
        const char* name;
        bool gameStage;
        int stageNumber;
        int maxStates;
    };
    const Case cases[] = {{"step", false, 2, 400000}, {"switch", false, 2, 400000}, {"bomb", false, 2, 400000},
                          {"02", true, 2, 400000},    {"10", true, 10, 20000},      {"30", true, 30, 20000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string map = c.gameStage ? compiledGameStage(c.name) : compiledFixture(c.name);
        SolveResult results[2];
        for (int mode = 0; mode < 2; ++mode) {
            ASSERT_TRUE(startStageForSolver(map.c_str(), c.stageNumber));
            SolveLimits limits;
            limits.maxStates = c.maxStates;
            limits.checkGrids = mode == 1;
            results[mode] = solveLoadedStage(limits);
        }
        EXPECT_EQ(results[1].gridMismatches, 0);
        EXPECT_GT(results[1].gridsKept, 0);
        EXPECT_EQ(results[1].gridsKept, results[0].gridsKept);
        EXPECT_EQ(results[1].framesSimulated, results[0].framesSimulated);
        EXPECT_EQ(results[1].solved, results[0].solved);
        if (results[0].solved) {
            EXPECT_EQ(solutionScript(results[1], c.stageNumber), solutionScript(results[0], c.stageNumber));
        }
    }
}

TEST(Solver, UnreadableMapIsRefused) {
    HookGuard guard;
    EXPECT_FALSE(startStageForSolver("/nonexistent/7.map", 7));
}

TEST(InputScript, ReadsTheRunnersFormat) {
    std::vector<ScriptFrame> frames;
    std::string message;
    ASSERT_TRUE(readInputScript("# a comment\n\n2 10 -20 1 -\n1 5 5 0 <^ 3\n1 0 0 2 ad\n", frames, message)) << message;
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_EQ(frames[0].x, 10);
    EXPECT_EQ(frames[1].y, -20);
    EXPECT_EQ(frames[1].buttons, 1);
    EXPECT_EQ(frames[2].keys, ScriptKeyLeft | ScriptKeyUp);
    EXPECT_EQ(frames[3].keys, ScriptKeyLeft | ScriptKeyRight);
    EXPECT_EQ(frames[3].buttons, 2);

    const char* bad[] = {"0 1 1 0 -\n",     "3 1 1 0 x\n",      "3 1 1 0\n",        "3 1 1 7 -\n",
                         "3 a 1 0 -\n",     "2 1 1 0 - 0 extra\n", "2 1 1 0 - x\n",  "200000000 1 1 0 -\n",
                         "3 99999999999 1 0 -\n"};
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        frames.clear();
        EXPECT_FALSE(readInputScript(std::string("1 0 0 0 -\n") + text, frames, message));
        EXPECT_EQ(message.rfind("line 2:", 0), 0u) << message;
    }
}

}  // namespace
