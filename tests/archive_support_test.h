// Shared helpers of the archive tests: temporary folders, small trees, archives written to disk.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "archive/archive_files.h"
#include "archive/archive_writer.h"
#include "archive/file_layer.h"

namespace archive_test {

namespace fs = std::filesystem;

inline std::vector<uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

inline ArchiveNode member(const std::string& name, const std::vector<uint8_t>& content) {
    ArchiveNode node;
    node.name = name;
    node.content = content;
    return node;
}
inline ArchiveNode member(const std::string& name, const std::string& content) { return member(name, bytesOf(content)); }

inline ArchiveNode folder(const std::string& name, std::vector<ArchiveNode> children) {
    ArchiveNode node;
    node.name = name;
    node.directory = true;
    node.children = std::move(children);
    return node;
}

// Bytes that pack well but not trivially: text-like runs with a counter in them.
inline std::vector<uint8_t> packableBytes(size_t size, uint32_t seed = 1) {
    std::vector<uint8_t> out;
    out.reserve(size);
    uint32_t x = seed;
    while (out.size() < size) {
        x = x * 1103515245u + 12345u;
        const std::string word = "piece" + std::to_string((x >> 16) % 97) + ",";
        for (char c : word)
            if (out.size() < size) out.push_back(uint8_t(c));
    }
    return out;
}

inline std::vector<uint8_t> noiseBytes(size_t size, uint32_t seed = 7) {
    std::vector<uint8_t> out(size);
    uint32_t x = seed;
    for (uint8_t& b : out) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = uint8_t(x >> 7);
    }
    return out;
}

inline std::vector<uint8_t> readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline std::vector<uint8_t> buildImage(const ArchiveNode& root, const PackOptions& options) {
    std::vector<uint8_t> image;
    std::string error;
    EXPECT_TRUE(buildArchiveImage(root, options, image, error)) << error;
    return image;
}

inline PackOptions optionsFor(int version, bool pack = true) {
    PackOptions options;
    options.version = version;
    options.pack = pack;
    options.threads = 1;
    return options;
}

// A fresh temporary folder per test; the file layer and its archives are reset around it.
class ArchiveFolderTest : public ::testing::Test {
protected:
    fs::path root;
    fs::path before;
    void SetUp() override {
        before = fs::current_path();
        root = fs::temp_directory_path() / ("pebblor-archive-" + std::to_string(getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root);
        resetArchiveLookup();
        setArchiveLookup(true);
        setArchiveExtension("dat");
    }
    void TearDown() override {
        fs::current_path(before);
        resetArchiveLookup();
        setArchiveExtension("dat");
        fs::remove_all(root);
    }
};

}  // namespace archive_test

namespace archive_test {

// A version-5 archive of a table block made by hand (names at its start), header included,
// scrambled with the default key.
inline std::vector<uint8_t> handMadeArchive(std::vector<uint8_t> table, uint32_t fileTable, uint32_t directoryTable) {
    std::vector<uint8_t> image(28, 0);
    auto head32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) image[at + size_t(i)] = uint8_t(v >> (8 * i));
    };
    image[0] = 0x47;
    image[1] = 0x41;
    image[2] = 5;
    head32(4, uint32_t(table.size()));
    head32(8, 28);
    head32(12, 28);
    head32(16, fileTable);
    head32(20, directoryTable);
    head32(24, 65001);
    const ArchiveKey key = makeArchiveKey(nullptr);
    unscramble(image.data(), image.size(), 0, key);
    unscramble(table.data(), table.size(), 0, key);
    image.insert(image.end(), table.begin(), table.end());
    return image;
}

