// The screen furniture: cursor, logo, prompts, digits, headers, menus, banners, guides, ending texts.
#include "art.h"

#include <cmath>
#include <string>

namespace {

// The base style for most texts here; whatever isn't set keeps the default of TextStyle.
TextStyle creamText(double size, double outline = 3) {
    TextStyle t;
    t.size = size;
    t.fill = palette::cream;
    t.outline = palette::ink;
    t.outlineWidth = outline;
    return t;
}

// Builds on creamText and replaces the fill with two colours, light at the top and deeper gold at
// the bottom.
TextStyle goldText(double size, double outline = 3) {
    TextStyle t = creamText(size, outline);
    t.fill = palette::goldLight;
    t.fillBottom = palette::gold;
    return t;
}

// Confines drawing to one cell of a sheet, so that an outline or a shadow never reaches the next cell.
struct CellClip {
    cairo_t* cr;
    // Saves the state before clipping, so that the destructor can bring back the old clip. In the
    // loops below the object lives for one pass, which gives each digit its own clip.
    CellClip(cairo_t* c, double x, double y, double w, double h) : cr(c) {
        cairo_save(cr);
        cairo_rectangle(cr, x, y, w, h);
        cairo_clip(cr);
    }
    // Also undoes any font, colour or line setting made in the cell. Saves and restores made in
    // between must balance, or this one would restore the wrong state.
    ~CellClip() { cairo_restore(cr); }
};

// A digit fitted into a cell: `height` is the digit's height in pixels, its baseline at `baseline`.
void drawDigit(cairo_t* cr, char digit, double cx, double baseline, double height, double maxWidth,
               TextStyle style) {
    const std::string text(1, digit);
    style.face = Face::CondensedBold;
    style.size = height / 0.729;   // the digits of the face are 0.729 em tall
    // The font has to be set before the measuring on the next line, since the width depends on it.
    setFont(cr, style.face, style.size);
    const double w = textWidth(cr, text);
    // Narrows a digit that is too wide and never stretches one: a width of 45 with room for 36
    // gives 0.8, a width of 30 stays at 1. The style is a copy, so the caller's face and size
    // don't change.
    style.squeeze = std::min(1.0, maxWidth / w);
    drawText(cr, text, cx, baseline, 0.5, style);
}

// A menu band: a soft translucent pill that lets the game's red hover fill show through.
void drawBand(cairo_t* cr, double x, double y, double w, double h) {
    // The inset of 1 keeps the outer half of the 2-pixel stroke inside the band's box. roundedRect
    // cuts the radius to half the inset height, so the ends are full half circles: for h = 46 it
    // becomes 22.
    roundedRect(cr, x + 1, y + 1, w - 2, h - 2, h / 2);
    fillVertical(cr, y, y + h, hex(0x4A3D6E, 0.62), hex(0x2B2340, 0.62), true);
    strokeWith(cr, hex(0xFFF8EC, 0.75), 2);
    // A faint gloss over the upper part, its radius half its height so that it is a pill too.
    roundedRect(cr, x + 6, y + 4, w - 12, (h - 8) * 0.42, (h - 8) * 0.21);
    setSource(cr, hex(0xFFFFFF, 0.10));
    cairo_fill(cr);
}

// The triangle is 0.85 s wide and 0.9 s high; for s = 28 that is 23.8 by 25.2 pixels, plus the
// outline.
void iconPlay(cairo_t* cr, double cx, double cy, double s) {
    cairo_move_to(cr, cx - s * 0.35, cy - s * 0.45);
    cairo_line_to(cr, cx + s * 0.5, cy);
    cairo_line_to(cr, cx - s * 0.35, cy + s * 0.45);
    cairo_close_path(cr);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    setSource(cr, palette::gold);
    cairo_fill_preserve(cr);
    strokeWith(cr, palette::ink, 2.5);
}

void iconRetry(cairo_t* cr, double cx, double cy, double s) {
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_new_path(cr);
    // Sweeps 270 degrees and leaves the gap at the top. The arrow head sits on the arc's starting
    // end.
    cairo_arc(cr, cx, cy, s * 0.36, -M_PI * 0.15, M_PI * 1.35);
    // The wide dark stroke keeps the path, and the gold one of half the width goes over it. That
    // leaves a dark rim of 0.065 s on each side, about 1.8 pixels for s = 28.
    strokeWith(cr, palette::ink, s * 0.26, true);
    strokeWith(cr, palette::gold, s * 0.13);
    // Must equal the start angle of the arc above, or the head would come off the line.
    const double a = -M_PI * 0.15;
    const double hx = cx + s * 0.36 * std::cos(a), hy = cy + s * 0.36 * std::sin(a);
    cairo_move_to(cr, hx - s * 0.26, hy - s * 0.06);
    cairo_line_to(cr, hx + s * 0.2, hy - s * 0.12);
    cairo_line_to(cr, hx + s * 0.06, hy + s * 0.3);
    cairo_close_path(cr);
    setSource(cr, palette::gold);
    cairo_fill_preserve(cr);
    strokeWith(cr, palette::ink, 2);
}

void iconGrid(cairo_t* cr, double cx, double cy, double s) {
    const double c = s * 0.4;
    for (int i = 0; i < 4; ++i) {
        // Starts half a gap plus one square from the centre, so the two by two block is centred.
        // For s = 28 the squares are 11.2 wide with a gap of 3, 25.4 in all.
        const double x = cx - c - 1.5 + (i % 2) * (c + 3), y = cy - c - 1.5 + (i / 2) * (c + 3);
        roundedRect(cr, x, y, c, c, 3);
        setSource(cr, i == 0 ? palette::gold : palette::cream);
        cairo_fill_preserve(cr);
        strokeWith(cr, palette::ink, 2);
    }
}

// One closed outline for shaft and head: the shaft is 0.28 s thick and the head 0.84 s high, with
// its tip at cx + 0.5 s.
void iconNext(cairo_t* cr, double cx, double cy, double s) {
    cairo_move_to(cr, cx - s * 0.45, cy - s * 0.14);
    cairo_line_to(cr, cx, cy - s * 0.14);
    cairo_line_to(cr, cx, cy - s * 0.42);
    cairo_line_to(cr, cx + s * 0.5, cy);
    cairo_line_to(cr, cx, cy + s * 0.42);
    cairo_line_to(cr, cx, cy + s * 0.14);
    cairo_line_to(cr, cx - s * 0.45, cy + s * 0.14);
    cairo_close_path(cr);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    setSource(cr, palette::gold);
    cairo_fill_preserve(cr);
    strokeWith(cr, palette::ink, 2.5);
}

using Icon = void (*)(cairo_t*, double, double, double);

// y is the top of the item's row and the band covers y + 3 to y + 49. The label is centred 14
// pixels right of the middle to make room for the icon at x 40.
void drawMenuItem(cairo_t* cr, double y, double w, const char* label, Icon icon) {
    drawBand(cr, 4, y + 3, w - 8, 46);
    icon(cr, 40, y + 26, 28);
    drawText(cr, label, w / 2 + 14, y + 35, 0.5, creamText(26, 3.5));
}

// A four-pointed star whose inner radius is only about a third of the outer one, which makes the
// points thin.
void sparkle(cairo_t* cr, double cx, double cy, double r, Rgba c) {
    starPath(cr, cx, cy, r, r * 0.32, 4);
    setSource(cr, c);
    cairo_fill(cr);
}

}  // namespace

