// pebblor-sim: runs the game's own frame loop on the headless kit, fed by an input script, and
// writes the state of every frame and screenshots. Same command, same bytes.
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/game_state.h"
#include "common/sound_cues.h"
#include "kit/kit.h"
#include "menus/menus.h"
#include "shell/frame_loop.h"
#include "stage/stage.h"
#include "tools/sim/sim_dump.h"
#include "shell/input_script.h"
#include "tools/sim/sim_trace.h"

namespace {

// Runs the game loop headless for a fixed number of frames and records the outcome as dump lines,
// screenshots and trace hashes. Options are parsed first, then scripts and the expected trace are
// read and output files opened, and only then does the process enter the game folder and start the
// game. Each frame feeds one step of the script, runs gameFrame, then writes the line and shots
// for that frame. The trace hashes the same line that the dump writes, so both describe one state.
// The exit status is 0 for success, 1 if the kit cannot start, 2 for bad arguments or file errors,
// and 3 for a trace difference.
const char* const usageText =
    "usage: pebblor-sim [options]\n"
    "  --data DIR          the game folder to run in (holding Data/ or Data.dat); default: the current directory\n"
    "  --stage N           start on stage N (1-50) instead of the title\n"
    "  --map FILE          with --stage: read FILE in place of map N\n"
    "  --inputs FILE       the input script; default: no input at all (may be given several times: the\n"
    "                      scripts run one after another)\n"
    "  --frames N          frames to run; default: as many as the script spans\n"
    "  --dump FILE         the state after every frame as JSON Lines; \"-\" is standard output\n"
    "  --shot F:FILE.png   save the screen as it stands after frame F (may be given several times)\n"
    "  --trace FILE        every 30th frame and the last as FRAME DUMP-HASH PIXEL-HASH\n"
    "  --expect-trace FILE compare the run with a trace written before; the first difference names its\n"
    "                      frame and field and ends the runner with status 3\n"
    "  --save FILE         the save file to read at start-up and to write; default: none\n"
    "  --seed S            seed of the kit's random generator (default 1)\n";

// A request to save the canvas after the given frame. Frame 0 is valid and means the screen before
// the first pass of the loop.
struct Shot {
    long long frame;
    std::string path;
};

// The defaults double as "not given" marks: stage 0 starts at the title, and frames -1 takes the
// length of the script. An explicit --frames 0 stays distinct from the latter.
struct Options {
    std::string dataDir, mapFile, dumpFile, saveFile, traceFile, expectTraceFile;
    std::vector<std::string> inputsFiles;
    int stage = 0;   // 0 = start at the title
    long long frames = -1;
    unsigned seed = 1;
    std::vector<Shot> shots;
};

// Returns the exit status along with printing, so callers can report and leave in one statement.
// Unreadable or unwritable files named on the command line go through here too.
int usageError(const std::string& message) {
    std::fprintf(stderr, "pebblor-sim: %s\n", message.c_str());
    return 2;
}

// Accepts a decimal number only if the whole text is used: "12" passes, "12x" stops at the x and
// fails. errno is cleared first because strtoll reports overflow through it and does not reset it.
// On failure out keeps its old value.
bool parseNumber(const char* text, long long low, long long high, long long& out) {
    if (!*text) return false;
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text, &end, 10);
    if (errno != 0 || *end != '\0' || value < low || value > high) return false;
    out = value;
    return true;
}

// Paths given on the command line mean what they mean where the runner was started, also
// after --data has changed the working folder.
std::string fromStartFolder(const std::string& path) {
    // An empty path means the option was not given and "-" means standard output; making either
    // absolute would turn it into a real file name.
    if (path.empty() || path == "-") return path;
    return std::filesystem::absolute(path).string();
}

