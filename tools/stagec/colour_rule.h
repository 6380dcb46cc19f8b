// The colour rule that keeps every stage readable at a glance: what is open air is dim and
// greyish, what is ground is bright, and the two never come close. docs/art.md explains it.
#pragma once
#include <vector>

#include "tools/stagec/stage_source.h"

// A colour in CIELAB (D65 white, the sRGB primaries).
struct LabColour {
    double lightness = 0, a = 0, b = 0;
};

LabColour labOfRgb(int red, int green, int blue);
double chromaOf(const LabColour& colour);
double deltaE(const LabColour& first, const LabColour& second);   // CIE 1976 distance

// The two families. Empty ground (the backdrop colour too) lies in a band of low lightness and
// low chroma; solid ground is lighter than the band and either clearly coloured or nearly white.
struct ColourRule {
    static constexpr double backdropLightnessMin = 10;
    static constexpr double backdropLightnessMax = 45;
    static constexpr double backdropChromaMax = 30;
    static constexpr double groundLightnessMin = 55;
    static constexpr double groundChromaMin = 25;
    static constexpr double groundPaleLightness = 75;   // from here on, ground may be grey
    static constexpr double separationMin = 15;        // empty from solid, a piece from both
};

bool inBackdropFamily(const LabColour& colour);
bool inGroundFamily(const LabColour& colour);

// Checks every terrain legend entry of a parsed stage and its backdrop against the rule; each
// breach becomes an error at the legend entry (or the backdrop line). True when there is none.
bool checkStageColours(const StageSource& source, std::vector<StageDiagnostic>& errors);