// ---- cursor -----------------------------------------------------------------------------
void drawCursor(cairo_t* cr, int, int) {
    // Adds the arrow's outline to the path, moved by (dx, dy) and with its tip at (1, 1) before
    // the move. The shadow and the arrow share this outline, so they can't differ in shape.
    auto arrow = [&](double dx, double dy) {
        cairo_move_to(cr, 1 + dx, 1 + dy);
        cairo_line_to(cr, 1 + dx, 19 + dy);
        cairo_line_to(cr, 5.8 + dx, 14.8 + dy);
        cairo_line_to(cr, 9 + dx, 21.8 + dy);
        cairo_line_to(cr, 12.4 + dx, 20.2 + dy);
        cairo_line_to(cr, 9.3 + dx, 13.6 + dy);
        cairo_line_to(cr, 15.5 + dx, 13.6 + dy);
        cairo_close_path(cr);
    };
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    // The shadow comes first, so that the arrow covers all but its lower right edge.
    arrow(1.5, 1.5);
    setSource(cr, withAlpha(palette::ink, 0.35));
    cairo_fill(cr);
    arrow(0, 0);
    fillVertical(cr, 1, 22, hex(0xFFFFFF), hex(0xFFE3A3), true);
    strokeWith(cr, palette::ink, 1.6);
}

