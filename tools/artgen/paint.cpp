// Drawing helpers of the picture generator: palette, shapes, fonts, text, noise.
#include "art.h"

#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdio>

// ---- colours ----------------------------------------------------------------------------
Rgba hex(uint32_t rgb, double alpha) {
    // Each channel is cut out of 0xRRGGBB and scaled to 0..1, so 0xFF6B6B becomes about 1.0, 0.42,
    // 0.42. Bits above the lowest 24 are ignored.
    return {((rgb >> 16) & 255) / 255.0, ((rgb >> 8) & 255) / 255.0, (rgb & 255) / 255.0, alpha};
}
// Linear blend of all four channels: t = 0 gives a, t = 1 gives b. Nothing is clamped, so t should
// stay within 0..1.
Rgba mix(Rgba a, Rgba b, double t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}
Rgba withAlpha(Rgba c, double alpha) { return {c.r, c.g, c.b, alpha}; }
// The white target takes the alpha of c, so blending towards it changes the colour but not the
// opacity. darker does the same with black.
Rgba lighter(Rgba c, double t) { return mix(c, {1, 1, 1, c.a}, t); }
Rgba darker(Rgba c, double t) { return mix(c, {0, 0, 0, c.a}, t); }
void setSource(cairo_t* cr, Rgba c) { cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a); }

namespace palette {
const Rgba ink = hex(0x2B2340);
const Rgba cream = hex(0xFFF8EC);
// The same RGB as ink, but translucent.
const Rgba panel = hex(0x2B2340, 0.78);
const Rgba gold = hex(0xFFC93C);
const Rgba goldLight = hex(0xFFF1A8);
const Rgba goldDark = hex(0xE08E0B);
const Rgba beam = hex(0x5CE1FF);
const Rgba glass = hex(0xBDEFFF);
const Rgba metal = hex(0x5A5873);
const Rgba sky = hex(0x8FD3FF);
}  // namespace palette

// Red circle, blue triangle, yellow square: apart by lightness and by shape as well as hue.
static const uint32_t switchBase[3] = {0xE5484D, 0x3D7BE0, 0xF4C430};
// These tables, the two name tables below and symbolPath share one index, 0 to 2, which is not
// range-checked. Reordering the colours means changing all of them together.
static const uint32_t switchHigh[3] = {0xFF9A9A, 0x9CC4FF, 0xFFEA94};
static const uint32_t switchLow[3] = {0x9E1F2A, 0x1C4896, 0xB27B00};
Rgba switchColour(int colour) { return hex(switchBase[colour]); }
Rgba switchLight(int colour) { return hex(switchHigh[colour]); }
Rgba switchDark(int colour) { return hex(switchLow[colour]); }
const char* switchColourName(int colour) {
    static const char* names[3] = {"red", "blue", "yellow"};
    return names[colour];
}
const char* switchSymbolName(int colour) {
    static const char* names[3] = {"circle", "triangle", "square"};
    return names[colour];
}

// ---- shapes -----------------------------------------------------------------------------
void drawSleepingPiece(cairo_t* cr, double x, double y, double size, Rgba colour) {
    // The borders land on whole pixels when x, y and size are whole. The black stroke, 2 wide and
    // inset by 1, covers pixels 0-2 from the edge, and the white one, 1 wide and inset by 2.5,
    // covers 2-3. A 32-pixel piece keeps 26 by 26 pixels of plain colour.
    cairo_rectangle(cr, x, y, size, size);
    setSource(cr, colour);
    cairo_fill(cr);
    cairo_rectangle(cr, x + 1, y + 1, size - 2, size - 2);
    strokeWith(cr, hex(0x000000), 2);
    cairo_rectangle(cr, x + 2.5, y + 2.5, size - 5, size - 5);
    strokeWith(cr, hex(0xFFFFFF), 1);
}

