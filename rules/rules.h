// The per-frame update of a stage.
#pragma once

void updateStage();
void updatePiece(int index, int width, int height);
bool canWake(int index, int width, int height);

// The rules' only ways out: the sound of an event and the start of the stage-clear sequence.
// The game's start-up points them at playEffect and stageClearStep; until then they do nothing.
// A solver or a test may point them elsewhere (e.g. to count goal hits without running the clear
// sequence). Never null.
struct RuleHooks {
    void (*playEffect)(int slot);
    void (*stageClear)();
};
extern RuleHooks ruleHooks;
