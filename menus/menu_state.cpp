// The menus' counters and image handles, and their reset for tests.
#include "menus/menus.h"

MenuState menus;
MenuImages menuImages;

void resetMenus() {
    menus = MenuState{};
    menuImages = MenuImages{};
}
