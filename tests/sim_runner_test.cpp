// The headless runner: its usage errors, its dump format, determinism byte for byte, and that the
// game it drives moves pieces exactly as the rules do in-process.
#include <gtest/gtest-spi.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "stage_test_maps.h"
#include "tools/sim/sim_trace.h"

using namespace testmap;

namespace {

// The paths are glued into shell command lines without quotes, and outDir ends in a slash so that
// a file name can simply be added.
const std::string runner = std::string(PEBBLOR_BINARY_DIR) + "/tools/sim/pebblor-sim";
const std::string fixtures = std::string(PEBBLOR_SOURCE_DIR) + "/tests/fixtures/engine/";
const std::string outDir = std::string(PEBBLOR_BINARY_DIR) + "/engine_sim_test/";

// `status` is the runner's exit code, or -1 when it did not exit normally, so a crash cannot pass
// for one of the codes 0, 2 or 3 that the tests expect.
struct SimResult {
    int status;
    std::string errors;
};

// Runs the built program through the shell and waits for it. The arguments go in as they stand, so
// a caller has to quote a file name that holds spaces. Standard output is dropped; the tests judge
// by the exit status, standard error and the files written.
SimResult runSim(const std::string& arguments) {
    std::filesystem::create_directories(outDir);
    // One file per test: CTest may run the tests of this file at the same time.
    const std::string errorFile =
        outDir + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".stderr.txt";
    // The redirection empties the error file at each run, so several runs within one test do not
    // mix their messages.
    const int raw = std::system((runner + " " + arguments + " 2> " + errorFile + " > /dev/null").c_str());
    std::ifstream in(errorFile);
    std::stringstream errors;
    errors << in.rdbuf();
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, errors.str()};
}

// Binary mode keeps the bytes as they are, which the PNG and dump comparisons need. A file that
// cannot be opened gives an empty string, not an error.
std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The line ends are dropped, and a final newline makes no extra empty entry, so the size is the
// number of dump or trace lines. Whoever hashes a line has to put its "\n" back.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// The stream is a temporary, closed at the end of its statement. The text is therefore on disk
// before the path goes back to a caller that starts the runner on it.
std::string writeText(const std::string& name, const std::string& text) {
    std::filesystem::create_directories(outDir);
    std::ofstream(outDir + name) << text;
    return outDir + name;
}

// The objects as the dump lists them, from the in-process stage.
std::string objectsJson() {
    // Each record is kind, x, y and then all state slots in order. The text starts with the
    // field's name because jsonField() returns it that way too, and the two are compared as
    // strings.
    std::string out = "\"objs\":[";
    for (int i = 0; i < stage.objectCount; ++i) {
        out += std::string(i ? ",[" : "[") + std::to_string(stage.objects[i].kind) + "," +
               std::to_string(stage.objects[i].x) + "," + std::to_string(stage.objects[i].y);
        for (int32_t slot : stage.states[i].slot) out += "," + std::to_string(slot);
        out += "]";
    }
    return out + "]";
}

// Returns the name together with its value, or "" if the name is missing. From
// {"f":0,"objs":[[1,2],[3,4]],"solid":...} the name "objs" gives "objs":[[1,2],[3,4]].
std::string jsonField(const std::string& line, const std::string& name) {
    const size_t start = line.find("\"" + name + "\":");
    if (start == std::string::npos) return "";
    // The 3 stands for the two quotes and the colon round the name, so the scan begins at the
    // value's first character.
    size_t end = start + name.size() + 3;
    int depth = 0;
    bool quoted = false;
    for (; end < line.size(); ++end) {
        const char c = line[end];
        if (c == '"') quoted = !quoted;
        if (quoted) continue;
        if (c == '[') ++depth;
        if (c == ']') --depth;
        // Commas inside brackets are part of the value; one at depth 0 ends it, as does the
        // object's closing brace. Quoted text was skipped above and cannot end the value.
        if (depth < 0 || (depth == 0 && (c == ',' || c == '}'))) break;
    }
    return line.substr(start, end - start);
}

