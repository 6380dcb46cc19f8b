// The game's top-level state and the full-screen fill that every fade and veil uses.
#include "common/game_state.h"

#include "kit/kit.h"

GameState game;

void fillScreen(uint32_t colour, int alpha) {
    // The alpha goes to the kit as it is: the kit clamps it, and fades rely on that.
    kitSetBlendMode(KitBlendAlpha, alpha);
    kitDrawBox(0, 0, KitScreenWidth, KitScreenHeight, colour, true);
    kitSetBlendMode(KitBlendNone, 0);
}
