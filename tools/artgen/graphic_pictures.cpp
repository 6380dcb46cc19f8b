// The stage's objects: goal, legs, boards, switches, walls, switch blocks, bombs, beams, glass.
#include "art.h"

#include <cmath>

namespace {

// Rivets of a metal block.
void rivet(cairo_t* cr, double x, double y) {
    // A light disc with a smaller dark one shifted down and to the right: what stays visible is a
    // light crescent at the upper left, which reads as a lit edge.
    cairo_arc(cr, x, y, 1.6, 0, 2 * M_PI);
    setSource(cr, hex(0xC9C5DD));
    cairo_fill(cr);
    cairo_arc(cr, x + 0.4, y + 0.5, 1.0, 0, 2 * M_PI);
    setSource(cr, hex(0x3A3650));
    cairo_fill(cr);
}

// The full ink square goes first, so the rounded corners above it show ink instead of transparency
// and the cell is opaque to its edges. The rim's gradient runs light to dark and the inner plate's
// dark to light, which makes the plate look sunk in.
void metalBlock(cairo_t* cr, double x, double y, double s) {
    cairo_rectangle(cr, x, y, s, s);
    setSource(cr, palette::ink);
    cairo_fill(cr);
    roundedRect(cr, x + 1, y + 1, s - 2, s - 2, 4);
    fillVertical(cr, y, y + s, hex(0x9C98B8), hex(0x545070));
    roundedRect(cr, x + 4, y + 4, s - 8, s - 8, 3);
    fillVertical(cr, y, y + s, hex(0x6E6A8C), hex(0x8A86A6));
    rivet(cr, x + 4, y + 4);
    rivet(cr, x + s - 4, y + 4);
    rivet(cr, x + 4, y + s - 4);
    rivet(cr, x + s - 4, y + s - 4);
}

// Draws `body` with the origin moved to the cell centre and turned for direction 0-3
// (the body itself is drawn facing right, the beam direction 1).
template <typename Body>
void turned(cairo_t* cr, double cx, double cy, int direction, Body body) {
    // Indexed by direction: 0 left, 1 right, 2 up, 3 down; other values would read outside the
    // table. Since y grows downwards, a negative angle turns towards the top: the point (9.5, 0)
    // lands on (0, -9.5) for direction 2.
    static const double angle[4] = {M_PI, 0, -M_PI / 2, M_PI / 2};
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_rotate(cr, angle[direction]);
    // The body must fill or stroke its paths itself, inside the saved state. Colours, line
    // settings and the rotation it leaves behind are undone by the restore.
    body();
    cairo_restore(cr);
}

// The position and size of the ball, fuse and eyes scale with r, while the fuse's width and the
// spark's size are fixed. The fuse leans right, so the picture needs more room to the right of and
// above the centre than on the other sides.
void bombBall(cairo_t* cr, double cx, double cy, double r, bool face) {
    // Fuse, then the ball, then a spark at the fuse's end.
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_move_to(cr, cx + r * 0.55, cy - r * 0.75);
    cairo_curve_to(cr, cx + r * 0.8, cy - r * 1.25, cx + r * 1.2, cy - r * 1.3, cx + r * 1.25, cy - r * 1.45);
    strokeWith(cr, hex(0xC9A46B), 2.2);
    // The collar the fuse comes out of. It is drawn before the ball, which then covers its lower
    // part.
    roundedRect(cr, cx + r * 0.3, cy - r * 1.0, r * 0.62, r * 0.5, 1.2);
    setSource(cr, hex(0x6E6A8C));
    cairo_fill(cr);
    cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
    // The bright centre is shifted to the upper left and the radius is 1.5 r, so the darkest tone
    // falls near the lower right edge. Preserving the path lets the outline reuse the same circle.
    fillRadial(cr, cx - r * 0.35, cy - r * 0.4, r * 1.5, hex(0x6A6485), hex(0x15121F), true);
    strokeWith(cr, hex(0x0B0912), 1.2);
    cairo_arc(cr, cx - r * 0.38, cy - r * 0.38, r * 0.28, 0, 2 * M_PI);
    setSource(cr, hex(0xFFFFFF, 0.7));
    cairo_fill(cr);
    // The spark sits just past the fuse's end and sets the bomb's reach. For the block's bomb
    // (centre 14.5, 17, r 7.5) its centre is (24.1, 5.75), so with radius 4.2 it stays within x
    // 28.3 and above y 1.55, inside the 32-pixel cell.
    starPath(cr, cx + r * 1.28, cy - r * 1.5, 4.2, 1.6, 6);
    setSource(cr, hex(0xFFD43B));
    cairo_fill(cr);
    cairo_arc(cr, cx + r * 1.28, cy - r * 1.5, 1.4, 0, 2 * M_PI);
    setSource(cr, hex(0xFFFFFF));
    cairo_fill(cr);
    if (face) {
        // Runs for -1 and 1, one eye each. The whites are shifted 0.1 r to the right and the
        // pupils 0.16 r, so the bomb looks the way its fuse points.
        for (int i = -1; i <= 1; i += 2) {
            cairo_arc(cr, cx + i * r * 0.33 + r * 0.1, cy + r * 0.05, r * 0.17, 0, 2 * M_PI);
            setSource(cr, hex(0xFFFFFF));
            cairo_fill(cr);
            cairo_arc(cr, cx + i * r * 0.33 + r * 0.16, cy + r * 0.08, r * 0.08, 0, 2 * M_PI);
            setSource(cr, palette::ink);
            cairo_fill(cr);
        }
    }
}

// The gradient's centre lies up and to the left of the disc's, so overlapping puffs look lit from
// the same side as the bomb.
void puff(cairo_t* cr, double cx, double cy, double r, Rgba inner, Rgba outer) {
    cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
    fillRadial(cr, cx - r * 0.2, cy - r * 0.25, r * 1.1, inner, outer);
}

}  // namespace

