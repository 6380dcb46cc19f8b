// Random stages under random input: every frame ends, the grids agree with the tables, every
// piece stays inside its bounds or is removed, and no sleeping piece is left in the air.
#include <random>

#include "stage_test_maps.h"

using namespace testmap;

namespace {

class RandomStageTest : public EngineTest {};

// A stage file's worth of objects at valid cells, terrain solid at random.
void randomStage(std::mt19937& random) {
    auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    std::vector<std::string> rows(FieldRows, std::string(FieldColumns, '.'));
    const int density = pick(5, 45);
    for (auto& row : rows)
        for (char& cell : row) cell = pick(0, 99) < density ? '#' : '.';
    rows[FieldRows - 1] = std::string(FieldColumns, pick(0, 3) ? '#' : '.');
    static const int kinds[] = {Goal, Piece1x1, Piece1x2, Piece1x3, Piece4x1, Board, Switch, Switch + 1, Wall,
                                WallInverse + 1, SwitchBlock, SwitchBlockInverse + 2, Bomb, BombPiece, BeamEmitter,
                                BeamEmitter + 1, BeamEmitter + 2, BeamEmitter + 3, BeamPiece, BeamPiece + 1,
                                BeamPiece + 2, BeamPiece + 3, BeamBlock, Glass, GlassPiece, ClearSwitchBlock,
                                ClearSwitchBlockInverse, 12};
    std::vector<MapObject> objects;
    const int count = pick(0, 80);
    for (int i = 0; i < count; ++i) {
        const int kind = kinds[pick(0, int(std::size(kinds)) - 1)];
        const int width = kind == Piece4x1 ? 4 : 1;
        const int height = isUprightPieceKind(kind) ? kind : (isAnyWallKind(kind) ? 3 : 1);
        objects.push_back({kind, pick(0, FieldColumns - width), pick(0, FieldRows - height)});
    }
    setUpStage(rows, objects);
}

RawInput randomInput(std::mt19937& random, RawInput previous) {
    auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    static const char* const keySets[] = {"-", "<", ">", "^", "v", "<^", ">^", "<>", "a", "d", "w", "s"};
    if (pick(0, 3)) return previous;   // inputs are held for a while, as players do
    RawInput raw;
    raw.x = pick(-40, 840);
    raw.y = pick(-40, 680);
    raw.buttons = pick(0, 5) == 0 ? 1 : 0;
    raw.keys = keySets[pick(0, int(std::size(keySets)) - 1)];
    return raw;
}

}  // namespace

TEST_F(RandomStageTest, FramesKeepTheirInvariants) {
    std::mt19937 random(20261218);
    for (int run = 0; run < 60; ++run) {
        randomStage(random);
        if (run % 3 == 0) game.currentStage = -1;   // as during the clear sequence
        RawInput raw;
        for (int frame = 0; frame < 400; ++frame) {
            raw = randomInput(random, raw);
            stepFrame(raw);
            if (HasFatalFailure()) return;
            for (int i = 0; i < stage.objectCount; ++i) {
                if (!isPieceKind(stage.objects[i].kind)) continue;
                ASSERT_FALSE(slots(i)[SlotActivity] == -1 && slots(i)[SlotAirborne] == 1)
                    << "run " << run << " frame " << frame << ": piece " << i << " asleep in the air";
            }
        }
    }
}