// A version-5 archive made by hand whose directories all share one run of file records, each a
// directory entry pointing at another directory: a tree walk without a limit would take
// directories x entries steps.
inline std::vector<uint8_t> sharedRecordsArchive(uint32_t directories, uint32_t entries) {
    std::vector<uint8_t> table(12, 0);
    table[0] = 1;                       // wordCount 1
    table[2] = 'D';                     // nameSum
    table[4] = 'D';                     // upperName "D"
    table[8] = 'd';                     // writtenName "d"
    const uint32_t fileTable = uint32_t(table.size());
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) table[at + size_t(i)] = uint8_t(v >> (8 * i));
    };
    table.resize(fileTable + size_t(entries) * 44, 0);
    for (uint32_t i = 0; i < entries; ++i) {
        const size_t at = fileTable + size_t(i) * 44;
        put32(at + 4, 0x10);
        put32(at + 32, (i % directories) * 16);
        put32(at + 40, 0xFFFFFFFFu);
    }
    const uint32_t directoryTable = uint32_t(table.size());
    table.resize(directoryTable + size_t(directories) * 16, 0);
    for (uint32_t d = 0; d < directories; ++d) {
        const size_t at = directoryTable + size_t(d) * 16;
        put32(at + 4, d == 0 ? 0xFFFFFFFFu : 0);
        put32(at + 8, entries);
        put32(at + 12, 0);
    }
    return handMadeArchive(table, fileTable, directoryTable);
}

}  // namespace archive_test

namespace archive_test {

// A version-5 archive made by hand: a chain of `levels` folders, each the only entry of the one
// above, all named by one name of `nameLength` letters 'd'. 60000 levels take 3.6 MB.
inline std::vector<uint8_t> folderChainArchive(uint32_t levels, uint32_t nameLength) {
    const uint32_t words = nameLength / 4 + 1;
    std::vector<uint8_t> table(4 + size_t(words) * 8, 0);
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) table[at + size_t(i)] = uint8_t(v >> (8 * i));
    };
    table[0] = uint8_t(words);
    table[1] = uint8_t(words >> 8);
    const uint32_t sum = (uint32_t('D') * nameLength) & 0xFFFF;
    table[2] = uint8_t(sum);
    table[3] = uint8_t(sum >> 8);
    for (uint32_t i = 0; i < nameLength; ++i) {
        table[4 + i] = 'D';
        table[4 + size_t(words) * 4 + i] = 'd';
    }
    const uint32_t fileTable = uint32_t(table.size());
    table.resize(fileTable + size_t(levels) * 44, 0);
    for (uint32_t i = 0; i < levels; ++i) {
        const size_t at = fileTable + size_t(i) * 44;
        put32(at + 4, 0x10);
        put32(at + 32, (i + 1) * 16);   // the folder one level down
        put32(at + 40, 0xFFFFFFFFu);
    }
    const uint32_t directoryTable = uint32_t(table.size());
    table.resize(directoryTable + size_t(levels + 1) * 16, 0);
    for (uint32_t d = 0; d <= levels; ++d) {
        const size_t at = directoryTable + size_t(d) * 16;
        put32(at + 4, d == 0 ? 0xFFFFFFFFu : (d - 1) * 16);
        put32(at + 8, d < levels ? 1 : 0);
        put32(at + 12, d * 44);
    }
    return handMadeArchive(table, fileTable, directoryTable);
}

// An archive of members "a" and "b" (contents "first" and "second") in which "b" is then renamed
// "A": two names the lookup cannot tell apart, as an older tool could write them.
inline std::vector<uint8_t> caseTwinsArchive() {
    std::vector<uint8_t> image = buildImage(folder("", {member("a", "first"), member("b", "second")}), optionsFor(5, false));
    Archive opened;
    std::vector<uint8_t> copy = image;
    EXPECT_EQ(openArchiveImage(opened, copy.data(), copy.size()), 0);
    const uint32_t tableStart = opened.header.tableStart, tableSize = opened.header.tableSize;
    closeArchive(opened);
    const ArchiveKey key = makeArchiveKey(nullptr);
    uint8_t* table = image.data() + tableStart;
    unscramble(table, tableSize, 0, key);
    // Name records of one letter take 12 bytes: "a" at 0, "b" at 12.
    EXPECT_EQ(table[12 + 8], 'b');
    table[12 + 2] = 'A';   // nameSum
    table[12 + 4] = 'A';   // upperName
    table[12 + 8] = 'A';   // writtenName
    unscramble(table, tableSize, 0, key);
    return image;
}

}  // namespace archive_test