// ---- title furniture --------------------------------------------------------------------
void drawLogo(cairo_t* cr, int w, int h) {
    const std::string name = "Pebblor";
    // One colour for each letter of the name; the two must stay equal in length, as the letter's
    // index picks the colour.
    const uint32_t colours[7] = {0xFF6B6B, 0xFFA94D, 0xFFD43B, 0x69DB7C, 0x4DABF7, 0x9775FA, 0xF783AC};
    // The largest size at which the word and its outline fit the picture.
    double size = 140;
    double total = 0;
    // Letters overlap by 6 pixels, and starting from 6 makes up for the last letter, which has
    // nothing after it. Seven letters of width 60 give 6 + 7 * 54 = 384. The 30 spare pixels leave
    // 15 on each side for the outline.
    for (;; size -= 2) {
        setFont(cr, Face::Bold, size);
        total = 6;
        for (char c : name) total += textWidth(cr, std::string(1, c)) - 6;
        if (total + 30 <= w) break;
    }
    double x = (w - total) / 2;
    const double baseline = 142;
    // A shared thick outline first, so the letters read as one rounded word.
    for (int pass = 0; pass < 3; ++pass) {
        double lx = x;
        for (size_t i = 0; i < name.size(); ++i) {
            const std::string letter(1, name[i]);
            // Bob and tilt depend on the letter's index alone, so shadow, outline and face land on
            // the same spot in all three passes. The bob stays within 6 pixels and the tilt within
            // 0.06 radians, about 3.4 degrees.
            const double bob = std::sin(i * 1.1) * 6;
            const double tilt = std::sin(i * 1.7 + 0.5) * 0.06;
            setFont(cr, Face::Bold, size);
            const double adv = textWidth(cr, letter);
            cairo_save(cr);
            // Moves to the middle of the letter's baseline, turns there and steps back by half the
            // advance, so the letter tilts around its own middle and then starts at x 0.
            cairo_translate(cr, lx + adv / 2, baseline + bob);
            cairo_rotate(cr, tilt);
            cairo_translate(cr, -adv / 2, 0);
            cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
            if (pass == 0) {
                cairo_move_to(cr, 3, 9);
                cairo_text_path(cr, letter.c_str());
                cairo_set_line_width(cr, 22);
                setSource(cr, withAlpha(palette::ink, 0.35));
                cairo_stroke_preserve(cr);
                cairo_fill(cr);
            } else if (pass == 1) {
                cairo_move_to(cr, 0, 0);
                cairo_text_path(cr, letter.c_str());
                // Two strokes on one path: the dark one reaches 9 pixels out from the letter's
                // edge and the cream one covers the inner 4, which leaves a dark rim of 5. The
                // inner halves are hidden by the face in the last pass.
                cairo_set_line_width(cr, 18);
                setSource(cr, palette::ink);
                cairo_stroke_preserve(cr);
                cairo_set_line_width(cr, 8);
                setSource(cr, palette::cream);
                cairo_stroke(cr);
            } else {
                const Rgba c = hex(colours[i]);
                cairo_move_to(cr, 0, 0);
                cairo_text_path(cr, letter.c_str());
                // The baseline is at y 0 here, so the gradient runs from three quarters of the
                // size above it down to it.
                fillVertical(cr, -size * 0.75, 0, lighter(c, 0.35), darker(c, 0.1));
                // A glossy stripe across the upper half of the letter.
                cairo_move_to(cr, 0, 0);
                cairo_text_path(cr, letter.c_str());
                // Clipping to the letter's shape confines the stripe below to the letter. The
                // rectangle can therefore be wider than the letter without harm.
                cairo_clip(cr);
                cairo_rectangle(cr, -10, -size * 0.8, adv + 20, size * 0.34);
                setSource(cr, hex(0xFFFFFF, 0.28));
                cairo_fill(cr);
                // This drops every clip, including one set by the caller; the cairo_restore that
                // follows brings the caller's back.
                cairo_reset_clip(cr);
            }
            cairo_restore(cr);
            // Must use the same overlap of 6 as the measuring loop, or the word would no longer be
            // centred.
            lx += adv - 6;
        }
    }
    sparkle(cr, 40, 40, 16, palette::cream);
    sparkle(cr, 466, 30, 12, palette::goldLight);
    sparkle(cr, 478, 170, 9, palette::cream);
    (void)h;
}

void drawMessage(cairo_t* cr, int w, int h) {
    roundedRect(cr, 30, 6, w - 60, h - 12, (h - 12) / 2.0);
    fillVertical(cr, 6, h - 6, hex(0x3A2F57, 0.80), hex(0x241C38, 0.80), true);
    strokeWith(cr, hex(0xFFF8EC, 0.85), 2.5);
    // The mouse takes the left end of the pill, which is why the text is centred 20 pixels right
    // of the middle.
    drawMouse(cr, 62, 15, 22, 34, true, false);
    drawText(cr, "Click to start", w / 2 + 20, 43, 0.5, goldText(30, 3.5));
}

// ---- stage select -----------------------------------------------------------------------
void drawNumber(cairo_t* cr, int, int h) {
    // The size of 10 has no effect, because drawDigit works out its own size from the height.
    TextStyle t = creamText(10, 4);
    t.fill = hex(0xFFFFFF);
    t.fillBottom = hex(0xE9E1FF);
    t.shadow = 3;
    for (int d = 0; d < 10; ++d) {
        const CellClip clip(cr, 42 * d, 0, 42, h);
        // Digit d is centred in its 42-pixel cell: 7 has its cell from 294 to 336 and its middle
        // at 315. The width limit of 36 leaves 3 pixels on each side for the outline.
        drawDigit(cr, char('0' + d), 21 + 42 * d, h - 10, 55, 36, t);
    }
}

