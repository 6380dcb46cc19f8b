// The save file: which stages are cleared, read at start-up and replaced safely on every write.
#include "menus/menus.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

SaveData save;

static std::string savePath = "Save.dat";
static SaveWriteHook writeHook = nullptr;
static SaveSyncHook syncHook = nullptr;
static bool lastWriteOk = false;
// Each kind of trouble is told once a run on standard error, not at every write.
static bool unreadableReported = false;
static bool writeFailureReported = false;

void setSaveFilePath(const std::string& path, bool quiet) {
    savePath = path;
    unreadableReported = false;
    writeFailureReported = quiet;
}
const std::string& saveFilePath() { return savePath; }
void setSaveWriteHook(SaveWriteHook hook) { writeHook = hook; }
void setSaveSyncHook(SaveSyncHook hook) { syncHook = hook; }
bool lastSaveWriteSucceeded() { return lastWriteOk; }

// One row is open from the start; each further four cleared stages open one more, ten at most.
int countUnlockedRows() {
    int cleared = 0;
    for (uint8_t flag : save.clearedStages)
        if (flag != 0) ++cleared;
    const int rows = (4 + cleared) / 4;
    return rows < 10 ? rows : 10;
}

static bool isFormatSpace(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Reads the "%d," values from any source of characters with peek() (-1 at the end) and next().
template <typename Source>
static int readSaveValues(Source& source, uint8_t* flags) {
    int stored = 0;
    for (int i = 0; i < 100; ++i) {
        while (isFormatSpace(source.peek())) source.next();
        bool negative = false;
        if (source.peek() == '+' || source.peek() == '-') negative = source.next() == '-';
        if (source.peek() < '0' || source.peek() > '9') break;   // no number: this and all later fail
        // Only the low eight bits are kept, so the number is taken modulo 256 as it is read:
        // a value of any length is read without overflow.
        unsigned value = 0;
        while (source.peek() >= '0' && source.peek() <= '9') value = (value * 10 + (source.next() - '0')) & 0xFF;
        if (negative) value = (256 - value) & 0xFF;
        flags[i] = static_cast<uint8_t>(value);
        ++stored;
        // A missing comma still keeps the number; the next value is read from the same place.
        if (source.peek() == ',') source.next();
    }
    return stored;
}

struct TextSource {
    const char* text;
    size_t length;
    size_t at = 0;
    int peek() const { return at < length ? static_cast<unsigned char>(text[at]) : -1; }
    int next() { return at < length ? static_cast<unsigned char>(text[at++]) : -1; }
};

int readSaveText(const char* text, size_t length, uint8_t* flags) {
    TextSource source{text, length};
    return readSaveValues(source, flags);
}

std::string saveFileText(const uint8_t* flags) {
    std::string text;
    text.reserve(400);
    for (int i = 0; i < 100; ++i) {
        text += std::to_string(flags[i]);
        text += ',';
    }
    return text;
}

static bool stepFails(SaveWriteStep step) { return writeHook != nullptr && writeHook(step); }

static int syncDescriptor(int descriptor) { return syncHook ? syncHook(descriptor) : ::fsync(descriptor); }

static std::string folderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

static std::string nameOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// What a look at the save file found.
enum class SaveRead { NoFile, Read, Unreadable };

struct SavePlace {
    std::string file;      // the regular file to read and replace: the link's target for a link
    std::string problem;   // why the save cannot be read (then it is never replaced)
};

// A symlinked save file is followed to its target, so that the link stays a link and the
// target's folder receives the new file. A link that leads nowhere is refused, not replaced.
static SavePlace placeOf(const std::string& path) {
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return {path, ""};
    char* target = ::realpath(path.c_str(), nullptr);
    if (!target) return {path, std::string("a link that leads to no file (") + std::strerror(errno) + ")"};
    SavePlace place{target, ""};
    std::free(target);
    return place;
}

// Reads the first SaveReadLimit bytes of a regular file. A file that is not there is no progress;
// one that is there but cannot be read (permissions, a read error, a FIFO or a folder in its
// place) is Unreadable, and `problem` says why.
static SaveRead readSavePlace(const std::string& file, uint8_t* flags, std::string& problem) {
    if (stepFails(SaveReadFile)) {
        problem = std::strerror(EIO);
        return SaveRead::Unreadable;
    }
    // No waiting for a writer (a FIFO), no terminal taken over, no link followed at the last step.
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) return SaveRead::NoFile;
        problem = std::strerror(errno);
        return SaveRead::Unreadable;
    }
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        problem = "not a regular file";
        return SaveRead::Unreadable;
    }
    char text[SaveReadLimit];
    size_t length = 0;
    while (length < sizeof text) {
        const ssize_t n = ::read(fd, text + length, sizeof text - length);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            problem = std::strerror(errno);
            ::close(fd);
            return SaveRead::Unreadable;
        }
        if (n == 0) break;
        length += size_t(n);
    }
    ::close(fd);
    readSaveText(text, length, flags);
    return SaveRead::Read;
}

static void reportUnreadable(const std::string& file, const std::string& problem) {
    if (unreadableReported) return;
    unreadableReported = true;
    std::fprintf(stderr,
                 "pebblor: cannot read the saved progress in %s (%s); it is left as it is, and this "
                 "run's progress is kept in memory only\n",
                 file.c_str(), problem.c_str());
}

