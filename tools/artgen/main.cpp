// pebblor-artgen: draws every picture of the game into a data folder, or a contact sheet of them.
#include "art.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>

#ifndef PEBBLOR_FONT_DIR
// The build can define this macro to point at another folder, and --font-dir overrides it at run
// time.
#define PEBBLOR_FONT_DIR "/usr/share/fonts/truetype/dejavu"
#endif

// Returns the one list of pictures that generate walks in order. The table is built on the first
// call and lives until the program ends, so the reference stays valid.
const std::vector<Picture>& pictureTable() {
    // The first pair of numbers is the whole image and the second pair is one cell of it, so the
    // whole must be a multiple of the cell. BombEffect.png is 528 by 352 with cells of 176 by 176,
    // which gives three columns and two rows for pictures 0-5. Only the first pair reaches the
    // drawing function.
    static const std::vector<Picture> table = {
        {"System/Cursor.png", 24, 24, 24, 24, drawCursor, "pointer; top-left pixel is the hot spot"},
        {"System/Title.png", 800, 690, 800, 690, drawTitle, "title picture, drawn at y -50"},
        {"System/Logo.png", 500, 200, 500, 200, drawLogo, "the name, drawn at (150, 50)"},
        {"System/Message.png", 438, 64, 438, 64, drawMessage, "blinking prompt at (181, 450)"},
        {"System/Number.png", 420, 74, 42, 74, drawNumber, "stage-select digits 0-9"},
        {"System/StageSelect.png", 470, 92, 470, 92, drawStageSelect, "header at (10, 10)"},
        {"System/StageSelect2.png", 286, 92, 286, 92, drawStageSelect2, "how to scroll, at (504, 10)"},
        {"System/PauseMenu.png", 374, 208, 374, 52, drawPauseMenu, "resume, retry, stage select; the undo and demo keys"},
        {"System/StageClear.png", 382, 70, 382, 70, drawStageClear, "the clear banner"},
        {"System/ClearMenu.png", 376, 124, 376, 124, drawClearMenu, "next stage / stage select"},
        {"System/MiniNumberString.png", 100, 31, 100, 31, drawMiniNumberString, "label before the stage number"},
        {"System/MiniNumber.png", 190, 31, 19, 31, drawMiniNumber, "stage-number digits 0-9"},
        {"System/Guide1.png", 300, 106, 300, 106, drawGuide1, "at (76, 310): wake a piece"},
        {"System/Guide2.png", 356, 158, 356, 158, drawGuide2, "at (50, 70): walk, jump, sleep, undo, demo"},
        {"System/Guide3.png", 290, 112, 290, 112, drawGuide3, "at (485, 185): a sleeping piece is ground"},
        {"System/Guide4.png", 404, 118, 404, 118, drawGuide4, "at (67, 55): switches and walls"},
        {"System/Undo.png", 150, 48, 150, 48, drawUndoCue, "after an undo, centred at the top"},
        {"System/Demo.png", 480, 60, 480, 60, drawDemoLabel, "during a demo, centred at the top"},
        {"System/GameClearNumber.png", 525, 360, 105, 180, drawGameClearNumber, "score digits 0-9"},
        {"System/GameClearString.png", 170, 180, 170, 180, drawGameClearString, "the percent sign"},
        {"System/End.png", 1600, 1280, 800, 640, drawEnd, "four ending pictures, brighter with the score"},
        {"System/EndMessage.png", 615, 230, 615, 115, drawEndMessage, "closing messages: below 100 %, at 100 %"},
        {"System/EndEffect.png", 48, 48, 48, 48, drawEndEffect, "one sparkle"},
        {"Graphic/BeamEffect.png", 64, 32, 32, 32, drawBeamEffect, "beam marks: vertical, horizontal"},
        {"Graphic/Goal.png", 32, 32, 32, 32, drawGoal, "the goal"},
        {"Graphic/Leg.png", 15, 9, 15, 9, drawLeg, "leg of an awake piece, facing right"},
        {"Graphic/Board.png", 224, 384, 224, 128, drawBoard, "signboards of colours 0-2"},
        {"Graphic/Switch.png", 96, 64, 32, 32, drawSwitch, "switches: released row, pressed row"},
        {"Graphic/Wall.png", 192, 104, 32, 104, drawWall, "wall heads 0-2, sliding parts 0-2"},
        {"Graphic/ClearBlock.png", 96, 128, 32, 32, drawClearBlock, "switch blocks"},
        {"Graphic/Bomb.png", 64, 32, 32, 32, drawBomb, "bomb block, bomb piece (opaque)"},
        {"Graphic/BombEffect.png", 528, 352, 176, 176, drawBombEffect, "explosion pictures 0-5"},
        {"Graphic/Beam.png", 128, 64, 32, 32, drawBeam, "emitters L R U D, beam pieces L R U D (opaque)"},
        {"Graphic/BeamBlock.png", 64, 32, 32, 32, drawBeamBlock, "beam block absent, present"},
        {"Graphic/Glass.png", 32, 32, 32, 32, drawGlass, "glass"},
    };
    return table;
}

