// The effect and music tables, loaded whole on first use, and the calls that play them.
#include "common/sound_cues.h"

#include "kit/kit.h"

#include <cstddef>
#include <utility>

namespace {

const char* const effectFiles[10] = {
    "Data\\SE\\Game_Bomb.wav",     "Data\\SE\\Game_Clear.wav",   "Data\\SE\\Game_Jump.wav",
    "Data\\SE\\Game_Sleep.wav",    "Data\\SE\\Game_Switch.wav",  "Data\\SE\\Game_WakeUp.wav",
    "Data\\SE\\System_Enter.wav",  "Data\\SE\\System_Select.wav", "Data\\SE\\System_TitleClick.wav",
    "Data\\SE\\System_PauseClick.wav",
};
const char* const musicFiles[11] = {
    "Data\\BGM\\1.wav", "Data\\BGM\\2.wav",     "Data\\BGM\\3.wav",      "Data\\BGM\\4.wav",
    "Data\\BGM\\5.wav", "Data\\BGM\\6.wav",     "Data\\BGM\\Clear.wav",  "Data\\BGM\\Clear2.wav",
    "Data\\BGM\\Menu.wav", "Data\\BGM\\Staff.wav", "Data\\BGM\\Title.wav",
};
constexpr int Voices = 3;

// The handle tables. 0 = not loaded yet; slot 0's handle alone says whether the table was
// loaded, so a table whose first file failed (-1) is never loaded again. Live for the whole run.
int effectHandles[10] = {};
int musicHandles[11] = {};
// The undo effect, an addition to the game's ten: loaded on its own first use, so that a game
// played without undo loads exactly the sounds and handles it always did.
const char* const undoEffectFile = "Data\\SE\\Game_Undo.wav";
int undoEffectHandle = 0;

// Every call, for the headless runner's dump. The game never takes it, so it is kept short.
SoundCueLog cueLog;
constexpr size_t LogLimit = 1 << 16;

template <int N>
void loadTableOnce(int (&handles)[N], const char* const (&files)[N]) {
    if (handles[0] != 0) return;
    for (int i = 0; i < N; ++i) handles[i] = kitLoadSound(files[i], Voices);
}

}  // namespace

void playEffect(int slot) {
    if (cueLog.effects.size() >= LogLimit) cueLog.effects.clear();
    cueLog.effects.push_back(slot);
    if (slot == EffectUndo) {
        if (undoEffectHandle == 0) undoEffectHandle = kitLoadSound(undoEffectFile, Voices);
        kitPlaySound(undoEffectHandle, false);
        return;
    }
    if (slot < 0 || slot >= 10) return;
    loadTableOnce(effectHandles, effectFiles);
    kitPlaySound(effectHandles[slot], false);
}

void musicCue(int slot, int command) {
    if (cueLog.music.size() >= LogLimit) cueLog.music.clear();
    cueLog.music.emplace_back(slot, command);
    if (slot < 0 || slot >= 11) return;
    loadTableOnce(musicHandles, musicFiles);
    const int handle = musicHandles[slot];
    if (command == MusicPlay) {
        kitSetSoundVolume(255, handle);
        // The two clear tunes play once; every other track loops until stopped.
        kitPlaySound(handle, !(slot == MusicClear || slot == MusicClear2));
    } else if (command == MusicStop) {
        kitStopSound(handle);
    } else {
        kitSetSoundVolume(command, handle);
    }
}

int stageMusicSlot(int stage) {
    if (stage >= 49) return 5;   // the last stage has a track of its own
    if (stage < 0) return 0;
    return stage / 10;
}

SoundCueLog takeSoundCueLog() {
    SoundCueLog taken;
    std::swap(taken, cueLog);
    return taken;
}

void resetSoundTables() {
    for (int& h : effectHandles) h = 0;
    for (int& h : musicHandles) h = 0;
    undoEffectHandle = 0;
    cueLog = {};
}
