// The play scene (ScenePlay): its step, run by the frame loop.
#pragma once

// Pause on a right click, undo, or update the stage; then draw it layer by layer.
void playSceneStep();
