// Every stage of the game has a solution in the repository, and it clears its stage.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "stage/stage.h"
#include "tools/solver/solver_core.h"
#include "tools/stagec/stage_source.h"
#include "tests/stage_replay_support.h"

namespace {

std::vector<std::string> stageNames() {
    std::vector<std::string> names;
    // A missing folder gives an empty list, where directory_iterator would throw while the suite's
    // parameters are being gathered, outside any test.
    if (std::filesystem::is_directory(stageSourceDir))
        for (const auto& entry : std::filesystem::directory_iterator(stageSourceDir))
            if (entry.path().extension() == ".stage") names.push_back(entry.path().stem().string());
    // Directory order is unspecified; sorting keeps the test order the same from run to run.
    std::sort(names.begin(), names.end());
    return names;
}

class StageSolution : public testing::TestWithParam<std::string> {};

// Replays NN.solution over the rules in process, from the stage compiled afresh from NN.stage.
TEST_P(StageSolution, ClearsItsStage) {
    CheckedReplayGuard guard;
    const std::string name = GetParam();
    // The file name doubles as the stage number: "07" gives 7.
    const int number = std::stoi(name);
    std::string map;
    std::vector<ScriptFrame> frames;
    ASSERT_EQ(compileStageAndReadSolution(name, "stagetools_test", map, frames), "");

    ASSERT_TRUE(startStageForSolver(map.c_str(), number));
    EXPECT_GT(replayFrames(frames), 0) << name << ".solution does not clear stage " << number;
}

// The file name ends the test's name, as in Stage07, so it may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Stages, StageSolution, testing::ValuesIn(stageNames()),
                         [](const testing::TestParamInfo<std::string>& info) { return "Stage" + info.param; });
// With no stage files the suite has no instances, which GoogleTest would otherwise report as a
// failure.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(StageSolution);

TEST(StageFiles, AreNumberedAndPaired) {
    for (const std::string& name : stageNames()) {
        SCOPED_TRACE(name);
        // A name like "7" ends the whole test here, leaving later names unchecked; the EXPECT
        // lines below let the loop go on.
        ASSERT_EQ(name.size(), 2u);
        const int number = std::stoi(name);
        EXPECT_GE(number, 1);
        EXPECT_LE(number, 50);
        EXPECT_TRUE(std::filesystem::exists(stageSourceDir / (name + ".solution")));
    }
}

}  // namespace
