// Entry point: start the kit, run the frame loop until the window closes.
#include "kit/kit.h"
#include "shell/frame_loop.h"

int main(int, char**) {
    kitSelectBackend(KitBackend::Window);
    if (gameStartUp() != 0) return -1;
    while (kitProcessMessages() != -1) gameFrame();
    gameShutDown();
    return 0;
}
