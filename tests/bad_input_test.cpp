// Bad input, family by family, each with the answer the game gives it: missing assets, damaged
// pictures and sounds, damaged maps, damaged archives, damaged or unwritable save files. The
// answer is never a crash, a hang, an access outside a buffer (the sanitizer build watches) or lost
// progress; where a stage cannot be loaded the loader says so in one line on standard error.
// The table with the same rows is in docs/reliability.md.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "archive/archive_files.h"
#include "archive/archive_writer.h"
#include "archive/file_layer.h"
#include "common/game_state.h"
#include "common/input.h"
#include "common/sound_cues.h"
#include "kit/kit.h"
#include "menus/menus.h"
#include "render/render.h"
#include "rules/rules.h"
#include "shell/frame_loop.h"
#include "shell/game_folder.h"
#include "stage/stage.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

Bytes readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeBytes(const fs::path& path, const Bytes& bytes) {
    if (path.has_parent_path()) fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

int lineCount(const std::string& text) { return int(std::count(text.begin(), text.end(), '\n')); }

// A map in the file format: 500 terrain cells (ground in the bottom five rows), the objects, then
// the backdrop triple.
struct MapObject {
    long long kind, column, row;
};
std::string mapText(const std::vector<MapObject>& objects, const std::string& backdrop = "2,3,4,") {
    std::string text;
    for (int c = 0; c < FieldColumns; ++c) {
        for (int r = 0; r < FieldRows; ++r) text += r >= 15 ? "7,6,5,1, " : "1,2,3,0, ";
        text += "\r\n";
    }
    text += std::to_string(objects.size()) + ",\r\n";
    for (const MapObject& o : objects)
        text += std::to_string(o.kind) + "," + std::to_string(o.column) + "," + std::to_string(o.row) + ",\r\n";
    return text + backdrop;
}
const std::vector<MapObject> smallStage = {{0, 20, 14}, {2, 3, 13}, {1, 6, 14}, {36, 9, 14}, {20, 12, 14}, {23, 14, 5}};

// Every test starts in a fresh folder of its own with the file layer and the game's tables reset,
// and goes back to the build folder at the end.
class BadInput : public ::testing::Test {
protected:
    fs::path before, folder;
    RuleHooks savedHooks{};
    std::string savedSavePath;
    void SetUp() override {
        before = fs::current_path();
        folder = fs::temp_directory_path() /
                 ("pebblor-bad-" + std::to_string(getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder);
        fs::current_path(folder);
        resetArchiveLookup();
        setArchiveLookup(true);
        setArchiveExtension("dat");
        savedHooks = ruleHooks;
        savedSavePath = saveFilePath();
        kitSelectBackend(KitBackend::Headless);
    }
    void TearDown() override {
        ruleHooks = savedHooks;
        setSaveFilePath(savedSavePath);
        save = SaveData{};
        fs::current_path(before);
        resetArchiveLookup();
        resetDrawingResources();
        resetSoundTables();
        resetMenus();
        std::error_code ignored;
        fs::permissions(folder, fs::perms::owner_all, ignored);
        fs::remove_all(folder, ignored);
    }
    // Loads a map through the file layer as the game does, catching what it says.
    bool load(const char* path, std::string& errors) {
        testing::internal::CaptureStderr();
        const bool loaded = loadStageFromPath(path);
        errors = testing::internal::GetCapturedStderr();
        return loaded;
    }
};

void silenceRules() {
    ruleHooks.playEffect = [](int) {};
    ruleHooks.stageClear = [] {};
}

// Plays the loaded stage for a while with the pointer sweeping the field and every control in
// use, checking the frame invariants.
void playFrames(int frames) {
    game.scene = ScenePlay;
    game.currentStage = 0;
    for (int frame = 0; frame < frames; ++frame) {
        input.mouseX = (frame * 37) % 800;
        input.mouseY = (frame * 53) % 640;
        input.leftButton = frame % 9 == 0 ? JustPressed : Released;
        input.upKey = frame % 13 == 0 ? JustPressed : Released;
        input.downKey = frame % 29 == 0 ? JustPressed : Released;
        input.leftKeyHeld = (frame / 40) % 2 == 0;
        input.rightKeyHeld = !input.leftKeyHeld;
        rebuildGrids();
        ASSERT_EQ(findGridFault(), nullptr);
        updateStage();
        ASSERT_EQ(findPieceFault(), nullptr);
    }
}

// ---- every asset missing ------------------------------------------------------------------
// The game starts headless, takes the title click and a stage button, and plays: a missing
// picture or sound draws or plays nothing; a map that cannot be found is named in one line.
struct MissingAssetsCase {
    const char* name;
    std::function<void()> prepare;
    bool mapFound;
};

TEST_F(BadInput, MissingAssets) {
    const MissingAssetsCase cases[] = {
        {"nothing at all", [] {}, false},
        {"an empty Data folder", [] { fs::create_directories("Data"); }, false},
        {"Data.dat of no bytes", [] { writeBytes("Data.dat", {}); }, false},
        {"Data.dat of noise", [] { writeBytes("Data.dat", Bytes(5000, 0x5A)); }, false},
        {"a folder named Data.dat", [] { fs::create_directories("Data.dat/Map"); }, false},
        {"a file named Data", [] { writeBytes("Data", bytesOf("not a folder")); }, false},
        {"maps only, no pictures and no sounds", [] { writeBytes("Data/Map/1.map", bytesOf(mapText(smallStage))); }, true},
    };
    for (const MissingAssetsCase& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all("Data");
        fs::remove_all("Data.dat");
        c.prepare();
        resetArchiveLookup();
        resetDrawingResources();
        resetSoundTables();
        resetMenus();
        stage = Stage{};   // a fresh process has an empty stage
        save = SaveData{};
        setSaveFilePath("");
        ASSERT_EQ(gameStartUp(), 0);
        testing::internal::CaptureStderr();
        // Title click, then the first stage button, then its fade-out, then play with clicks.
        for (int frame = 0; frame < 400; ++frame) {
            int x = 400, y = 320, buttons = 0;
            if (frame == 5) buttons = KitMouseLeft;
            if (frame >= 20 && frame < 120) x = 160, y = 320, buttons = frame == 30 ? KitMouseLeft : 0;
            if (frame >= 120) x = (frame * 41) % 800, y = (frame * 17) % 640, buttons = frame % 7 == 0 ? KitMouseLeft : 0;
            kitHeadlessSetInput(x, y, buttons, frame % 50 < 20 ? 1u << KitKeyRight : 0u, 0);
            ASSERT_NE(kitProcessMessages(), -1);
            gameFrame();
        }
        const std::string errors = testing::internal::GetCapturedStderr();
        gameShutDown();
        EXPECT_EQ(game.scene, ScenePlay) << "the stage select must have started the stage";
        EXPECT_EQ(game.currentStage, 0);
        if (c.mapFound) {
            EXPECT_EQ(errors, "");
            EXPECT_GT(stage.objectCount, 0);
        } else {
            EXPECT_EQ(lineCount(errors), 1) << errors;
            EXPECT_NE(errors.find("Map\\1.map: cannot be opened"), std::string::npos) << errors;
            EXPECT_EQ(stage.objectCount, 0) << "nothing is made up in place of the missing map";
        }
    }
}

// ---- damaged pictures and sounds -------------------------------------------------------------
struct DamageCase {
    const char* name;
    std::function<Bytes(const Bytes&)> damage;
    bool mayStillLoad;   // damage that a decoder may take as a shorter or slightly wrong file
    uint64_t growTo = 0; // the file is then made this long with zeros (sparse: no disk used)
};

void growFile(const char* path, uint64_t size) {
    if (size > 0) {
        ASSERT_EQ(truncate(path, off_t(size)), 0) << path;
    }
}

// An archive (version 5) of one member: `name` in the folders `folders`, one inside the other.
Bytes oneMemberArchive(const std::vector<std::string>& folders, const std::string& name, const Bytes& content,
                       bool pack = true) {
    ArchiveNode node;
    node.name = name;
    node.content = content;
    for (auto folder = folders.rbegin(); folder != folders.rend(); ++folder) {
        ArchiveNode parent;
        parent.directory = true;
        parent.name = *folder;
        parent.children.push_back(std::move(node));
        node = std::move(parent);
    }
    ArchiveNode root;
    root.directory = true;
    root.children.push_back(std::move(node));
    PackOptions options;
    options.version = 5;
    options.pack = pack;
    options.threads = 1;
    Bytes bytes;
    std::string error;
    EXPECT_TRUE(buildArchiveImage(root, options, bytes, error)) << error;
    return bytes;
}

Bytes cutTo(const Bytes& bytes, size_t size) { return Bytes(bytes.begin(), bytes.begin() + long(std::min(size, bytes.size()))); }

TEST_F(BadInput, DamagedPicturesAndSounds) {
    const fs::path data = fs::path(PEBBLOR_BINARY_DIR) / "Data";
    const fs::path picture = data / "System" / "Title.png", sound = data / "SE" / "Game_Clear.wav";
    if (!fs::exists(picture) || !fs::exists(sound)) GTEST_SKIP() << "no game data built";
    const Bytes png = readBytes(picture), wav = readBytes(sound);
    ASSERT_GT(png.size(), 100u);
    ASSERT_GT(wav.size(), 100u);
    ASSERT_EQ(kitStart(), 0);
    const DamageCase pictureCases[] = {
        {"no bytes", [](const Bytes&) { return Bytes{}; }, false},
        {"the signature only", [](const Bytes& b) { return cutTo(b, 8); }, false},
        {"cut inside the header chunk", [](const Bytes& b) { return cutTo(b, 20); }, false},
        {"cut after the header chunk", [](const Bytes& b) { return cutTo(b, 33); }, false},
        {"cut in half", [](const Bytes& b) { return cutTo(b, b.size() / 2); }, false},
        {"the end chunk cut off", [](const Bytes& b) { return cutTo(b, b.size() - 13); }, true},
        {"a width of 2^31", [](const Bytes& b) { Bytes d = b; d[16] = 0x80; return d; }, false},
        {"noise in the picture data", [](const Bytes& b) {
             Bytes d = b;
             for (size_t i = 100; i < d.size() - 20; i += 61) d[i] ^= 0xA5;
             return d; }, true},
        // Larger than a picture may be: refused before anything is allocated (before the fix
        // the 64 GiB one ended the game with an uncaught std::bad_alloc, and the other loaded).
        {"a sound picture followed by zeros up to 40 MiB", [](const Bytes& b) { return b; }, false, 40u << 20},
        {"a sparse file of 64 GiB", [](const Bytes& b) { return b; }, false, 64ull << 30},
    };
    for (const DamageCase& c : pictureCases) {
        SCOPED_TRACE(std::string("picture: ") + c.name);
        writeBytes("bad.png", c.damage(png));
        growFile("bad.png", c.growTo);
        const int handle = kitLoadImage("bad.png");
        if (!c.mayStillLoad) {
            EXPECT_EQ(handle, -1);
        }
        kitClear();
        kitDrawImage(10, 10, handle, true);   // an invalid handle draws nothing
        kitDrawImageRotated(400, 300, 1.5, 0.3, handle, true);
        int sheet[10];
        EXPECT_EQ(kitLoadImageSheet("bad.png", 10, 10, 1, 42, 74, sheet) == 0, handle != -1 && kitImageWidth(handle) >= 420);
        for (int cell : sheet) kitDrawImage(0, 0, cell, true);
    }
    const DamageCase soundCases[] = {
        {"no bytes", [](const Bytes&) { return Bytes{}; }, false},
        {"the first four bytes", [](const Bytes& b) { return cutTo(b, 4); }, false},
        {"the header only", [](const Bytes& b) { return cutTo(b, 44); }, true},
        {"cut in half", [](const Bytes& b) { return cutTo(b, b.size() / 2); }, true},
        {"not a RIFF file", [](const Bytes& b) { Bytes d = b; d[0] = 'X'; return d; }, false},
        {"a data chunk longer than the file", [](const Bytes& b) { Bytes d = b; d[40] = d[41] = d[42] = 0xFF; d[43] = 0x7F; return d; }, true},
        {"a format of 0 channels", [](const Bytes& b) { Bytes d = b; d[22] = d[23] = 0; return d; }, false},
        {"a sound followed by zeros up to 40 MiB", [](const Bytes& b) { return b; }, false, 40u << 20},
        {"a sparse file of 64 GiB", [](const Bytes& b) { return b; }, false, 64ull << 30},
    };
    for (const DamageCase& c : soundCases) {
        SCOPED_TRACE(std::string("sound: ") + c.name);
        writeBytes("bad.wav", c.damage(wav));
        growFile("bad.wav", c.growTo);
        const int handle = kitLoadSound("bad.wav", 3);
        if (!c.mayStillLoad) {
            EXPECT_EQ(handle, -1);
        }
        kitPlaySound(handle, false);   // an invalid handle plays nothing
        kitSetSoundVolume(128, handle);
        kitStopSound(handle);
    }
    // Through Data.dat: a member whose packed block (a few hundred KiB) unpacks past the limit of
    // its kind is refused at its open, before its content is allocated (before the fix a 2.4 MB
    // archive took the game to 3.1 GB).
    Bytes bigPicture = png, bigSound = wav;
    bigPicture.resize(40u << 20);
    bigSound.resize(40u << 20);
    struct { const char* name; Bytes archive; const char* path; bool picture; } members[] = {
        {"a packed picture of 40 MiB", oneMemberArchive({"System"}, "Title.png", bigPicture), "Data\\System\\Title.png", true},
        {"a packed sound of 40 MiB", oneMemberArchive({"SE"}, "Game_Bomb.wav", bigSound), "Data\\SE\\Game_Bomb.wav", false},
    };
    for (const auto& m : members) {
        SCOPED_TRACE(m.name);
        ASSERT_LT(m.archive.size(), 8u << 20) << "the packed block is small; only its content is large";
        resetArchiveLookup();
        writeBytes("Data.dat", m.archive);
        EXPECT_EQ(m.picture ? kitLoadImage(m.path) : kitLoadSound(m.path, 3), -1);
        std::vector<uint8_t> bytes;
        EXPECT_FALSE(readWholeStream(m.path, bytes));
        EXPECT_EQ(openStreamCount(), 0);
    }
    resetArchiveLookup();
    kitShutdown();
}

// ---- damaged maps ---------------------------------------------------------------------------
struct MapCase {
    const char* name;
    std::string text;
    bool loads;
    const char* says;   // part of the loader's one line for a refused map
};

TEST_F(BadInput, DamagedMaps) {
    silenceRules();
    const std::string good = mapText(smallStage);
    std::vector<MapObject> tooMany(201, MapObject{1, 0, 14}), mostAllowed(200, MapObject{1, 0, 14});
    for (size_t i = 0; i < tooMany.size(); ++i) tooMany[i].column = long(i % 25);
    for (size_t i = 0; i < mostAllowed.size(); ++i) mostAllowed[i].column = long(i % 25);
    std::string textInTerrain = good;
    textInTerrain.replace(textInTerrain.find("7,6,5,1,"), 8, "7,six,5,1,");
    const MapCase cases[] = {
        {"a sound map", good, true, nullptr},
        {"an empty file", "", false, "terrain ends early"},
        {"cut inside the terrain", good.substr(0, 1200), false, "terrain ends early"},
        {"cut in the object list", good.substr(0, good.find("1,6,14,")), false, "object list ends early"},
        {"no backdrop", mapText(smallStage, ""), false, "backdrop colour missing"},
        {"201 objects", mapText(tooMany), false, "more than 200 objects"},
        {"200 objects", mapText(mostAllowed), true, nullptr},
        {"a negative object count", mapText({}).replace(mapText({}).find("0,\r\n2,3,4,"), 2, "-1,"), false, "negative object count"},
        {"a tall piece through the bottom", mapText({{3, 4, 18}}), false, "outside the field"},
        {"a long piece through the right edge", mapText({{4, 22, 10}}), false, "outside the field"},
        {"a piece left of the field", mapText({{1, -1, 10}}), false, "outside the field"},
        {"a goal below the field", mapText({{0, 3, 20}}), false, "outside the field"},
        {"a wall through the bottom", mapText({{23, 3, 18}}), false, "outside the field"},
        {"a piece at a huge column", mapText({{1, 99999999999LL, 3}}), false, "outside the field"},
        {"a board at a huge column", mapText({{5, 99999999999LL, 3}}), false, "outside the field"},
        {"a board hanging past the right edge", mapText({{6, 22, 1}}), true, nullptr},
        {"a huge kind (inert)", mapText({{99999999999LL, 3, 3}, {1, 3, 14}}), true, nullptr},
        {"huge and negative levels and backdrop", mapText(smallStage, "99999999999,-7,300,"), true, nullptr},
        {"text in the terrain", textInTerrain, false, "terrain ends early or is malformed"},
        {"text for the object count", mapText({}).replace(mapText({}).find("0,\r\n2,3,4,"), 2, "none,"), false, "object count missing"},
        {"text in an object", mapText({{1, 3, 14}}).replace(mapText({{1, 3, 14}}).find("1,3,14,"), 7, "1,x,14,"), false, "object list ends early or is malformed"},
        {"binary noise", std::string(3000, '\xA7'), false, "terrain ends early"},
    };
    // A stage that is running already: a refused map must leave it exactly as it is.
    writeBytes("running.map", bytesOf(mapText({{1, 10, 14}, {0, 2, 14}})));
    std::string errors;
    ASSERT_TRUE(load("running.map", errors)) << errors;
    for (const MapCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Stage running = stage;
        writeBytes("case.map", bytesOf(c.text));
        const bool loaded = load("case.map", errors);
        EXPECT_EQ(loaded, c.loads) << errors;
        if (c.loads) {
            EXPECT_EQ(errors, "");
            playFrames(300);
            ASSERT_TRUE(load("running.map", errors)) << errors;
        } else {
            EXPECT_EQ(lineCount(errors), 1) << errors;
            EXPECT_NE(errors.find("case.map"), std::string::npos) << errors;
            EXPECT_NE(errors.find(c.says), std::string::npos) << errors;
            EXPECT_EQ(std::memcmp(&running, &stage, sizeof stage), 0) << "a refused map changed the running stage";
        }
    }
    // The map is missing, or a folder stands where it should be.
    fs::create_directories("folder.map");
    for (const char* path : {"missing.map", "folder.map"}) {
        SCOPED_TRACE(path);
        const Stage running = stage;
        EXPECT_FALSE(load(path, errors));
        EXPECT_EQ(lineCount(errors), 1) << errors;
        EXPECT_EQ(std::memcmp(&running, &stage, sizeof stage), 0);
    }
}

// ---- a piece stuck in something solid --------------------------------------------------------
// Two long pieces on the same cells near an edge of the field (a map the loader lets through:
// pieces may overlap), glass in front of them. The one woken walks into the glass and is pushed
// back into its sleeping twin; pushed back past where it stood, it stays where it was instead of
// being pushed on through the far edge of the field. (Found by the stage fuzzer.)
struct StuckCase {
    const char* name;
    int column;
    unsigned key;
};

TEST_F(BadInput, APieceStuckInSomethingSolidStaysInTheField) {
    silenceRules();
    const StuckCase cases[] = {
        {"two columns from the left edge, walking right", 2, 1u << 1},
        {"two columns from the right edge, walking left", 19, 1u << 0},
        {"in the middle, walking right", 10, 1u << 1},
    };
    for (const StuckCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Glass (always solid) right in front of the pair, on the side the piece walks to.
        const int glass = c.key == (1u << 1) ? c.column + 4 : c.column - 1;
        writeBytes("stuck.map", bytesOf(mapText({{4, c.column, 14}, {4, c.column, 14}, {49, glass, 14}, {0, 12, 2}})));
        std::string errors;
        ASSERT_TRUE(load("stuck.map", errors)) << errors;
        game.scene = ScenePlay;
        game.currentStage = 0;
        for (int frame = 0; frame < 200; ++frame) {
            input.mouseX = 32 * c.column + 40;
            input.mouseY = 32 * 14 + 16;
            input.leftButton = frame == 1 ? JustPressed : Released;
            input.upKey = frame % 50 == 25 ? JustPressed : Released;   // jumps too, for the airborne pushes
            input.downKey = Released;
            input.leftKeyHeld = (c.key & 1u) != 0;
            input.rightKeyHeld = (c.key & 2u) != 0;
            rebuildGrids();
            updateStage();
            ASSERT_EQ(findPieceFault(), nullptr) << "frame " << frame;
        }
        EXPECT_NE(stage.states[1].slot[SlotActivity], -1) << "the second piece was woken";
    }
}

// ---- damaged archives -----------------------------------------------------------------------
// Data.dat holds map 1; a plain Data/Map/1.map beside it has another backdrop, so that each load
// shows where its map came from. A file that is no sound archive is passed over for the plain
// tree; an archive that opens but whose member is damaged fails that member's open (the archive
// stands for the whole folder, so the plain file is not used then).
enum class Source { Archive, Plain, Refused };

// The archive's header and table block as stored (version 5: the table block is scrambled from
// its own start), and the member's record in it.
struct ArchiveImage {
    Bytes bytes;
    ArchiveHeader header;
    FileRecord member;
    size_t memberRecord = 0;   // offset of the member's FileRecord in the table block
};

uint32_t word(const uint8_t* p) { return uint32_t(p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24); }
void putWord(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

ArchiveImage buildArchive(const std::string& map, bool pack) {
    ArchiveImage image;
    image.bytes = oneMemberArchive({"Map"}, "1.map", bytesOf(map), pack);
    Bytes copy = image.bytes;
    Archive archive;
    EXPECT_EQ(openArchiveImage(archive, copy.data(), copy.size()), 0);
    image.header = archive.header;
    EXPECT_TRUE(findMember(archive, "MAP\\1.MAP", image.member));
    // The member's record: the non-directory record of the file table with its offset and size.
    const uint8_t* table = archive.table.data();
    for (size_t at = archive.header.fileTableOffset; at + 44 <= archive.table.size(); at += 44)
        if (word(table + at + 32) == image.member.dataOffset && word(table + at + 36) == image.member.dataSize &&
            (word(table + at + 4) & 0x10) == 0)
            image.memberRecord = at;
    closeArchive(archive);
    return image;
}

// Changes the table block in its unscrambled form.
Bytes withTable(const ArchiveImage& image, const std::function<void(uint8_t* table)>& edit) {
    Bytes bytes = image.bytes;
    const ArchiveKey key = makeArchiveKey(nullptr);
    uint8_t* table = bytes.data() + image.header.tableStart;
    unscramble(table, image.header.tableSize, 0, key);
    edit(table);
    unscramble(table, image.header.tableSize, 0, key);
    return bytes;
}
Bytes withHeaderWord(const ArchiveImage& image, size_t offset, uint32_t value) {
    Bytes bytes = image.bytes;
    const ArchiveKey key = makeArchiveKey(nullptr);
    unscramble(bytes.data(), 28, 0, key);
    putWord(bytes.data() + offset, value);
    unscramble(bytes.data(), 28, 0, key);
    return bytes;
}
// Changes the first bytes of the member's stored (packed) block in their unscrambled form.
Bytes withPackedHead(const ArchiveImage& image, uint32_t originalSize) {
    Bytes bytes = image.bytes;
    const ArchiveKey key = makeArchiveKey(nullptr);
    uint8_t* block = bytes.data() + image.header.dataStart + image.member.dataOffset;
    unscramble(block, image.member.packedSize, image.member.dataSize, key);
    putWord(block, originalSize);
    unscramble(block, image.member.packedSize, image.member.dataSize, key);
    return bytes;
}
Bytes withPackedNoise(const ArchiveImage& image) {
    Bytes bytes = image.bytes;
    const ArchiveKey key = makeArchiveKey(nullptr);
    uint8_t* block = bytes.data() + image.header.dataStart + image.member.dataOffset;
    unscramble(block, image.member.packedSize, image.member.dataSize, key);
    // The first code is a back-reference, though no byte has been written yet to copy from.
    block[9] = block[8];
    block[10] = block[8] == 0 ? 1 : 0;
    unscramble(block, image.member.packedSize, image.member.dataSize, key);
    return bytes;
}

struct ArchiveCase {
    const char* name;
    Bytes bytes;
    Source answer;
};

TEST_F(BadInput, DamagedArchives) {
    silenceRules();
    const std::string archiveMap = mapText(smallStage, "1,1,1,"), plainMap = mapText(smallStage, "9,9,9,");
    const ArchiveImage packed = buildArchive(archiveMap, true), stored = buildArchive(archiveMap, false);
    ASSERT_NE(packed.member.packedSize, ArchiveNone) << "the map must be packed for the packed cases";
    ASSERT_EQ(stored.member.packedSize, ArchiveNone);
    ASSERT_GT(packed.memberRecord, 0u);
    const ArchiveHeader& h = packed.header;
    const size_t record = packed.memberRecord, storedRecord = stored.memberRecord;
    const uint32_t end = uint32_t(packed.bytes.size());
    const ArchiveCase cases[] = {
        {"a sound packed archive", packed.bytes, Source::Archive},
        {"a sound stored archive", stored.bytes, Source::Archive},
        {"cut to 10 bytes", cutTo(packed.bytes, 10), Source::Plain},
        {"cut by one byte (the table block ends early)", cutTo(packed.bytes, packed.bytes.size() - 1), Source::Plain},
        {"a wrong mark", withHeaderWord(packed, 0, 0x12345678u), Source::Plain},
        {"version 6", withHeaderWord(packed, 0, 0x00064147u), Source::Plain},
        {"a table block larger than the file", withHeaderWord(packed, 4, 0x7FFFFFF0u), Source::Plain},
        {"a table block beyond the end", withHeaderWord(packed, 12, end + 100), Source::Plain},
        {"a file table beyond the block", withHeaderWord(packed, 16, h.tableSize + 4), Source::Plain},
        {"a directory table beyond the block", withHeaderWord(packed, 20, h.tableSize), Source::Plain},
        {"a root with a huge entry count (the walk ends with the block)", withTable(packed, [&](uint8_t* t) { putWord(t + h.directoryTableOffset + 8, 0x7FFFFFFFu); }), Source::Archive},
        {"a root whose entries lie outside the block", withTable(packed, [&](uint8_t* t) { putWord(t + h.directoryTableOffset + 12, 0x7FFFFF00u); }), Source::Refused},
        {"a name outside the block", withTable(packed, [&](uint8_t* t) { putWord(t + record, 0xFFFFFF00u); }), Source::Refused},
        {"a directory entry pointing outside the directory table", withTable(packed, [&](uint8_t* t) {
             for (size_t at = h.fileTableOffset; at + 44 <= h.directoryTableOffset; at += 44)
                 if (word(t + at + 4) & 0x10) putWord(t + at + 32, 0xFFFFFFF0u); }), Source::Refused},
        {"member data beyond the end of the file", withTable(packed, [&](uint8_t* t) { putWord(t + record + 32, end); }), Source::Refused},
        {"a packed size beyond the end of the file", withTable(packed, [&](uint8_t* t) { putWord(t + record + 40, 0x7FFFFFFFu); }), Source::Refused},
        {"a packed size of 3 (shorter than a block head)", withTable(packed, [&](uint8_t* t) { putWord(t + record + 40, 3); }), Source::Refused},
        {"a content size other than the block's", withTable(packed, [&](uint8_t* t) { putWord(t + record + 36, packed.member.dataSize + 1); }), Source::Refused},
        {"a huge content size", withTable(packed, [&](uint8_t* t) { putWord(t + record + 36, 0xFFFFFFF0u); }), Source::Refused},
        {"a block head that declares another size", withPackedHead(packed, packed.member.dataSize - 1), Source::Refused},
        {"packed code that copies from before the start", withPackedNoise(packed), Source::Refused},
        {"stored data beyond the end of the file", withTable(stored, [&](uint8_t* t) { putWord(t + storedRecord + 32, uint32_t(stored.bytes.size()) + 10); }), Source::Refused},
        {"stored data of 0 bytes", withTable(stored, [&](uint8_t* t) { putWord(t + storedRecord + 36, 0); }), Source::Refused},
        // A sound map followed by 2 MiB of spaces packs small but unpacks past a map's 1 MiB.
        {"a packed map that unpacks past a map's limit", buildArchive(archiveMap + std::string(2u << 20, ' '), true).bytes, Source::Refused},
    };
    writeBytes("Data/Map/1.map", bytesOf(plainMap));
    for (const ArchiveCase& c : cases) {
        SCOPED_TRACE(c.name);
        resetArchiveLookup();   // the archive is read afresh for each case
        writeBytes("Data.dat", c.bytes);
        std::string errors;
        const Stage running = stage;
        const bool loaded = load("Data\\Map\\1.map", errors);
        const Source answer = !loaded ? Source::Refused
                              : stage.backdropColour == kitColour(1, 1, 1) ? Source::Archive
                                                                           : Source::Plain;
        EXPECT_EQ(int(answer), int(c.answer)) << "0 archive, 1 plain, 2 refused; " << errors;
        if (!loaded) {
            EXPECT_EQ(lineCount(errors), 1) << errors;
            EXPECT_EQ(std::memcmp(&running, &stage, sizeof stage), 0);
        } else {
            EXPECT_EQ(errors, "");
        }
    }
    resetArchiveLookup();
}

// ---- where the archive may lie ---------------------------------------------------------------
// The game runs in its own folder; only archives at or below it are candidates. Each row makes a
// game folder (the current directory), an archive and a plain map somewhere, and loads map 1.
struct ArchivePlaceCase {
    const char* name;
    const char* gameFolder;    // under the test's folder
    const char* archive;       // where Data.dat's stand-in lies, under the test's folder
    bool plainBeside;          // a plain Data/Map/1.map in the game folder
    Source answer;
};

TEST_F(BadInput, ArchivesAboveTheGameFolderAreNeverLookedAt) {
    silenceRules();
    const ArchiveImage archive = buildArchive(mapText(smallStage, "1,1,1,"), true);
    // Archives above the game's folder hold the map at the path the old lookup asked them for:
    // game.dat stands for the folder game (Data/Map/1.map), shared.dat for shared.
    const Bytes aboveMap = bytesOf(mapText(smallStage, "5,5,5,"));
    const Bytes gameArchive = oneMemberArchive({"Data", "Map"}, "1.map", aboveMap),
                sharedArchive = oneMemberArchive({"game", "Data", "Map"}, "1.map", aboveMap);
    const ArchivePlaceCase cases[] = {
        {"Data.dat in the game folder", "game", "game/Data.dat", true, Source::Archive},
        // Before the fix the lookup tried a candidate for every folder from the system's root
        // down, so an archive beside a folder above the game's (the shared temporary folder's
        // name, which anyone can create) served the game's data.
        {"an archive named after the game's folder, beside it", "game", "game.dat", true, Source::Plain},
        {"an archive named after a folder two above", "shared/game", "shared.dat", true, Source::Plain},
        {"the same with no plain map: nothing is found", "shared/game", "shared.dat", false, Source::Refused},
        // Before the fix a backslash in a folder above the game's was taken for a separator, so
        // that Data.dat was looked for in a folder that does not exist.
        {"a backslash in the game folder's path", "back\\slash/game", "back\\slash/game/Data.dat", true, Source::Archive},
        {"a backslash, no plain map", "back\\slash/game", "back\\slash/game/Data.dat", false, Source::Archive},
        {"a plain tree under a backslash", "back\\slash/game", nullptr, true, Source::Plain},
    };
    const fs::path top = fs::current_path();
    for (const ArchivePlaceCase& c : cases) {
        SCOPED_TRACE(c.name);
        fs::current_path(top);
        for (const char* leftover : {"game", "game.dat", "shared", "shared.dat", "back\\slash"}) fs::remove_all(leftover);
        fs::create_directories(c.gameFolder);
        const std::string archiveName = c.archive ? c.archive : "";
        if (c.archive)
            writeBytes(c.archive, archiveName == "game.dat"     ? gameArchive
                                  : archiveName == "shared.dat" ? sharedArchive
                                                                : archive.bytes);
        if (c.plainBeside) writeBytes(fs::path(c.gameFolder) / "Data/Map/1.map", bytesOf(mapText(smallStage, "9,9,9,")));
        fs::current_path(c.gameFolder);
        resetArchiveLookup();
        std::string errors;
        const bool loaded = load("Data\\Map\\1.map", errors);
        const Source answer = !loaded ? Source::Refused
                              : stage.backdropColour == kitColour(1, 1, 1) ? Source::Archive
                                                                           : Source::Plain;
        EXPECT_EQ(int(answer), int(c.answer)) << "0 archive, 1 plain, 2 refused; " << errors;
        EXPECT_NE(stage.backdropColour, kitColour(5, 5, 5)) << "served by an archive above the game's folder";
    }
    fs::current_path(top);
    resetArchiveLookup();
}

// ---- a next stage that cannot be loaded ----------------------------------------------------
// Map 1 clears on its first frame (a piece sleeps on the goal); map 2 is missing. Taking "next
// stage" in the clear menu names the missing map in one line and goes back to the stage select;
// choosing stage 2 there names it again and starts an empty field. The stage that could not be
// loaded never counts as cleared: nobody played it.
TEST_F(BadInput, AStageThatCannotBeLoadedIsNeverCountedAsCleared) {
    writeBytes("Data/Map/1.map", bytesOf(mapText({{0, 5, 14}, {1, 5, 14}})));
    setSaveFilePath("");
    save = SaveData{};
    stage = Stage{};
    ASSERT_EQ(gameStartUp(), 0);
    game.currentStage = 0;
    ASSERT_TRUE(loadStage(1));
    game.scene = ScenePlay;
    testing::internal::CaptureStderr();
    for (int frame = 0; frame < 700; ++frame) {
        // The clear menu's "next stage" item is under the pointer; one click once the menu is up.
        kitHeadlessSetInput(400, 345, frame == 200 ? KitMouseLeft : 0, 0, 0);
        gameFrame();
    }
    std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(save.clearedStages[0], 1);
    EXPECT_EQ(lineCount(errors), 1) << errors;
    EXPECT_NE(errors.find("Map\\2.map: cannot be opened"), std::string::npos) << errors;
    EXPECT_EQ(save.clearedStages[1], 0) << "stage 2 was never played";
    EXPECT_EQ(game.scene, SceneStageSelect) << "back to the stage select";
    // The stage select's button of stage 2 (open now that stage 1 is cleared).
    testing::internal::CaptureStderr();
    for (int frame = 0; frame < 400; ++frame) {
        kitHeadlessSetInput(280, 320, frame == 30 ? KitMouseLeft : 0, 0, 0);
        gameFrame();
    }
    errors = testing::internal::GetCapturedStderr();
    gameShutDown();
    EXPECT_EQ(lineCount(errors), 1) << errors;
    EXPECT_EQ(game.currentStage, 1);
    EXPECT_EQ(stage.objectCount, 0) << "an empty field, not the last stage played";
    EXPECT_EQ(save.clearedStages[1], 0) << "stage 2 was never played";
}

// ---- save files -----------------------------------------------------------------------------
// Progress read at start-up, a stage cleared, the file written. Running as root (as CI does), a
// read-only file or folder does not stop a write, so a place that cannot be written is made by a
// folder standing where the file should be, a path that runs through a regular file, or the write
// hook; a file that cannot be read is made by the hook, or by a row that runs as another user.
struct SaveCase {
    const char* name;
    std::function<void()> prepare;
    const char* path;
    int clearedAtStart;       // cleared flags read at start-up
    bool writeSucceeds;
    bool fileKeepsOldText;    // after a failed write: the file is as it was (nothing lost)
    int linesSaid = 0;        // lines on standard error over the load and the write
    SaveWriteHook hook = nullptr;
    std::function<void()> meanwhile = nullptr;   // another copy of the game, between load and write
    std::function<void()> check = nullptr;       // what else must hold afterwards
    bool asAnotherUser = false;                  // the load and the write run in a child without root's rights
};

int clearedCount() {
    int n = 0;
    for (uint8_t flag : save.clearedStages) n += flag != 0;
    return n;
}

// The load and the write of one row; in a child process of user "nobody" when asked (and root).
struct SaveRun {
    int cleared = -1;
    bool wrote = false;
    bool keptInMemory = false;
    std::string said;
};
SaveRun loadClearAndWrite(const SaveCase& c) {
    auto run = [&c] {
        SaveRun r;
        save = SaveData{};
        setSaveFilePath(c.path);
        setSaveWriteHook(c.hook);
        testing::internal::CaptureStderr();
        loadSaveFile();
        r.cleared = clearedCount();
        if (c.meanwhile) c.meanwhile();
        save.clearedStages[10] = 1;   // a stage is cleared and the file written, as the clear sequence does
        writeSaveFile();
        r.said = testing::internal::GetCapturedStderr();
        setSaveWriteHook(nullptr);
        r.wrote = lastSaveWriteSucceeded();
        r.keptInMemory = save.clearedStages[10] == 1 && clearedCount() == r.cleared + 1 &&
                         save.unlockedRows == countUnlockedRows();
        return r;
    };
    if (!c.asAnotherUser || geteuid() != 0) return run();
    int pipe[2];
    if (::pipe(pipe) != 0) return {};
    const pid_t child = fork();
    if (child == 0) {
        ::close(pipe[0]);
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(9);
        const SaveRun r = run();
        const std::string report = std::to_string(r.cleared) + " " + (r.wrote ? "1" : "0") + " " +
                                   (r.keptInMemory ? "1" : "0") + " " + r.said;
        if (::write(pipe[1], report.data(), report.size()) < 0) _exit(8);
        _exit(0);
    }
    ::close(pipe[1]);
    std::string report;
    char buffer[512];
    for (ssize_t n; (n = ::read(pipe[0], buffer, sizeof buffer)) > 0;) report.append(buffer, size_t(n));
    ::close(pipe[0]);
    int status = 0;
    waitpid(child, &status, 0);
    SaveRun r;
    if (report.size() < 6) return r;
    r.cleared = std::atoi(report.c_str());
    const size_t at = report.find(' ');
    r.wrote = report[at + 1] == '1';
    r.keptInMemory = report[at + 3] == '1';
    r.said = report.substr(at + 5);
    return r;
}

TEST_F(BadInput, SaveFiles) {
    std::string threeCleared = "1,1,1,";
    for (int i = 3; i < 100; ++i) threeCleared += "0,";
    auto write = [](const char* path, const std::string& text) { writeBytes(path, bytesOf(text)); };
    uint8_t withTwenty[100] = {1, 1, 1};
    withTwenty[20] = 1;
    const std::string otherCopy = saveFileText(withTwenty);
    const SaveCase cases[] = {
        {"no file", [] {}, "Save.dat", 0, true, false},
        {"garbage", [&] { write("Save.dat", "\x01\x02garbage\xFF"); }, "Save.dat", 0, true, false},
        {"good values, then garbage", [&] { write("Save.dat", "1,1,1,x,1,1,"); }, "Save.dat", 3, true, false},
        {"a million digits", [&] { write("Save.dat", std::string(1000000, '7') + ","); }, "Save.dat", 1, true, false},
        {"values of 256 and -1", [&] { write("Save.dat", "256,-1,2,"); }, "Save.dat", 2, true, false},
        {"a read-only file in a writable folder (replaced whole)", [&] {
             write("Save.dat", threeCleared);
             fs::permissions("Save.dat", fs::perms::owner_read); }, "Save.dat", 3, true, false},
        {"a folder where the file should be (not a file: left alone)", [] { fs::create_directories("Save.dat"); },
         "Save.dat", 0, false, false, 1, nullptr, nullptr, [] { EXPECT_TRUE(fs::is_directory("Save.dat")); }},
        {"a path through a regular file", [&] { write("plain", "x"); }, "plain/Save.dat", 0, false, false, 1},
        {"the temporary file cannot be made", [&] { write("Save.dat", threeCleared); }, "Save.dat", 3, false, true, 1,
         [](SaveWriteStep s) { return s == SaveOpenTemporary; }},
        {"a folder with an old temporary's name stays and does not stop the write", [&] {
             write("Save.dat", threeCleared);
             fs::create_directories("Save.dat.tmp/keep"); }, "Save.dat", 3, true, false, 0, nullptr, nullptr,
         [] { EXPECT_TRUE(fs::is_directory("Save.dat.tmp/keep")); }},
        // A save that exists but cannot be read is never taken for no progress.
        {"a file that cannot be read (a read error)", [&] { write("Save.dat", threeCleared); }, "Save.dat", 0, false, true, 1,
         [](SaveWriteStep s) { return s == SaveReadFile; }},
        {"a file its user may not read, in a folder open to all", [&] {
             write("Save.dat", threeCleared);
             fs::permissions(".", fs::perms::all);
             fs::permissions("Save.dat", fs::perms::none); }, "Save.dat", 0, false, true, 1, nullptr, nullptr, nullptr, true},
        // A link planted where the temporary file goes is never written through.
        {"a link planted as the temporary file", [&] {
             write("victim", "precious");
             fs::create_symlink("victim", "Save.dat.tmp"); }, "Save.dat", 0, true, false, 0, nullptr, nullptr, [] {
             EXPECT_EQ(readBytes("victim"), bytesOf("precious"));
             EXPECT_FALSE(fs::is_symlink("Save.dat")); }},
        // Two copies of the game: the other one cleared stage 20 after this one started.
        {"another copy cleared a stage since start-up", [&] { write("Save.dat", threeCleared); }, "Save.dat", 3, true, false, 0,
         nullptr, [&] { write("Save.dat", otherCopy); }, [] {
             uint8_t flags[100] = {};
             const Bytes now = readBytes("Save.dat");
             readSaveText(reinterpret_cast<const char*>(now.data()), now.size(), flags);
             EXPECT_EQ(flags[20], 1) << "the other copy's clear was lost";
             EXPECT_EQ(flags[10], 1); }},
        {"a FIFO in place of the file (no hang)", [] { ASSERT_EQ(mkfifo("Save.dat", 0600), 0); }, "Save.dat", 0, false, false, 1,
         nullptr, nullptr, [] { EXPECT_EQ(fs::status("Save.dat").type(), fs::file_type::fifo); }},
        {"a symlinked file: written through to its target", [&] {
             write("elsewhere/Progress.dat", threeCleared);
             fs::create_symlink("elsewhere/Progress.dat", "Save.dat"); }, "Save.dat", 3, true, false, 0, nullptr, nullptr, [] {
             EXPECT_TRUE(fs::is_symlink("Save.dat"));
             EXPECT_EQ(readBytes("elsewhere/Progress.dat").size(), 200u); }},
        {"a link to nothing: refused and left as it is", [] { fs::create_symlink("nowhere/Save.dat", "Save.dat"); }, "Save.dat",
         0, false, false, 1, nullptr, nullptr, [] {
             EXPECT_TRUE(fs::is_symlink("Save.dat"));
             std::error_code error;
             EXPECT_EQ(fs::read_symlink("Save.dat", error), "nowhere/Save.dat"); }},
        {"values past the read limit are not read", [&] { write("Save.dat", std::string(SaveReadLimit, ' ') + "1,1,"); },
         "Save.dat", 0, true, false},
    };
    for (const SaveCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* leftover : {"Save.dat", "Save.dat.tmp", "plain", "victim", "elsewhere"}) {
            std::error_code ignored;
            fs::permissions(leftover, fs::perms::owner_all, ignored);
            fs::remove_all(leftover, ignored);
        }
        c.prepare();
        const Bytes before = fs::is_regular_file(c.path) ? readBytes(c.path) : Bytes{};
        const SaveRun run = loadClearAndWrite(c);
        std::error_code ignored;
        fs::permissions(".", fs::perms::owner_all, ignored);
        if (fs::is_regular_file(fs::symlink_status(c.path, ignored)))
            fs::permissions(c.path, fs::perms::owner_read | fs::perms::owner_write, ignored);
        EXPECT_EQ(run.cleared, c.clearedAtStart);
        EXPECT_EQ(run.wrote, c.writeSucceeds);
        EXPECT_TRUE(run.keptInMemory) << "the progress of this run counts in memory";
        EXPECT_EQ(lineCount(run.said), c.linesSaid) << run.said;
        if (c.linesSaid > 0) {
            EXPECT_NE(run.said.find(c.path), std::string::npos) << run.said;
        }
        if (c.writeSucceeds) {
            // The file now holds at least this run's progress, and exactly the format.
            save = SaveData{};
            setSaveFilePath(c.path);
            loadSaveFile();
            EXPECT_EQ(save.clearedStages[10], 1);
            EXPECT_EQ(clearedCount(), std::max(c.clearedAtStart, 0) + 1 + (c.meanwhile ? 1 : 0));
            EXPECT_EQ(readBytes(c.path).size(), saveFileText(save.clearedStages).size());
        } else if (c.fileKeepsOldText) {
            EXPECT_EQ(readBytes(c.path), before) << "a failed write must not touch the saved progress";
        }
        if (c.check) c.check();
        for (const auto& entry : fs::directory_iterator("."))
            EXPECT_FALSE(entry.path().filename().string().rfind("Save.dat.tmp", 0) == 0 && !fs::is_directory(entry.path()))
                << "no temporary file is left behind: " << entry.path();
    }
    setSaveFilePath("");
}

// ---- where progress is kept ------------------------------------------------------------------
// An installed game (bin/pebblor beside share/pebblor/Data.dat) keeps progress under
// XDG_DATA_HOME or HOME. A place that cannot hold it is said in one line that names where the game
// looked; a good one is made and says nothing.
struct SavePlaceCase {
    const char* name;
    std::string xdg, home;
    const char* names;          // part of the line; nullptr: the place is good and nothing is said
    bool asAnotherUser = false; // made unwritable by running as "nobody" (root writes anywhere)
};

TEST_F(BadInput, SavePlaces) {
    writeBytes("usr/share/pebblor/Data.dat", bytesOf("x"));
    writeBytes("a-file", bytesOf("x"));
    fs::create_directories("locked");
    fs::permissions("locked", fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read |
                                  fs::perms::group_exec | fs::perms::others_exec);
    const std::string here = fs::current_path().string();
    const SavePlaceCase cases[] = {
        {"XDG_DATA_HOME set", here + "/xdg", "", nullptr},
        {"only HOME", "", here + "/home", nullptr},
        {"neither HOME nor XDG_DATA_HOME", "", "", "~/.local/share/pebblor"},
        {"XDG_DATA_HOME is a file", here + "/a-file", here + "/home", "a-file/pebblor"},
        {"XDG_DATA_HOME lies under a file", here + "/a-file/below", here + "/home", "a-file/below/pebblor"},
        {"XDG_DATA_HOME a folder its user cannot write", here + "/locked", here + "/home", "locked/pebblor", true},
    };
    for (const SavePlaceCase& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all("xdg");
        fs::remove_all("home");
        fs::remove_all("locked/pebblor");
        const GameFolders folders = findGameFolders(here + "/usr/bin/pebblor", c.xdg, c.home);
        std::string said;
        if (c.asAnotherUser && geteuid() == 0) {
            int pipe[2];
            ASSERT_EQ(::pipe(pipe), 0);
            const pid_t child = fork();
            if (child == 0) {
                if (setgid(65534) != 0 || setuid(65534) != 0) _exit(9);
                const std::string line = prepareSaveFolder(folders.savePath);
                _exit(::write(pipe[1], line.data(), line.size()) < 0 ? 8 : 0);
            }
            ::close(pipe[1]);
            char buffer[512];
            for (ssize_t n; (n = ::read(pipe[0], buffer, sizeof buffer)) > 0;) said.append(buffer, size_t(n));
            ::close(pipe[0]);
            int status = 0;
            waitpid(child, &status, 0);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        } else {
            said = prepareSaveFolder(folders.savePath);
        }
        if (c.names) {
            EXPECT_NE(said.find("progress will not be kept"), std::string::npos) << said;
            EXPECT_NE(said.find(c.names), std::string::npos) << said;
            EXPECT_EQ(said.find('\n'), std::string::npos) << "one line";
        } else {
            EXPECT_EQ(said, "");
            EXPECT_TRUE(fs::is_directory(fs::path(folders.savePath).parent_path())) << folders.savePath;
        }
    }
}

}  // namespace
