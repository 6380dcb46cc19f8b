// The colour rule of the stage compiler: open air dim and greyish, ground bright, never close.
#include "tools/stagec/colour_rule.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

// Undoes the sRGB transfer curve for one 0-255 component, giving the light intensity from 0 to 1
// that the matrix in labOfRgb needs. Components up to 10 (10 / 255 = 0.039) take the straight
// part, 11 and above the power.
double linearOf(int component) {
    const double c = component / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// The two branches meet at epsilon: kappa * epsilon = 8, and (8 + 16) / 116 = 6 / 29, which is
// also its cube root. At 0 the result is 16 / 116, so black comes out with lightness 0.
double labCurve(double t) {
    constexpr double epsilon = 216.0 / 24389.0, kappa = 24389.0 / 27.0;
    return t > epsilon ? std::cbrt(t) : (kappa * t + 16.0) / 116.0;
}

// Terrain levels 0-9 as the loader scales them.
int componentOfLevel(int level) { return std::min(255, level * 32); }

std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.0f", value);
    return text;
}

std::string oneDecimal(double value) {
    char text[32];
    // 14.97 prints as 14.9; ordinary rounding would print 15.0 beside a demand for 15.
    std::snprintf(text, sizeof text, "%.1f", std::floor(value * 10) / 10);   // never rounded up to the limit
    return text;
}

std::string described(const LabColour& colour) {
    return "lightness " + number(colour.lightness) + ", chroma " + number(chromaOf(colour));
}

// Built from the constants in ColourRule, so the wording of the errors follows when a limit
// changes.
const std::string backdropRule = "open air is lightness " + number(ColourRule::backdropLightnessMin) + "-"
    + number(ColourRule::backdropLightnessMax) + " with chroma at most " + number(ColourRule::backdropChromaMax);
const std::string groundRule = "ground is lightness " + number(ColourRule::groundLightnessMin)
    + " or more, with chroma " + number(ColourRule::groundChromaMin) + " or more below lightness "
    + number(ColourRule::groundPaleLightness);

// A colour with its place and its name for the messages; checkStageColours sorts the stage's
// colours into three lists of these.
struct Checked {
    LabColour lab;
    std::string what;   // "empty colour 'x'", "the backdrop", ...
    int line, column;
};

}  // namespace

LabColour labOfRgb(int red, int green, int blue) {
    const double r = linearOf(red), g = linearOf(green), b = linearOf(blue);
    // Dividing by the white point makes white come out as x = y = z = 1, so its lightness is 100
    // and a and b are about 0; y needs no division because its white value is 1.
    const double x = (0.4124564 * r + 0.3575761 * g + 0.1804375 * b) / 0.95047;
    const double y = 0.2126729 * r + 0.7151522 * g + 0.0721750 * b;
    const double z = (0.0193339 * r + 0.1191920 * g + 0.9503041 * b) / 1.08883;
    const double fx = labCurve(x), fy = labCurve(y), fz = labCurve(z);
    return {116.0 * fy - 16.0, 500.0 * (fx - fy), 200.0 * (fy - fz)};
}

double chromaOf(const LabColour& colour) { return std::hypot(colour.a, colour.b); }

double deltaE(const LabColour& first, const LabColour& second) {
    return std::sqrt((first.lightness - second.lightness) * (first.lightness - second.lightness)
                     + (first.a - second.a) * (first.a - second.a) + (first.b - second.b) * (first.b - second.b));
}

bool inBackdropFamily(const LabColour& colour) {
    // Both ends count as inside. Lightness above 45 and below 55 belongs to neither family.
    return colour.lightness >= ColourRule::backdropLightnessMin && colour.lightness <= ColourRule::backdropLightnessMax
        && chromaOf(colour) <= ColourRule::backdropChromaMax;
}

bool inGroundFamily(const LabColour& colour) {
    // A colour of lightness 60 needs chroma 25 or more; from 75 on, a plain grey passes.
    return colour.lightness >= ColourRule::groundLightnessMin
        && (chromaOf(colour) >= ColourRule::groundChromaMin || colour.lightness >= ColourRule::groundPaleLightness);
}

bool checkStageColours(const StageSource& source, std::vector<StageDiagnostic>& errors) {
    // The list may already hold earlier errors, so success is judged by growth, not by emptiness.
    const size_t errorsBefore = errors.size();
    std::vector<Checked> empties, solids, pieces;
    empties.push_back({labOfRgb(source.backdrop[0], source.backdrop[1], source.backdrop[2]), "the backdrop",
                       source.backdropLine, source.backdropColumn});
    for (const LegendColour& entry : source.legend) {
        const LabColour lab = labOfRgb(componentOfLevel(entry.cell.red), componentOfLevel(entry.cell.green),
                                       componentOfLevel(entry.cell.blue));
        const std::string name = std::string("'") + entry.symbol + "'";
        // A colour painted under a piece is the piece's own: it leaves the terrain with the piece.
        if (entry.pieceCells > 0) pieces.push_back({lab, "piece colour " + name, entry.line, entry.column});
        // An entry used nowhere is still checked as terrain. One used both under pieces and
        // elsewhere lands in two lists, so its distance to itself is 0 and the piece check reports
        // it.
        if (entry.groundCells > 0 || entry.pieceCells == 0) {
            if (entry.cell.solid) solids.push_back({lab, "solid colour " + name, entry.line, entry.column});
            else empties.push_back({lab, "empty colour " + name, entry.line, entry.column});
        }
    }
    auto keepApart = [&](const Checked& reported, const Checked& other, const char* fromWhat) {
        const double distance = deltaE(reported.lab, other.lab);
        // Exactly 15 passes; the error sits at the first colour's place and names the line of the
        // second.
        if (distance < ColourRule::separationMin)
            errors.push_back({reported.line, reported.column, reported.what + " is only " + oneDecimal(distance)
                              + " (CIELAB) from " + other.what + " on line " + std::to_string(other.line) + "; keep "
                              + fromWhat + " " + number(ColourRule::separationMin) + " or more apart"});
    };
    for (const Checked& empty : empties)
        if (!inBackdropFamily(empty.lab))
            errors.push_back({empty.line, empty.column, empty.what + " (" + described(empty.lab)
                              + ") is not in the backdrop family: " + backdropRule});
    for (const Checked& solid : solids)
        if (!inGroundFamily(solid.lab))
            errors.push_back({solid.line, solid.column, solid.what + " (" + described(solid.lab)
                              + ") is not in the ground family: " + groundRule});
    for (const Checked& empty : empties)
        for (const Checked& solid : solids) keepApart(empty, solid, "empty and solid colours");
    // A piece must stand out from the air it walks in and from the ground it sleeps in.
    for (const Checked& piece : pieces) {
        for (const Checked& empty : empties) keepApart(piece, empty, "a piece and the air");
        for (const Checked& solid : solids) keepApart(piece, solid, "a piece and the ground");
    }
    return errors.size() == errorsBefore;
}