void drawStageSelect(cairo_t* cr, int w, int h) {
    // The shadow has to be drawn before the panel that covers its middle.
    softShadow(cr, 4, 4, w - 8, h - 10, 22, 0.5);
    roundedRect(cr, 4, 4, w - 8, h - 12, 22);
    fillVertical(cr, 4, h - 8, hex(0x5B4A8C), hex(0x33285A), true);
    strokeWith(cr, palette::cream, 3);
    roundedRect(cr, 14, 10, w - 28, 26, 13);
    setSource(cr, hex(0xFFFFFF, 0.12));
    cairo_fill(cr);
    // A little grid of buttons, one of them cleared.
    for (int i = 0; i < 4; ++i) {
        // i % 2 is the column and i / 2 the row. Buttons of 23 at steps of 27 leave gaps of 4, and
        // the last one starts at (53, 45).
        const double x = 26 + (i % 2) * 27, y = 18 + (i / 2) * 27;
        roundedRect(cr, x, y, 23, 23, 5);
        setSource(cr, i == 0 ? hex(0xE0E000) : hex(0xA7A3B8));
        cairo_fill_preserve(cr);
        strokeWith(cr, palette::ink, 2);
    }
    drawText(cr, "Stage select", 96, 62, 0, goldText(46, 4));
}

void drawStageSelect2(cairo_t* cr, int w, int h) {
    softShadow(cr, 4, 4, w - 8, h - 10, 20, 0.5);
    roundedRect(cr, 4, 4, w - 8, h - 12, 20);
    // Slightly translucent, unlike the panel of drawStageSelect.
    fillVertical(cr, 4, h - 8, hex(0x5B4A8C, 0.95), hex(0x33285A, 0.95), true);
    strokeWith(cr, palette::cream, 3);
    drawText(cr, "More rows: scroll", w / 2, 32, 0.5, goldText(20, 2.5));
    drawMouse(cr, 20, 42, 22, 32, false, true);
    // The wheel's two ways.
    cairo_move_to(cr, 48, 46); cairo_line_to(cr, 54, 40); cairo_line_to(cr, 60, 46);
    cairo_move_to(cr, 48, 68); cairo_line_to(cr, 54, 74); cairo_line_to(cr, 60, 68);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    // Strokes both arrow heads at once; the thinner shaft between them needs its own path and
    // stroke.
    strokeWith(cr, palette::cream, 3);
    cairo_move_to(cr, 54, 42); cairo_line_to(cr, 54, 72);
    strokeWith(cr, palette::cream, 2);
    drawText(cr, "wheel", 66, 64, 0, creamText(17, 2.5));
    drawText(cr, "or", 130, 64, 0, creamText(17, 2.5));
    // The last argument selects the arrow: 2 and 3 are the ones drawGuide2 shows for jumping and
    // sleeping.
    drawArrowKey(cr, 154, 44, 30, 2);
    drawArrowKey(cr, 187, 44, 30, 3);
    drawText(cr, "keys", 224, 64, 0, creamText(17, 2.5));
}

// ---- pause and clear --------------------------------------------------------------------
void drawPauseMenu(cairo_t* cr, int w, int) {
    // The rows are 52 apart and the bands 46 high, so 6 pixels stay free between them. Three rows
    // end at 156, just above the panel at 160.
    drawMenuItem(cr, 0, w, "Resume", iconPlay);
    drawMenuItem(cr, 52, w, "Retry", iconRetry);
    drawMenuItem(cr, 104, w, "Stage select", iconGrid);
    // A fourth band, not an item: the two keys of play that no menu item offers.
    drawPanel(cr, 10, 160, w - 20, 44, 14);
    const TextStyle label = goldText(17, 2.5);
    const TextStyle small = creamText(14, 2.2);
    const double k = 26;
    drawText(cr, "Undo", 22, 188, 0, label);
    drawKeyCap(cr, 80, 169, k, k, "Z");
    drawText(cr, "or", 112, 187, 0, small);
    drawKeyCap(cr, 132, 169, 48, k, "Bksp");
    drawText(cr, "Demo", 198, 188, 0, label);
    drawKeyCap(cr, 258, 169, k, k, "H");
    drawText(cr, "solution", 290, 187, 0, small);
}

