// ArchiveFiles (writing): builds archives of any version from a tree of files; the packer.
// Used by the archive tool and the tests; the game itself only reads archives.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "archive/archive_files.h"

struct PackOptions {
    int version = 5;                          // 0..5
    bool pack = true;                         // pack members where that makes them smaller (version 2+)
    ArchiveKey key = makeArchiveKey(nullptr); // the default key unless a test asks for another
    uint32_t codePage = 65001;                // names on this system are UTF-8: the default charSet
    int threads = 2;                          // members packed side by side
};

// One entry of the tree to write: a directory with children, or a member whose bytes are in
// `content` or, when `sourcePath` is set, in that file (read when it is written).
struct ArchiveNode {
    std::string name;
    bool directory = false;
    std::vector<uint8_t> content;
    std::string sourcePath;
    std::vector<ArchiveNode> children;
};

struct ArchiveWriteStats {
    uint64_t members = 0;
    uint64_t packedMembers = 0;
    uint64_t contentBytes = 0;   // total size of the members' contents
    uint64_t storedBytes = 0;    // total size of the data area
    uint64_t archiveBytes = 0;
};

// The tree under `directory` (regular files and directories, symbolic links followed).
bool scanDirectoryTree(const std::string& directory, ArchiveNode& root, std::string& error);
bool writeArchiveFile(const ArchiveNode& root, const std::string& archivePath, const PackOptions& options,
                      std::string& error, ArchiveWriteStats* stats = nullptr);
bool buildArchiveImage(const ArchiveNode& root, const PackOptions& options, std::vector<uint8_t>& image,
                       std::string& error, ArchiveWriteStats* stats = nullptr);

// Packs `size` bytes into one block (head included). False when the block would not be smaller
// than the content, or the content is too large for the format: store it unpacked then.
bool packBlock(const uint8_t* data, size_t size, std::vector<uint8_t>& block);