void drawBeamEffect(cairo_t* cr, int, int) {
    // Constant along the beam so that neighbouring cells join into one ray; at most 3/4 opaque.
    for (int cell = 0; cell < 2; ++cell) {
        const double x0 = 32 * cell;
        // The gradient runs across the beam, not along it. Cell 0 varies with x and is constant in
        // y, giving a vertical ray; cell 1 varies with y and gives a horizontal one.
        cairo_pattern_t* p = cell == 0 ? cairo_pattern_create_linear(x0, 0, x0 + 32, 0)
                                       : cairo_pattern_create_linear(0, 0, 0, 32);
        // Each row is offset, red, green, blue, alpha, mirrored around 0.5 so that the ray is
        // symmetrical. Over 32 pixels the light starts at 3.2, peaks with alpha 0.75 at 16 and is
        // gone at 28.8.
        const double stops[][5] = {{0.10, 0.36, 0.88, 1.0, 0.0},  {0.28, 0.36, 0.88, 1.0, 0.30},
                                   {0.40, 0.60, 0.95, 1.0, 0.55}, {0.50, 0.95, 1.0, 1.0, 0.75},
                                   {0.60, 0.60, 0.95, 1.0, 0.55}, {0.72, 0.36, 0.88, 1.0, 0.30},
                                   {0.90, 0.36, 0.88, 1.0, 0.0}};
        for (const auto& s : stops) cairo_pattern_add_color_stop_rgba(p, s[0], s[1], s[2], s[3], s[4]);
        cairo_rectangle(cr, x0, 0, 32, 32);
        cairo_set_source(cr, p);
        cairo_fill(cr);
        // The context holds its own reference to the pattern, which is why it can be released here
        // while still set as the source.
        cairo_pattern_destroy(p);
    }
}

void drawGoal(cairo_t* cr, int, int) {
    // The outer two pixels stay free for the pulsing frame drawn around the goal.
    cairo_arc(cr, 16, 16, 13, 0, 2 * M_PI);
    fillRadial(cr, 16, 16, 13, hex(0xFFF6C8, 0.85), hex(0xFFD86B, 0.0));
    // Round joins keep the outline of the star's sharp points from growing long mitre tips into
    // the margin that must stay free.
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    starPath(cr, 16, 17, 12.5, 5.6, 5);
    fillVertical(cr, 4, 28, palette::goldLight, palette::goldDark, true);
    strokeWith(cr, palette::ink, 1.6);
    // A small pale star shifted up and to the left of the large one serves as its highlight.
    starPath(cr, 14.5, 14.5, 5, 2.2, 5);
    setSource(cr, hex(0xFFFFFF, 0.75));
    cairo_fill(cr);
}

void drawLeg(cairo_t* cr, int, int) {
    // The top three rows lie under the body; the foot points right.
    roundedRect(cr, 4, 0, 5, 8.5, 2);
    setSource(cr, palette::ink);
    cairo_fill(cr);
    // The foot overlaps the shank in the same ink, so the two shapes merge into one silhouette
    // without a seam.
    roundedRect(cr, 3, 5.2, 10.5, 3.8, 1.9);
    setSource(cr, palette::ink);
    cairo_fill(cr);
    // The two lighter strips lie inside the ink shapes, which leaves an ink border around them as
    // the outline.
    cairo_rectangle(cr, 5, 1, 1.2, 5);
    setSource(cr, hex(0x6A5F8F));
    cairo_fill(cr);
    cairo_rectangle(cr, 6, 6, 5.5, 1);
    setSource(cr, hex(0x6A5F8F));
    cairo_fill(cr);
}