void drawClearMenu(cairo_t* cr, int w, int) {
    // The rows are 72 apart here instead of the pause menu's 52, which leaves 26 pixels between
    // the bands.
    drawMenuItem(cr, 0, w, "Next stage", iconNext);
    drawMenuItem(cr, 72, w, "Stage select", iconGrid);
}

void drawStageClear(cairo_t* cr, int w, int h) {
    // Ribbon tails behind the banner.
    for (int side = 0; side < 2; ++side) {
        const double x = side == 0 ? 2 : w - 2;
        // x is the tail's outer edge and s points inward, so one outline serves both sides. The
        // tail runs 46 pixels in, to x 48 on the left, and the banner starts at 30, so the inner
        // end is hidden behind it.
        const double s = side == 0 ? 1 : -1;
        cairo_move_to(cr, x, 16);
        cairo_line_to(cr, x + s * 46, 16);
        cairo_line_to(cr, x + s * 46, h - 6);
        cairo_line_to(cr, x, h - 6);
        cairo_line_to(cr, x + s * 14, (16 + h - 6) / 2.0);
        cairo_close_path(cr);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        setSource(cr, hex(0xE5484D));
        cairo_fill_preserve(cr);
        strokeWith(cr, palette::ink, 3);
    }
    roundedRect(cr, 30, 4, w - 60, h - 16, 16);
    fillVertical(cr, 4, h - 12, palette::goldLight, palette::goldDark, true);
    strokeWith(cr, palette::ink, 3.5);
    roundedRect(cr, 38, 9, w - 76, 18, 9);
    setSource(cr, hex(0xFFFFFF, 0.45));
    cairo_fill(cr);
    // The 156 pixels held back are 78 on each side. The stars reach 52 + 11 = 63, so the words
    // stay clear of them.
    TextStyle t = creamText(fitSize(cr, Face::Bold, "Stage clear!", 40, w - 156), 4);
    t.fill = hex(0xFFFFFF);
    t.fillBottom = hex(0xFFF1C9);
    drawText(cr, "Stage clear!", w / 2.0, 48, 0.5, t);
    starPath(cr, 52, 30, 11, 5, 5);
    setSource(cr, hex(0xFFFFFF));
    cairo_fill_preserve(cr);
    strokeWith(cr, palette::ink, 2);
    starPath(cr, w - 52, 30, 11, 5, 5);
    setSource(cr, hex(0xFFFFFF));
    cairo_fill_preserve(cr);
    strokeWith(cr, palette::ink, 2);
}

// ---- the stage number -------------------------------------------------------------------
void drawMiniNumberString(cairo_t* cr, int w, int) {
    // An alignment of 1 ends the text at the given x, 5 pixels from the right edge, whatever its
    // width.
    drawText(cr, "STAGE", w - 5, 25, 1, creamText(22, 3));
}

void drawMiniNumber(cairo_t* cr, int, int h) {
    TextStyle t = goldText(10, 2.6);
    for (int d = 0; d < 10; ++d) {
        // Cells are 19 wide and the digits at most 14, which leaves 2.5 pixels on each side for
        // the outline; the clip cuts what goes beyond.
        const CellClip clip(cr, 19 * d, 0, 19, h);
        drawDigit(cr, char('0' + d), 9.5 + 19 * d, h - 6, 21, 14, t);
    }
}

// ---- guides -----------------------------------------------------------------------------
void drawGuide1(cairo_t* cr, int w, int) {
    // The panel has a fixed height of 82, because the arrow hangs below it down to y 105. The
    // picture must be tall enough for that tip and its outline. The arrow starts at y 80, so its
    // top overlaps the panel and no gap shows.
    drawPanel(cr, 0, 0, w, 82, 18);
    drawMouse(cr, 18, 16, 30, 48, true, false);
    drawText(cr, "Click a piece", 64, 36, 0, goldText(24, 3));
    drawText(cr, "to wake it up!", 64, 64, 0, creamText(20, 2.5));
    // A bouncy arrow that points down at the piece below the panel (its tip at x 164, y 105).
    cairo_move_to(cr, 156, 80);
    cairo_line_to(cr, 172, 80);
    cairo_line_to(cr, 172, 92);
    cairo_line_to(cr, 180, 92);
    cairo_line_to(cr, 164, 105);
    cairo_line_to(cr, 148, 92);
    cairo_line_to(cr, 156, 92);
    cairo_close_path(cr);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    setSource(cr, palette::gold);
    cairo_fill_preserve(cr);
    strokeWith(cr, palette::ink, 2.5);
}

