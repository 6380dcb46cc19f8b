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
};

// Parses the script text; on failure returns false with "LINE: what is wrong" in `error`.
bool parseInputScript(const std::string& text, std::vector<ScriptLine>& lines, std::string& error);