void drawBoard(cairo_t* cr, int, int) {
    // One sign per switch colour, stacked in cells 128 pixels high; every y below is relative to
    // the top of its cell.
    for (int k = 0; k < 3; ++k) {
        const double y = 128 * k;
        const Rgba c = switchColour(k), light = switchLight(k), dark = switchDark(k);
        // Posts.
        for (int i = 0; i < 2; ++i) {
            // The posts span x 44-56 and 168-180. They are drawn first so that the sign, which
            // reaches down to y + 98, hides their tops at y + 90.
            const double px = i == 0 ? 44 : 168;
            roundedRect(cr, px, y + 90, 12, 38, 3);
            fillVertical(cr, y + 90, y + 128, hex(0x8A86A6), hex(0x4E4A68), true);
            strokeWith(cr, palette::ink, 2);
        }
        // The sign.
        roundedRect(cr, 4, y + 4, 216, 98, 16);
        setSource(cr, withAlpha(palette::ink, 0.35));
        cairo_fill(cr);
        roundedRect(cr, 2, y + 2, 216, 96, 16);
        fillVertical(cr, y + 2, y + 98, lighter(c, 0.2), darker(c, 0.1), true);
        strokeWith(cr, palette::ink, 3);
        roundedRect(cr, 10, y + 10, 200, 80, 10);
        fillVertical(cr, y + 10, y + 90, lighter(light, 0.35), light, true);
        strokeWith(cr, dark, 2);
        // Stripes of the colour's symbol along the border, one large symbol in the middle.
        for (int i = 0; i < 5; ++i)
            drawSymbol(cr, k, 30 + 40 * i, y + 26, 12, withAlpha(c, 0.55), palette::ink, 0);
        for (int i = 0; i < 5; ++i)
            drawSymbol(cr, k, 30 + 40 * i, y + 74, 12, withAlpha(c, 0.55), palette::ink, 0);
        // The pale plaque spans y + 32 to y + 68, exactly between the two symbol rows: 12-pixel
        // symbols centred at y + 26 and y + 74 end at y + 32 and begin at y + 68. Its centre,
        // (110, y + 50), is also that of the sign.
        roundedRect(cr, 70, y + 32, 80, 36, 18);
        setSource(cr, hex(0xFFFFFF, 0.8));
        cairo_fill(cr);
        drawSymbol(cr, k, 110, y + 50, 26, c, palette::ink, 2);
        // Gloss.
        roundedRect(cr, 14, y + 12, 192, 18, 9);
        setSource(cr, hex(0xFFFFFF, 0.3));
        cairo_fill(cr);
        // Bolts.
        for (int i = 0; i < 2; ++i) {
            // The bolts at x 50 and 174 are centred on the posts, in the strip between the inner
            // panel's end at y + 90 and the sign's edge at y + 98.
            cairo_arc(cr, i == 0 ? 50 : 174, y + 94, 3, 0, 2 * M_PI);
            setSource(cr, hex(0xC9C5DD));
            cairo_fill_preserve(cr);
            strokeWith(cr, palette::ink, 1.2);
        }
    }
}

void drawSwitch(cairo_t* cr, int, int) {
    // The sheet has one column per colour; the top row holds the released switches and the bottom
    // row the pressed ones.
    for (int pressed = 0; pressed < 2; ++pressed)
        for (int k = 0; k < 3; ++k) {
            const double x = 32 * k, y = 32 * pressed;
            const Rgba c = switchColour(k);
            // Base plate on the floor of the cell.
            roundedRect(cr, x + 2, y + 25, 28, 7, 3);
            fillVertical(cr, y + 25, y + 32, hex(0x9C98B8), hex(0x4E4A68), true);
            strokeWith(cr, palette::ink, 1.5);
            // A pressed cap sits ten pixels lower. Its sides end at the same height in both
            // states, so the cap seems to sink into the plate.
            const double top = pressed ? y + 20 : y + 10;
            if (pressed) {
                // Glow of a pressed switch.
                cairo_arc(cr, x + 16, y + 22, 13, M_PI, 2 * M_PI);
                fillRadial(cr, x + 16, y + 22, 13, withAlpha(switchLight(k), 0.9), withAlpha(c, 0.0));
            }
            cairo_new_sub_path(cr);
            cairo_move_to(cr, x + 5, y + 26.5);
            cairo_line_to(cr, x + 5, top + 6);
            // The control points lie above the cap, but the curve stays below them: its highest
            // point is top + 0.75, or y + 10.75 released and y + 20.75 pressed. The straight sides
            // end at y + 26.5, overlapping the plate so that no gap opens.
            cairo_curve_to(cr, x + 5, top - 1, x + 27, top - 1, x + 27, top + 6);
            cairo_line_to(cr, x + 27, y + 26.5);
            cairo_close_path(cr);
            fillVertical(cr, top, y + 27, lighter(c, 0.35), darker(c, 0.1), true);
            strokeWith(cr, palette::ink, 1.6);
            cairo_save(cr);
            const double sy = pressed ? y + 23.5 : top + 8.5;
            cairo_translate(cr, x + 16, sy);
            // A pressed cap shows less than six pixels of height, so its symbol is squashed: 8 *
            // 0.62 is about 5, which fits between y + 21 and y + 26. Moving the origin to the
            // symbol's centre first keeps it in place when scaled.
            cairo_scale(cr, 1, pressed ? 0.62 : 1);
            drawSymbol(cr, k, 0, 0, pressed ? 8 : 10, palette::cream, palette::ink, 1.1);
            cairo_restore(cr);
        }
}