void drawGuide2(cairo_t* cr, int w, int h) {
    // Four rows follow, 36 pixels apart. In each, the label's baseline is 22 below the top of its
    // keys: 34 and 12, 70 and 48, 106 and 84, 142 and 120. Moving a row means moving all its items
    // together.
    drawPanel(cr, 0, 0, w, h, 18);
    const TextStyle label = goldText(20, 2.5);
    const TextStyle small = creamText(16, 2.2);
    const double k = 28;
    // Walk.
    drawText(cr, "Walk", 16, 34, 0, label);
    drawArrowKey(cr, 92, 12, k, 0);
    drawArrowKey(cr, 122, 12, k, 1);
    drawText(cr, "or", 158, 32, 0, small);
    drawKeyCap(cr, 182, 12, k, k, "A");
    drawKeyCap(cr, 212, 12, k, k, "D");
    // Jump.
    drawText(cr, "Jump", 16, 70, 0, label);
    drawArrowKey(cr, 92, 48, k, 2);
    drawText(cr, "or", 128, 68, 0, small);
    drawKeyCap(cr, 152, 48, k, k, "W");
    // Sleep.
    drawText(cr, "Sleep", 16, 106, 0, label);
    drawArrowKey(cr, 92, 84, k, 3);
    drawText(cr, ",", 122, 104, 0, small);
    drawKeyCap(cr, 132, 84, k, k, "S");
    drawText(cr, "or", 168, 104, 0, small);
    drawMouse(cr, 194, 83, 19, 30, true, false);
    drawText(cr, "click", 220, 104, 0, small);
    // Undo, and the demo of the stage's solution.
    drawText(cr, "Undo", 16, 142, 0, label);
    drawKeyCap(cr, 92, 120, k, k, "Z");
    drawText(cr, "or", 126, 140, 0, small);
    drawKeyCap(cr, 150, 120, 50, k, "Bksp");
    drawText(cr, "Demo", 218, 142, 0, label);
    drawKeyCap(cr, 286, 120, k, k, "H");
    // A little awake piece hopping, at the right.
    drawCharacter(cr, 286, 36, 40, 40, hex(0x69DB7C), false, 1.0, true);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    for (int i = 0; i < 3; ++i) {
        // Three short strokes above the piece, the middle one 4 pixels higher. They gather in one
        // path and are stroked once after the loop.
        cairo_move_to(cr, 282 + i * 12, 30 - (i == 1 ? 4 : 0));
        cairo_line_to(cr, 284 + i * 12, 24 - (i == 1 ? 4 : 0));
    }
    strokeWith(cr, palette::cream, 2.5);
}

void drawGuide3(cairo_t* cr, int w, int h) {
    drawPanel(cr, 0, 0, w, h, 18);
    // A sleeping piece as ground (dark and white frame as in the game), an awake piece on top of it
    // and the hop that brought it there.
    const double floor = 96, gx = 20, gy = floor - 30;
    cairo_rectangle(cr, 10, floor, 76, 4);
    setSource(cr, hex(0x806040));
    cairo_fill(cr);
    // The piece is 30 high and starts at floor - 30, so it rests on the floor strip.
    drawSleepingPiece(cr, gx, gy, 30, hex(0xC08040));
    drawText(cr, "z", gx + 8, gy + 22, 0, creamText(12, 2));
    drawText(cr, "z", gx + 16, gy + 15, 0, creamText(9, 1.5));
    // The body ends 6 pixels above the sleeping piece. That leaves room for the legs, which cast()
    // in the scenes reckons as 0.22 of the shorter side, here about 5.3.
    drawCharacter(cr, gx + 3, gy - 30, 24, 24, hex(0x4DABF7), true, 1.0, true);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_move_to(cr, 76, floor - 4);
    cairo_curve_to(cr, 76, 30, 58, 18, 48, 26);
    double dashes[2] = {4, 4};
    cairo_set_dash(cr, dashes, 2, 0);
    strokeWith(cr, palette::cream, 2.5);
    // Turns dashing off again; it is part of the context's state, so the arrow head below would
    // otherwise be dashed as well.
    cairo_set_dash(cr, nullptr, 0, 0);
    cairo_move_to(cr, 55, 19); cairo_line_to(cr, 46, 27); cairo_line_to(cr, 57, 31);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    strokeWith(cr, palette::cream, 2.5);
    drawText(cr, "A sleeping piece", 98, 34, 0, goldText(20, 2.5));
    drawText(cr, "is ground:", 98, 60, 0, goldText(20, 2.5));
    drawText(cr, "use it as a step!", 98, 90, 0, creamText(18, 2.5));
}