// Returns 0 when the options are sound, else the exit status (after a message).
int parseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--help" || option == "-h") {
            std::fputs(usageText, stdout);
            std::exit(0);
        }
        // A new option needs an entry here as well as a branch below. Checking the name before
        // looking for a value lets a mistyped last option be reported as unknown and not as
        // lacking a value.
        static const char* const known[] = {"--data", "--stage", "--map", "--inputs", "--frames",
                                            "--dump", "--shot", "--save", "--seed", "--trace", "--expect-trace"};
        bool isKnown = false;
        for (const char* name : known) isKnown = isKnown || option == name;
        if (!isKnown) return usageError("unknown option " + option + " (see --help)");
        if (i + 1 >= argc) return usageError(option + " needs a value (see --help)");
        // The next argument is taken as the value whatever it looks like, even if it begins with
        // dashes, and the index moves past it.
        const char* value = argv[++i];
        long long number = 0;
        if (option == "--data") options.dataDir = value;
        else if (option == "--map") options.mapFile = value;
        else if (option == "--inputs") options.inputsFiles.push_back(value);
        else if (option == "--trace") options.traceFile = value;
        else if (option == "--expect-trace") options.expectTraceFile = value;
        else if (option == "--dump") options.dumpFile = value;
        else if (option == "--save") options.saveFile = value;
        else if (option == "--stage") {
            if (!parseNumber(value, 1, StageCount, number)) return usageError("--stage must be 1 to 50");
            options.stage = int(number);
        } else if (option == "--frames") {
            if (!parseNumber(value, 0, LLONG_MAX / 2, number)) return usageError("--frames must be 0 or more");
            options.frames = number;
        } else if (option == "--seed") {
            // The upper bound is the largest 32-bit unsigned value, so the conversion to unsigned
            // below loses nothing.
            if (!parseNumber(value, 0, 0xFFFFFFFFll, number)) return usageError("--seed must be 0 to 4294967295");
            options.seed = unsigned(number);
        } else if (option == "--shot") {
            const std::string shot = value;
            // Only the first colon separates, so the path may contain more: "60:out/a:b.png" gives
            // frame 60 and the path "out/a:b.png". A missing colon, an empty path or an empty
            // frame number is refused.
            const size_t colon = shot.find(':');
            if (colon == std::string::npos || colon + 1 == shot.size() ||
                !parseNumber(shot.substr(0, colon).c_str(), 0, LLONG_MAX / 2, number))
                return usageError("--shot wants F:FILE.png with a frame number F of 0 or more");
            options.shots.push_back({number, shot.substr(colon + 1)});
        } else {
            return usageError("unknown option " + option + " (see --help)");
        }
        if (std::string(value).empty()) return usageError(option + " needs a value (see --help)");
    }
    // Checked after the loop so that --map and --stage may come in either order.
    if (!options.mapFile.empty() && options.stage == 0) return usageError("--map needs --stage");
    return 0;
}

