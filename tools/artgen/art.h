// Shared drawing vocabulary of the picture generator: palette, shapes, text, the picture table.
#pragma once
#include <cairo.h>
#include <cstdint>
#include <string>
#include <vector>

#include "rounded_rect.h"

// ---- colours ----------------------------------------------------------------------------
struct Rgba {
    double r, g, b, a;
};
Rgba hex(uint32_t rgb, double alpha = 1.0);
Rgba mix(Rgba a, Rgba b, double t);          // t = 0 gives a, 1 gives b
Rgba withAlpha(Rgba c, double alpha);
Rgba lighter(Rgba c, double t);              // towards white
Rgba darker(Rgba c, double t);               // towards black
void setSource(cairo_t* cr, Rgba c);

// The palette every picture draws from.
namespace palette {
extern const Rgba ink;        // outlines: a deep plum-navy that reads over any ground
extern const Rgba cream;      // text and highlights
extern const Rgba panel;      // guide panels (semi-transparent)
extern const Rgba gold;
extern const Rgba goldLight;
extern const Rgba goldDark;
extern const Rgba beam;       // beam light
extern const Rgba glass;
extern const Rgba metal;      // emitters, bombs, wall brackets
extern const Rgba sky;
}  // namespace palette

// Switch colours 0, 1, 2 and their symbols (circle, triangle, square).
Rgba switchColour(int colour);
Rgba switchLight(int colour);
Rgba switchDark(int colour);
const char* switchColourName(int colour);
const char* switchSymbolName(int colour);

// ---- shapes -----------------------------------------------------------------------------
void starPath(cairo_t* cr, double cx, double cy, double outer, double inner, int points, double turn = 0);
// The symbol of a switch colour, centred on (cx, cy), about `size` across.
void symbolPath(cairo_t* cr, int colour, double cx, double cy, double size);
void drawSymbol(cairo_t* cr, int colour, double cx, double cy, double size, Rgba fill, Rgba outline,
                double outlineWidth);
// Fills the current path with a vertical gradient from y0 (top colour) to y1 (bottom colour).
void fillVertical(cairo_t* cr, double y0, double y1, Rgba top, Rgba bottom, bool preserve = false);
void fillRadial(cairo_t* cr, double cx, double cy, double r, Rgba inner, Rgba outer, bool preserve = false);
void strokeWith(cairo_t* cr, Rgba c, double width, bool preserve = false);
void softShadow(cairo_t* cr, double x, double y, double w, double h, double r, double alpha);
// A rounded block with a gradient, dark outline and glossy top highlight.
void drawGlossyBlock(cairo_t* cr, double x, double y, double w, double h, double r, Rgba base,
                     double outlineWidth = 2.0);
// A sleeping piece as the game shows it in the ground: its colour under a dark and a white frame.
void drawSleepingPiece(cairo_t* cr, double x, double y, double size, Rgba colour);
// A friendly piece character (the game's block on legs), body top-left (x, y), w x h.
void drawCharacter(cairo_t* cr, double x, double y, double w, double h, Rgba colour, bool facingLeft,
                   double mood = 1.0, bool legs = true);
// A key cap with a label (letter or arrow) centred in it.
void drawKeyCap(cairo_t* cr, double x, double y, double w, double h, const std::string& label);
// An arrow head key cap: direction 0 left, 1 right, 2 up, 3 down.
void drawArrowKey(cairo_t* cr, double x, double y, double size, int direction);
// A computer mouse, body top-left (x, y), with the left button lit and an optional wheel mark.
void drawMouse(cairo_t* cr, double x, double y, double w, double h, bool leftLit, bool wheelLit);
// A guide panel: soft, rounded, semi-transparent.
void drawPanel(cairo_t* cr, double x, double y, double w, double h, double r);

// ---- text -------------------------------------------------------------------------------
enum class Face { Bold, Regular, CondensedBold };
bool loadFonts(const std::string& fontDir);
void setFont(cairo_t* cr, Face face, double size);
double textWidth(cairo_t* cr, const std::string& text);
// Text with its baseline at y; align 0 left at x, 0.5 centred on x, 1 right-aligned at x.
// The outline is drawn first (round joins), then the fill; a soft drop shadow below.
struct TextStyle {
    Face face = Face::Bold;
    double size = 20;
    Rgba fill{1, 1, 1, 1};
    Rgba fillBottom{-1, 0, 0, 0};   // r < 0: a plain fill; else a vertical gradient
    Rgba outline{0, 0, 0, 0};
    double outlineWidth = 0;
    double shadow = 0;              // drop-shadow offset in pixels (0 = none)
    double squeeze = 1.0;           // horizontal scale of the glyphs
};
void drawText(cairo_t* cr, const std::string& text, double x, double y, double align, const TextStyle& style);
// Picks the largest size not above `size` with which the text fits into `width`.
double fitSize(cairo_t* cr, Face face, const std::string& text, double size, double width);

// ---- deterministic noise ----------------------------------------------------------------
struct Noise {
    uint32_t state;
    double next();                  // 0 <= value < 1
    double range(double lo, double hi) { return lo + (hi - lo) * next(); }
};

// ---- the picture table ------------------------------------------------------------------
using DrawFunction = void (*)(cairo_t* cr, int width, int height);
struct Picture {
    const char* path;    // under the data folder, e.g. "System/Title.png"
    int width, height;
    int cellWidth, cellHeight;   // the sheet's cell (the whole picture for single images)
    DrawFunction draw;
    const char* about;
};
const std::vector<Picture>& pictureTable();

// Pictures, by file.
void drawCursor(cairo_t*, int, int);
void drawTitle(cairo_t*, int, int);
void drawLogo(cairo_t*, int, int);
void drawMessage(cairo_t*, int, int);
void drawNumber(cairo_t*, int, int);
void drawStageSelect(cairo_t*, int, int);
void drawStageSelect2(cairo_t*, int, int);
void drawPauseMenu(cairo_t*, int, int);
void drawStageClear(cairo_t*, int, int);
void drawClearMenu(cairo_t*, int, int);
void drawMiniNumberString(cairo_t*, int, int);
void drawMiniNumber(cairo_t*, int, int);
void drawGuide1(cairo_t*, int, int);
void drawGuide2(cairo_t*, int, int);
void drawGuide3(cairo_t*, int, int);
void drawGuide4(cairo_t*, int, int);
void drawUndoCue(cairo_t*, int, int);
void drawDemoLabel(cairo_t*, int, int);
void drawGameClearNumber(cairo_t*, int, int);
void drawGameClearString(cairo_t*, int, int);
void drawEnd(cairo_t*, int, int);
void drawEndMessage(cairo_t*, int, int);
void drawEndEffect(cairo_t*, int, int);
void drawBeamEffect(cairo_t*, int, int);
void drawGoal(cairo_t*, int, int);
void drawLeg(cairo_t*, int, int);
void drawBoard(cairo_t*, int, int);
void drawSwitch(cairo_t*, int, int);
void drawWall(cairo_t*, int, int);
void drawClearBlock(cairo_t*, int, int);
void drawBomb(cairo_t*, int, int);
void drawBombEffect(cairo_t*, int, int);
void drawBeam(cairo_t*, int, int);
void drawBeamBlock(cairo_t*, int, int);
void drawGlass(cairo_t*, int, int);

// Writes an 8-bit RGBA PNG (with its alpha channel even where every pixel is opaque).
bool writeRgbaPng(cairo_surface_t* surface, const std::string& path);

// Renders every picture of `dataDir` onto one sheet over a checkerboard.
int renderContactSheet(const std::string& outPath, const std::string& dataDir);
