// The full-screen illustrations: the title picture and the four ending pictures.
#include "art.h"

#include <cmath>

namespace {

void sky(cairo_t* cr, double x, double y, double w, double h, Rgba top, Rgba bottom) {
    cairo_rectangle(cr, x, y, w, h);
    fillVertical(cr, y, y + h, top, bottom);
}

// Builds the cloud from five overlapping circles. Each entry of parts is an x offset, a y offset
// and a radius, all in units of s, so one number scales the whole cloud.
void cloud(cairo_t* cr, double cx, double cy, double s, double alpha) {
    const double parts[][3] = {{-1.0, 0.2, 0.55}, {-0.4, -0.25, 0.75}, {0.35, -0.1, 0.65}, {0.95, 0.25, 0.45},
                               {0.0, 0.3, 0.6}};
    // All the shadows, 4 pixels lower, come before all the white puffs; in a single pass a puff's
    // shadow would fall on the white of the puff before it.
    for (int pass = 0; pass < 2; ++pass)
        for (const auto& p : parts) {
            cairo_new_sub_path(cr);
            cairo_arc(cr, cx + p[0] * s, cy + p[1] * s + (pass == 0 ? 4 : 0), p[2] * s, 0, 2 * M_PI);
            setSource(cr, pass == 0 ? hex(0x7A8BC4, 0.18 * alpha) : hex(0xFFFFFF, alpha));
            cairo_fill(cr);
        }
}

// Paints from back to front: rays out to 6 r, a soft glow out to 2.2 r, then the disc itself.
void sun(cairo_t* cr, double cx, double cy, double r, Rgba core, Rgba glow, int rays, double rayAlpha) {
    cairo_save(cr);
    for (int i = 0; i < rays; ++i) {
        const double a = i * 2 * M_PI / rays;
        cairo_move_to(cr, cx, cy);
        // Each ray is a wedge that fills 1 / 2.2, about 45 percent, of its share of the circle.
        // With 16 rays the spacing is 22.5 degrees and a wedge is about 10.2 degrees wide. The
        // wedges gather in one path and are filled together.
        cairo_arc(cr, cx, cy, r * 6, a - M_PI / (rays * 2.2), a + M_PI / (rays * 2.2));
        cairo_close_path(cr);
    }
    fillRadial(cr, cx, cy, r * 6, withAlpha(glow, rayAlpha), withAlpha(glow, 0));
    cairo_arc(cr, cx, cy, r * 2.2, 0, 2 * M_PI);
    fillRadial(cr, cx, cy, r * 2.2, withAlpha(glow, 0.6), withAlpha(glow, 0));
    cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
    // The gradient's centre sits up and to the left of the disc's centre, which makes the disc
    // look lit from there. Its radius of 1.4 r carries the shading almost to the opposite rim.
    fillRadial(cr, cx - r * 0.3, cy - r * 0.3, r * 1.4, lighter(core, 0.6), core);
    cairo_restore(cr);
}

// A rolling hill line across the picture, filled down to `bottom`.
void hills(cairo_t* cr, double w, double base, double amp, double freq, double phase, double bottom, Rgba top,
           Rgba low) {
    cairo_move_to(cr, 0, bottom);
    // Samples the line every 8 pixels. The two sine weights add up to 1, so the crest stays within
    // base - amp and base + amp, and the gradient below can start at base - amp. The last sample
    // falls on the right edge when w is a multiple of 8, as 800 is.
    for (int x = 0; x <= w; x += 8)
        cairo_line_to(cr, x, base - amp * (0.6 * std::sin(x * freq + phase) + 0.4 * std::sin(x * freq * 2.3 + phase * 1.7)));
    cairo_line_to(cr, w, bottom);
    cairo_close_path(cr);
    fillVertical(cr, base - amp, bottom, top, low);
}

// Terrain as the game draws it: 32-pixel cells with a faint half-transparent grid line.
// `tops[c]` is the top row (in cells from `y0`) of column c's ground; `dim` darkens it for the dusk.
void terrain(cairo_t* cr, double x0, double y0, int columns, int rows, const int* tops, const uint32_t* strata,
             double dim) {
    // Needs `columns` entries in tops and four in strata. A column whose top is at or beyond
    // `rows` draws nothing.
    for (int c = 0; c < columns; ++c)
        for (int r = tops[c]; r < rows; ++r) {
            const double x = x0 + 32 * c, y = y0 + 32 * r;
            const int depth = r - tops[c];
            // The first three cells down have their own colours and all deeper ones share the
            // fourth: depths 0, 1, 2, 3, 4 use entries 0, 1, 2, 3, 3.
            const Rgba colour = darker(hex(strata[depth < 3 ? depth : 3]), dim);
            cairo_rectangle(cr, x, y, 32, 32);
            setSource(cr, colour);
            cairo_fill(cr);
            // The half-pixel inset puts the one-pixel line on whole pixels, the outermost ones of
            // the cell. Neighbouring cells each draw their own edge, so an inner grid line is two
            // pixels wide.
            cairo_rectangle(cr, x + 0.5, y + 0.5, 31, 31);
            strokeWith(cr, hex(0x808080, 0.5), 1);
            if (depth == 0) {
                // Grass tufts on the top cells.
                cairo_rectangle(cr, x + 1, y + 1, 30, 4);
                setSource(cr, withAlpha(lighter(colour, 0.35), 0.8));
                cairo_fill(cr);
            }
        }
}

// The point (x, y) is the foot of the stem; the bloom is centred 12 pixels above it, so the whole
// flower rises about 18 pixels.
void flower(cairo_t* cr, double x, double y, Rgba petal) {
    cairo_move_to(cr, x, y);
    cairo_line_to(cr, x, y - 10);
    strokeWith(cr, hex(0x3F8F3F), 2);
    for (int i = 0; i < 5; ++i) {
        const double a = i * 2 * M_PI / 5;
        cairo_arc(cr, x + 3.5 * std::cos(a), y - 12 + 3.5 * std::sin(a), 3, 0, 2 * M_PI);
        setSource(cr, petal);
        cairo_fill(cr);
    }
    cairo_arc(cr, x, y - 12, 2.2, 0, 2 * M_PI);
    setSource(cr, hex(0xFFD43B));
    cairo_fill(cr);
}

void rainbow(cairo_t* cr, double cx, double cy, double r, double alpha) {
    const uint32_t bands[6] = {0xFF6B6B, 0xFFA94D, 0xFFD43B, 0x69DB7C, 0x4DABF7, 0x9775FA};
    for (int i = 0; i < 6; ++i) {
        // Starts each band with an empty path, so no line joins the arc to an earlier point.
        cairo_new_path(cr);
        // With y pointing down, the angles from pi to 2 pi run over the top. The radii shrink by
        // 12 while the strokes are 12.5 wide, so neighbouring bands overlap slightly and show no
        // gap.
        cairo_arc(cr, cx, cy, r - i * 12, M_PI, 2 * M_PI);
        strokeWith(cr, hex(bands[i], alpha), 12.5);
    }
}

// Sixteen spokes run from 0.35 r to r, each with a white dot at 1.12 r: for r = 40, from 14 to 40
// with the dot at 44.8. The round line cap stays set on cr afterwards.
void firework(cairo_t* cr, double cx, double cy, double r, Rgba c) {
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    for (int i = 0; i < 16; ++i) {
        const double a = i * 2 * M_PI / 16;
        cairo_move_to(cr, cx + r * 0.35 * std::cos(a), cy + r * 0.35 * std::sin(a));
        cairo_line_to(cr, cx + r * std::cos(a), cy + r * std::sin(a));
        strokeWith(cr, withAlpha(c, 0.9), 3);
        cairo_arc(cr, cx + r * 1.12 * std::cos(a), cy + r * 1.12 * std::sin(a), 2.5, 0, 2 * M_PI);
        setSource(cr, hex(0xFFFFFF, 0.9));
        cairo_fill(cr);
    }
}

// The base line lies at `bottom` and all heights follow from the width: w = 30 gives outer points
// 18 high, a middle point 19.8 high and notches at 9.
void crown(cairo_t* cr, double cx, double bottom, double w) {
    const double h = w * 0.6;
    cairo_move_to(cr, cx - w / 2, bottom);
    cairo_line_to(cr, cx - w / 2, bottom - h);
    cairo_line_to(cr, cx - w / 4, bottom - h * 0.5);
    cairo_line_to(cr, cx, bottom - h * 1.1);
    cairo_line_to(cr, cx + w / 4, bottom - h * 0.5);
    cairo_line_to(cr, cx + w / 2, bottom - h);
    cairo_line_to(cr, cx + w / 2, bottom);
    cairo_close_path(cr);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    fillVertical(cr, bottom - h, bottom, palette::goldLight, palette::goldDark, true);
    strokeWith(cr, palette::ink, 2.5);
    cairo_arc(cr, cx, bottom - h * 0.35, w * 0.08, 0, 2 * M_PI);
    setSource(cr, hex(0xE5484D));
    cairo_fill(cr);
}

// The glow reaches 1.7 r, well beyond the star, so callers need to leave room for it. The small
// white star goes on last, shifted up and left as a highlight.
void bigStar(cairo_t* cr, double cx, double cy, double r) {
    cairo_arc(cr, cx, cy, r * 1.7, 0, 2 * M_PI);
    fillRadial(cr, cx, cy, r * 1.7, hex(0xFFF6C8, 0.8), hex(0xFFD86B, 0));
    starPath(cr, cx, cy + r * 0.06, r, r * 0.45, 5);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    fillVertical(cr, cy - r, cy + r, palette::goldLight, palette::goldDark, true);
    strokeWith(cr, palette::ink, 3);
    starPath(cr, cx - r * 0.12, cy - r * 0.12, r * 0.4, r * 0.18, 5);
    setSource(cr, hex(0xFFFFFF, 0.7));
    cairo_fill(cr);
}

// One character for cast() to draw. It holds no vertical position: that comes from the ground
// height given to cast(), together with h and lift.
struct Cast {
    double x, w, h;       // left edge and size of the body
    uint32_t colour;
    bool left;
    double lift;          // hop above its ground
};

void cast(cairo_t* cr, const Cast* list, int count, double ground, double mood) {
    for (int i = 0; i < count; ++i) {
        const Cast& c = list[i];
        const double leg = std::min(c.w, c.h) * 0.22;
        // Leaves room for the legs below the body, 0.22 of its shorter side. A 44 by 44 body on
        // ground 480 has legs of 9.68, so its top is at 426.32; a lift moves it higher still.
        const double y = ground - c.h - leg - c.lift;
        if (c.lift > 0) {
            cairo_save(cr);
            cairo_translate(cr, c.x + c.w / 2, ground - 2);
            // Squashes a unit circle into a flat shadow as wide as the body and 8 pixels high.
            // Cairo fixes the path's points as they are added, so the scale can be undone before
            // the fill.
            cairo_scale(cr, c.w * 0.5, 4);
            cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
            cairo_restore(cr);
            setSource(cr, withAlpha(palette::ink, 0.25));
            cairo_fill(cr);
        }
        drawCharacter(cr, c.x, y, c.w, c.h, hex(c.colour), c.left, mood, true);
    }
}

// Paints one ending in an 800 by 640 area, from back to front. The tier indexes several four-entry
// tables without a check, so it must be 0 to 3.
void endPicture(cairo_t* cr, int tier) {
    // The seed depends on the tier alone, so each tier has its own fixed starting state for stars,
    // flowers and confetti.
    Noise noise{0x51ED270Bu + static_cast<uint32_t>(tier) * 7919u};
    const double dim = tier == 0 ? 0.35 : (tier == 1 ? 0.12 : 0.0);
    // Sky, from dusk to a golden celebration.
    const uint32_t skyTop[4] = {0x1F2454, 0xF27A54, 0x5BB8F5, 0xFFB347};
    const uint32_t skyLow[4] = {0x9A5C8E, 0xFFD59A, 0xD6F0FF, 0xFFF1A8};
    sky(cr, 0, 0, 800, 640, hex(skyTop[tier]), hex(skyLow[tier]));
    if (tier == 0) {
        for (int i = 0; i < 70; ++i) {
            const double x = noise.range(0, 800), y = noise.range(0, 380), r = noise.range(0.6, 2.0);
            cairo_arc(cr, x, y, r, 0, 2 * M_PI);
            setSource(cr, hex(0xFFFFFF, noise.range(0.4, 0.9)));
            cairo_fill(cr);
        }
        // The moon.
        cairo_arc(cr, 640, 130, 46, 0, 2 * M_PI);
        fillRadial(cr, 640, 130, 120, hex(0xFFF6D8, 0.35), hex(0xFFF6D8, 0));
        cairo_arc(cr, 640, 130, 44, 0, 2 * M_PI);
        setSource(cr, hex(0xFFF3C4));
        cairo_fill(cr);
        // A dark disc laid over the moon, off to the upper right, leaves a crescent showing.
        cairo_arc(cr, 660, 118, 40, 0, 2 * M_PI);
        setSource(cr, hex(0x2A2E63));
        cairo_fill(cr);
    } else if (tier == 1) {
        sun(cr, 600, 350, 70, hex(0xFFB347), hex(0xFFE0A0), 18, 0.35);
        for (int i = 0; i < 5; ++i) {
            // Five birds 38 pixels apart, every second one 18 lower; each is a pair of shallow
            // arcs that meet at (x, y).
            const double x = 520 + i * 38, y = 150 + (i % 2) * 18;
            cairo_move_to(cr, x - 9, y);
            cairo_curve_to(cr, x - 5, y - 6, x - 2, y - 6, x, y);
            cairo_curve_to(cr, x + 2, y - 6, x + 5, y - 6, x + 9, y);
            cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
            strokeWith(cr, hex(0x6B3A5C, 0.8), 2.5);
        }
        cloud(cr, 180, 300, 40, 0.55);
        cloud(cr, 740, 250, 34, 0.5);
    } else {
        if (tier == 3) {
            sun(cr, 560, 250, 60, hex(0xFFE066), hex(0xFFFFFF), 24, 0.45);
        } else {
            sun(cr, 690, 110, 48, hex(0xFFD43B), hex(0xFFF6C8), 16, 0.3);
        }
        // The arc ends at y 470. The hills drawn later never dip below 430 + 34 = 464, so they
        // cover its feet.
        rainbow(cr, 560, 470, tier == 3 ? 300 : 250, tier == 3 ? 0.85 : 0.6);
        cloud(cr, 150, 300, 42, 0.95);
        cloud(cr, 720, 330, 36, 0.9);
        cloud(cr, 420, 110, 30, 0.8);
    }
    // Far hills and the terrain the pieces stand on.
    const uint32_t hillTop[4] = {0x3B3F74, 0xC8735E, 0x7FCF8A, 0x9FE07A};
    hills(cr, 800, 430, 34, 0.012, tier * 1.3, 640, darker(hex(hillTop[tier]), 0.0), darker(hex(hillTop[tier]), 0.3));
    // Two raised parts, columns 3 to 5 and 19 to 21, have their ground at 416 + 32 = 448; the rest
    // is at 480. The flowers and the pieces look up their height here too.
    const int tops[25] = {2, 2, 2, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 1, 1, 1, 2, 2, 2};
    const uint32_t strata[4] = {0x60C040, 0xA06040, 0x806040, 0x604060};
    terrain(cr, 0, 416, 25, 7, tops, strata, dim);
    if (tier >= 2)
        for (int i = 0; i < 10 + 6 * tier; ++i) {
            const double x = noise.range(10, 790);
            const int c = static_cast<int>(x / 32);
            // Finds the ground under x: x = 100 is column 3, whose top is 1, so the foot is at
            // 449, one pixel into the grass. The clamp keeps the index inside tops.
            const double y = 416 + 32 * tops[c < 25 ? c : 24] + 1;
            const uint32_t petals[4] = {0xFF8FAB, 0xFFFFFF, 0xB197FC, 0xFFD43B};
            flower(cr, x, y, hex(petals[i % 4]));
        }
    // The pieces: more of them, hopping higher, the better the score.
    const Cast everyone[9] = {
        {116, 44, 44, 0xE06060, false, 0},  {630, 44, 44, 0x60A0E0, true, 0},   {224, 40, 72, 0xE0C040, false, 0},
        {520, 112, 36, 0x60C0A0, true, 0},  {330, 44, 44, 0xC080E0, false, 0},  {688, 40, 40, 0xE0A060, true, 0},
        {420, 40, 40, 0x80E080, false, 0},  {36, 40, 40, 0xE08080, false, 0},  {272, 36, 36, 0x80C0E0, true, 0}};
    // A tier takes the first so many entries of `everyone`, so the order of that table decides who
    // appears in the lower tiers.
    const int counts[4] = {2, 4, 6, 9};
    Cast list[9];
    for (int i = 0; i < counts[tier]; ++i) {
        list[i] = everyone[i];
        // Lifts repeat in threes: 0, 10, 20 for tier 2 and 0, 20, 40 for tier 3.
        list[i].lift = tier >= 2 ? (i % 3) * 10.0 * (tier - 1) : 0;
    }
    // Each stands on its own column's ground.
    for (int i = 0; i < counts[tier]; ++i) {
        // The middle of the body picks the column. The piece at x 630 with width 44 has its middle
        // at 652, column 20, and so stands at 448.
        const int c = static_cast<int>((list[i].x + list[i].w / 2) / 32);
        cast(cr, &list[i], 1, 416 + 32 * tops[c], tier == 0 ? 0.5 : 1.0);
    }
    if (tier == 3) {
        // Sits on the third piece, whose middle is x 244. The numbers repeat its entry by hand:
        // ground 480, height 72, about 9 for the legs, and its lift of 40, which puts the crown's
        // base at 357. Changing that entry or its column's height means changing this line.
        crown(cr, 224 + 20, 416 + 32 * 2 - 72 - 9 - list[2].lift - 2, 30);
        bigStar(cr, 760, 440, 26);
        firework(cr, 130, 330, 46, hex(0xFF6B6B));
        firework(cr, 700, 80, 40, hex(0x4DABF7));
        firework(cr, 430, 300, 34, hex(0x69DB7C));
        for (int i = 0; i < 90; ++i) {
            const double x = noise.range(0, 800), y = noise.range(0, 480);
            const uint32_t confetti[5] = {0xFF6B6B, 0x4DABF7, 0xFFD43B, 0x69DB7C, 0xF783AC};
            cairo_save(cr);
            cairo_translate(cr, x, y);
            cairo_rotate(cr, noise.range(0, M_PI));
            cairo_rectangle(cr, -4, -2, 8, 4);
            // Restoring before the fill is fine because the path already holds the rotated
            // corners.
            cairo_restore(cr);
            setSource(cr, hex(confetti[i % 5], 0.9));
            cairo_fill(cr);
        }
    } else if (tier == 2) {
        bigStar(cr, 760, 444, 20);
    } else if (tier == 1) {
        // The smaller the star, the lower its centre, so in all three tiers it ends about 15
        // pixels above the ground at 480.
        bigStar(cr, 760, 452, 14);
    }
    if (tier == 0) {
        // A small lantern glow between the two: there is more to find.
        cairo_arc(cr, 400, 470, 60, 0, 2 * M_PI);
        fillRadial(cr, 400, 470, 60, hex(0xFFD86B, 0.45), hex(0xFFD86B, 0));
        starPath(cr, 400, 470, 9, 4, 5);
        setSource(cr, palette::goldLight);
        cairo_fill(cr);
    }
}

}  // namespace

