// The input script of the headless runner and of the stages' solutions: one line per run of
// frames, "COUNT X Y BUTTONS KEYS [WHEEL]". The game reads a stage's solution with it for the demo.
#pragma once
#include <string>
#include <vector>

struct ScriptLine {
    int count = 1;       // frames this input is held, >= 1
    int x = 0, y = 0;    // pointer, window pixels
    int buttons = 0;     // 1 left, 2 right
    unsigned keys = 0;   // bit (1 << KitKey) per key held
    int wheel = 0;       // notches turned in the first of these frames
    int sourceLine = 0;  // its line in the script text, for messages
};

// Parses the script text; on failure returns false with "LINE: what is wrong" in `error`.
// The one reader of scripts: the runner, the demo, the solver and the tests all use it.
bool parseInputScript(const std::string& text, std::vector<ScriptLine>& lines, std::string& error);
// A script line's KEYS field ("-", or some of < > ^ v a d w s z b h) as bits (1 << KitKey).
bool parseScriptKeys(const std::string& field, unsigned& keys);