void drawWall(cairo_t* cr, int, int) {
    for (int k = 0; k < 3; ++k) {
        const Rgba c = switchColour(k), light = switchLight(k), dark = switchDark(k);
        // The fixed head (cells 0-2): a bolted bracket over three cells of wall.
        double x = 32 * k;
        roundedRect(cr, x + 2, 4, 28, 91, 4);
        fillVertical(cr, 0, 96, lighter(c, 0.15), darker(c, 0.1), true);
        strokeWith(cr, palette::ink, 2);
        // Three grooves, at y 22, 48 and 74. The symbol drawn later at y 48 covers part of the
        // middle one.
        for (int g = 0; g < 3; ++g) {
            cairo_rectangle(cr, x + 6, 22 + 26 * g, 20, 2);
            setSource(cr, withAlpha(dark, 0.6));
            cairo_fill(cr);
        }
        cairo_rectangle(cr, x + 5, 8, 3, 84);
        setSource(cr, hex(0xFFFFFF, 0.25));
        cairo_fill(cr);
        // The bracket comes after the wall's body and covers its top end, so the wall looks held
        // by it.
        roundedRect(cr, x + 0.5, 0.5, 31, 12, 3);
        fillVertical(cr, 0, 12, hex(0xA7A3C2), hex(0x56526F), true);
        strokeWith(cr, palette::ink, 1.5);
        rivet(cr, x + 6, 6);
        rivet(cr, x + 26, 6);
        drawSymbol(cr, k, x + 16, 48, 13, palette::cream, palette::ink, 1.4);

        // The sliding part (cells 3-5): it covers the head when the wall is in and comes out
        // below it, with a collar on top, chevrons pointing the way it moves and a rounded foot.
        x = 32 * (k + 3);
        roundedRect(cr, x + 3, 1, 26, 94, 4);
        fillVertical(cr, 0, 96, c, darker(c, 0.18), true);
        strokeWith(cr, palette::ink, 2);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        for (int v = 0; v < 3; ++v) {
            const double cy = 20 + 26 * v;
            cairo_move_to(cr, x + 9, cy);
            // The middle point is six pixels lower than the ends, so each chevron points down. The
            // round caps and joins set above stay in force on the context, since nothing here
            // saves and restores it.
            cairo_line_to(cr, x + 16, cy + 6);
            cairo_line_to(cr, x + 23, cy);
            strokeWith(cr, withAlpha(light, 0.8), 2.5);
        }
        cairo_rectangle(cr, x + 6, 6, 2.5, 84);
        setSource(cr, hex(0xFFFFFF, 0.22));
        cairo_fill(cr);
        roundedRect(cr, x + 1.5, 0.5, 29, 7, 3);
        fillVertical(cr, 0, 7, lighter(dark, 0.3), dark, true);
        strokeWith(cr, palette::ink, 1.5);
        // The foot spans y 86 to 95.5 and is painted over the body's lower end, which hides the
        // square look of the shaft there.
        roundedRect(cr, x + 2, 86, 28, 9.5, 4.5);
        fillVertical(cr, 86, 96, hex(0x9C98B8), hex(0x4E4A68), true);
        strokeWith(cr, palette::ink, 1.5);
        drawSymbol(cr, k, x + 16, 54, 10, palette::cream, palette::ink, 1.2);
        // A soft contact shadow in the eight rows below the wall.
        cairo_rectangle(cr, x + 4, 96, 24, 3);
        setSource(cr, withAlpha(palette::ink, 0.25));
        cairo_fill(cr);
    }
}