void drawTitle(cairo_t* cr, int w, int h) {
    // Drawn 50 pixels above the screen's top: screen row y is picture row y + 50.
    sky(cr, 0, 0, w, h, hex(0x6EC1FF), hex(0xE4F6FF));
    sun(cr, 700, 150, 44, hex(0xFFD43B), hex(0xFFF6C8), 16, 0.28);
    cloud(cr, 110, 130, 40, 0.95);
    cloud(cr, 560, 90, 30, 0.85);
    cloud(cr, 380, 370, 26, 0.8);
    cloud(cr, 760, 330, 32, 0.9);
    // The second, nearer line is lower and has shorter waves, which gives depth.
    hills(cr, w, 520, 40, 0.010, 0.8, h, hex(0xA8E0B8), hex(0x7CC59A));
    hills(cr, w, 570, 26, 0.017, 2.1, h, hex(0x8ED18A), hex(0x5FAF6B));
    // The terrain along the bottom (screen rows 448-639), with a step and a gap.
    const int tops[25] = {1, 1, 1, 1, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 2, 2, 2, 1, 1, 1, 1};
    const uint32_t strata[4] = {0x60C040, 0xC08040, 0xA06040, 0x806060};
    const double t0 = 530;   // screen row 480
    // Tops 1, 2 and 3 put the ground at 562, 594 and 626. Everything placed below uses t0 + 32, t0
    // + 64 or t0 + 96 to match, so a change to tops has to be carried over by hand.
    terrain(cr, 0, t0, 25, 5, tops, strata, 0);
    // A goal on the right high ground, a wall and a switch on the way.
    const double goalX = 736, ground = t0 + 32;
    cairo_arc(cr, goalX + 16, ground - 24, 26, 0, 2 * M_PI);
    fillRadial(cr, goalX + 16, ground - 24, 26, hex(0xFFF6C8, 0.9), hex(0xFFD86B, 0));
    starPath(cr, goalX + 16, ground - 22, 17, 7.5, 5);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    fillVertical(cr, ground - 40, ground - 4, palette::goldLight, palette::goldDark, true);
    strokeWith(cr, palette::ink, 2.5);
    // Pieces at play: one awake and walking, others asleep as steps.
    const Cast walkers[] = {{38, 48, 48, 0xE06060, false, 0}, {104, 40, 80, 0x60A0E0, false, 0}};
    cast(cr, walkers, 2, t0 + 32, 1.0);
    const Cast middle[] = {{348, 128, 36, 0xE0C040, false, 0}, {506, 44, 44, 0xC080E0, true, 0}};
    // Both bodies lie over columns 10 to 17, where the top is 3, hence t0 + 96.
    cast(cr, middle, 2, t0 + 96, 1.0);
    const Cast right[] = {{640, 44, 44, 0x60C0A0, true, 0}};
    cast(cr, right, 1, t0 + 64, 1.0);
    // A sleeping piece in the ground with its dark-and-white frame, a little "z z".
    const double sx = 576, sy = t0 + 64;
    // Column 18 has its ground at t0 + 64, so the piece covers exactly that column's top cell and
    // reads as part of the floor.
    drawSleepingPiece(cr, sx, sy, 32, hex(0xE0A060));
    TextStyle z;
    z.size = 16;
    z.fill = palette::cream;
    z.outline = palette::ink;
    z.outlineWidth = 2.5;
    drawText(cr, "z", sx + 22, sy - 6, 0, z);
    z.size = 12;
    drawText(cr, "z", sx + 32, sy - 18, 0, z);
    // Switch-coloured blocks with their symbols, a promise of what is to come.
    for (int k = 0; k < 3; ++k) {
        // The blocks fill columns 7 to 9, one cell above the ground at t0 + 96, so they stand on
        // it.
        drawGlossyBlock(cr, 224 + 32 * k, t0 + 64, 32, 32, 5, switchColour(k), 2);
        drawSymbol(cr, k, 240 + 32 * k, t0 + 81, 13, palette::cream, palette::ink, 1.4);
    }
}

// Lays the four endings out as a sheet of two by two, filling 1600 by 1280: tiers 0 and 1 on top,
// 2 and 3 below.
void drawEnd(cairo_t* cr, int, int) {
    for (int tier = 0; tier < 4; ++tier) {
        cairo_save(cr);
        cairo_translate(cr, 800 * (tier % 2), 640 * (tier / 2));
        cairo_rectangle(cr, 0, 0, 800, 640);
        // Keeps each ending in its own quarter. In tier 1, for instance, the rays reach 420 pixels
        // from x 600 and would run into the next picture. The restore also undoes line caps and
        // joins left behind by the drawing.
        cairo_clip(cr);
        endPicture(cr, tier);
        cairo_restore(cr);
    }
}