// Runs the external program, while the base fixture provides the in-process stage to compare with.
// A skip raised in SetUp() keeps the test body from running when the runner was not built.
class SimTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        if (!std::filesystem::exists(runner)) GTEST_SKIP() << "pebblor-sim is not built";
    }
    // Without --frames the script sets the length: 113 frames, so 114 dump lines. Keep --inputs as
    // the last option, since two tests cut the string there to put in a script of their own.
    std::string stageRun() {
        return "--data " PEBBLOR_BINARY_DIR " --stage 1 --map " + fixtures + "walk_to_goal.map --inputs " + fixtures +
               "walk_to_goal.txt";
    }
};

}  // namespace

TEST_F(SimTest, UsageErrorsExitWithTwoAndOneLine) {
    // The first line is good and the second is not, so the message has to carry the right line
    // number, counted from 1.
    const std::string badScript = writeText("bad_script.txt", "3 10 10 0 -\n2 10 10 5 -\n");
    const std::string badKeys = writeText("bad_keys.txt", "1 0 0 0 x\n");
    const std::string zeroCount = writeText("zero_count.txt", "0 0 0 0 -\n");
    struct Case { const char* name; std::string arguments; std::string mentions; };
    // The third text of each case must appear in the message: the option, file or column at fault.
    const std::vector<Case> cases = {
        {"unknown option", "--speed 2", "--speed"},
        {"missing value", "--frames", "--frames"},
        {"stage out of range", "--stage 51", "--stage"},
        {"stage not a number", "--stage x", "--stage"},
        {"map without stage", "--map a.map", "--stage"},
        {"missing script", "--inputs /nonexistent/script.txt", "/nonexistent/script.txt"},
        {"bad buttons", "--inputs " + badScript, "bad_script.txt:2"},
        {"bad keys", "--inputs " + badKeys, "KEYS"},
        {"zero count", "--inputs " + zeroCount, "COUNT"},
        {"shot beyond the run", "--frames 3 --shot 4:x.png", "--shot"},
        {"shot without a file", "--shot 4:", "--shot"},
        {"missing game folder", "--data /nonexistent/folder", "/nonexistent/folder"},
        {"unreadable map", "--data " PEBBLOR_BINARY_DIR " --stage 3 --map /nonexistent/3.map", "map"},
    };
    for (const Case& c : cases) {
        const SimResult result = runSim(c.arguments);
        EXPECT_EQ(result.status, 2) << c.name;
        EXPECT_NE(result.errors.find(c.mentions), std::string::npos) << c.name << ": " << result.errors;
        // Counting newlines proves that exactly one line was printed, with its line end.
        EXPECT_EQ(std::count(result.errors.begin(), result.errors.end(), '\n'), 1) << c.name << ": " << result.errors;
    }
}

TEST_F(SimTest, TheSameCommandGivesTheSameBytes) {
    // The two runs differ only in their output names. 130 frames go past the script's 113, so the
    // second picture, at frame 125, also covers frames without script input.
    for (int i = 0; i < 2; ++i) {
        const std::string n = std::to_string(i);
        ASSERT_EQ(runSim(stageRun() + " --frames 130 --seed 9 --dump " + outDir + "same" + n + ".jsonl --shot 45:" +
                         outDir + "same" + n + ".png --shot 125:" + outDir + "clear" + n + ".png")
                      .status,
                  0);
    }
    const std::string dump = readAll(outDir + "same0.jsonl");
    // Two missing files would both read as empty and compare equal, so the dump is first shown to
    // hold something.
    EXPECT_FALSE(dump.empty());
    EXPECT_EQ(dump, readAll(outDir + "same1.jsonl"));
    const std::string shot = readAll(outDir + "same0.png");
    EXPECT_EQ(shot.substr(1, 3), "PNG");
    EXPECT_EQ(shot, readAll(outDir + "same1.png"));
    EXPECT_EQ(readAll(outDir + "clear0.png"), readAll(outDir + "clear1.png"));
}

