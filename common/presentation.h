// The drawing's run-long counters, kept low so that stage loading can reset them without
// reaching up into the drawing.
#pragma once

// Owner: the drawing functions (placement resets outlinePulse, stage loading resets guideStep).
// The rules never read it.
struct PresentationState {
    int outlinePulse = 0;   // 0..511, +3 per drawn frame
    int hudAlpha = 255;     // 128..255, never reset
    int guideStep = 0;      // 0..3, first stage's guide sequence
    int guidePiece = 0;
};
extern PresentationState presentation;
