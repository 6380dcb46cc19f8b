// pebblor-stagec: compiles a stage source (NN.stage) into the game's map file (N.map).
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "tools/stagec/stage_source.h"

static void report(const char* file, const std::vector<StageDiagnostic>& list, const char* prefix) {
    for (const StageDiagnostic& d : list)
        std::fprintf(stderr, "%s:%d:%d: %s%s\n", file, d.line, d.column, prefix, d.message.c_str());
}

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: pebblor-stagec STAGE-SOURCE MAP-FILE\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "%s: cannot be read\n", argv[1]);
        return 2;
    }
    std::stringstream text;
    text << in.rdbuf();

    StageSource source;
    std::vector<StageDiagnostic> errors, warnings;
    bool ok = parseStageSource(text.str(), source, errors, warnings);
    report(argv[1], errors, "error: ");
    report(argv[1], warnings, "warning: ");
    if (!ok) return 1;

    // Write beside the target and rename, so that a failed build never leaves half a map.
    std::string temporary = std::string(argv[2]) + ".part";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << mapFileText(source);
        out.flush();
        if (!out) {
            std::fprintf(stderr, "%s: cannot be written\n", temporary.c_str());
            std::remove(temporary.c_str());
            return 2;
        }
    }
    if (std::rename(temporary.c_str(), argv[2]) != 0) {
        std::fprintf(stderr, "%s: cannot be written\n", argv[2]);
        std::remove(temporary.c_str());
        return 2;
    }
    return 0;
}
