// Shared by the stage-load and game-frame benchmarks: the build folder as working folder, and the
// game's densest stage (the map with the most objects) among the maps the build has made.
#pragma once
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "archive/file_layer.h"
#include "stage/stage.h"

// Runs in the build folder, where Data/ and Data.dat lie, and goes back at the end of the scope.
struct InBuildFolder {
    std::filesystem::path previous = std::filesystem::current_path();
    bool entered = chdir(PEBBLOR_BINARY_DIR) == 0;
    ~InBuildFolder() { std::filesystem::current_path(previous); }
};

struct DensestStage {
    int map = 0;         // 0 = no map could be loaded
    int objects = 0;
    int solidCells = 0;
};

// The map numbers whose files the build has made (Data/Map/<n>.map), in order.
inline std::vector<int> availableMaps() {
    std::vector<int> maps;
    for (int map = 1; map <= 50; ++map)
        if (std::filesystem::exists("Data/Map/" + std::to_string(map) + ".map")) maps.push_back(map);
    return maps;
}

// The map with the most objects, ties going to the one with more solid cells; read from the
// plain files. Leaves that map loaded.
inline DensestStage findDensestStage() {
    DensestStage best;
    setArchiveLookup(false);
    for (const int map : availableMaps()) {
        if (!loadStage(map)) continue;
        int solid = 0;
        for (const TerrainCell& cell : stage.terrain) solid += cell.solid != 0;
        if (stage.objectCount > best.objects || (stage.objectCount == best.objects && solid > best.solidCells))
            best = {map, stage.objectCount, solid};
    }
    if (best.map) loadStage(best.map);
    return best;
}