TEST_F(SimTest, TheDumpHasOneLinePerFrameWithEveryField) {
    ASSERT_EQ(runSim(stageRun() + " --frames 20 --dump " + outDir + "fields.jsonl").status, 0);
    const std::vector<std::string> dump = lines(readAll(outDir + "fields.jsonl"));
    ASSERT_EQ(dump.size(), 21u);
    const std::vector<std::string> names = {"f", "scene", "stage", "paused", "frozen", "ending", "objs", "solid",
                                            "beam", "ground", "sw", "sleepcd", "fx", "music", "pulse", "hud",
                                            "guide", "cleared", "rows"};
    for (size_t f = 0; f < dump.size(); ++f) {
        // Every name must stand further right than the one before it, which fixes the order of the
        // fields as well as their presence.
        size_t last = 0;
        for (const std::string& name : names) {
            const size_t at = dump[f].find("\"" + name + "\":");
            ASSERT_NE(at, std::string::npos) << name;
            EXPECT_GT(at, last == 0 ? 0 : last) << name << " out of order";
            last = at;
        }
        EXPECT_EQ(jsonField(dump[f], "f"), "\"f\":" + std::to_string(f));
        // The added numbers are the characters round the digits. For "solid" that is 7 for the
        // quoted name, 1 for the colon and 2 for the value's quotes, so 10; "beam" has one letter
        // less and "cleared" two more.
        EXPECT_EQ(jsonField(dump[f], "solid").size(), 500u + 10);
        EXPECT_EQ(jsonField(dump[f], "beam").size(), 500u + 9);
        EXPECT_EQ(jsonField(dump[f], "cleared").size(), 100u + 12);
    }
    // Before frame 1: stage 1 loaded in the play scene, its music started.
    EXPECT_EQ(jsonField(dump[0], "scene"), "\"scene\":2");
    // The option counts stages from 1, the dump from 0.
    EXPECT_EQ(jsonField(dump[0], "stage"), "\"stage\":0");
    // One music cue as slot and command: stage 0 belongs to track slot 0, and -1 is the command
    // that starts a track.
    EXPECT_EQ(jsonField(dump[0], "music"), "\"music\":[[0,-1]]");
    EXPECT_EQ(jsonField(dump[0], "guide"), "\"guide\":0");
    // The emitter's beam along row 5 (horizontal: digit 2) reaches the beam block in frame 1.
    const std::string beam = jsonField(dump[1], "beam").substr(8);
    EXPECT_EQ(beam[cellIndex(1, 5)], '2');
    EXPECT_EQ(beam[cellIndex(24, 5)], '2');
    EXPECT_EQ(beam[cellIndex(0, 5)], '0');
    EXPECT_EQ(jsonField(dump[11], "fx"), "\"fx\":[5]");   // the click of frame 11 wakes the piece
}

TEST_F(SimTest, TheRunnerMovesPiecesExactlyAsTheRulesDoInProcess) {
    ASSERT_EQ(runSim(stageRun() + " --dump " + outDir + "agree.jsonl").status, 0);
    const std::vector<std::string> dump = lines(readAll(outDir + "agree.jsonl"));
    ASSERT_EQ(dump.size(), 114u);
    // Loading a map can leave old values in state slots that a kind does not use, so the stage is
    // set up empty before the load.
    setUpStage({}, {});
    ASSERT_TRUE(loadStageFromPath((fixtures + "walk_to_goal.map").c_str()));
    // A button that counts as held gives no fresh press when it is down in the first frame. Both
    // sides must begin alike or they could part at once.
    input.leftButton = input.rightButton = input.upKey = input.downKey = Held;   // as at start-up
    const std::vector<RawInput> frames = expandScript(readAll(fixtures + "walk_to_goal.txt"));
    // Up to the frame before the piece reaches the goal (the clear sequence is not the rules' part).
    for (size_t f = 1; f <= 82; ++f) {
        stepFrame(frames[f - 1]);
        // The piece drawing takes the walking mark (100) off facing once it has drawn the pose.
        for (int i = 0; i < stage.objectCount; ++i)
            if (isPieceKind(stage.objects[i].kind)) stage.states[i].slot[SlotFacing] %= 100;
        ASSERT_EQ(objectsJson(), jsonField(dump[f], "objs")) << "frame " << f;
    }
    // Confirms that the loop stopped before the clear began; otherwise the comparison would have
    // run past what stepFrame() covers.
    EXPECT_EQ(ruleLog().clearSteps, 0);
}