void drawClearBlock(cairo_t* cr, int, int) {
    for (int k = 0; k < 3; ++k) {
        const Rgba c = switchColour(k);
        const double x = 32 * k;
        for (int row = 0; row < 4; ++row) {
            const double y = 32 * row;
            // The rows, from the top: 0 absent solid, 1 present solid, 2 absent see-through, 3
            // present see-through. Whoever picks a cell from this sheet depends on that order.
            const bool present = row % 2 == 1, seeThrough = row >= 2;
            if (present && !seeThrough) {
                drawGlossyBlock(cr, x, y, 32, 32, 5, c, 2);
                drawSymbol(cr, k, x + 16, y + 17, 13, palette::cream, palette::ink, 1.4);
            } else if (present) {
                roundedRect(cr, x + 1, y + 1, 30, 30, 5);
                // The low alpha lets whatever lies behind the block show through, while the
                // outlines and the symbol stay strong enough to mark it as present.
                setSource(cr, withAlpha(c, 0.42));
                cairo_fill_preserve(cr);
                // The wide dark stroke keeps the path and a narrower light one follows it, leaving
                // half a pixel of dark on each side. The light line therefore reads on bright and
                // dark grounds; the cells below use the same pairing.
                strokeWith(cr, palette::ink, 2, true);
                strokeWith(cr, withAlpha(lighter(c, 0.3), 0.9), 1);
                cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
                cairo_move_to(cr, x + 7, y + 13); cairo_line_to(cr, x + 13, y + 7);
                cairo_move_to(cr, x + 7, y + 20); cairo_line_to(cr, x + 20, y + 7);
                strokeWith(cr, hex(0xFFFFFF, 0.75), 2);
                drawSymbol(cr, k, x + 17, y + 18, 12, palette::cream, palette::ink, 1.2);
            } else if (seeThrough) {
                // Absent see-through: only corner marks and a thin ghost symbol. Beams run through
                // these cells, and a beam's band of light inside a full outline reads as a present
                // glass block, so no outline closes around the cell.
                cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
                const double corners[4][2] = {{x + 3, y + 3}, {x + 29, y + 3}, {x + 3, y + 29}, {x + 29, y + 29}};
                for (const auto& corner : corners) {
                    // The sign turns both arms towards the cell's centre. The corner at x + 3 runs
                    // to x + 9 and the one at x + 29 back to x + 23, which leaves 14 pixels of
                    // each side open.
                    const double dx = corner[0] < x + 16 ? 6 : -6, dy = corner[1] < y + 16 ? 6 : -6;
                    cairo_move_to(cr, corner[0] + dx, corner[1]);
                    cairo_line_to(cr, corner[0], corner[1]);
                    cairo_line_to(cr, corner[0], corner[1] + dy);
                }
                strokeWith(cr, withAlpha(palette::ink, 0.6), 3, true);
                strokeWith(cr, withAlpha(lighter(c, 0.2), 0.95), 1.5);
                symbolPath(cr, k, x + 16, y + 17, 9);
                strokeWith(cr, withAlpha(lighter(c, 0.2), 0.8), 1.2);
            } else {
                // Absent: a dashed ghost of the block.
                roundedRect(cr, x + 2, y + 2, 28, 28, 5);
                setSource(cr, withAlpha(c, 0.14));
                cairo_fill_preserve(cr);
                double dashes[2] = {5.0, 3.0};
                // The dash pattern stays on the context until it is cleared, so without the reset
                // below the ghost symbol and the following cells would be dashed too.
                cairo_set_dash(cr, dashes, 2, 0);
                // Butt ends are needed because round ones would lengthen each dash by half the
                // line width at both ends: 1.5 + 1.5 fills the 3-pixel gap and closes the dark
                // line. The see-through cells of the previous colour also leave round caps set.
                cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
                strokeWith(cr, withAlpha(palette::ink, 0.55), 3, true);
                strokeWith(cr, withAlpha(c, 0.95), 1.6);
                cairo_set_dash(cr, nullptr, 0, 0);
                symbolPath(cr, k, x + 16, y + 17, 11);
                strokeWith(cr, withAlpha(palette::ink, 0.4), 3, true);
                strokeWith(cr, withAlpha(lighter(c, 0.2), 0.9), 1.5);
            }
        }
    }
}

