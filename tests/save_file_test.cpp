// The save file: reading "%d," values, unlocked rows, and writes that never lose saved progress.
#include "menus/menus.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <sstream>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeFile(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::string progressText(std::initializer_list<int> clearedIndices) {
    uint8_t flags[100] = {};
    for (int i : clearedIndices) flags[i] = 1;
    return saveFileText(flags);
}

class SaveFileTest : public ::testing::Test {
protected:
    fs::path folder;
    fs::path savePath;
    void SetUp() override {
        folder = fs::temp_directory_path() /
                 ("pebblor-save-" + std::to_string(getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder);
        savePath = folder / "Save.dat";
        setSaveFilePath(savePath.string());
        setSaveWriteHook(nullptr);
        save = SaveData{};
    }
    void TearDown() override {
        setSaveWriteHook(nullptr);
        setSaveSyncHook(nullptr);
        setSaveFilePath("");
        save = SaveData{};
        fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(folder);
    }
    bool temporaryLeft() const {
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.path().filename() != "Save.dat") return true;
        return false;
    }
};

TEST_F(SaveFileTest, RoundTripKeepsEveryEntryInTheExactFormat) {
    save.clearedStages[0] = 1;
    save.clearedStages[49] = 1;
    save.clearedStages[50] = 1;   // beyond the stages: kept as the file says
    save.clearedStages[99] = 2;
    writeSaveFile();
    EXPECT_TRUE(lastSaveWriteSucceeded());
    const std::string text = readFile(savePath);
    EXPECT_EQ(text.substr(0, 4), "1,0,");
    EXPECT_EQ(text.substr(text.size() - 4), "0,2,");
    EXPECT_EQ(std::count(text.begin(), text.end(), ','), 100);
    EXPECT_EQ(text.find_first_not_of("0123456789,"), std::string::npos);
    EXPECT_FALSE(temporaryLeft());

    const SaveData written = save;
    save = SaveData{};
    loadSaveFile();
    EXPECT_EQ(0, std::memcmp(save.clearedStages, written.clearedStages, 100));
    EXPECT_EQ(save.unlockedRows, 2);   // four nonzero entries
}

TEST_F(SaveFileTest, FreshFileAfterTheFirstClearIsOneThenNinetyNineZeros) {
    save.clearedStages[0] = 1;
    writeSaveFile();
    std::string expected = "1,";
    for (int i = 1; i < 100; ++i) expected += "0,";
    EXPECT_EQ(readFile(savePath), expected);
    EXPECT_EQ(save.unlockedRows, 1);   // (4 + 1) / 4
}

TEST_F(SaveFileTest, MissingFileMeansNothingClearedAndOneRow) {
    save.unlockedRows = 7;
    loadSaveFile();
    for (uint8_t flag : save.clearedStages) EXPECT_EQ(flag, 0);
    EXPECT_EQ(save.unlockedRows, 1);
    EXPECT_FALSE(fs::exists(savePath));   // reading never creates the file
}

TEST_F(SaveFileTest, LoadingReadsTheFileAndRecomputesRows) {
    std::string text;
    for (int i = 0; i < 100; ++i) text += (i < 8 ? "1,\n" : "0,");
    writeFile(savePath, text);
    loadSaveFile();
    EXPECT_EQ(save.clearedStages[7], 1);
    EXPECT_EQ(save.clearedStages[8], 0);
    EXPECT_EQ(save.unlockedRows, 3);
}

// Each case: the file's text and the flags expected in the first entries, all of which start at 7
// so that an entry left unread shows.
struct ReadCase {
    const char* name;
    std::string text;
    int storedCount;
    std::vector<int> firstFlags;
};

TEST(SaveTextReading, FollowsTheValueAndCommaRules) {
    const ReadCase cases[] = {
        {"empty", "", 0, {7, 7}},
        {"fewer than 100 values", "1,0,1,", 3, {1, 0, 1, 7}},
        {"garbage stops the reading", "1,x,1,", 1, {1, 7, 7}},
        {"garbage at the start", "abc", 0, {7}},
        {"low eight bits", "256,2,-1,257,511,", 5, {0, 2, 255, 1, 255}},
        {"white space and line breaks", "1,\n 1,\t\r\n1,  0,", 4, {1, 1, 1, 0}},
        {"signs", "+1,-0,", 2, {1, 0}},
        {"a sign without digits fails", "1,- 1,", 1, {1, 7}},
        {"a missing comma keeps the number", "1 1,5;", 3, {1, 1, 5, 7}},
        {"a number of any length", "1000000000000000000001,4294967296,", 2, {1, 0}},
        {"no comma after the last value", "1,1", 2, {1, 1, 7}},
        {"a comma without a number", ",1,", 0, {7}},
    };
    for (const ReadCase& c : cases) {
        uint8_t flags[100];
        std::memset(flags, 7, sizeof flags);
        EXPECT_EQ(readSaveText(c.text.data(), c.text.size(), flags), c.storedCount) << c.name;
        for (size_t i = 0; i < c.firstFlags.size(); ++i) EXPECT_EQ(flags[i], c.firstFlags[i]) << c.name << " entry " << i;
    }
}

