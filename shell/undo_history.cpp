// The undo history: a ring of stage snapshots taken just before each wake, newest last.
#include "shell/undo_history.h"

#include <algorithm>
#include <vector>

#include "kit/kit.h"
#include "render/render.h"

namespace {

// Grows with the wakes up to UndoCapacity, then overwrites its oldest entry. Lives for the whole
// run; its placement tag ties it to one placed stage.
struct UndoHistory {
    std::vector<UndoSnapshot> ring;
    int oldest = 0;          // index of the oldest snapshot in the ring once it is full
    int count = 0;           // snapshots held
    uint32_t placement = 0;  // stagePlacements when the entries were taken
    bool pendingValid = false;
    UndoSnapshot pending;    // the copy taken at the start of the current frame
    bool restoring = false;  // pending holds the snapshot put back in this frame
};
UndoHistory history;

int cueFrames = 0;
uint32_t cuePlacement = 0;   // the cue belongs to the stage it was started on
int cueImage = 0;   // 0 = not loaded yet

// A stage placed since the entries were taken has nothing to go back to.
void forgetIfReplaced() {
    if (history.placement == stagePlacements) return;
    history.count = 0;
    history.oldest = 0;
    history.pendingValid = false;
    history.restoring = false;
    history.placement = stagePlacements;
}

void apply(const UndoSnapshot& snapshot) {
    stage = snapshot.stage;
    presentation.outlinePulse = snapshot.outlinePulse;
    presentation.guideStep = snapshot.guideStep;
    presentation.guidePiece = snapshot.guidePiece;
}

UndoSnapshot takeSnapshot() {
    UndoSnapshot snapshot;
    snapshot.stage = stage;
    snapshot.outlinePulse = presentation.outlinePulse;
    snapshot.guideStep = presentation.guideStep;
    snapshot.guidePiece = presentation.guidePiece;
    return snapshot;
}

int slotOf(int age) {   // age 0 = the oldest
    return (history.oldest + age) % UndoCapacity;
}

void push(const UndoSnapshot& snapshot) {
    if (history.count < UndoCapacity) {
        const int slot = slotOf(history.count);
        if (int(history.ring.size()) <= slot) {
            // Storage grows with the wakes, in steps, never past the capacity.
            if (history.ring.size() == history.ring.capacity())
                history.ring.reserve(std::min<size_t>(UndoCapacity, std::max<size_t>(16, 2 * history.ring.size())));
            history.ring.push_back(snapshot);
        }
        else history.ring[slot] = snapshot;
        ++history.count;
    } else {
        history.ring[history.oldest] = snapshot;
        history.oldest = (history.oldest + 1) % UndoCapacity;
    }
}

// A piece that was asleep at the start of the frame and is awake now has woken in the pass.
bool aPieceWoke(const Stage& before) {
    const int count = objectTotal();
    for (int i = 0; i < count; ++i) {
        if (!isPieceKind(stage.objects[i].kind) || !isPieceKind(before.objects[i].kind)) continue;
        if (before.states[i].slot[SlotActivity] == -1 && stage.states[i].slot[SlotActivity] != -1) return true;
    }
    return false;
}

}  // namespace

void undoNoteFrameStart() {
    forgetIfReplaced();
    history.pending = takeSnapshot();
    history.pendingValid = true;
}

void undoNoteFrameEnd() {
    if (!history.pendingValid) return;
    history.pendingValid = false;
    // The pass may have ended the stage (a retry or a load cannot happen inside it, but a tool's
    // hooks might place another stage): only a copy of the stage still placed is kept.
    if (history.placement != stagePlacements) return;
    if (aPieceWoke(history.pending.stage)) push(history.pending);
}

bool undoLastWake() {
    forgetIfReplaced();
    if (history.count == 0) return false;
    --history.count;
    history.pending = history.ring[slotOf(history.count)];
    history.pendingValid = false;
    history.restoring = true;
    apply(history.pending);
    return true;
}

void undoFinishFrame() {
    forgetIfReplaced();   // a stage placed since the undo is left alone
    if (!history.restoring) return;
    history.restoring = false;
    // The frame's drawing advanced the outline's pulse and may have moved the guides: the next
    // frame must start from the snapshot exactly, as the frame of the wake once did.
    apply(history.pending);
}

int undoHistorySize() {
    forgetIfReplaced();
    return history.count;
}

void clearUndoHistory() {
    history.count = 0;
    history.oldest = 0;
    history.pendingValid = false;
    history.restoring = false;
    history.placement = stagePlacements;
}

const UndoSnapshot* newestUndoSnapshot() {
    forgetIfReplaced();
    return history.count == 0 ? nullptr : &history.ring[slotOf(history.count - 1)];
}

size_t undoHistoryBytes() { return history.ring.capacity() * sizeof(UndoSnapshot); }

int undoCueFramesLeft() { return cueFrames; }

void startUndoCue() {
    cueFrames = UndoCueFrames;
    cuePlacement = stagePlacements;
}

void drawUndoCue() {
    if (cuePlacement != stagePlacements) cueFrames = 0;
    if (cueFrames <= 0) return;
    if (cueImage == 0) cueImage = kitLoadImage("Data\\System\\Undo.png");
    // Full for the first half, then fading out; centred at the top, clear of the stage number.
    const int opacity = cueFrames >= UndoCueFrames / 2 ? 255 : cueFrames * 255 / (UndoCueFrames / 2);
    const int x = (KitScreenWidth - kitImageWidth(cueImage)) / 2;
    kitSetBlendMode(KitBlendAlpha, opacity);
    kitDrawImage(x, 8, cueImage, true);
    kitSetBlendMode(KitBlendNone, 0);
    --cueFrames;
}