void drawBomb(cairo_t* cr, int, int) {
    // Both cells are drawn opaque, so every pixel is painted.
    metalBlock(cr, 0, 0, 32);
    // Hazard corners on the block.
    cairo_save(cr);
    // Limits the stripes to the inner plate, 4 to 28 in both directions, so the rim and the outer
    // edge keep their metal look.
    cairo_rectangle(cr, 4, 4, 24, 24);
    cairo_clip(cr);
    // Slanted bars, 4 pixels wide and repeating every 8, along the plate's bottom four rows. Bar 0
    // runs from x 4-8 at y 28 up to x 8-12 at y 24; bars 0 to 2 fall inside the clip.
    for (int i = -2; i < 6; ++i) {
        cairo_move_to(cr, 4 + i * 8, 28);
        cairo_line_to(cr, 8 + i * 8, 28);
        cairo_line_to(cr, 12 + i * 8, 24);
        cairo_line_to(cr, 8 + i * 8, 24);
        cairo_close_path(cr);
    }
    setSource(cr, hex(0xFFC93C, 0.8));
    cairo_fill(cr);
    cairo_restore(cr);
    bombBall(cr, 14.5, 17, 7.5, false);

    // The bomb piece: a warm tile with a cheeky bomb, fuse towards the way it faces.
    cairo_rectangle(cr, 32, 0, 32, 32);
    fillVertical(cr, 0, 32, hex(0xFFB38A), hex(0xE8704A));
    for (int i = 0; i < 4; ++i) {
        // The remainder picks the column and the integer division the row, which puts the dots at
        // x 38 and 58, y 6 and 26.
        cairo_arc(cr, 32 + 6 + 20 * (i % 2), 6 + 20 * (i / 2), 2.2, 0, 2 * M_PI);
        setSource(cr, hex(0xFFFFFF, 0.35));
        cairo_fill(cr);
    }
    bombBall(cr, 32 + 14.5, 18.5, 8.5, true);
}

void drawBombEffect(cairo_t* cr, int, int) {
    // The fixed seed makes each run produce the same picture. The frames share this one sequence,
    // so adding, removing or reordering a draw changes what follows it, including later frames.
    Noise noise{0x9E3779B9u};
    for (int f = 0; f < 6; ++f) {
        // Six frames in three columns and two rows of 176-pixel cells, with (cx, cy) the centre of
        // the cell. Frame 4 has column 1 and row 1, so its centre is (264, 264).
        const double cx = 176 * (f % 3) + 88, cy = 176 * (f / 3) + 88;
        cairo_save(cr);
        // The clip keeps each frame in its own cell. It matters: in the last frame a puff can
        // reach 74 + 33 = 107 pixels from the centre, while the cell ends at 88.
        cairo_rectangle(cr, cx - 88, cy - 88, 176, 176);
        cairo_clip(cr);
        const double t = f / 5.0;
        if (f == 0) {
            cairo_arc(cr, cx, cy, 60, 0, 2 * M_PI);
            fillRadial(cr, cx, cy, 60, hex(0xFFF1A8, 0.8), hex(0xFFD43B, 0.0));
            starPath(cr, cx, cy, 82, 20, 8);
            fillRadial(cr, cx, cy, 82, hex(0xFFFFFF), hex(0xFFD43B, 0.0));
            // An eight-pointed star has a point every 45 degrees; turning the smaller one by pi /
            // 8, half of that, puts its rays between the large ones.
            starPath(cr, cx, cy, 50, 14, 8, M_PI / 8);
            fillRadial(cr, cx, cy, 50, hex(0xFFFFFF), hex(0xFFE066, 0.1));
            cairo_arc(cr, cx, cy, 30, 0, 2 * M_PI);
            fillRadial(cr, cx, cy, 30, hex(0xFFFFFF), hex(0xFFF6C8, 0.6));
        } else {
            const double ring = 62 + 6 * f;
            // Shock ring.
            if (f <= 3) {
                cairo_arc(cr, cx, cy, ring + 12, 0, 2 * M_PI);
                // From frame 1 to 3 the ring's line thins from 5 to 4 to 3 pixels and its opacity
                // drops from 0.6 to 0.4 to 0.2. In frame 4 the opacity would reach zero, so the
                // ring ends before that.
                cairo_set_line_width(cr, 6 - f);
                setSource(cr, hex(0xFFF1C9, 0.8 - 0.2 * f));
                cairo_stroke(cr);
            }
            // Smoke puffs around, growing and fading.
            const int puffs = 12;
            for (int i = 0; i < puffs; ++i) {
                // Twelve puffs 30 degrees apart, each moved by up to 0.2 radians so that the ring
                // looks uneven. Every puff takes three noise values: angle, distance, radius.
                const double a = i * 2 * M_PI / puffs + noise.range(-0.2, 0.2);
                const double d = (30 + 38 * t) + noise.range(-6, 6);
                const double r = 16 + 14 * t + noise.range(-3, 3);
                const double fade = f >= 4 ? (f == 4 ? 0.75 : 0.5) : 0.85;
                // The smoke turns from orange and red to grey at frame 3. Its opacity is 0.85 up
                // to that frame, then 0.75 and 0.5, with the outer colour at 0.3 of it for a soft
                // edge.
                puff(cr, cx + d * std::cos(a), cy + d * std::sin(a), r,
                     withAlpha(f >= 3 ? hex(0xDAD5EA) : hex(0xFF8C42), fade),
                     withAlpha(f >= 3 ? hex(0x8A84A3) : hex(0xE5484D), fade * 0.3));
            }
            // Smoke in the middle once the fire has gone.
            if (f >= 4)
                for (int i = 0; i < 5; ++i) {
                    // Five puffs 72 degrees apart. The term with f turns the group between frames,
                    // so the last two do not show the same cluster; this part takes nothing from
                    // the noise sequence.
                    const double a = i * 2 * M_PI / 5 + 0.4 * f;
                    puff(cr, cx + 18 * std::cos(a), cy + 18 * std::sin(a), 22 - 3 * (f - 4),
                         hex(0xE9E5F4, f == 4 ? 0.7 : 0.45), hex(0x8A84A3, f == 4 ? 0.2 : 0.1));
                }
            // The fireball, cooling down.
            if (f <= 3) {
                // The fireball swells from radius 60 to 72, then shrinks to 56 and turns partly
                // transparent in frame 3, so the smoke painted before it shows through. Its last
                // colour stop has alpha 0, which avoids a hard rim.
                const double r = f == 1 ? 60 : (f == 2 ? 72 : 56);
                cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
                cairo_pattern_t* p = cairo_pattern_create_radial(cx, cy, 0, cx, cy, r);
                const double a = f == 3 ? 0.65 : 1.0;
                cairo_pattern_add_color_stop_rgba(p, 0.0, 1, 1, 0.9, a);
                cairo_pattern_add_color_stop_rgba(p, 0.35, 1, 0.85, 0.25, a);
                cairo_pattern_add_color_stop_rgba(p, 0.7, 1, 0.45, 0.15, a * 0.85);
                cairo_pattern_add_color_stop_rgba(p, 1.0, 0.9, 0.2, 0.2, 0);
                cairo_set_source(cr, p);
                cairo_fill(cr);
                cairo_pattern_destroy(p);
            }
            // Sparks and embers flying out.
            for (int i = 0; i < 10; ++i) {
                const double a = noise.range(0, 2 * M_PI);
                const double d = 30 + 50 * t + noise.range(0, 20);
                // The sparks fly further out and shrink with each frame: the outer radius goes
                // from 4 in frame 1 to 2 in frame 5, still above the inner 1.5, so they remain
                // stars. Using the flight angle as the turn gives each its own orientation.
                starPath(cr, cx + d * std::cos(a), cy + d * std::sin(a), 4.5 - 0.5 * f, 1.5, 4, a);
                setSource(cr, hex(0xFFE066, 1.0 - 0.15 * f));
                cairo_fill(cr);
            }
        }
        cairo_restore(cr);
    }
}

