// Sound effects and music by slot. Each table is loaded whole on first use.
#pragma once
#include <vector>

enum EffectSlot {
    EffectBomb = 0, EffectClear = 1, EffectJump = 2, EffectSleep = 3, EffectSwitch = 4, EffectWakeUp = 5,
    EffectEnter = 6, EffectSelect = 7, EffectTitleClick = 8, EffectPauseClick = 9,
    EffectUndo = 10   // loaded on its own first use, not with the table of the ten above
};
enum MusicSlot {
    MusicStage1 = 0, MusicStage6 = 5, MusicClear = 6, MusicClear2 = 7, MusicMenu = 8, MusicStaff = 9,
    MusicTitle = 10
};

void playEffect(int slot);
// Music commands: play from the start, stop; any other command (1..255) sets the volume.
constexpr int MusicPlay = -1;
constexpr int MusicStop = 0;
void musicCue(int slot, int command);
int stageMusicSlot(int stage);

// What was asked of the sound tables since the last take (the headless runner dumps it per frame).
struct SoundCueLog {
    std::vector<int> effects;                    // effect slots, in order
    std::vector<std::pair<int, int>> music;      // (slot, command), in order
};
SoundCueLog takeSoundCueLog();
// Forgets the loaded tables (tests only).
void resetSoundTables();