// Adds a closed outline to the current path without painting it. The corners alternate between the
// outer and inner radius, so five points give ten corners 36 degrees apart. With turn 0 the first
// tip points up, because y grows downwards.
void starPath(cairo_t* cr, double cx, double cy, double outer, double inner, int points, double turn) {
    cairo_new_sub_path(cr);
    for (int i = 0; i < 2 * points; ++i) {
        const double a = -M_PI / 2 + turn + i * M_PI / points;
        const double r = (i % 2 == 0) ? outer : inner;
        cairo_line_to(cr, cx + r * std::cos(a), cy + r * std::sin(a));
    }
    cairo_close_path(cr);
}

void symbolPath(cairo_t* cr, int colour, double cx, double cy, double size) {
    const double h = size / 2;
    // Starts a separate sub-path; otherwise cairo would join an earlier current point to the start
    // of the arc with a line.
    cairo_new_sub_path(cr);
    if (colour == 0) {
        cairo_arc(cr, cx, cy, h, 0, 2 * M_PI);
    } else if (colour == 1) {
        // An upright triangle of the same visual weight as the circle: a little larger, centroid at cy.
        const double s = size * 1.12;
        // The height of an equilateral triangle with side s. Its centroid lies two thirds below
        // the tip, so size 10 gives a side of 11.2, a height of about 9.7, a tip 6.47 above cy and
        // a base 3.23 below.
        const double tri = s * std::sqrt(3.0) / 2;
        cairo_move_to(cr, cx, cy - tri * 2 / 3);
        cairo_line_to(cr, cx + s / 2, cy + tri / 3);
        cairo_line_to(cr, cx - s / 2, cy + tri / 3);
    } else {
        // A square with side equal to the diameter would look larger than the circle. At size 10
        // the side is 8.6 and the area 74, against 78.5 for the circle.
        const double s = size * 0.86;
        cairo_rectangle(cr, cx - s / 2, cy - s / 2, s, s);
    }
    cairo_close_path(cr);
}

void drawSymbol(cairo_t* cr, int colour, double cx, double cy, double size, Rgba fill, Rgba outline,
                double outlineWidth) {
    cairo_save(cr);
    // Round joins keep the outline from growing long spikes at the corners of the triangle.
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    symbolPath(cr, colour, cx, cy, size);
    if (outlineWidth > 0) {
        setSource(cr, outline);
        // A stroke straddles its path, and the fill painted afterwards covers the inner half.
        // Doubling the width therefore leaves outlineWidth visible outside an opaque shape.
        cairo_set_line_width(cr, outlineWidth * 2);
        cairo_stroke_preserve(cr);
    }
    setSource(cr, fill);
    cairo_fill(cr);
    cairo_restore(cr);
}

void fillVertical(cairo_t* cr, double y0, double y1, Rgba top, Rgba bottom, bool preserve) {
    // The gradient is tied to y0 and y1, not to the shape being filled. Beyond those limits cairo
    // continues the end colours for gradients, so a shape may be taller than the range.
    cairo_pattern_t* p = cairo_pattern_create_linear(0, y0, 0, y1);
    cairo_pattern_add_color_stop_rgba(p, 0, top.r, top.g, top.b, top.a);
    cairo_pattern_add_color_stop_rgba(p, 1, bottom.r, bottom.g, bottom.b, bottom.a);
    cairo_set_source(cr, p);
    if (preserve) cairo_fill_preserve(cr); else cairo_fill(cr);
    // The context holds its own reference to the pattern, so this gives up only the local one.
    cairo_pattern_destroy(p);
}

void fillRadial(cairo_t* cr, double cx, double cy, double r, Rgba inner, Rgba outer, bool preserve) {
    // Past radius r the outer colour continues, so a glow needs a fully transparent outer colour
    // to fade away.
    cairo_pattern_t* p = cairo_pattern_create_radial(cx, cy, 0, cx, cy, r);
    cairo_pattern_add_color_stop_rgba(p, 0, inner.r, inner.g, inner.b, inner.a);
    cairo_pattern_add_color_stop_rgba(p, 1, outer.r, outer.g, outer.b, outer.a);
    cairo_set_source(cr, p);
    if (preserve) cairo_fill_preserve(cr); else cairo_fill(cr);
    cairo_pattern_destroy(p);
}