TEST_F(SimTest, AfterTheLastLineEveryKeyIsUpAndThePointerStays) {
    // The four lines hold 11 + 1 + 1 + 6 = 19 frames. Frames 20 to 30 have no script line, and
    // they are what this test is about.
    const std::string script = writeText("release.txt", "11 0 0 0 -\n1 111 463 1 -\n1 111 463 0 -\n6 100 20 0 >\n");
    ASSERT_EQ(runSim(stageRun().substr(0, stageRun().find(" --inputs")) + " --inputs " + script +
                     " --frames 30 --dump " + outDir + "release.jsonl")
                  .status,
              0);
    const std::vector<std::string> dump = lines(readAll(outDir + "release.jsonl"));
    ASSERT_EQ(dump.size(), 31u);
    // The piece (the second object) walks in frames 14 to 19 and stands still afterwards.
    auto piece = [&](int f) {
        // The first "],[" ends record one, and 3 characters on is the first digit of record two.
        // The nine characters compared below are its kind, x and y: 111 to 129 is 18 pixels in 6
        // frames.
        const std::string objs = jsonField(dump[f], "objs");
        const size_t start = objs.find("],[") + 3;
        return objs.substr(start, objs.find(']', start) - start);
    };
    EXPECT_EQ(piece(13).substr(0, 9), "1,111,479");
    EXPECT_EQ(piece(19).substr(0, 9), "1,129,479");
    EXPECT_EQ(piece(30).substr(0, 9), "1,129,479");
    // The pointer stayed over the corner of the stage number: the number keeps fading.
    EXPECT_EQ(jsonField(dump[30], "hud"), "\"hud\":128");
}

TEST_F(SimTest, TheSaveFileIsReadAtStartUpAndWrittenWhenAStageIsCleared) {
    const std::string saveFile = outDir + "progress.dat";
    std::filesystem::remove(saveFile);
    ASSERT_EQ(runSim(stageRun() + " --frames 100 --save " + saveFile + " --dump " + outDir + "save1.jsonl").status, 0);
    const std::vector<std::string> first = lines(readAll(outDir + "save1.jsonl"));
    ASSERT_EQ(first.size(), 101u);
    // The first 11 characters are "cleared":" and the next one is the digit of stage 1.
    EXPECT_EQ(jsonField(first[0], "cleared").substr(11, 1), "0");
    EXPECT_EQ(jsonField(first[100], "cleared").substr(11, 1), "1");   // stage 1 cleared on the way
    ASSERT_TRUE(std::filesystem::exists(saveFile));
    ASSERT_EQ(runSim("--data " PEBBLOR_BINARY_DIR " --frames 1 --save " + saveFile + " --dump " + outDir +
                     "save2.jsonl")
                  .status,
              0);
    EXPECT_EQ(jsonField(lines(readAll(outDir + "save2.jsonl"))[0], "cleared").substr(11, 1), "1");
    // Without --save nothing is written and nothing is read.
    ASSERT_EQ(runSim("--data " PEBBLOR_BINARY_DIR " --frames 1 --dump " + outDir + "save3.jsonl").status, 0);
    EXPECT_EQ(jsonField(lines(readAll(outDir + "save3.jsonl"))[0], "cleared").substr(11, 1), "0");
}

TEST(TraceHash, IsFnv1a64AsPublished) {
    // With no bytes to mix in, the hash is its own starting value.
    EXPECT_EQ(fnv1a64("", 0), 0xcbf29ce484222325ull);
    EXPECT_EQ(fnv1a64("a", 1), 0xaf63dc4c8601ec8cull);
    EXPECT_EQ(fnv1a64("foobar", 6), 0x85944171f73967e8ull);
    // Pixels are hashed as their little-endian bytes, whatever the machine's order.
    const uint32_t pixel = 0x64636261u;   // "abcd"
    // The lowest byte, 0x61, is 'a' and has to be hashed first, the highest, 0x64, is 'd' and
    // comes last. One pixel counts as four bytes.
    EXPECT_EQ(hashPixels(&pixel, 1), fnv1a64("abcd", 4));
}

