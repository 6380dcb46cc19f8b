// The title screen: title picture, logo, a blinking message, and one way out - a left click.
#include "common/game_state.h"
#include "common/input.h"
#include "common/sound_cues.h"
#include "kit/kit.h"
#include "menus/menus.h"

void titleStep() {
    TitleState& title = menus.title;
    if (menuImages.title == 0) {
        menuImages.title = kitLoadImage("Data\\System\\Title.png");
        menuImages.logo = kitLoadImage("Data\\System\\Logo.png");
        menuImages.message = kitLoadImage("Data\\System\\Message.png");
        musicCue(MusicTitle, MusicPlay);
    }
    kitDrawImage(0, -50, menuImages.title, false);
    kitDrawImage(150, 50, menuImages.logo, true);

    // The message never fades out completely: alpha 64..256 and back in 96 frames.
    title.blinkPhase = (title.blinkPhase + 4) % 384;
    const int alpha = title.blinkPhase < 192 ? title.blinkPhase + 64 : 448 - title.blinkPhase;
    kitSetBlendMode(KitBlendAlpha, alpha);
    kitDrawImage(181, 450, menuImages.message, true);
    kitSetBlendMode(KitBlendNone, 0);

    const bool inside = input.mouseX >= 0 && input.mouseX <= 799 && input.mouseY >= 0 && input.mouseY <= 639;
    if (input.leftButton == JustPressed && inside) {
        playEffect(EffectTitleClick);
        musicCue(MusicTitle, MusicStop);
        musicCue(MusicMenu, MusicPlay);
        game.scene = SceneStageSelect;
    }
}
