// The runner's dump: the game's state after a frame as one JSON line.
#pragma once
#include <string>

#include "common/sound_cues.h"

// Appends the line for frame `frame` (with its newline) to `out`.
void appendDumpLine(std::string& out, long long frame, const SoundCueLog& cues);
