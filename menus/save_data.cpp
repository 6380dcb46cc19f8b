// The save file: which stages are cleared, read at start-up and replaced safely on every write.
#include "menus/menus.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

SaveData save;

static std::string savePath = "Save.dat";
static SaveWriteHook writeHook = nullptr;
static bool lastWriteOk = false;

void setSaveFilePath(const std::string& path) { savePath = path; }
const std::string& saveFilePath() { return savePath; }
void setSaveWriteHook(SaveWriteHook hook) { writeHook = hook; }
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

struct FileSource {
    FILE* file;
    int peek() const {
        const int c = std::getc(file);
        if (c != EOF) std::ungetc(c, file);
        return c == EOF ? -1 : c;
    }
    int next() {
        const int c = std::getc(file);
        return c == EOF ? -1 : c;
    }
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

void loadSaveFile() {
    if (!savePath.empty()) {
        if (FILE* file = std::fopen(savePath.c_str(), "r")) {
            FileSource source{file};
            readSaveValues(source, save.clearedStages);
            std::fclose(file);
        }
    }
    save.unlockedRows = countUnlockedRows();
}

static bool stepFails(SaveWriteStep step) { return writeHook != nullptr && writeHook(step); }

static std::string folderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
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

// The new progress goes to a temporary file beside the save file, reaches the disk, and only
// then replaces the old file in one rename, so a crash or a power cut at any moment leaves
// either the old or the new progress, never an empty or half-written file.
static bool replaceSaveFile(const std::string& text) {
    const std::string temporary = savePath + ".tmp";
    int fd = stepFails(SaveOpenTemporary) ? -1
                                          : ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    bool ok = !stepFails(SaveWriteTemporary) && writeAll(fd, text);
    ok = ok && !stepFails(SaveSyncTemporary) && ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    ok = ok && !stepFails(SaveCloseTemporary) && closed;
    ok = ok && !stepFails(SaveRenameOverOld) && std::rename(temporary.c_str(), savePath.c_str()) == 0;
    if (!ok) {
        ::unlink(temporary.c_str());
        return false;
    }
    // The rename itself is only durable once the folder's entry is on the disk.
    if (stepFails(SaveSyncDirectory)) return false;
    const int folder = ::open(folderOf(savePath).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return false;
    const bool synced = ::fsync(folder) == 0;
    ::close(folder);
    return synced;
}

void writeSaveFile() {
    lastWriteOk = !savePath.empty() && replaceSaveFile(saveFileText(save.clearedStages));
    save.unlockedRows = countUnlockedRows();
}