void strokeWith(cairo_t* cr, Rgba c, double width, bool preserve) {
    // The colour and line width stay set on the context after the call; callers that need the old
    // ones wrap it in save and restore.
    setSource(cr, c);
    cairo_set_line_width(cr, width);
    if (preserve) cairo_stroke_preserve(cr); else cairo_stroke(cr);
}

void softShadow(cairo_t* cr, double x, double y, double w, double h, double r, double alpha) {
    // A few widening translucent layers instead of a blur: cheap and exactly repeatable.
    for (int i = 4; i >= 1; --i) {
        // Each layer grows by i on every side and moves 2 down, so the shadow reaches 2 above, 4
        // to each side and 6 below the box. It has to be drawn before the object it belongs to.
        roundedRect(cr, x - i, y - i + 2, w + 2 * i, h + 2 * i, r + i);
        // The layers add up where they overlap: with alpha 0.5 each has 0.1, and under all four
        // the opacity is 1 - 0.9^4, about 0.34.
        setSource(cr, withAlpha(palette::ink, alpha / 5));
        cairo_fill(cr);
    }
}

void drawGlossyBlock(cairo_t* cr, double x, double y, double w, double h, double r, Rgba base,
                     double outlineWidth) {
    // Half the outline width as inset keeps the outer edge of the stroke exactly on the given box.
    const double o = outlineWidth / 2;
    roundedRect(cr, x + o, y + o, w - 2 * o, h - 2 * o, r);
    // The path is kept for the outline. Without an outline it is discarded explicitly, so it
    // cannot leak into later drawing.
    fillVertical(cr, y, y + h, lighter(base, 0.25), darker(base, 0.12), true);
    if (outlineWidth > 0) strokeWith(cr, palette::ink, outlineWidth);
    else cairo_new_path(cr);
    // Gloss on the upper part.
    roundedRect(cr, x + outlineWidth + 1.5, y + outlineWidth + 1, w - 2 * outlineWidth - 3,
                (h - 2 * outlineWidth) * 0.38, std::max(1.0, r - 2));
    // The fade ends slightly below the gloss shape. For h = 32 and an outline of 2, the shape ends
    // at about y + 13.6 and the gradient at y + 14.4.
    fillVertical(cr, y, y + h * 0.45, withAlpha(palette::cream, 0.55), withAlpha(palette::cream, 0.05));
}

