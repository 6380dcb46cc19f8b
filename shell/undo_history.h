// Undo: a copy of the stage is kept from just before every wake; undo puts back the newest.
// Owner: the play scene driver records and restores; a placement (load, retry) empties it.
#pragma once
#include <cstddef>
#include <cstdint>

#include "stage/stage.h"

// Everything that a stage's frames depend on besides the input: the whole stage record (the
// rules keep all their state in it, the sleep-sound countdown included) and the drawing's state
// that follows the stage (the outline's pulse and the first stage's guide sequence).
struct UndoSnapshot {
    Stage stage;
    int outlinePulse;
    int guideStep;
    int guidePiece;
};
// Snapshots kept per stage; beyond this the oldest is dropped.
constexpr int UndoCapacity = 1000;
// Frames the undo cue stays on screen.
constexpr int UndoCueFrames = 40;

// Call at the start of a frame in which a piece may wake (a fresh left click on a current stage),
// before the grids are rebuilt: copies the stage as it stands.
void undoNoteFrameStart();
// Call after that frame's update pass: when a piece woke in it, the copy joins the history.
void undoNoteFrameEnd();
// Puts back the newest snapshot and drops it; false (and nothing changes) when there is none.
bool undoLastWake();
// Call at the end of every play-scene frame: after an undo, puts the snapshot back once more, so
// that what the frame's drawing advanced starts the next frame as it stood at the wake.
void undoFinishFrame();
// Snapshots held for the stage now placed.
int undoHistorySize();
void clearUndoHistory();
// The newest snapshot, or nullptr (tests compare it with the stage).
const UndoSnapshot* newestUndoSnapshot();
// Bytes held by the history now (its storage grows with the wakes, up to the capacity).
size_t undoHistoryBytes();

// The cue after an undo: frames left to show it (counts down as it is drawn).
int undoCueFramesLeft();
void startUndoCue();
void drawUndoCue();
