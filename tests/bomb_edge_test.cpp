// Where the long piece sets a bomb off and must stay up with its last cell on the ground, a player
// who keeps the walk key held past the blast must not walk it on into the hole: something that the
// blast leaves standing stops it. Each stage's solution is replayed with the key held 300 frames
// longer from the frame of the blast; the long piece must still stand where the blast left it, and
// the rest of the solution must still clear the stage.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "stage/stage.h"
#include "tools/solver/solver_core.h"
#include "tools/stagec/stage_source.h"
#include "tests/stage_replay_support.h"

namespace {

constexpr int HeldPastBlast = 300;

int bombsLeft() {
    int count = 0;
    for (int i = 0; i < objectTotal(); ++i)
        if (stage.objects[i].kind == Bomb) ++count;
    return count;
}

// The awake long piece standing on the ground, or -1.
int standingLongPiece() {
    for (int i = 0; i < objectTotal(); ++i)
        if (stage.objects[i].kind == Piece4x1 && stage.states[i].slot[SlotActivity] != -1 &&
            stage.states[i].slot[SlotAirborne] == 0)
            return i;
    return -1;
}

bool step(const ScriptFrame& frame) { return replayFrames({frame}) > 0; }

class LongPieceAtTheBlast : public testing::TestWithParam<std::string> {};

TEST_P(LongPieceAtTheBlast, StaysUpWithTheWalkKeyHeld) {
    CheckedReplayGuard guard;
    const std::string name = GetParam();
    const int number = std::stoi(name);
    std::string map;
    std::vector<ScriptFrame> frames;
    ASSERT_EQ(compileStageAndReadSolution(name, "bomb_edge_test", map, frames), "");

    // The frame of the solution in which a walking long piece sets a bomb off and stays standing.
    ASSERT_TRUE(startStageForSolver(map.c_str(), number));
    size_t blast = frames.size();
    for (size_t f = 0; f < frames.size() && blast == frames.size(); ++f) {
        const int before = bombsLeft();
        step(frames[f]);
        const bool walking = (frames[f].keys & (ScriptKeyLeft | ScriptKeyRight)) != 0;
        if (walking && bombsLeft() < before && standingLongPiece() >= 0) blast = f;
    }
    ASSERT_LT(blast, frames.size()) << "in stage " << number << " no walking long piece sets a bomb off";

    ASSERT_TRUE(startStageForSolver(map.c_str(), number));
    for (size_t f = 0; f <= blast; ++f) step(frames[f]);
    const int piece = standingLongPiece();
    ASSERT_GE(piece, 0);
    const int row = cellOf(stage.objects[piece].y);
    for (int k = 0; k < HeldPastBlast; ++k) step(frames[blast]);
    EXPECT_EQ(cellOf(stage.objects[piece].y), row) << "the held key walked the long piece into the hole";
    bool cleared = stageClearReached();
    for (size_t f = blast + 1; f < frames.size() && !cleared; ++f) cleared = step(frames[f]);
    EXPECT_TRUE(cleared) << "after the held key the rest of the solution no longer clears stage " << number;
}

// The stages in which the long piece is the detonator that must stay up.
INSTANTIATE_TEST_SUITE_P(Stages, LongPieceAtTheBlast, testing::Values("24", "25", "29", "30"),
                         [](const testing::TestParamInfo<std::string>& info) { return "Stage" + info.param; });

}  // namespace