void drawCharacter(cairo_t* cr, double x, double y, double w, double h, Rgba colour, bool facingLeft,
                   double mood, bool legs) {
    cairo_save(cr);
    // Details scale with the shorter side, so legs and face keep their proportions on long pieces.
    const double unit = std::min(w, h);
    // The legs go first so that the body covers their upper ends. They reach below the given box
    // by 0.22 of unit plus half the line width, about 9.3 pixels for a 32-pixel piece, and the
    // caller must leave that room.
    if (legs) {
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        const double lw = unit * 0.14;
        const double leg = unit * 0.22;
        for (int i = 0; i < 2; ++i) {
            const double lx = x + w * (i == 0 ? 0.28 : 0.72);
            const double dir = facingLeft ? -1 : 1;
            cairo_move_to(cr, lx, y + h - 2);
            cairo_line_to(cr, lx, y + h + leg);
            // The short foot points the way the character faces.
            cairo_line_to(cr, lx + dir * lw * 0.9, y + h + leg);
            strokeWith(cr, palette::ink, lw);
        }
    }
    drawGlossyBlock(cr, x, y, w, h, unit * 0.22, colour, std::max(2.0, unit * 0.07));
    // Face: two eyes and a smile, looking where the character faces.
    const double ex = x + w / 2 + (facingLeft ? -1 : 1) * w * 0.08;
    // The second limit keeps the face near the top of tall pieces: 32 by 96 gives min(40.3, 14.4),
    // so the eyes sit 14.4 below the top.
    const double ey = y + std::min(h * 0.42, unit * 0.45);
    const double gap = unit * 0.2;
    const double er = unit * 0.075;
    for (int i = -1; i <= 1; i += 2) {
        cairo_arc(cr, ex + i * gap, ey, er, 0, 2 * M_PI);
        setSource(cr, palette::ink);
        cairo_fill(cr);
        // The highlight sits at the upper right of both eyes whichever way the character faces, as
        // if the light stayed in one place.
        cairo_arc(cr, ex + i * gap + er * 0.35, ey - er * 0.35, er * 0.38, 0, 2 * M_PI);
        setSource(cr, palette::cream);
        cairo_fill(cr);
    }
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_new_path(cr);
    const double sr = unit * 0.13;
    // The arc is centred on straight down, so it curves as a smile. Mood 1 spans 0.18 to 0.82 pi,
    // about 115 degrees, and smaller values narrow it. A negative mood is no mirrored frown: cairo
    // raises the end angle by a full turn and the arc runs over the top.
    cairo_arc(cr, ex, ey + unit * 0.08, sr, M_PI * (0.5 - 0.32 * mood), M_PI * (0.5 + 0.32 * mood));
    strokeWith(cr, palette::ink, std::max(1.5, unit * 0.055));
    // Rosy cheeks.
    for (int i = -1; i <= 1; i += 2) {
        cairo_arc(cr, ex + i * gap * 1.65, ey + unit * 0.13, unit * 0.06, 0, 2 * M_PI);
        setSource(cr, hex(0xFF6F91, 0.45));
        cairo_fill(cr);
    }
    cairo_restore(cr);
}

void drawKeyCap(cairo_t* cr, double x, double y, double w, double h, const std::string& label) {
    roundedRect(cr, x + 0.5, y + 0.5, w - 1, h - 1, 5);
    setSource(cr, hex(0xB9B3CF));
    cairo_fill_preserve(cr);
    strokeWith(cr, palette::ink, 1.5);
    // The lighter face stops 4 pixels above the bottom of the base, which leaves a strip that
    // reads as the thickness of the key.
    roundedRect(cr, x + 2.5, y + 1.5, w - 5, h - 6, 4);
    fillVertical(cr, y, y + h, palette::cream, hex(0xE4DEF2));
    TextStyle t;
    // Long labels shrink until they fit with 4 pixels free on each side; short ones keep 0.52 of
    // the key height.
    t.size = fitSize(cr, Face::Bold, label, h * 0.52, w - 8);
    t.fill = palette::ink;
    // The text is centred on the raised face, hence h - 4. drawText takes a baseline, so it is
    // lowered by 0.36 of the size, about half the height of a capital.
    drawText(cr, label, x + w / 2, y + (h - 4) / 2 + t.size * 0.36, 0.5, t);
}

void drawArrowKey(cairo_t* cr, double x, double y, double size, int direction) {
    // With an empty label only the cap is drawn, since drawText returns at once.
    drawKeyCap(cr, x, y, size, size, "");
    const double cx = x + size / 2, cy = y + (size - 4) / 2;
    const double a = size * 0.22;
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    // Direction 0 is left, 1 right, 2 up and 3 down; other values are out of range. The triangle
    // below is built pointing right, and a negative angle turns it upwards because y grows
    // downwards.
    const double angle[4] = {M_PI, 0, -M_PI / 2, M_PI / 2};
    cairo_rotate(cr, angle[direction]);
    cairo_move_to(cr, a, 0);
    cairo_line_to(cr, -a * 0.4, -a * 0.9);
    cairo_line_to(cr, -a * 0.4, a * 0.9);
    cairo_close_path(cr);
    setSource(cr, palette::ink);
    cairo_fill(cr);
    cairo_restore(cr);
}

