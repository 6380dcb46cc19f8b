// The demo: the stage's stored solution replayed through the game's own input rules, with the
// goal's clear sequence swapped for a marker so that nothing is saved.
#include "shell/demo.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "archive/file_layer.h"
#include "kit/kit.h"
#include "rules/rules.h"
#include "common/game_state.h"
#include "common/input.h"
#include "shell/input_script.h"
#include "stage/stage.h"

namespace {

// Frames a click of the solution stays marked around the pointer.
constexpr int ClickMarkFrames = 14;

struct Demo {
    bool running = false;
    std::vector<ScriptLine> script;
    size_t line = 0;
    int heldFor = 0;               // frames of the current line already fed
    InputState solutionInput;      // the solution's edge states
    InputState playerInput;        // the player's, sampled as always while the demo plays
    bool goalReached = false;
    RuleHooks savedHooks{};
    DemoEnd end = DemoEnd::None;
    int clickFrames = 0;           // a click of the solution being marked
    int clickX = 0, clickY = 0;
    int labelImage = 0;            // 0 = not loaded yet
    bool endedByPress = false;     // in this frame: the stage stands restarted, not yet updated
};
Demo demo;

void goalReached() { demo.goalReached = true; }

// A press that began this frame: a button, an edge key, or a walking key that went down.
bool freshPress(const InputState& now, const InputState& before) {
    return now.leftButton == JustPressed || now.rightButton == JustPressed || now.upKey == JustPressed ||
           now.downKey == JustPressed || now.undoKey == JustPressed || now.demoKey == JustPressed ||
           (now.leftKeyHeld && !before.leftKeyHeld) || (now.rightKeyHeld && !before.rightKeyHeld);
}

// The press that ended the demo must not also act on the fresh stage.
void useUpPresses(InputState& state) {
    for (EdgeState* edge : {&state.leftButton, &state.rightButton, &state.upKey, &state.downKey, &state.undoKey,
                            &state.demoKey})
        if (*edge == JustPressed) *edge = Held;
}

void endDemo(DemoEnd how) {
    demo.running = false;
    demo.end = how;
    demo.script.clear();
    demo.clickFrames = 0;
    ruleHooks = demo.savedHooks;
    // The stage as the player found it when the stage started: restarted, as a retry does.
    loadStage(game.currentStage + 1);
    input = demo.playerInput;
}

void drawClickMark() {
    if (demo.clickFrames <= 0) return;
    // A ring of boxes that widens and fades where the solution clicked.
    const int age = ClickMarkFrames - demo.clickFrames;
    const int r = 6 + 2 * age;
    kitSetBlendMode(KitBlendAlpha, 255 * demo.clickFrames / ClickMarkFrames);
    const uint32_t gold = kitColour(255, 201, 60), ink = kitColour(43, 35, 64);
    kitDrawBox(demo.clickX - r - 1, demo.clickY - r - 1, demo.clickX + r + 2, demo.clickY + r + 2, ink, false);
    kitDrawBox(demo.clickX - r, demo.clickY - r, demo.clickX + r + 1, demo.clickY + r + 1, gold, false);
    kitDrawBox(demo.clickX - r + 1, demo.clickY - r + 1, demo.clickX + r, demo.clickY + r, gold, false);
    kitSetBlendMode(KitBlendNone, 0);
    --demo.clickFrames;
}

}  // namespace

bool demoRunning() { return demo.running; }

void cancelDemo() {
    if (!demo.running) return;
    demo.running = false;
    demo.script.clear();
    demo.clickFrames = 0;
    ruleHooks = demo.savedHooks;
}

DemoEnd lastDemoEnd() { return demo.end; }

void demoSolutionPath(int mapNumber, char* path, int size) {
    std::snprintf(path, size_t(size), "Data\\Solution\\%d.txt", mapNumber);
}

bool startDemo() {
    if (demo.running || game.currentStage < 0) return false;
    char path[40];
    demoSolutionPath(game.currentStage + 1, path, sizeof path);
    std::vector<uint8_t> bytes;
    if (!readWholeStream(path, bytes)) return false;
    std::vector<ScriptLine> script;
    std::string error;
    if (!parseInputScript(std::string(bytes.begin(), bytes.end()), script, error) || script.empty()) {
        std::fprintf(stderr, "pebblor: %s:%s\n", path, error.empty() ? " empty" : error.c_str());
        return false;
    }
    if (!loadStage(game.currentStage + 1)) return false;
    demo.script = std::move(script);
    demo.line = 0;
    demo.heldFor = 0;
    // As at the start of a run: a control is no fresh press until it has been seen up.
    demo.solutionInput = InputState{};
    demo.solutionInput.mouseX = input.mouseX;
    demo.solutionInput.mouseY = input.mouseY;
    demo.playerInput = input;
    demo.goalReached = false;
    demo.savedHooks = ruleHooks;
    ruleHooks.stageClear = goalReached;
    demo.end = DemoEnd::None;
    demo.clickFrames = 0;
    demo.running = true;
    return true;
}

void sampleDemoInput() {
    if (game.scene != ScenePlay) {   // nothing in a solution leaves the play scene; should anything, stop
        endDemo(DemoEnd::SolutionRanOut);
        sampleInput();
        return;
    }
    const InputState playerBefore = demo.playerInput;
    const bool otherKey = kitAnyKeyPressed();   // read before the sample starts the next window
    input = demo.playerInput;
    sampleInput();
    demo.playerInput = input;
    if (otherKey || freshPress(demo.playerInput, playerBefore)) {
        useUpPresses(demo.playerInput);
        endDemo(DemoEnd::PlayerPressed);
        demo.endedByPress = true;
        return;
    }
    // The solution's next frame; after its last line everything is up, the pointer where it was.
    ScriptLine frame;
    if (demo.line < demo.script.size()) {
        frame = demo.script[demo.line];
        if (++demo.heldFor == demo.script[demo.line].count) {
            ++demo.line;
            demo.heldFor = 0;
        }
    } else {
        frame.x = demo.solutionInput.mouseX;
        frame.y = demo.solutionInput.mouseY;
    }
    applyRawInput(demo.solutionInput, frame.x, frame.y, frame.buttons, frame.keys);
    if (demo.solutionInput.leftButton == JustPressed) {
        demo.clickFrames = ClickMarkFrames;
        demo.clickX = frame.x;
        demo.clickY = frame.y;
    }
    input = demo.solutionInput;
}

bool demoEndedThisFrame() { return demo.endedByPress; }

void finishDemoFrame() {
    demo.endedByPress = false;
    if (!demo.running) return;
    drawClickMark();
    if (demo.labelImage == 0) demo.labelImage = kitLoadImage("Data\\System\\Demo.png");
    kitDrawImage((KitScreenWidth - kitImageWidth(demo.labelImage)) / 2, 6, demo.labelImage, true);
    if (demo.goalReached) endDemo(DemoEnd::GoalReached);
    else if (demo.line >= demo.script.size()) endDemo(DemoEnd::SolutionRanOut);
}