TEST_F(SimTest, TheTraceHashesEveryThirtiethDumpLineAndTheLast) {
    const std::string trace = outDir + "walk.trace";
    ASSERT_EQ(runSim(stageRun() + " --trace " + trace + " --dump " + outDir + "walk.jsonl").status, 0);
    std::vector<TraceLine> entries;
    std::string error;
    ASSERT_TRUE(parseTrace(readAll(trace), entries, error)) << error;
    const std::vector<std::string> dump = lines(readAll(outDir + "walk.jsonl"));
    ASSERT_EQ(dump.size(), 114u);
    // 113 is no multiple of 30; it is there because it is the last frame.
    const std::vector<long long> frames = {0, 30, 60, 90, 113};
    ASSERT_EQ(entries.size(), frames.size());
    for (size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(entries[i].frame, frames[i]);
        // The trace hashes the line with its newline, which lines() took away.
        const std::string line = dump[size_t(frames[i])] + "\n";
        EXPECT_EQ(entries[i].dumpHash, fnv1a64(line.data(), line.size())) << "frame " << frames[i];
    }
    EXPECT_NE(entries[1].pixelHash, entries[2].pixelHash) << "the piece walks between frames 30 and 60";
}

TEST_F(SimTest, AnExpectedTraceNamesTheFirstFrameAndFieldThatDiffer) {
    const std::string good = outDir + "expect.trace";
    // The expected trace comes from the same program just before, so no stored hashes need
    // renewing when the drawing changes.
    ASSERT_EQ(runSim(stageRun() + " --trace " + good).status, 0);
    EXPECT_EQ(runSim(stageRun() + " --expect-trace " + good).status, 0);
    std::vector<std::string> golden = lines(readAll(good));
    ASSERT_EQ(golden.size(), 5u);
    // Flips the last hex digit of some fields (1 dump, 2 pixels) of some lines.
    auto tampered = [&](std::vector<std::pair<size_t, int>> edits) {
        std::vector<std::string> copy = golden;
        for (auto [line, field] : edits) {
            // A trace line is the frame, a space, 16 hex digits, a space and 16 more. The first
            // space plus 16 is thus the last dump digit, and the end of the line is the last pixel
            // digit.
            const size_t at = field == 1 ? copy[line].find(' ') + 16 : copy[line].size() - 1;
            // A 0 turns into 1 and any other digit into 0, so a single edit is sure to change the
            // hash.
            copy[line][at] = copy[line][at] == '0' ? '1' : '0';
        }
        std::string text;
        for (const std::string& l : copy) text += l + "\n";
        return text;
    };
    struct Case { const char* name; std::string trace; std::string message; };
    // Edits name a line index, so index 1 is frame 30, 2 is frame 60 and 3 is frame 90. The
    // earliest frame is reported, and within a frame the dump goes before the pixels. The last two
    // cases change the length: an entry past the end at 113, and a trace that stops at 30.
    const std::vector<Case> cases = {
        {"dump", tampered({{1, 1}}), "frame 30: the dump line differs"},
        {"pixels", tampered({{2, 2}}), "frame 60: the canvas pixels differ"},
        {"the first frame wins", tampered({{3, 1}, {2, 2}}), "frame 60: the canvas pixels differ"},
        {"the dump before the pixels", tampered({{3, 2}, {3, 1}}), "frame 90: the dump line differs"},
        {"shorter run", readAll(good) + "150 0000000000000000 0000000000000000\n", "the trace goes on to frame 150"},
        {"longer run", golden[0] + "\n" + golden[1] + "\n", "the run went on to frame 113"},
    };
    for (const Case& c : cases) {
        const std::string file = writeText(std::string("expect_") + c.name + ".trace", c.trace);
        // The case names contain spaces, hence the quotes round the file.
        const SimResult result = runSim(stageRun() + " --expect-trace '" + file + "'");
        EXPECT_EQ(result.status, 3) << c.name;
        EXPECT_NE(result.errors.find(c.message), std::string::npos) << c.name << ": " << result.errors;
    }
    // A trace that cannot be parsed counts as a usage error, 2, and not as a difference, 3.
    EXPECT_EQ(runSim(stageRun() + " --expect-trace " + writeText("expect_bad.trace", "30 xyz\n")).status, 2);
}