void drawBeam(cairo_t* cr, int, int) {
    // One column per direction, numbered as in `turned`: emitters in the top row, beam pieces in
    // the one below.
    for (int d = 0; d < 4; ++d) {
        // Emitter: a metal block with a glowing lens on the side the beam leaves.
        const double x = 32 * d;
        metalBlock(cr, x, 0, 32);
        // The block is drawn unturned, so its light keeps coming from above; the barrel and lens
        // turn with the direction. The gradients in the body turn as well, so they shade across
        // the barrel in each cell.
        turned(cr, x + 16, 16, d, [&] {
            // A barrel from the middle of the block to its edge, a glowing lens at its mouth.
            // Everything stays within 15 pixels of the centre: nothing spills into the next cell.
            cairo_arc(cr, -4, 0, 8, 0, 2 * M_PI);
            fillVertical(cr, -8, 8, hex(0x5A5873), hex(0x2B2340), true);
            strokeWith(cr, palette::ink, 1.2);
            cairo_rectangle(cr, -4, -6, 13, 12);
            fillVertical(cr, -6, 6, hex(0x6E6A8C), hex(0x2B2340), true);
            strokeWith(cr, palette::ink, 1.2);
            // The half circle bulging to the right, its flat side on the barrel's mouth at 9. With
            // radius 6 it ends at 15, one pixel short of the cell's edge; closing the path draws
            // the flat side.
            cairo_arc(cr, 9, 0, 6, -M_PI / 2, M_PI / 2);
            cairo_close_path(cr);
            fillRadial(cr, 10, 0, 6, hex(0xFFFFFF), palette::beam, true);
            strokeWith(cr, palette::ink, 1);
            cairo_arc(cr, -4, 0, 3.5, 0, 2 * M_PI);
            fillRadial(cr, -4, 0, 3.5, hex(0xFFFFFF), withAlpha(palette::beam, 0.9));
        });
        // Beam piece: an opaque crystal tile with an arrow the way it sends the beam on.
        const double px = 32 * d, py = 32;
        // The square fill makes the tile opaque up to its corners; the rounded panel on top has
        // room to leave corners free.
        cairo_rectangle(cr, px, py, 32, 32);
        fillVertical(cr, py, py + 32, hex(0xE9E4FF), hex(0xA99BE8));
        roundedRect(cr, px + 5, py + 5, 22, 22, 5);
        fillVertical(cr, py + 5, py + 27, hex(0xFFFFFF), hex(0xCFC6F7), true);
        strokeWith(cr, hex(0x6C5FB0), 1.2);
        turned(cr, px + 16, py + 16, d, [&] {
            // The arrow is symmetrical about y = 0, so turning it keeps it centred across its
            // direction. Its tip at 9.5 stays inside the inner panel, which reaches 11 pixels from
            // the centre.
            cairo_move_to(cr, -7, -3.5);
            cairo_line_to(cr, 1, -3.5);
            cairo_line_to(cr, 1, -8);
            cairo_line_to(cr, 9.5, 0);
            cairo_line_to(cr, 1, 8);
            cairo_line_to(cr, 1, 3.5);
            cairo_line_to(cr, -7, 3.5);
            cairo_close_path(cr);
            cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
            setSource(cr, hex(0x3FB6E0));
            cairo_fill_preserve(cr);
            strokeWith(cr, palette::ink, 1.4);
        });
    }
}

