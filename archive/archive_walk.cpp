// ArchiveFiles (walking): the whole tree of an archive without recursion.
#include "archive/archive_walk.h"

#include <set>
#include <vector>

namespace {

// One folder on the way down: its entries, the next one to visit, and where its part of the path
// begins in the one path buffer.
struct Level {
    std::vector<ArchiveEntry> entries;
    size_t next = 0;
    size_t pathLength = 0;
};

}  // namespace

// Depth first, each folder before its contents: an entry is visited, then its folder's list goes
// on top of the stack and is finished before the next sibling. The visitor gets the shared path
// buffer, whose text changes as the walk goes on.
WalkResult walkArchive(const Archive& archive, const WalkVisitor& visit) {
    // Offset 0 is the root's list, so a folder that points back to it, or to one already entered,
    // ends the walk instead of looping.
    std::set<uint32_t> seen{0};
    // Lists at different offsets may still overlap, so the entries listed in total are also held
    // to the number of records the table has room for.
    const uint64_t mostRecords = archive.table.size() / FileRecordSize(archive.header.version);
    uint64_t visited = 0;
    std::vector<Level> levels(1);
    if (!listDirectory(archive, 0, levels[0].entries)) return WalkResult::Damaged;
    visited += levels[0].entries.size();
    if (visited > mostRecords) return WalkResult::Damaged;
    std::string path;
    while (!levels.empty()) {
        Level& level = levels.back();
        if (level.next == level.entries.size()) {
            path.resize(levels.size() > 1 ? levels[levels.size() - 2].pathLength : 0);
            levels.pop_back();
            continue;
        }
        const ArchiveEntry& entry = level.entries[level.next++];
        path.resize(level.pathLength);
        if (path.size() + entry.name.size() > MaxWalkPathLength) return WalkResult::PathTooLong;
        path += entry.name;
        if (!visit(path, entry)) return WalkResult::Stopped;
        if (!entry.record.isDirectory()) continue;
        // The root counts as a level, and the visitor has already seen the folder that is refused
        // here.
        if (levels.size() >= MaxWalkDepth) return WalkResult::TooDeep;
        if (!seen.insert(entry.record.dataOffset).second) return WalkResult::Damaged;
        Level down;
        if (!listDirectory(archive, entry.record.dataOffset, down.entries)) return WalkResult::Damaged;
        visited += down.entries.size();
        if (visited > mostRecords) return WalkResult::Damaged;
        path += '/';
        // Includes the slash: inside "a/b" it is 4, where each entry's name starts.
        down.pathLength = path.size();
        // Growing the vector may move its elements, which would leave both references dangling.
        levels.push_back(std::move(down));   // `level` and `entry` are not used after this
    }
    return WalkResult::Done;
}

const char* walkProblem(WalkResult result) {
    switch (result) {
    case WalkResult::Done: return "";
    case WalkResult::Stopped: return "stopped";
    case WalkResult::Damaged: return "a damaged table";
    case WalkResult::TooDeep: return "folders nested deeper than the tool follows";
    case WalkResult::PathTooLong: return "a path longer than the tool follows";
    }
    return "";
}

// False also when the path leads to a different record, as its fields must match too.
bool lookupFindsRecord(Archive& archive, const std::string& path, const FileRecord& record) {
    FileRecord found;
    if (!findMember(archive, path.c_str(), found)) return false;
    return found.nameOffset == record.nameOffset && found.dataOffset == record.dataOffset &&
           found.dataSize == record.dataSize && found.packedSize == record.packedSize &&
           found.attributes == record.attributes;
}
