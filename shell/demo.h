// The demo of a stage's solution: H in the play scene restarts the stage and plays the solution
// that comes with the game data ("Data\Solution\<map>.txt"), the pointer where it points. Any
// click or key of the player ends it; so does the frame in which a piece reaches the goal. Either
// way the stage is left freshly restarted. A demo never counts as a clear and never writes the
// save file. Owner: the play scene starts it, the frame loop feeds its input.
#pragma once

bool demoRunning();
// Stops a running demo where it stands and gives the rules their own clear sequence back (start-up
// and shut-down; a tool or a test that starts the game again begins without a demo).
void cancelDemo();
// Restarts the current stage and starts its demo; false (and nothing changes) when the stage has
// no readable solution or cannot be loaded again.
bool startDemo();
// In place of sampleInput while a demo runs: samples the player's input as usual; a fresh press
// ends the demo, else `input` becomes the solution's input for this frame.
void sampleDemoInput();
// True in the frame in which the player's press ended the demo: the stage has just been restarted
// and that frame only shows it (the press does nothing else).
bool demoEndedThisFrame();
// Call at the end of every play-scene frame: draws the demo's label and its clicks, and ends the
// demo once a piece has reached the goal or the solution has run out.
void finishDemoFrame();

// How the last demo ended (tests and tools).
enum class DemoEnd { None, GoalReached, PlayerPressed, SolutionRanOut };
DemoEnd lastDemoEnd();
// The solution's path for a map number, as the file layer is asked for it.
void demoSolutionPath(int mapNumber, char* path, int size);