// An existing folder counts as success, so a second run can write into the same place. Only the
// last part of the path is created; its parent must exist already.
static bool makeFolder(const std::string& path) {
    return mkdir(path.c_str(), 0755) == 0 || errno == EEXIST;
}

static int generate(const std::string& outDir) {
    // The tests run left to right and stop at the first failure, so the outer folder exists before
    // its two subfolders are tried.
    if (!makeFolder(outDir) || !makeFolder(outDir + "/System") || !makeFolder(outDir + "/Graphic")) {
        std::fprintf(stderr, "pebblor-artgen: cannot create the folders under %s\n", outDir.c_str());
        return 1;
    }
    // The first picture that fails ends the run with 1, and files written before it stay on disk.
    for (const Picture& p : pictureTable()) {
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, p.width, p.height);
        // Cairo keeps the first error in the context and ignores later drawing calls, so one
        // status check after p.draw covers creating the surface as well as drawing on it.
        cairo_t* cr = cairo_create(surface);
        p.draw(cr, p.width, p.height);
        // The status must be read before the context is destroyed. The surface has its own
        // reference and keeps the pixels for writeRgbaPng.
        const cairo_status_t drawn = cairo_status(cr);
        cairo_destroy(cr);
        const std::string path = outDir + "/" + p.path;
        // A picture with a drawing error is not written. The surface is released after this line
        // on both outcomes.
        const bool written = drawn == CAIRO_STATUS_SUCCESS && writeRgbaPng(surface, path);
        cairo_surface_destroy(surface);
        if (!written) {
            // When drawing worked but writing failed, the text in brackets is cairo's success
            // message, which tells the two cases apart.
            std::fprintf(stderr, "pebblor-artgen: cannot draw or write %s (%s)\n", path.c_str(),
                         cairo_status_to_string(drawn));
            return 1;
        }
    }
    return 0;
}

static void usage() {
    std::fprintf(stderr,
                 "usage: pebblor-artgen [--font-dir DIR] OUTDIR\n"
                 "       pebblor-artgen [--font-dir DIR] --contact-sheet OUT.png DATADIR\n");
}

int main(int argc, char** argv) {
    std::string fontDir = PEBBLOR_FONT_DIR;
    int i = 1;
    // The option is recognised only in first place and only with a value after it; i then moves to
    // the first argument that is left.
    if (i + 1 < argc && std::strcmp(argv[i], "--font-dir") == 0) {
        fontDir = argv[i + 1];
        i += 2;
    }
    // Fonts load before the remaining arguments are looked at, so a missing font gives exit code 1
    // even when the command line is wrong too.
    if (!loadFonts(fontDir)) return 1;
    // Exactly three arguments must remain: the flag, the output picture and the data folder.
    // Without --font-dir that means argc is 4 and i is 1.
    if (i + 3 == argc && std::strcmp(argv[i], "--contact-sheet") == 0)
        return renderContactSheet(argv[i + 1], argv[i + 2]);
    // A leading dash is refused so that a mistyped option does not become a folder name. A folder
    // that really starts with one can be given as ./-name.
    if (i + 1 == argc && argv[i][0] != '-') return generate(argv[i]);
    usage();
    return 2;
}