// The reading compared with the C library's own "%d" on many random texts (numbers short enough
// for an int): the same values, and the same place where the reading stops.
TEST(SaveTextReading, AgreesWithTheLibrarysDecimalReading) {
    const char alphabet[] = "0123456789012345678901234567890123456789,,,,,,,,,,,,  \n\t\v\f\r-+x";
    std::mt19937 random(5);
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        const int length = int(random() % 300);
        int digitsInARow = 0;
        while (int(text.size()) < length) {
            char c = alphabet[random() % (sizeof alphabet - 1)];
            digitsInARow = (c >= '0' && c <= '9') ? digitsInARow + 1 : 0;
            if (digitsInARow > 9) c = ',', digitsInARow = 0;
            text += c;
        }
        uint8_t expected[100], got[100];
        std::memset(expected, 7, sizeof expected);
        std::memset(got, 7, sizeof got);
        int expectedCount = 0;
        const char* at = text.c_str();
        for (int i = 0; i < 100; ++i) {
            int value = 0, used = 0;
            if (std::sscanf(at, "%d%n", &value, &used) != 1) break;
            expected[i] = uint8_t(value & 0xFF);
            ++expectedCount;
            at += used;
            if (*at == ',') ++at;
        }
        ASSERT_EQ(readSaveText(text.data(), text.size(), got), expectedCount) << "text: " << text;
        ASSERT_EQ(0, std::memcmp(got, expected, 100)) << "text: " << text;
    }
}

TEST(SaveTextReading, ReadsAtMostOneHundredValues) {
    std::string text;
    for (int i = 0; i < 120; ++i) text += "1,";
    uint8_t flags[101];
    std::memset(flags, 7, sizeof flags);
    EXPECT_EQ(readSaveText(text.data(), text.size(), flags), 100);
    EXPECT_EQ(flags[99], 1);
    EXPECT_EQ(flags[100], 7);
}

TEST(SaveTextReading, ValuesOnSeparateLinesReadTheSameAsWithout) {
    uint8_t flags[100] = {};
    for (int i = 0; i < 100; i += 3) flags[i] = 1;
    const std::string plain = saveFileText(flags);
    std::string spaced;
    for (char c : plain) spaced += c == ',' ? std::string(",\r\n  ") : std::string(1, c);
    uint8_t a[100], b[100];
    ASSERT_EQ(readSaveText(plain.data(), plain.size(), a), 100);
    ASSERT_EQ(readSaveText(spaced.data(), spaced.size(), b), 100);
    EXPECT_EQ(0, std::memcmp(a, b, 100));
    EXPECT_EQ(0, std::memcmp(a, flags, 100));
}

TEST(UnlockedRows, GrowsByOneRowPerFourClearedEntriesUpToTen) {
    const struct { int cleared, rows; } cases[] = {
        {0, 1}, {1, 1}, {3, 1}, {4, 2}, {7, 2}, {8, 3}, {35, 9}, {36, 10}, {50, 10}, {100, 10},
    };
    for (const auto& c : cases) {
        save = SaveData{};
        for (int i = 0; i < c.cleared; ++i) save.clearedStages[i] = 1;
        EXPECT_EQ(countUnlockedRows(), c.rows) << c.cleared << " cleared";
    }
    save = SaveData{};
}

TEST(UnlockedRows, EntriesBeyondTheStagesCountToo) {
    save = SaveData{};
    for (int i = 50; i < 54; ++i) save.clearedStages[i] = 1;
    EXPECT_EQ(countUnlockedRows(), 2);
    save.clearedStages[50] = 0;   // and a zero entry does not
    EXPECT_EQ(countUnlockedRows(), 1);
    save = SaveData{};
}

TEST_F(SaveFileTest, EmptyPathKeepsProgressInMemoryOnly) {
    setSaveFilePath("");
    for (int i = 0; i < 4; ++i) save.clearedStages[i] = 1;
    writeSaveFile();
    EXPECT_FALSE(lastSaveWriteSucceeded());
    EXPECT_EQ(save.unlockedRows, 2);
    EXPECT_TRUE(fs::is_empty(folder));
    loadSaveFile();   // nothing to read: memory stays as it is
    EXPECT_EQ(save.clearedStages[3], 1);
}