TEST_F(SimTest, TheScriptTakesTheUndoAndDemoKeys) {
    // Wake the piece and walk it; z takes the walk back, b (Backspace) finds nothing more to take
    // back; h plays the stage's stored solution while the script only waits.
    const std::string script = writeText("undo_demo.txt",
                                         "10 300 300 0 -\n1 111 463 1 -\n1 111 463 0 -\n20 111 463 0 >\n"
                                         "1 300 300 0 z\n1 300 300 0 -\n1 300 300 0 b\n1 300 300 0 -\n"
                                         "1 300 300 0 h\n120 300 300 0 -\n");
    ASSERT_EQ(runSim(stageRun().substr(0, stageRun().find(" --inputs")) + " --inputs " + script + " --dump " + outDir +
                     "undo_demo.jsonl")
                  .status,
              0);
    const std::vector<std::string> dump = lines(readAll(outDir + "undo_demo.jsonl"));
    // The script adds up to 157 frames: 32 up to the end of the walk, z in 33, b in 35, h in 37,
    // then 120 of waiting.
    ASSERT_EQ(dump.size(), 158u);
    // Frame 33 (the z) shows the stage as it stood after frame 10, the last before the click.
    EXPECT_NE(jsonField(dump[32], "objs"), jsonField(dump[10], "objs"));
    EXPECT_EQ(jsonField(dump[33], "objs"), jsonField(dump[10], "objs"));
    // The undo in frame 33 plays a single effect, number 10. The press in frame 35 finds an empty
    // history and plays nothing.
    EXPECT_EQ(jsonField(dump[33], "fx"), "\"fx\":[10]");
    EXPECT_EQ(jsonField(dump[35], "fx"), "\"fx\":[]");
    // The demo restarts stage 1 from its own map and its solution wakes a piece within a second.
    // A piece is awake when its first state slot (the fourth number of its record) is not -1.
    auto aPieceAwake = [](const std::string& objs) {
        // Cuts the text at each "]", so a later record begins with ",[" and is read from behind
        // its bracket. The outer closing bracket leaves an empty piece, for which sscanf does not
        // reach 4 values.
        std::istringstream records(objs.substr(objs.find('[') + 1));
        for (std::string record; std::getline(records, record, ']');) {
            int kind = 0, x = 0, y = 0, activity = -1;
            if (std::sscanf(record.c_str() + (record.find('[') + 1), "%d,%d,%d,%d", &kind, &x, &y, &activity) == 4 &&
                kind >= 1 && kind <= 4 && activity != -1)
                return true;
        }
        return false;
    };
    EXPECT_TRUE(aPieceAwake(jsonField(dump[32], "objs")));   // the walk before the undo
    EXPECT_FALSE(aPieceAwake(jsonField(dump[37], "objs")));
    bool awake = false;
    for (size_t f = 38; f < dump.size(); ++f) awake = awake || aPieceAwake(jsonField(dump[f], "objs"));
    // The map is exchanged in the very frame of the h press, and its pieces all start asleep. The
    // wake found after it must therefore come from the demo, as the script sends no more clicks.
    EXPECT_NE(jsonField(dump[37], "objs"), jsonField(dump[36], "objs"));
    EXPECT_TRUE(awake);
}

// The tests read scripts with the runner's own reader: a bad line fails the test that gave it.
TEST(TestScripts, ABadLineFailsWithItsNumber) {
    // Passes only if the call raises exactly one non-fatal failure with this text, so the
    // deliberate bad line does not fail the test itself.
    EXPECT_NONFATAL_FAILURE(expandScript("1 0 0 0 -\n2 0 0 0 q\n"), "script line 2: KEYS");
    // A count of 2 becomes two equal frames, so index 1 still belongs to the first line and index
    // 2 to the second. The keys stay as written, with "-" for none.
    const std::vector<RawInput> frames = expandScript("2 5 6 1 >a\n1 0 0 0 -\n");
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[1].x, 5);
    EXPECT_EQ(frames[1].keys, ">a");
    EXPECT_EQ(frames[2].keys, "-");
}