void drawMouse(cairo_t* cr, double x, double y, double w, double h, bool leftLit, bool wheelLit) {
    cairo_save(cr);
    roundedRect(cr, x, y, w, h, w / 2);
    fillVertical(cr, y, y + h, palette::cream, hex(0xD9D2EA), true);
    strokeWith(cr, palette::ink, 1.8);
    // The left button.
    cairo_new_sub_path(cr);
    cairo_move_to(cr, x + w / 2, y + 1.5);
    // Runs from the top centre to the left side, 1.5 inside the body, so the button colour stays
    // clear of the outer outline.
    cairo_arc_negative(cr, x + w / 2, y + w / 2, w / 2 - 1.5, -M_PI / 2, -M_PI);
    cairo_line_to(cr, x + 1.5, y + h * 0.42);
    cairo_line_to(cr, x + w / 2, y + h * 0.42);
    cairo_close_path(cr);
    setSource(cr, leftLit ? hex(0xFF6B6B) : hex(0xEDE8F6));
    cairo_fill(cr);
    // The seams come after the button fill, which would otherwise cover half of them, and the
    // wheel comes last to lie over the middle seam.
    cairo_move_to(cr, x + 1, y + h * 0.42);
    cairo_line_to(cr, x + w - 1, y + h * 0.42);
    cairo_move_to(cr, x + w / 2, y + 1);
    cairo_line_to(cr, x + w / 2, y + h * 0.42);
    strokeWith(cr, palette::ink, 1.3);
    roundedRect(cr, x + w / 2 - 2, y + h * 0.12, 4, h * 0.2, 2);
    setSource(cr, wheelLit ? hex(0x3D7BE0) : hex(0x8A84A3));
    cairo_fill(cr);
    cairo_restore(cr);
}

void drawPanel(cairo_t* cr, double x, double y, double w, double h, double r) {
    roundedRect(cr, x + 1, y + 1, w - 2, h - 2, r);
    fillVertical(cr, y, y + h, hex(0x3A2F57, 0.84), hex(0x241C38, 0.84), true);
    strokeWith(cr, hex(0xFFFFFF, 0.55), 2);
    // This line lies 3 further in than the border, so a radius smaller by 3 keeps the corners
    // concentric. The radius r must therefore be at least 3.
    roundedRect(cr, x + 4, y + 4, w - 8, h - 8, r - 3);
    strokeWith(cr, hex(0xFFFFFF, 0.12), 1);
}

// ---- text -------------------------------------------------------------------------------
static cairo_font_face_t* faces[3] = {nullptr, nullptr, nullptr};
// Stays open for the whole run, because the faces made from it are used until the last picture is
// drawn.
static FT_Library library = nullptr;

// Must succeed before text is drawn. With a null entry in faces, cairo_set_font_face selects
// cairo's default font instead of reporting an error.
bool loadFonts(const std::string& fontDir) {
    if (FT_Init_FreeType(&library) != 0) return false;
    // The order must match the values of Face, which setFont uses as the index.
    const char* files[3] = {"DejaVuSans-Bold.ttf", "DejaVuSans.ttf", "DejaVuSansCondensed-Bold.ttf"};
    for (int i = 0; i < 3; ++i) {
        FT_Face face = nullptr;
        const std::string path = fontDir + "/" + files[i];
        if (FT_New_Face(library, path.c_str(), 0, &face) != 0) {
            std::fprintf(stderr, "pebblor-artgen: cannot load the font %s\n", path.c_str());
            return false;
        }
        // The cairo face keeps using the FreeType face, so that one must not be freed while the
        // cairo face is in use.
        faces[i] = cairo_ft_font_face_create_for_ft_face(face, 0);
    }
    return true;
}