// Binary mode keeps line endings as they are in the file. An empty file counts as read and gives
// an empty text.
bool readFile(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream contents;
    contents << in.rdbuf();
    text = contents.str();
    return !in.bad();
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (const int status = parseOptions(argc, argv, options)) return status;

    // Everything that names a file is settled before the run starts.
    std::vector<ScriptLine> script;
    for (const std::string& inputsFile : options.inputsFiles) {
        std::string text, error;
        if (!readFile(inputsFile, text)) return usageError("cannot read the input script " + inputsFile);
        if (!parseInputScript(text, script, error)) return usageError(inputsFile + ":" + error);
    }
    std::vector<TraceLine> expectedTrace;
    if (!options.expectTraceFile.empty()) {
        std::string text, error;
        if (!readFile(options.expectTraceFile, text))
            return usageError("cannot read the trace " + options.expectTraceFile);
        if (!parseTrace(text, expectedTrace, error)) return usageError(options.expectTraceFile + ":" + error);
    }
    // The script's length is the sum of its line counts: lines of 10 and 5 frames give 15. With
    // neither a script nor --frames the run has 0 frames, and only the starting state is recorded.
    long long scriptFrames = 0;
    for (const ScriptLine& line : script) scriptFrames += line.count;
    const long long frames = options.frames >= 0 ? options.frames : scriptFrames;
    for (const Shot& shot : options.shots)
        if (shot.frame > frames)
            return usageError("--shot " + std::to_string(shot.frame) + " lies beyond the last frame " +
                              std::to_string(frames));
    // These paths are used after the working folder may have changed, so they are fixed to the
    // start folder now.
    for (Shot& shot : options.shots) shot.path = fromStartFolder(shot.path);
    std::string mapFile = options.mapFile;
    // A map that is not found from the start folder keeps its path as given, so after the chdir
    // below it is looked up from the game folder instead.
    if (!mapFile.empty() && std::filesystem::exists(mapFile)) mapFile = fromStartFolder(mapFile);
    const std::string saveFile = fromStartFolder(options.saveFile);
    // The expected trace is already in memory by now, so --trace may name the same file as
    // --expect-trace even though opening it here empties it.
    FILE* trace = nullptr;
    if (!options.traceFile.empty()) {
        trace = std::fopen(options.traceFile.c_str(), "wb");
        if (!trace) return usageError("cannot write the trace " + options.traceFile);
    }

    FILE* dump = nullptr;
    if (options.dumpFile == "-") {
        dump = stdout;
    } else if (!options.dumpFile.empty()) {
        dump = std::fopen(options.dumpFile.c_str(), "wb");
        if (!dump) return usageError("cannot write the dump " + options.dumpFile);
    }
    // The dump and trace files are opened before this step, so their relative paths still refer to
    // the start folder. The game's own relative paths are resolved after it.
    if (!options.dataDir.empty() && chdir(options.dataDir.c_str()) != 0)
        return usageError("cannot enter the game folder " + options.dataDir);

    // The save path and the backend are chosen before gameStartUp, which reads the save file and
    // starts the kit.
    setSaveFilePath(saveFile);
    kitSelectBackend(KitBackend::Headless);
    if (gameStartUp() != 0) {
        std::fprintf(stderr, "pebblor-sim: the kit cannot start\n");
        return 1;
    }
    kitSeedRandom(options.seed);
    // Every run checks the stage's invariants every frame: a broken one ends the runner with a
    // message that names the stage, the frame and the fault.
    invariantChecks.on = true;

    if (options.stage > 0) {
        // What the stage select does when its fade-out after a choice ends.
        game.currentStage = options.stage - 1;
        const bool loaded = mapFile.empty() ? loadStage(options.stage) : loadStageFromPath(mapFile.c_str());
        if (!loaded) {   // the loader has named the file and the fault on standard error
            gameShutDown();
            return 2;
        }
        game.scene = ScenePlay;
        musicCue(stageMusicSlot(game.currentStage), MusicPlay);
    }

    std::string line;
    // True also when only a comparison is wanted: the hashes are then collected in runTrace
    // without a trace file being written.
    const bool tracing = trace || !options.expectTraceFile.empty();
    std::vector<TraceLine> runTrace;
    std::vector<std::string> tracedDumpLines;   // the dump line of each traced frame, for the report
    // Hashes whatever is in line and on the canvas at the moment of the call, so it must run after
    // line has been filled for that frame. When comparing, tracedDumpLines grows together with
    // runTrace, and the same index fits both.
    auto traceFrame = [&](long long frame) {
        const TraceLine entry{frame, fnv1a64(line.data(), line.size()),
                              hashPixels(kitCanvasPixels(), size_t(KitScreenWidth) * KitScreenHeight)};
        runTrace.push_back(entry);
        if (!options.expectTraceFile.empty()) tracedDumpLines.push_back(line);
        if (trace) {
            const std::string text = formatTraceLine(entry);
            std::fwrite(text.data(), 1, text.size(), trace);
        }
    };
    long long lastTraced = -1;
    auto writeLine = [&](long long frame) {
        // Taken on every call, before the early return, so that cues do not pile up when nothing
        // is being written.
        const SoundCueLog cues = takeSoundCueLog();
        // The headless kit records every sound call; the dump reports the cues above, so the
        // kit's record is dropped each frame instead of growing for the whole run.
        kitTakeSoundEvents();
        if (!dump && !tracing) return;
        line.clear();
        appendDumpLine(line, frame, cues);
        if (dump) std::fwrite(line.data(), 1, line.size(), dump);
        // With 70 frames this traces 0, 30, 60 and 70. The two conditions share one test, so a
        // last frame that is a multiple of 30 is traced once.
        if (tracing && (frame % TraceInterval == 0 || frame == frames)) {
            traceFrame(frame);
            lastTraced = frame;
        }
    };
    bool writeFailed = false;
    // Several shots may name the same frame, and each is saved. A failed one is reported but does
    // not stop the run; it only changes the exit status at the end.
    auto takeShots = [&](long long frame) {
        for (const Shot& shot : options.shots) {
            if (shot.frame != frame || kitSaveCanvasPng(shot.path.c_str())) continue;
            std::fprintf(stderr, "pebblor-sim: cannot write the screenshot %s\n", shot.path.c_str());
            writeFailed = true;
        }
    };
    // Frame 0 is the state after start-up and any stage load, before gameFrame has run.
    writeLine(0);
    takeShots(0);

    long long lastFrame = 0;
    size_t lineIndex = 0;
    int heldFor = 0;   // frames of the current script line already run
    int lastX = 0, lastY = 0;
    for (long long frame = 1; frame <= frames; ++frame) {
        if (lineIndex < script.size()) {
            const ScriptLine& held = script[lineIndex];
            // Position, buttons and keys are held for the whole script line, but the wheel is
            // passed only in its first frame. A line of 3 frames with wheel 1 feeds 1, 0, 0, so
            // one notch is not repeated.
            kitHeadlessSetInput(held.x, held.y, held.buttons, held.keys, heldFor == 0 ? held.wheel : 0);
            lastX = held.x;
            lastY = held.y;
            // heldFor counts the frame just fed. For a count of 3 it reaches 3 on the third frame,
            // and the next frame begins the following line with heldFor back at 0.
            if (++heldFor == held.count) {
                ++lineIndex;
                heldFor = 0;
            }
        } else if (!script.empty()) {
            // After the last line every button and key is up; the pointer stays where it was.
            kitHeadlessSetInput(lastX, lastY, 0, 0, 0);
        }
        // A -1 ends the run before this frame is simulated, so lastFrame still names the last one
        // that was completed and line still holds its dump.
        if (kitProcessMessages() == -1) break;
        gameFrame();
        writeLine(frame);
        takeShots(frame);
        lastFrame = frame;
    }
    // A run cut short still traces the last frame it ran.
    if (tracing && lastTraced != lastFrame) traceFrame(lastFrame);
    int traceStatus = 0;
    // Output is buffered, so a full disk may show up only at the flush; ferror also catches an
    // earlier failed write. Both have to be asked before fclose.
    if (trace && (std::fflush(trace) != 0 || std::ferror(trace))) {
        std::fprintf(stderr, "pebblor-sim: cannot write the trace %s\n", options.traceFile.c_str());
        writeFailed = true;
    }
    if (trace) std::fclose(trace);
    if (!options.expectTraceFile.empty()) {
        const std::string difference = compareTraces(expectedTrace, runTrace);
        if (!difference.empty()) {
            std::fprintf(stderr, "pebblor-sim: %s: %s\n", options.expectTraceFile.c_str(), difference.c_str());
            // The run's own dump line of the first frame that differs, to start the search from.
            for (size_t i = 0; i < runTrace.size() && i < expectedTrace.size(); ++i) {
                // Skips the entries that agree in all three values. If the traces differ only in
                // length, the loop ends without printing a line.
                const TraceLine& want = expectedTrace[i];
                if (want.frame == runTrace[i].frame && want.dumpHash == runTrace[i].dumpHash &&
                    want.pixelHash == runTrace[i].pixelHash)
                    continue;
                // The format has no newline of its own because the dump line already ends with
                // one.
                std::fprintf(stderr, "pebblor-sim: this run's dump line of frame %lld: %s",
                             runTrace[i].frame, tracedDumpLines[i].c_str());
                break;
            }
            traceStatus = 3;
        }
    }
    if (dump && (std::fflush(dump) != 0 || std::ferror(dump))) {
        std::fprintf(stderr, "pebblor-sim: cannot write the dump %s\n", options.dumpFile.c_str());
        writeFailed = true;
    }
    // Standard output was not opened here, so it is flushed above but left open.
    if (dump && dump != stdout) std::fclose(dump);
    gameShutDown();
    // A failed write outranks a trace difference: if both happened the status is 2, not 3, though
    // both messages have been printed.
    return writeFailed ? 2 : traceStatus;
}