// A failure at any step of the write leaves the old file exactly as it was (until the rename;
// after it the new file is complete) and leaves no temporary file behind.
TEST_F(SaveFileTest, AFailedWriteKeepsTheOldFile) {
    const std::string oldText = progressText({0, 1});
    static SaveWriteStep failingStep;
    const SaveWriteStep steps[] = {SaveOpenTemporary, SaveWriteTemporary, SaveSyncTemporary,
                                   SaveCloseTemporary, SaveRenameOverOld};
    for (SaveWriteStep step : steps) {
        writeFile(savePath, oldText);
        failingStep = step;
        setSaveWriteHook([](SaveWriteStep s) { return s == failingStep; });
        for (int i = 0; i < 8; ++i) save.clearedStages[i] = 1;
        save.unlockedRows = 1;
        writeSaveFile();
        EXPECT_FALSE(lastSaveWriteSucceeded()) << step;
        EXPECT_EQ(readFile(savePath), oldText) << "failure at step " << step;
        EXPECT_FALSE(temporaryLeft()) << step;
        EXPECT_EQ(save.unlockedRows, 3) << "the progress still counts in memory";
    }
}

TEST_F(SaveFileTest, AFailedFolderFlushStillLeavesTheNewFileWhole) {
    writeFile(savePath, progressText({0}));
    setSaveWriteHook([](SaveWriteStep s) { return s == SaveSyncDirectory; });
    save.clearedStages[0] = save.clearedStages[1] = 1;
    writeSaveFile();
    EXPECT_FALSE(lastSaveWriteSucceeded());
    EXPECT_EQ(readFile(savePath), progressText({0, 1}));
    EXPECT_FALSE(temporaryLeft());
}

TEST_F(SaveFileTest, ReadOnlyFolderKeepsTheOldFileAndTheProgressInMemory) {
    if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
    const std::string oldText = progressText({0});
    writeFile(savePath, oldText);
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    for (int i = 0; i < 4; ++i) save.clearedStages[i] = 1;
    writeSaveFile();
    EXPECT_FALSE(lastSaveWriteSucceeded());
    EXPECT_EQ(save.unlockedRows, 2);
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add);
    EXPECT_EQ(readFile(savePath), oldText);
    EXPECT_FALSE(temporaryLeft());
}

// The temporary file has a name of its own each time, made exclusively: a folder standing on the
// old fixed name stops nothing and is left alone.
TEST_F(SaveFileTest, AFolderOnTheOldTemporaryNameIsLeftAloneAndTheWriteGoesOn) {
    writeFile(savePath, progressText({0, 5}));
    fs::create_directory(folder / "Save.dat.tmp");
    save.clearedStages[0] = save.clearedStages[5] = save.clearedStages[6] = save.clearedStages[7] = 1;
    writeSaveFile();
    EXPECT_TRUE(lastSaveWriteSucceeded());
    EXPECT_EQ(readFile(savePath), progressText({0, 5, 6, 7}));
    EXPECT_TRUE(fs::is_directory(folder / "Save.dat.tmp")) << "nothing but temporary files is removed";
    EXPECT_EQ(save.unlockedRows, 2);
}

TEST_F(SaveFileTest, AStaleTemporaryFromACrashIsReplacedAndRemoved) {
    writeFile(folder / "Save.dat.tmp", "half a fi");
    save.clearedStages[2] = 1;
    writeSaveFile();
    EXPECT_TRUE(lastSaveWriteSucceeded());
    EXPECT_EQ(readFile(savePath), progressText({2}));
    EXPECT_FALSE(temporaryLeft());
}

// A crash at each step of the write, in a child process: the file afterwards holds the old or
// the new progress, whole. Every sync goes through the sync hook, which checks what it syncs: the
// temporary file, holding the new progress, while the save still holds the old (before the
// rename); then the folder, once the save holds the new (after it). Without either sync the
// write is not durable, and the child says so with its status.
struct SyncWatch {
    fs::path save;
    std::string oldText, newText;
    bool fileSyncedBeforeRename = false, folderSyncedAfterRename = false, wrongSync = false;
};
SyncWatch syncWatch;

int watchedSync(int descriptor) {
    struct stat info;
    if (fstat(descriptor, &info) != 0) return -1;
    const std::string now = readFile(syncWatch.save);
    if (S_ISREG(info.st_mode)) {
        // The descriptor is open for writing only: its file is read afresh through /proc.
        const std::string content = readFile("/proc/self/fd/" + std::to_string(descriptor));
        if (content == syncWatch.newText && now == syncWatch.oldText) syncWatch.fileSyncedBeforeRename = true;
        else syncWatch.wrongSync = true;
    } else if (S_ISDIR(info.st_mode)) {
        struct stat folderInfo;
        const bool sameFolder = stat(syncWatch.save.parent_path().c_str(), &folderInfo) == 0 &&
                                folderInfo.st_ino == info.st_ino && folderInfo.st_dev == info.st_dev;
        if (sameFolder && now == syncWatch.newText) syncWatch.folderSyncedAfterRename = true;
        else syncWatch.wrongSync = true;
    }
    return fsync(descriptor);
}