void setFont(cairo_t* cr, Face face, double size) {
    cairo_set_font_face(cr, faces[static_cast<int>(face)]);
    cairo_set_font_size(cr, size);
    // Unhinted outlines: the same shapes at every size, and no dependence on hinting settings.
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    // Unrounded advances also make text width grow in proportion to the size, which the
    // calculation in fitSize depends on.
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_set_font_options(cr, options);
    cairo_font_options_destroy(options);
}

double textWidth(cairo_t* cr, const std::string& text) {
    cairo_text_extents_t e;
    cairo_text_extents(cr, text.c_str(), &e);
    // This is the advance, not the extent of the ink, so trailing spaces count. It uses the font
    // set on the context, so setFont has to come first.
    return e.x_advance;
}

double fitSize(cairo_t* cr, Face face, const std::string& text, double size, double width) {
    cairo_save(cr);
    setFont(cr, face, size);
    const double w = textWidth(cr, text);
    cairo_restore(cr);
    // Only shrinks, never enlarges: text 125 wide at size 20 with 100 available gives size 16.
    // Testing w > 0 avoids a division by zero for empty text when the available width is negative.
    // Outline and squeeze are not counted.
    return (w > width && w > 0) ? size * width / w : size;
}

void drawText(cairo_t* cr, const std::string& text, double x, double y, double align, const TextStyle& s) {
    if (text.empty()) return;
    cairo_save(cr);
    setFont(cr, s.face, s.size);
    // Measured before the scale below is applied, so squeeze has to be multiplied in by hand for
    // the alignment to come out right.
    const double w = textWidth(cr, text) * s.squeeze;
    // The origin moves to the start of the baseline. An align of 0 puts the left end at x, 0.5 the
    // middle and 1 the right end: 80 wide text centred at 100 starts at 60.
    cairo_translate(cr, x - w * align, y);
    cairo_scale(cr, s.squeeze, 1);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    // Paint order matters: shadow, then outline, then fill, each over the one before. The shadow
    // includes the outline so that it has the same silhouette as the text above it.
    if (s.shadow > 0) {
        cairo_move_to(cr, 0, s.shadow);
        cairo_text_path(cr, text.c_str());
        if (s.outlineWidth > 0) {
            cairo_set_line_width(cr, s.outlineWidth * 2);
            setSource(cr, withAlpha(palette::ink, 0.45));
            cairo_stroke_preserve(cr);
        }
        setSource(cr, withAlpha(palette::ink, 0.45));
        cairo_fill(cr);
    }
    // Adding text to the path moves the current point to its end, so the position is set again for
    // the second copy.
    cairo_move_to(cr, 0, 0);
    cairo_text_path(cr, text.c_str());
    if (s.outlineWidth > 0) {
        // Doubled for the same reason as in drawSymbol: the fill hides the inner half.
        cairo_set_line_width(cr, s.outlineWidth * 2);
        setSource(cr, s.outline);
        cairo_stroke_preserve(cr);
    }
    // A negative red in fillBottom marks a flat fill. Otherwise the gradient runs from 0.75 of the
    // size above the baseline down to it, and descenders continue in the bottom colour.
    if (s.fillBottom.r >= 0) {
        fillVertical(cr, -s.size * 0.75, 0, s.fill, s.fillBottom);
    } else {
        setSource(cr, s.fill);
        cairo_fill(cr);
    }
    cairo_restore(cr);
}

// ---- noise ------------------------------------------------------------------------------
double Noise::next() {
    // xorshift32: tiny, portable and the same sequence everywhere.
    state ^= state << 13;
    // The three shifts must stay in this order to give the same sequence. A state of zero would
    // remain zero for good, so the seed must not be zero.
    state ^= state >> 17;
    state ^= state << 5;
    // Dropping the low 8 bits leaves 24, and dividing by 2^24 gives a value from 0 up to but not
    // including 1. State 1 becomes 270369, which returns 1056 / 16777216. Each call advances the
    // state, so an extra call shifts every later value drawn from the same object.
    return (state >> 8) / 16777216.0;
}
