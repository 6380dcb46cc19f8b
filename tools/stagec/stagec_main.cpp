// pebblor-stagec: compiles a stage source (NN.stage) into the game's map file (N.map).
#include <cstdio>
#include <string>

#include "tools/stagec/stage_source.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: pebblor-stagec STAGE-SOURCE MAP-FILE\n");
        return 2;
    }
    std::string messages;
    int status = compileStageFile(argv[1], argv[2], messages);
    std::fputs(messages.c_str(), stderr);
    return status;
}