TEST_F(SaveFileTest, ACrashAtAnyStepLeavesTheOldOrTheNewProgressAndEverySyncIsMade) {
    const std::string oldText = progressText({0, 1, 2});
    const std::string newText = progressText({0, 1, 2, 3});
    static int crashStep;   // one past the last step: no crash
    for (int step = SaveLockFolder; step <= SaveSyncDirectory + 1; ++step) {
        writeFile(savePath, oldText);
        crashStep = step;
        syncWatch = SyncWatch{savePath, oldText, newText};
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            setSaveSyncHook(watchedSync);
            setSaveWriteHook([](SaveWriteStep s) {
                if (s != crashStep) return false;
                // The temporary file must be on the disk before the rename may happen.
                if (s == SaveRenameOverOld && !syncWatch.fileSyncedBeforeRename) _exit(5);
                _exit(3);
            });
            for (int i = 0; i < 4; ++i) save.clearedStages[i] = 1;
            writeSaveFile();
            if (syncWatch.wrongSync || !syncWatch.fileSyncedBeforeRename || !syncWatch.folderSyncedAfterRename) _exit(4);
            _exit(lastSaveWriteSucceeded() ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        const int expected = step <= SaveSyncDirectory ? 3 : 0;
        EXPECT_EQ(WEXITSTATUS(status), expected)
            << "step " << step << ": 5 = renamed before the temporary file was synced, 4 = a sync missing or of the wrong thing";
        const std::string now = readFile(savePath);
        EXPECT_TRUE(now == oldText || now == newText) << "crash before step " << step << ": " << now;
        if (step <= SaveRenameOverOld) EXPECT_EQ(now, oldText) << step;
        else EXPECT_EQ(now, newText) << step;
    }
}

// The writing process killed at random moments while it saves over and over: the file always
// reads back as one of the progress states it was writing, each at least the old progress.
TEST_F(SaveFileTest, KilledAtRandomMomentsTheFileNeverHoldsLessThanTheOldProgress) {
    const std::string oldText = progressText({0});
    writeFile(savePath, oldText);
    std::mt19937 random(20261218);   // fixed: the same kill delays every run
    for (int round = 0; round < 40; ++round) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (int n = 0;; n = (n + 1) % 50) {
                save = SaveData{};
                save.clearedStages[0] = 1;
                for (int i = 1; i <= n; ++i) save.clearedStages[i] = 1;
                writeSaveFile();
            }
        }
        usleep(static_cast<useconds_t>(random() % 4000));
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);

        const std::string now = readFile(savePath);
        uint8_t flags[100] = {};
        ASSERT_EQ(readSaveText(now.data(), now.size(), flags), 100) << "round " << round << ": " << now;
        EXPECT_EQ(saveFileText(flags), now) << "round " << round;
        // Every state written clears stages 0..n: a run of ones from the start, then zeros.
        int ones = 0;
        while (ones < 100 && flags[ones] == 1) ++ones;
        EXPECT_GE(ones, 1) << "round " << round << " lost the old progress";
        for (int i = ones; i < 100; ++i) EXPECT_EQ(flags[i], 0) << "round " << round << " entry " << i;
    }
}

}  // namespace

namespace {

// Another copy of the game holds the save folder's lock and writes a clear of its own while this
// copy waits to save: this copy's write waits for the lock, reads the other's clear and keeps it.
TEST_F(SaveFileTest, AWriteWaitsForAnotherCopysLockAndKeepsItsClear) {
    writeFile(savePath, progressText({0}));
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t other = fork();
    ASSERT_GE(other, 0);
    if (other == 0) {
        const int lock = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
        if (lock < 0 || flock(lock, LOCK_EX) != 0) _exit(2);
        if (write(ready[1], "x", 1) != 1) _exit(2);
        usleep(200000);   // this copy's write is waiting meanwhile
        writeFile(folder / "Save.dat.other", progressText({0, 20}));
        if (rename((folder / "Save.dat.other").c_str(), savePath.c_str()) != 0) _exit(2);
        _exit(0);   // the lock goes with the process
    }
    char byte;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    close(ready[0]);
    close(ready[1]);
    save.clearedStages[0] = save.clearedStages[10] = 1;
    writeSaveFile();
    int status = 0;
    ASSERT_EQ(waitpid(other, &status, 0), other);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(lastSaveWriteSucceeded());
    EXPECT_EQ(readFile(savePath), progressText({0, 10, 20}));
}

}  // namespace