void drawGuide4(cairo_t* cr, int w, int h) {
    drawPanel(cr, 0, 0, w, h, 18);
    // A sleeping piece on a red switch, and a red wall sliding down.
    const double fx = 12, fy = 96;
    cairo_rectangle(cr, fx, fy, 100, 5);
    setSource(cr, hex(0x806040));
    cairo_fill(cr);
    // Drawn before the switch, so that the switch covers the lowest 7 pixels of the piece. Both
    // are centred on fx + 19, where the symbol goes too.
    drawSleepingPiece(cr, fx + 6, fy - 26, 26, hex(0xC08040));
    roundedRect(cr, fx + 2, fy - 7, 34, 7, 3);
    fillVertical(cr, fy - 7, fy, switchLight(0), switchColour(0), true);
    strokeWith(cr, palette::ink, 1.5);
    drawSymbol(cr, 0, fx + 19, fy - 3.5, 5, palette::cream, palette::ink, 0.8);
    // Glow of the pressed switch.
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    for (int i = -1; i <= 1; ++i) {
        // The strokes start 20 pixels apart and end 24 apart, so the outer two lean outward; they
        // also sit 6 pixels lower than the middle one.
        cairo_move_to(cr, fx + 19 + i * 20, fy - 32 + std::abs(i) * 6);
        cairo_line_to(cr, fx + 19 + i * 24, fy - 38 + std::abs(i) * 6);
    }
    strokeWith(cr, switchLight(0), 2.5);
    // The wall, with its head and the part that slides out.
    const double wx = 82, wy = 12;
    roundedRect(cr, wx, wy, 22, 50, 4);
    setSource(cr, switchColour(0));
    cairo_fill_preserve(cr);
    strokeWith(cr, palette::ink, 2);
    // Starts 6 pixels above the head's lower edge and is drawn after it, so the two parts show no
    // gap. It ends at y 84, short of the floor at 96, so the wall looks halfway down.
    roundedRect(cr, wx + 2, wy + 44, 18, 28, 3);
    setSource(cr, switchDark(0));
    cairo_fill_preserve(cr);
    strokeWith(cr, palette::ink, 2);
    drawSymbol(cr, 0, wx + 11, wy + 14, 10, palette::cream, palette::ink, 1);
    cairo_move_to(cr, 50, 44);
    cairo_line_to(cr, 72, 44);
    cairo_move_to(cr, 66, 38); cairo_line_to(cr, 73, 44); cairo_line_to(cr, 66, 50);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    // The shaft and the head of the arrow from switch to wall are in one path, so this draws both.
    strokeWith(cr, palette::cream, 3);
    drawText(cr, "Stand on a switch, or put", 124, 32, 0, goldText(19, 2.5));
    drawText(cr, "a piece to sleep on it:", 124, 58, 0, goldText(19, 2.5));
    drawText(cr, "walls of its colour move.", 124, 88, 0, creamText(19, 2.5));
    // The three colours with their symbols, so every player can tell them apart.
    for (int c = 0; c < 3; ++c)
        drawSymbol(cr, c, 136 + c * 22, 104, 11, switchColour(c), palette::cream, 1.5);
    drawText(cr, "each colour has its sign", 206, 109, 0, creamText(13, 2));
    (void)w;
}

// ---- ending texts -----------------------------------------------------------------------
void drawGameClearNumber(cairo_t* cr, int, int) {
    TextStyle t = goldText(10, 7);
    t.shadow = 6;
    for (int d = 0; d < 10; ++d) {
        // Baseline at row 160 of the tile: the outline and the shadow end above the tile's edge.
        const double cx = 52.5 + 105 * (d % 5), base = 180 * (d / 5) + 160;
        // Five digits to a row in tiles of 105 by 180. Digit 7 is in column 2 of row 1: its tile
        // starts at (210, 180), with its middle at 262.5 and its baseline at 340.
        const CellClip clip(cr, 105 * (d % 5), 180 * (d / 5), 105, 180);
        // With a height of 148 the digit starts 12 pixels below the tile's top. The limit of 88
        // leaves 8.5 pixels on each side, enough for the outline of 7.
        drawDigit(cr, char('0' + d), cx, base, 148, 88, t);
    }
}

void drawGameClearString(cairo_t* cr, int w, int) {
    TextStyle t = goldText(10, 7);
    t.shadow = 6;
    t.face = Face::Bold;
    t.size = 150;
    // Sets the font first so that the next line measures the sign at its real size. The sign is
    // narrowed only if it is wider than w - 22.
    setFont(cr, Face::Bold, t.size);
    t.squeeze = std::min(1.0, (w - 22) / textWidth(cr, "%"));
    drawText(cr, "%", w / 2.0, 148, 0.5, t);
}

