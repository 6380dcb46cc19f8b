// Small stages for the engine's tests: a map drawn as rows of characters, objects in table order,
// and a frame driver that feeds input scripts in the runner's format straight to the rules.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "common/game_state.h"
#include "common/input.h"
#include "kit/kit.h"
#include "rules/rules.h"
#include "shell/input_script.h"
#include "stage/stage.h"

namespace testmap {

// Terrain characters: '.' empty ground (level 0, not solid), '#' solid ground (level 3), 'r' solid
// red ground (level 7, 0, 0), 'o' painted but not solid (level 5). Missing rows and columns are '.'.
struct MapObject {
    int kind, column, row;
};

inline void terrainLevels(char c, int& red, int& green, int& blue, int& solid) {
    red = green = blue = solid = 0;
    if (c == '#') { red = green = blue = 3; solid = 1; }
    else if (c == 'r') { red = 7; solid = 1; }
    else if (c == 'o') { red = green = blue = 5; }
}

inline char terrainAt(const std::vector<std::string>& rows, int column, int row) {
    if (row >= int(rows.size()) || column >= int(rows[row].size())) return '.';
    return rows[row][column];
}

// The map file text, exactly as a stage file holds it.
inline std::string mapText(const std::vector<std::string>& rows, const std::vector<MapObject>& objects,
                           int backdropR = 8, int backdropG = 8, int backdropB = 8) {
    std::ostringstream out;
    for (int c = 0; c < FieldColumns; ++c) {
        for (int r = 0; r < FieldRows; ++r) {
            int red, green, blue, solid;
            terrainLevels(terrainAt(rows, c, r), red, green, blue, solid);
            out << red << ',' << green << ',' << blue << ',' << solid << ',';
        }
        out << '\n';
    }
    out << objects.size() << ",\n";
    for (const MapObject& o : objects) out << o.kind << ',' << o.column << ',' << o.row << ",\n";
    out << backdropR << ',' << backdropG << ',' << backdropB << ",\n";
    return out.str();
}

inline std::string writeMapFile(const std::string& name, const std::string& text) {
    const std::string path = std::string(PEBBLOR_BINARY_DIR) + "/engine_test_" + name + ".map";
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file) {
        std::fwrite(text.data(), 1, text.size(), file);
        std::fclose(file);
    }
    return path;
}

// Records what the rules ask for, in place of the sound tables and the clear sequence.
struct RuleLog {
    std::vector<int> effects;
    int clearSteps = 0;
};
inline RuleLog& ruleLog() {
    static RuleLog log;
    return log;
}
inline void recordEffect(int slot) { ruleLog().effects.push_back(slot); }
inline void recordClear() { ++ruleLog().clearSteps; }

// Fills the stage as a load would (from a zeroed table) and places the objects; a current stage,
// fresh input, rule hooks pointed at the log.
inline void setUpStage(const std::vector<std::string>& rows, const std::vector<MapObject>& objects) {
    stage = Stage{};
    for (int c = 0; c < FieldColumns; ++c) {
        for (int r = 0; r < FieldRows; ++r) {
            int red, green, blue, solid;
            terrainLevels(terrainAt(rows, c, r), red, green, blue, solid);
            auto level = [](int l) { return l >= 8 ? 255 : l * 32; };
            stage.terrain[cellIndex(c, r)] = {uint32_t(level(red) << 16 | level(green) << 8 | level(blue)), solid};
        }
    }
    stage.objectCount = int(objects.size());
    for (size_t i = 0; i < objects.size(); ++i)
        stage.objects[i] = {objects[i].column, objects[i].row, objects[i].kind};
    stage.backdropColour = 0x080808;
    placeObjects();
    game = GameState{};
    game.scene = ScenePlay;
    game.currentStage = 0;
    input = InputState{};
    input.leftButton = input.rightButton = input.upKey = input.downKey = Released;
    ruleHooks = {&recordEffect, &recordClear};
    ruleLog() = RuleLog{};
}

// One frame of raw input, as a line of the runner's script holds it.
struct RawInput {
    int x = 0, y = 0, buttons = 0;
    std::string keys = "-";
};

// Samples one frame's raw input the way the game does (its keys written as in a script).
inline void applyInput(const RawInput& raw) {
    unsigned keys = 0;
    EXPECT_TRUE(parseScriptKeys(raw.keys, keys)) << "keys '" << raw.keys << "'";
    applyRawInput(input, raw.x, raw.y, raw.buttons, keys);
}

// Expands a script (the runner's format) into one input per frame; a bad line fails the test.
inline std::vector<RawInput> expandScript(const std::string& script) {
    std::vector<ScriptLine> lines;
    std::string error;
    EXPECT_TRUE(parseInputScript(script, lines, error)) << "script line " << error;
    std::vector<RawInput> frames;
    for (const ScriptLine& line : lines) {
        RawInput raw{line.x, line.y, line.buttons, ""};
        for (const char letter : std::string("<>^vwasdzbh")) {
            unsigned bit = 0;
            if (parseScriptKeys(std::string(1, letter), bit) && (line.keys & bit) != 0) raw.keys += letter;
        }
        if (raw.keys.empty()) raw.keys = "-";
        frames.insert(frames.end(), size_t(line.count), raw);
    }
    return frames;
}

// One updated frame as the play scene runs it, with the frame invariants checked.
inline void stepFrame(const RawInput& raw) {
    applyInput(raw);
    rebuildGrids();
    const char* gridFault = findGridFault();
    ASSERT_EQ(gridFault, nullptr) << gridFault;
    updateStage();
    const char* pieceFault = findPieceFault();
    ASSERT_EQ(pieceFault, nullptr) << pieceFault;
}

// Runs the frames of a script; returns the effects played in each frame.
inline std::vector<std::vector<int>> runScript(const std::string& script, int extraIdleFrames = 0) {
    std::vector<RawInput> frames = expandScript(script);
    RawInput idle = frames.empty() ? RawInput{} : frames.back();
    idle.buttons = 0;
    idle.keys = "-";
    for (int i = 0; i < extraIdleFrames; ++i) frames.push_back(idle);
    std::vector<std::vector<int>> effects;
    for (const RawInput& raw : frames) {
        ruleLog().effects.clear();
        stepFrame(raw);
        effects.push_back(ruleLog().effects);
    }
    return effects;
}

// Keeps the rest of the test program unaffected: the game state, input and rule hooks that a
// test changes are put back afterwards.
class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        savedHooks = ruleHooks;
        savedGame = game;
        savedInput = input;
    }
    void TearDown() override {
        ruleHooks = savedHooks;
        game = savedGame;
        input = savedInput;
        stage = Stage{};
    }
    RuleHooks savedHooks{};
    GameState savedGame;
    InputState savedInput;
};

inline const int32_t* slots(int index) { return stage.states[index].slot; }
inline bool solidAt(int column, int row) { return stage.solidGrid[cellIndex(column, row)] != 0; }

}  // namespace testmap
