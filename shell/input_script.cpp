// Parsing of input scripts: strict, so that a typo stops the run instead of silently replaying
// something else.
#include "shell/input_script.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <sstream>

#include "kit/kit.h"

namespace {

// Turns script text into ScriptLine records, one for each line that still has fields once its '#'
// comment is cut. parseInputScript splits a line at white space, checks the fields through
// parseInt and parseScriptKeys, and stops at the first fault. Records are appended to `lines`,
// which is not cleared first, so after a failure it still holds the lines read before the fault.
bool parseInt(const std::string& field, long long low, long long high, int& out) {
    if (field.empty()) return false;
    // strtoll leaves errno alone on success, so an older error would otherwise reject a good
    // number.
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(field.c_str(), &end, 10);
    // Anything left after the digits fails, as in "12x"; `out` is written only once the range
    // check has passed.
    if (errno != 0 || *end != '\0' || value < low || value > high) return false;
    out = int(value);
    return true;
}

}  // namespace

bool parseScriptKeys(const std::string& field, unsigned& keys) {
    // Cleared first because the loop only adds bits; after a failure, those of the characters
    // before the bad one remain.
    keys = 0;
    if (field == "-") return true;
    for (char c : field) {
        int key;
        switch (c) {
            case '<': key = KitKeyLeft; break;
            case '>': key = KitKeyRight; break;
            case '^': key = KitKeyUp; break;
            case 'v': key = KitKeyDown; break;
            case 'a': key = KitKeyA; break;
            case 'd': key = KitKeyD; break;
            case 'w': key = KitKeyW; break;
            case 's': key = KitKeyS; break;
            case 'z': key = KitKeyZ; break;           // undo
            case 'b': key = KitKeyBackspace; break;   // undo
            case 'h': key = KitKeyH; break;           // demo of the solution
            default: return false;
        }
        // Keys combine in any order and a repeat changes nothing: "<z" and "z<<" give the same two
        // bits.
        keys |= 1u << key;
    }
    return !field.empty();
}

bool parseInputScript(const std::string& text, std::vector<ScriptLine>& lines, std::string& error) {
    std::istringstream in(text);
    std::string raw;
    // Blank and comment lines count too, so the number in a message matches the script text.
    for (int number = 1; std::getline(in, raw); ++number) {
        const size_t hash = raw.find('#');
        if (hash != std::string::npos) raw.erase(hash);
        std::istringstream fields(raw);
        std::vector<std::string> parts;
        for (std::string part; fields >> part;) parts.push_back(part);
        if (parts.empty()) continue;
        auto fail = [&](const std::string& what) {
            error = std::to_string(number) + ": " + what;
            return false;
        };
        if (parts.size() < 5 || parts.size() > 6) return fail("expected COUNT X Y BUTTONS KEYS [WHEEL]");
        ScriptLine line;
        line.sourceLine = number;
        if (!parseInt(parts[0], 1, INT_MAX, line.count)) return fail("COUNT must be a whole number of at least 1");
        if (!parseInt(parts[1], INT_MIN, INT_MAX, line.x) || !parseInt(parts[2], INT_MIN, INT_MAX, line.y))
            return fail("X and Y must be whole numbers");
        if (!parseInt(parts[3], 0, 3, line.buttons)) return fail("BUTTONS must be 0 to 3 (1 left, 2 right)");
        if (!parseScriptKeys(parts[4], line.keys)) return fail("KEYS must be '-' or some of < > ^ v a d w s z b h");
        // Without a sixth field, wheel keeps its default of 0.
        if (parts.size() == 6 && !parseInt(parts[5], -1000000, 1000000, line.wheel))
            return fail("WHEEL must be a whole number of notches");
        lines.push_back(line);
    }
    return true;
}