void drawEndMessage(cairo_t* cr, int w, int) {
    const char* lines[2][2] = {{"Thank you for playing!", "Clear every stage for the brightest ending."},
                               {"Perfect! Every stage cleared!", "Thank you for playing Pebblor."}};
    // Two messages stacked 115 pixels apart, each panel covering y + 6 to y + 109. The first has
    // cream stars and the second gold ones.
    for (int m = 0; m < 2; ++m) {
        const double y = 115 * m;
        drawPanel(cr, 6, y + 6, w - 12, 103, 24);
        // Both lines are fitted to w - 110, 55 pixels free on each side. The stars reach only to
        // 40, so even the longest line stays clear of them.
        drawText(cr, lines[m][0], w / 2.0, y + 52, 0.5, goldText(fitSize(cr, Face::Bold, lines[m][0], 36, w - 110), 3.5));
        drawText(cr, lines[m][1], w / 2.0, y + 90, 0.5, creamText(fitSize(cr, Face::Bold, lines[m][1], 24, w - 110), 2.5));
        for (int side = 0; side < 2; ++side) {
            starPath(cr, side == 0 ? 30 : w - 30, y + 40, 10, 4.5, 5);
            setSource(cr, m == 1 ? palette::gold : palette::cream);
            cairo_fill(cr);
        }
    }
}

void drawEndEffect(cairo_t* cr, int w, int h) {
    const double cx = w / 2.0, cy = h / 2.0;
    // The layers go from soft to bright: a round glow, a long thin star, a small star turned by 45
    // degrees and a white core. The radii come from the width alone, so the picture must be at
    // least as high as it is wide.
    cairo_arc(cr, cx, cy, w / 2.0 - 1, 0, 2 * M_PI);
    fillRadial(cr, cx, cy, w / 2.0 - 1, hex(0xFFF6C8, 0.75), hex(0xFFD86B, 0.0));
    starPath(cr, cx, cy, w / 2.0 - 2, 4.5, 4);
    fillRadial(cr, cx, cy, w / 2.0 - 2, hex(0xFFFFFF), hex(0xFFD86B, 0.7));
    starPath(cr, cx, cy, 12, 2.5, 4, M_PI / 4);
    setSource(cr, hex(0xFFFFFF, 0.9));
    cairo_fill(cr);
    cairo_arc(cr, cx, cy, 4, 0, 2 * M_PI);
    setSource(cr, hex(0xFFFFFF));
    cairo_fill(cr);
}

// ---- undo and demo ----------------------------------------------------------------------
// The undo arrow: a hook bending back to the left, its head pointing left.
static void iconUndo(cairo_t* cr, double cx, double cy, double s) {
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_new_path(cr);
    cairo_move_to(cr, cx - s * 0.3, cy - s * 0.18);
    cairo_line_to(cr, cx + s * 0.12, cy - s * 0.18);
    // The half circle starts at height cy - 0.18 s, where the upper line ends, and finishes at cy
    // + 0.38 s, where the lower line goes on. Centre and radius must change together to keep the
    // hook smooth.
    cairo_arc(cr, cx + s * 0.12, cy + s * 0.1, s * 0.28, -M_PI / 2, M_PI / 2);
    cairo_line_to(cr, cx - s * 0.1, cy + s * 0.38);
    // A wide dark stroke under a gold one of half its width, as in iconRetry; the path is kept for
    // the second.
    strokeWith(cr, palette::ink, s * 0.26, true);
    strokeWith(cr, palette::gold, s * 0.13);
    // The tip is level with the hook's upper line. The head's base at cx - 0.22 s overlaps the
    // line's start at cx - 0.3 s, so no gap shows between them.
    cairo_move_to(cr, cx - s * 0.5, cy - s * 0.18);
    cairo_line_to(cr, cx - s * 0.22, cy - s * 0.46);
    cairo_line_to(cr, cx - s * 0.22, cy + s * 0.1);
    cairo_close_path(cr);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    setSource(cr, palette::gold);
    cairo_fill_preserve(cr);
    strokeWith(cr, palette::ink, 2);
}

void drawUndoCue(cairo_t* cr, int w, int h) {
    // A radius of half the height turns the panel into a pill. Icon and text are placed from h /
    // 2, so they stay in the middle if the height changes.
    drawPanel(cr, 0, 0, w, h, h / 2.0);
    iconUndo(cr, 34, h / 2.0, 30);
    drawText(cr, "Undo", 62, h / 2.0 + 9, 0, goldText(26, 3));
}

void drawDemoLabel(cairo_t* cr, int w, int h) {
    drawPanel(cr, 0, 0, w, h, 16);
    // A small play sign before the word, as on a screen showing a recording.
    iconPlay(cr, 30, 27, 24);
    // The word takes the left part, and the two smaller lines start together at x 162, one above
    // and one below its baseline.
    drawText(cr, "DEMO", 52, 36, 0, goldText(28, 3.5));
    drawText(cr, "the stage's solution", 162, 27, 0, creamText(17, 2.5));
    drawText(cr, "Click or press a key to play yourself", 162, 48, 0, creamText(14, 2.2));
    (void)h;
}
