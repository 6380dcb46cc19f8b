// ArchiveFiles (walking): every entry of an archive, depth first in table order, for the archive
// tool and its fuzz target. The walk keeps one path buffer and no recursion, and bounds how deep
// and how long a path may get, so a hostile table can neither overflow the stack nor the memory.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "archive/archive_files.h"

constexpr size_t MaxWalkDepth = 256;         // folders within folders
constexpr size_t MaxWalkPathLength = 4096;   // bytes of a whole member path

enum class WalkResult {
    Done,
    Stopped,         // the visitor said stop
    Damaged,         // a table that loops, shares records between folders, or cannot be read
    TooDeep,         // more than MaxWalkDepth folders in a chain
    PathTooLong,     // a path of more than MaxWalkPathLength bytes
};

// `path` is the entry's path from the root with '/' between the names as written; the visitor
// returns false to stop the walk.
using WalkVisitor = std::function<bool(const std::string& path, const ArchiveEntry& entry)>;
WalkResult walkArchive(const Archive& archive, const WalkVisitor& visit);
const char* walkProblem(WalkResult result);   // a few words for a message

// Whether the lookup of `path` finds exactly the record the walk reached there (names that
// differ only in case, or that hold a separator, send the lookup elsewhere).
bool lookupFindsRecord(Archive& archive, const std::string& path, const FileRecord& record);
