// The per-frame update of a stage.
#pragma once

void updateStage();
void updatePiece(int index, int width, int height);
bool canWake(int index, int width, int height);

// The sleep sound's countdown from one pass to the next without a sleep command: it runs from 2
// (set by the command) to 3, where the sound comes (if no piece is awake by then), and rests at 0.
constexpr int sleepCountdownStep(int countdown) { return countdown == 0 ? 0 : countdown < 3 ? countdown + 1 : 0; }

// The rules' only ways out: the sound of an event and the start of the stage-clear sequence.
// The game's start-up points them at playEffect and stageClearStep; until then they do nothing.
// A solver or a test may point them elsewhere (e.g. to count goal hits without running the clear
// sequence). Never null.
struct RuleHooks {
    void (*playEffect)(int slot);
    void (*stageClear)();
};
extern RuleHooks ruleHooks;