void drawBeamBlock(cairo_t* cr, int, int) {
    // Absent: a faint dotted frame of light.
    roundedRect(cr, 2, 2, 28, 28, 5);
    setSource(cr, withAlpha(palette::beam, 0.12));
    cairo_fill_preserve(cr);
    double dashes[2] = {1.5, 3.5};
    cairo_set_dash(cr, dashes, 2, 0);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    // Round caps lengthen every 1.5-pixel dash by the line width. The dark line becomes dashes of
    // 4.5 with gaps of 0.5, almost continuous, and the light one 3.1 with gaps of 1.9, so it looks
    // like beads on a dark thread.
    strokeWith(cr, withAlpha(palette::ink, 0.5), 3, true);
    strokeWith(cr, withAlpha(palette::beam, 0.95), 1.6);
    // Back to solid lines before the present block, whose outline would otherwise be dotted too.
    cairo_set_dash(cr, nullptr, 0, 0);
    // Present: a block of solid light.
    roundedRect(cr, 33, 1, 30, 30, 5);
    fillVertical(cr, 0, 32, hex(0xC8F5FF), hex(0x2FA9D8), true);
    strokeWith(cr, palette::ink, 2);
    cairo_save(cr);
    // The clip follows the block's rounded inside, so the grid lines can run from edge to edge
    // without crossing the outline at the corners.
    roundedRect(cr, 34, 2, 28, 28, 4);
    cairo_clip(cr);
    for (int i = 0; i < 3; ++i) {
        // The grid lines lie at x 40, 48, 56 and y 8, 16, 24, so the middle pair crosses at (48,
        // 16), the centre of the glow painted over them.
        cairo_move_to(cr, 32 + 8 + 8 * i, 2);
        cairo_line_to(cr, 32 + 8 + 8 * i, 30);
        cairo_move_to(cr, 34, 8 + 8 * i);
        cairo_line_to(cr, 62, 8 + 8 * i);
    }
    strokeWith(cr, hex(0xFFFFFF, 0.35), 1);
    cairo_arc(cr, 48, 16, 9, 0, 2 * M_PI);
    fillRadial(cr, 48, 16, 9, hex(0xFFFFFF, 0.9), hex(0xFFFFFF, 0));
    cairo_restore(cr);
    // Painted after the clip is lifted and last of all, so the gloss lies over the grid and the
    // glow.
    roundedRect(cr, 36, 4, 24, 7, 3.5);
    setSource(cr, hex(0xFFFFFF, 0.45));
    cairo_fill(cr);
}

void drawGlass(cairo_t* cr, int, int) {
    roundedRect(cr, 1, 1, 30, 30, 3);
    // Both ends of the gradient are partly transparent, so the ground or a beam behind the pane
    // stays visible.
    fillVertical(cr, 0, 32, withAlpha(palette::glass, 0.45), withAlpha(hex(0x7FD3F0), 0.35), true);
    strokeWith(cr, withAlpha(palette::ink, 0.7), 2, true);
    strokeWith(cr, hex(0xE6FAFF, 0.9), 0.8);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    // Two parallel glints at 45 degrees go into one path and get one stroke. The single one at the
    // lower right is thinner and fainter, which is why it has its own stroke.
    cairo_move_to(cr, 7, 15); cairo_line_to(cr, 15, 7);
    cairo_move_to(cr, 7, 22); cairo_line_to(cr, 22, 7);
    strokeWith(cr, hex(0xFFFFFF, 0.85), 2);
    cairo_move_to(cr, 19, 26); cairo_line_to(cr, 26, 19);
    strokeWith(cr, hex(0xFFFFFF, 0.5), 1.5);
}
