// Shared set-up of the menu tests: the headless kit, fresh menu state, input set by hand,
// sound cues and canvas pixels.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "common/game_state.h"
#include "common/input.h"
#include "common/sound_cues.h"
#include "kit/kit.h"
#include "menus/menus.h"
#include "stage/stage.h"

namespace menutest {

constexpr uint32_t Red = 0xFF0000, Black = 0x000000, Grey = 0x808080, Yellow = 0xE0E000, Cyan = 0x00D8E0;

inline uint32_t pixel(int x, int y) { return kitCanvasPixels()[y * KitScreenWidth + x] & 0xFFFFFF; }

// Every menu picture counts as failed to load, so that the canvas shows only the menus' boxes
// and veils whatever data the build folder holds.
inline void withoutMenuPictures() {
    MenuImages& m = menuImages;
    m.title = m.logo = m.message = m.header = m.header2 = m.pauseMenu = m.banner = m.clearMenu = -1;
    m.scoreLabel = m.sparkle = -1;
    for (int& h : m.digits) h = -1;
    for (int& h : m.scoreDigits) h = -1;
    for (int& h : m.endPictures) h = -1;
    for (int& h : m.endMessages) h = -1;
}

// Ground along the bottom row, a goal at cell (12, 18) and a 1 x 1 piece at cell (3, 18);
// with a second goal at cell (20, 18) before the piece if asked.
inline std::string smallMap(bool twoGoals = false) {
    std::string text;
    for (int c = 0; c < FieldColumns; ++c) {
        for (int r = 0; r < FieldRows; ++r) text += (r == 19 || (r == 18 && c == 3)) ? "3,2,1,1," : "0,0,0,0,";
        text += "\n";
    }
    text += twoGoals ? "3,\n0,12,18,\n0,20,18,\n1,3,18,\n0,0,0,\n" : "2,\n0,12,18,\n1,3,18,\n0,0,0,\n";
    return text;
}

// A folder of the test's own, made the working directory for the test's life, holding the given
// maps (and no pictures), so that runs depend neither on the shipped stages nor on the artwork.
struct MapFolder {
    std::filesystem::path path;
    std::filesystem::path previous;
    explicit MapFolder(std::initializer_list<int> maps, const std::string& mapText = smallMap()) {
        namespace fs = std::filesystem;
        path = fs::temp_directory_path() / ("pebblor-menus-" + std::to_string(getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(path);
        fs::create_directories(path / "Data" / "Map");
        for (int map : maps) std::ofstream(path / "Data" / "Map" / (std::to_string(map) + ".map")) << mapText;
        previous = fs::current_path();
        fs::current_path(path);
    }
    ~MapFolder() {
        std::filesystem::current_path(previous);
        std::filesystem::remove_all(path);
    }
    MapFolder(const MapFolder&) = delete;
    MapFolder& operator=(const MapFolder&) = delete;
};

class MenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        kitSelectBackend(KitBackend::Headless);
        ASSERT_EQ(kitStart(), 0);
        kitSetLogFile(false);
        kitSeedRandom(7);
        resetMenus();
        resetSoundTables();
        game = GameState{};
        input = InputState{};
        input.leftButton = input.rightButton = input.upKey = input.downKey = Released;
        save = SaveData{};
        setSaveFilePath("");
        kitHeadlessSetInput(0, 0, 0, 0, 0);
        kitReadMouseWheel();
        takeSoundCueLog();
    }
    void TearDown() override {
        setSaveFilePath("");
        kitShutdown();
    }

    // The pointer for the next step, with a fresh left click or none.
    void point(int x, int y, bool leftClick = false) {
        input.mouseX = x;
        input.mouseY = y;
        input.leftButton = leftClick ? JustPressed : Released;
    }
    void release() { input.leftButton = input.rightButton = input.upKey = input.downKey = Released; }

    // One call of a step on a cleared canvas; input edges are released afterwards.
    template <typename Step>
    void run(Step step, int times = 1) {
        for (int i = 0; i < times; ++i) {
            kitClear();
            step();
            release();
        }
    }

    static std::vector<int> effects(const SoundCueLog& log) { return log.effects; }
    static bool hasMusic(const SoundCueLog& log, int slot, int command) {
        for (const auto& m : log.music)
            if (m.first == slot && m.second == command) return true;
        return false;
    }
};

}  // namespace menutest
