// One JSON object per frame: scene, stage tables, grids, switch and sound state, presentation
// counters and progress. Built from integers only, so the same run gives the same bytes.
#include "tools/sim/sim_dump.h"

#include "common/game_state.h"
#include "menus/menus.h"
#include "render/render.h"
#include "stage/stage.h"

namespace {

// Serialises the global game, stage, presentation and save state, plus the sound cues passed in,
// into one JSON object appended to the caller's string. appendDumpLine fixes the order of the
// keys, and the small helpers append to the same string without clearing it. Each helper writes
// its own leading comma, so the frame member has to be written first by hand. Values are widened
// to long long before printing, so even a byte-sized one comes out as digits and not as a
// character.
void number(std::string& out, long long value) { out += std::to_string(value); }

// Starts with a comma, so it is valid only after an earlier member of the object. The name is
// copied without escaping and must therefore hold no quote or backslash.
void field(std::string& out, const char* name, long long value) {
    out += ",\"";
    out += name;
    out += "\":";
    number(out, value);
}

// 500 characters, character c * 20 + r for the cell (c, r): the grids' own order.
template <typename CellDigit>
void cellString(std::string& out, const char* name, CellDigit digit) {
    out += ",\"";
    out += name;
    out += "\":\"";
    // The digit callback has to return 0 to 9, since the sum is narrowed to a single character;
    // anything larger would leave the digits.
    for (int i = 0; i < CellCount; ++i) out += char('0' + digit(i));
    out += '"';
}

}  // namespace

void appendDumpLine(std::string& out, long long frame, const SoundCueLog& cues) {
    out += "{\"f\":";
    number(out, frame);
    field(out, "scene", game.scene);
    field(out, "stage", game.currentStage);
    field(out, "paused", game.paused ? 1 : 0);
    field(out, "frozen", game.stageFrozen ? 1 : 0);
    field(out, "ending", game.endingRunning ? 1 : 0);
    out += ",\"objs\":[";
    // The index i pairs an object with its entry in stage.states. An object becomes
    // [kind,x,y,slot...], with the slots in array order and no names.
    for (int i = 0; i < objectTotal(); ++i) {
        if (i) out += ',';
        const StageObject& object = stage.objects[i];
        out += '[';
        number(out, object.kind);
        out += ',';
        number(out, object.x);
        out += ',';
        number(out, object.y);
        for (int32_t slot : stage.states[i].slot) {
            out += ',';
            number(out, slot);
        }
        out += ']';
    }
    out += ']';
    cellString(out, "solid", [](int i) { return stage.solidGrid[i] != 0 ? 1 : 0; });
    // Packs two flags into one digit: 0 for neither, 1 for vertical only, 2 for horizontal only, 3
    // for both.
    cellString(out, "beam", [](int i) {
        return (stage.beamGrid[i].vertical != 0 ? 1 : 0) + 2 * (stage.beamGrid[i].horizontal != 0 ? 1 : 0);
    });
    cellString(out, "ground", [](int i) { return stage.terrain[i].solid != 0 ? 1 : 0; });
    out += ",\"sw\":[";
    for (int k = 0; k < 3; ++k) {
        if (k) out += ',';
        number(out, stage.switchPressed[k]);
    }
    out += ']';
    field(out, "sleepcd", stage.sleepSoundCountdown);
    // A frame without cues still writes empty arrays here and for the music, so the set of keys is
    // the same on every line.
    out += ",\"fx\":[";
    for (size_t k = 0; k < cues.effects.size(); ++k) {
        if (k) out += ',';
        number(out, cues.effects[k]);
    }
    out += "],\"music\":[";
    for (size_t k = 0; k < cues.music.size(); ++k) {
        if (k) out += ',';
        out += '[';
        number(out, cues.music[k].first);
        out += ',';
        number(out, cues.music[k].second);
        out += ']';
    }
    out += ']';
    field(out, "pulse", presentation.outlinePulse);
    field(out, "hud", presentation.hudAlpha);
    field(out, "guide", presentation.guideStep);
    out += ",\"cleared\":\"";
    // One character per entry with no separators, so the position in the string is the index into
    // clearedStages.
    for (uint8_t cleared : save.clearedStages) out += cleared != 0 ? '1' : '0';
    out += '"';
    field(out, "rows", save.unlockedRows);
    out += "}\n";
}