void loadSaveFile() {
    if (!savePath.empty()) {
        const SavePlace place = placeOf(savePath);
        std::string problem = place.problem;
        uint8_t flags[100];
        std::memcpy(flags, save.clearedStages, sizeof flags);
        const SaveRead result = problem.empty() ? readSavePlace(place.file, flags, problem) : SaveRead::Unreadable;
        if (result == SaveRead::Read) std::memcpy(save.clearedStages, flags, sizeof flags);
        if (result == SaveRead::Unreadable) reportUnreadable(place.file, problem);
    }
    save.unlockedRows = countUnlockedRows();
}

static bool writeAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Temporary files of this save are "<name>.tmp" (older copies of the game) or "<name>.tmp-...".
// Under the folder's lock nobody else is writing one, so any left is a crash's and goes; folders,
// and everything else, stay.
static void removeStaleTemporaries(int folder, const std::string& name) {
    const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0) return;
    DIR* dir = ::fdopendir(listing);
    if (!dir) {
        ::close(listing);
        return;
    }
    const std::string stem = name + ".tmp";
    while (const dirent* entry = ::readdir(dir)) {
        const std::string entryName = entry->d_name;
        if (entryName.compare(0, stem.size(), stem) != 0) continue;
        if (entryName.size() != stem.size() && entryName[stem.size()] != '-') continue;
        struct stat info;
        if (::fstatat(folder, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(info.st_mode))
            ::unlinkat(folder, entry->d_name, 0);
    }
    ::closedir(dir);
}

// A fresh temporary beside the save, made exclusively: never an existing file, never a link.
static int createTemporary(int folder, const std::string& name, std::string& temporary) {
    static unsigned serial = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = name + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(serial++);
        const int fd = ::openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// Holds the save folder's lock for as long as it lives (a copy of the game that is writing at
// the same moment waits for it).
struct FolderLock {
    int fd = -1;
    ~FolderLock() {
        if (fd >= 0) ::close(fd);
    }
};

// The new progress is merged with what the file holds now (another copy of the game may have
// cleared stages since we read it), and the union goes to a temporary file beside the save file, reaches the
// disk, and only then replaces the old file in one rename, so a crash or a power cut at any moment
// leaves either the old or the new progress, never an empty or half-written file.
static bool replaceSaveFile(std::string& failure) {
    const SavePlace place = placeOf(savePath);
    if (!place.problem.empty()) {
        reportUnreadable(place.file, place.problem);
        failure.clear();   // told already
        return false;
    }
    const std::string name = nameOf(place.file);
    FolderLock folder;
    folder.fd = ::open(folderOf(place.file).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder.fd < 0 || stepFails(SaveLockFolder)) {
        failure = std::strerror(folder.fd < 0 ? errno : EIO);
        return false;
    }
    // A folder that cannot be locked (some network file systems) is written all the same.
    while (::flock(folder.fd, LOCK_EX) != 0 && errno == EINTR) {
    }

    uint8_t onDisk[100] = {};
    std::string problem;
    const SaveRead result = readSavePlace(place.file, onDisk, problem);
    if (result == SaveRead::Unreadable) {
        // Progress we cannot read is never replaced: ours stays in memory.
        reportUnreadable(place.file, problem);
        failure.clear();
        return false;
    }
    // The union: a stage cleared on the disk stays cleared. The running game's own flags stay as
    // its play made them.
    uint8_t merged[100];
    for (int i = 0; i < 100; ++i) merged[i] = save.clearedStages[i] != 0 ? save.clearedStages[i] : onDisk[i];
    const std::string text = saveFileText(merged);

    removeStaleTemporaries(folder.fd, name);
    std::string temporary;
    const int fd = stepFails(SaveOpenTemporary) ? (errno = EIO, -1) : createTemporary(folder.fd, name, temporary);
    if (fd < 0) {
        failure = std::strerror(errno);
        return false;
    }
    errno = 0;
    bool ok = !stepFails(SaveWriteTemporary) && writeAll(fd, text);
    ok = ok && !stepFails(SaveSyncTemporary) && syncDescriptor(fd) == 0;
    const bool closed = ::close(fd) == 0;
    ok = ok && !stepFails(SaveCloseTemporary) && closed;
    ok = ok && !stepFails(SaveRenameOverOld) && ::renameat(folder.fd, temporary.c_str(), folder.fd, name.c_str()) == 0;
    if (!ok) {
        failure = std::strerror(errno ? errno : EIO);
        ::unlinkat(folder.fd, temporary.c_str(), 0);
        return false;
    }
    // The rename itself is only durable once the folder's entry is on the disk.
    if (stepFails(SaveSyncDirectory) || syncDescriptor(folder.fd) != 0) {
        failure = "the folder could not be synced";
        return false;
    }
    return true;
}

void writeSaveFile() {
    lastWriteOk = false;
    if (!savePath.empty()) {
        std::string failure;
        lastWriteOk = replaceSaveFile(failure);
        if (!lastWriteOk && !failure.empty() && !writeFailureReported) {
            writeFailureReported = true;
            std::fprintf(stderr, "pebblor: cannot save progress to %s (%s); it is kept in memory for this run\n",
                         savePath.c_str(), failure.c_str());
        }
    }
    save.unlockedRows = countUnlockedRows();
}
