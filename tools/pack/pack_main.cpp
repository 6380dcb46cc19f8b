// pebblor-pack: writes archives for the game and reads them back through the game's file layer.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "archive/archive_files.h"
#include "archive/archive_walk.h"
#include "archive/archive_writer.h"
#include "archive/file_layer.h"

namespace {

// A command-line tool that packs a directory tree into an archive and lists, checks, prints or
// unpacks what an archive holds. The entry point picks a command by its name and argument count,
// and the command's result becomes the exit status. Packing scans a tree of nodes, optionally
// prunes it to a list, and hands it to the writer. The list, verify and extract commands walk an
// open archive with a callback that returns false to stop. Results go to standard output, while
// messages and the packing summary go to standard error, so piped content stays unmixed.
const char* usageText =
    "usage:\n"
    "  pebblor-pack create [--version V] [--store] [--only LIST] ARCHIVE DIR\n"
    "      pack the tree under DIR into ARCHIVE (version 5 unless V, 0-5, is given);\n"
    "      members are packed where that makes them smaller, never with --store;\n"
    "      with --only, just the files LIST names (one path a line, absolute or under DIR)\n"
    "  pebblor-pack list ARCHIVE           every entry, one path per line, directories ending in '/'\n"
    "  pebblor-pack cat ARCHIVE MEMBER     the member's content on standard output\n"
    "  pebblor-pack verify ARCHIVE         read every member; report the first that fails\n"
    "  pebblor-pack extract ARCHIVE DIR    write every member under DIR (which must not exist yet)\n"
    "  pebblor-pack read PATH              open PATH as the game does and copy it to standard output\n"
    "  pebblor-pack key                    the default key and the fallback key's byte\n";

// Returns 2 so that callers can write "return usage()"; a wrong command line is thus told apart
// from work that failed, which gives 1.
int usage() {
    std::fputs(usageText, stderr);
    return 2;
}

// Copies in 64 KiB pieces until a read gives 0, the end; a negative count or a short write is a
// failure. Output may still sit in the stdio buffer on return, which is why main flushes.
bool copyStream(StreamHandle handle) {
    std::vector<uint8_t> buffer(1 << 16);
    for (;;) {
        const long long got = streamRead(buffer.data(), 1, buffer.size(), handle);
        if (got < 0) return false;
        if (got == 0) return true;
        if (std::fwrite(buffer.data(), 1, size_t(got), stdout) != size_t(got)) return false;
    }
}

// A null out reads and discards the content: verify uses that to run a member through to its end
// without writing it anywhere.
bool copyMember(MemberStream& stream, FILE* out) {
    std::vector<uint8_t> buffer(1 << 16);
    for (;;) {
        const long long got = memberRead(stream, buffer.data(), buffer.size());
        if (got < 0) return false;
        if (got == 0) return true;
        if (out && std::fwrite(buffer.data(), 1, size_t(got), out) != size_t(got)) return false;
    }
}

// Keeps only the files a list names (a build packs what its generators made, nothing stale).
bool keepListed(ArchiveNode& node, const std::set<std::string>& listed) {
    // The children are pruned depth first and the survivors moved into a new vector, keeping their
    // order. Source paths must already be in normalised form, or nothing matches. A directory left
    // without children is dropped, including one that was empty on disk.
    std::vector<ArchiveNode> kept;
    for (ArchiveNode& child : node.children) {
        if (child.directory) {
            if (keepListed(child, listed)) kept.push_back(std::move(child));
        } else if (listed.count(child.sourcePath)) {
            kept.push_back(std::move(child));
        }
    }
    node.children = std::move(kept);
    return !node.children.empty();
}

// Listed and scanned paths are compared in one form: absolute, without "." or "..".
std::string normalise(const std::string& path) {
    // Works on the text alone, without following links, so a path that does not exist can be
    // normalised too: "/w/a/../b/./c" becomes "/w/b/c". Relative paths start from the working
    // directory.
    return std::filesystem::absolute(std::filesystem::path(path)).lexically_normal().string();
}

int create(int argc, char** argv) {
    PackOptions options;
    std::string only;
    int i = 2;
    // Options end at the first argument without a leading "--". For "create --version 3 out.dat
    // tree", argc is 6; the option takes i from 2 to 3 for its value, the loop steps to 4, and the
    // two arguments left are the archive and the directory.
    for (; i < argc && argv[i][0] == '-' && argv[i][1] == '-'; ++i) {
        const std::string flag = argv[i];
        if (flag == "--store") {
            options.pack = false;
        } else if (flag == "--version" && i + 1 < argc) {
            const std::string v = argv[++i];
            // Exactly one digit is accepted, so "10" and an empty value are refused along with 6
            // and above.
            if (v.size() != 1 || v[0] < '0' || v[0] > '5') return usage();
            options.version = v[0] - '0';
        } else if (flag == "--only" && i + 1 < argc) {
            only = argv[++i];
        } else {
            // Reached by an unknown option and also by --version or --only standing last with no
            // value after it.
            return usage();
        }
    }
    if (argc - i != 2) return usage();
    const std::string archivePath = argv[i];
    std::string directory = argv[i + 1];
    while (directory.size() > 1 && directory.back() == '/') directory.pop_back();
    ArchiveNode root;
    std::string error;
    if (!scanDirectoryTree(directory, root, error)) {
        std::fprintf(stderr, "pebblor-pack: %s\n", error.c_str());
        return 1;
    }
    if (!only.empty()) {
        std::ifstream list(only);
        if (!list) {
            std::fprintf(stderr, "pebblor-pack: cannot read the list %s\n", only.c_str());
            return 1;
        }
        std::set<std::string> listed;
        for (std::string line; std::getline(list, line);) {
            if (line.empty()) continue;
            // A relative line is joined to the packed directory, not the working directory: with
            // DIR "out", "gfx/a.png" is looked for as "out/gfx/a.png". The set absorbs lines that
            // repeat a file.
            listed.insert(normalise(line[0] == '/' ? line : directory + "/" + line));
        }
        // An explicit stack replaces recursion. The stored pointers point into the children
        // vectors, so no vector of the tree may grow or shrink during this walk; only the source
        // paths are rewritten.
        std::vector<ArchiveNode*> nodes{&root};
        while (!nodes.empty()) {   // compare normalised paths
            ArchiveNode* node = nodes.back();
            nodes.pop_back();
            for (ArchiveNode& child : node->children) {
                if (child.directory) nodes.push_back(&child);
                else child.sourcePath = normalise(child.sourcePath);
            }
        }
        // Every listed file under DIR must be there: a missing one is a build that went wrong.
        std::set<std::string> present;
        // This second walk must come after the paths are normalised and before keepListed prunes
        // the tree, since it records what the scan really found.
        std::vector<const ArchiveNode*> all{&root};
        while (!all.empty()) {
            const ArchiveNode* node = all.back();
            all.pop_back();
            for (const ArchiveNode& child : node->children) {
                if (child.directory) all.push_back(&child);
                else present.insert(child.sourcePath);
            }
        }
        std::string base = normalise(directory);
        // The closing slash keeps a sibling from matching as a prefix: "/w/data/" does not match
        // "/w/data2/x", while "/w/data" would.
        if (base.empty() || base.back() != '/') base += '/';
        for (const std::string& path : listed) {
            // Listed files outside the directory are passed over without an error, so a list may
            // name more than this one tree.
            if (path.compare(0, base.size(), base) == 0 && !present.count(path)) {
                std::fprintf(stderr, "pebblor-pack: the listed file %s is missing\n", path.c_str());
                return 1;
            }
        }
        // The result is ignored for the root: if nothing is left, the root simply goes to the
        // writer without children.
        keepListed(root, listed);
    }
    options.threads = 4;
    ArchiveWriteStats stats;
    if (!writeArchiveFile(root, archivePath, options, error, &stats)) {
        std::fprintf(stderr, "pebblor-pack: %s\n", error.c_str());
        return 1;
    }
    std::fprintf(stderr, "pebblor-pack: %s: %llu members (%llu packed), %llu bytes of content in %llu bytes\n",
                 archivePath.c_str(), (unsigned long long)stats.members, (unsigned long long)stats.packedMembers,
                 (unsigned long long)stats.contentBytes, (unsigned long long)stats.archiveBytes);
    return 0;
}

// On false the message is already printed and callers return at once without closing; after true
// the caller owes a closeArchive on every way out.
bool openOrComplain(Archive& archive, const char* path) {
    if (openArchive(archive, path) == 0) return true;
    std::fprintf(stderr, "pebblor-pack: %s cannot be opened as an archive\n", path);
    return false;
}

// Entries are printed as the walk reaches them, so a broken archive still shows those before the
// problem, and then the status is 1.
int list(const char* path) {
    Archive archive;
    if (!openOrComplain(archive, path)) return 1;
    const WalkResult result = walkArchive(archive, [](const std::string& name, const ArchiveEntry& entry) {
        std::printf("%s%s\n", name.c_str(), entry.record.isDirectory() ? "/" : "");
        return true;
    });
    closeArchive(archive);
    if (result != WalkResult::Done) std::fprintf(stderr, "pebblor-pack: %s has %s\n", path, walkProblem(result));
    return result == WalkResult::Done ? 0 : 1;
}

// The member the walk reached, opened by its own record; the lookup must find that same record
// under its path, or the game would read something else (or nothing) there.
std::string openWalkedMember(Archive& archive, const std::string& name, const ArchiveEntry& entry,
                             std::unique_ptr<MemberStream>& stream) {
    if (!lookupFindsRecord(archive, name, entry.record))
        return "the lookup of " + name + " finds another entry or none (names that differ only in case?)";
    // An empty result means the stream is open and the caller must close it with memberClose; any
    // other result is the message to report, and no stream was opened.
    stream = memberOpenRecord(archive, entry.record, name.c_str());
    return stream ? "" : "the member " + name + " is damaged";
}

int verify(const char* path) {
    Archive archive;
    if (!openOrComplain(archive, path)) return 1;
    std::string problem;
    size_t members = 0;
    const WalkResult result = walkArchive(archive, [&](const std::string& name, const ArchiveEntry& entry) {
        if (entry.record.isDirectory()) return true;
        std::unique_ptr<MemberStream> stream;
        problem = openWalkedMember(archive, name, entry, stream);
        // The order matters: the stream may be null when a problem is already set. Reading to the
        // end without an error is not enough; a member recorded as 1000 bytes whose stream ends at
        // 900 also counts as damaged.
        if (problem.empty() && !(copyMember(*stream, nullptr) && memberTell(*stream) == entry.record.dataSize))
            problem = "the member " + name + " is damaged";
        if (stream) memberClose(*stream);
        ++members;
        return problem.empty();
    });
    closeArchive(archive);
    if (result != WalkResult::Done) {
        // A callback that stops the walk has filled in the problem; if it is empty, the walk
        // itself failed and walkProblem supplies the words.
        std::fprintf(stderr, "pebblor-pack: %s: %s\n", path, problem.empty() ? walkProblem(result) : problem.c_str());
        return 1;
    }
    std::printf("%zu members read\n", members);
    return 0;
}

// A name from an archive becomes a file name only if it is one plain component.
bool safeComponent(const std::string& name) {
    // A zero byte has to be refused because c_str() would end the path there: a name of "a", a
    // zero byte and "b" would be created as plain "a".
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\\') == std::string::npos && name.find('\0') == std::string::npos;
}

int extract(const char* path, const char* directory) {
    Archive archive;
    if (!openOrComplain(archive, path)) return 1;
    // mkdir fails if the directory exists, so extraction begins in an empty one. It makes a single
    // level, so the parent must exist. Whatever was written before a later failure stays on disk.
    if (mkdir(directory, 0777) != 0) {
        std::fprintf(stderr, "pebblor-pack: cannot create the directory %s (it must not exist yet)\n", directory);
        closeArchive(archive);
        return 1;
    }
    std::string problem;
    const WalkResult result = walkArchive(archive, [&](const std::string& name, const ArchiveEntry& entry) {
        if (!safeComponent(entry.name)) {
            problem = "the entry " + name + " is not a plain name";
            return false;
        }
        const std::string target = std::string(directory) + "/" + name;
        if (entry.record.isDirectory()) {
            // Also fails when an earlier entry already made something under this name, which ends
            // the extraction instead of merging the two.
            if (mkdir(target.c_str(), 0777) != 0) problem = "cannot create " + target;
            return problem.empty();
        }
        std::unique_ptr<MemberStream> stream;
        problem = openWalkedMember(archive, name, entry, stream);
        if (!problem.empty()) return false;
        // A new file only: never one that is there already, never through a link.
        const int fd = open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        FILE* out = fd >= 0 ? fdopen(fd, "wb") : nullptr;
        // After a successful fdopen, fclose closes the descriptor as well; only when fdopen fails
        // must it be closed by hand.
        if (!out && fd >= 0) close(fd);
        bool ok = out && copyMember(*stream, out);
        // fclose stands first so that it runs even after a failed copy, and its result counts
        // because buffered bytes may not reach the disk until then.
        if (out) ok = (std::fclose(out) == 0) && ok;
        memberClose(*stream);
        if (!ok) problem = "cannot write " + target;
        return ok;
    });
    closeArchive(archive);
    if (result != WalkResult::Done) {
        std::fprintf(stderr, "pebblor-pack: %s: %s\n", path, problem.empty() ? walkProblem(result) : problem.c_str());
        return 1;
    }
    return 0;
}

int cat(const char* path, const char* member) {
    Archive archive;
    if (!openOrComplain(archive, path)) return 1;
    std::unique_ptr<MemberStream> stream = memberOpen(archive, member);
    if (!stream) {
        std::fprintf(stderr, "pebblor-pack: %s: no member %s (or it is damaged)\n", path, member);
        closeArchive(archive);
        return 1;
    }
    // Content is sent as it is read, so a member that fails midway has already put its first part
    // on standard output; only the status and message tell.
    const bool ok = copyMember(*stream, stdout);
    memberClose(*stream);
    closeArchive(archive);
    if (!ok) std::fprintf(stderr, "pebblor-pack: %s: the member %s cannot be read\n", path, member);
    return ok ? 0 : 1;
}

int read(const char* path) {
    // Both settings are made before streamOpen, because they govern how the file layer resolves
    // the path it is given.
    setArchiveLookup(true);
    setArchiveExtension("dat");
    const StreamHandle handle = streamOpen(path, false, true, false);
    if (handle == 0) {
        std::fprintf(stderr, "pebblor-pack: %s not found\n", path);
        return 1;
    }
    const bool ok = copyStream(handle);
    streamClose(handle);
    if (!ok) std::fprintf(stderr, "pebblor-pack: %s cannot be read\n", path);
    return ok ? 0 : 1;
}

int key() {
    const ArchiveKey key = makeArchiveKey(nullptr);
    std::printf("default ");
    for (uint8_t b : key.bytes) std::printf("%02x", b);
    // Only the first byte of the fallback key is printed, whereas the default key is printed
    // whole, two hex digits a byte.
    std::printf("\nfallback %02x\n", fallbackArchiveKey().bytes[0]);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    const std::string command = argv[1];
    int status;
    if (command == "create") status = create(argc, argv);
    else if (command == "list" && argc == 3) status = list(argv[2]);
    else if (command == "verify" && argc == 3) status = verify(argv[2]);
    else if (command == "cat" && argc == 4) status = cat(argv[2], argv[3]);
    else if (command == "extract" && argc == 4) status = extract(argv[2], argv[3]);
    else if (command == "read" && argc == 3) status = read(argv[2]);
    else if (command == "key" && argc == 2) status = key();
    else return usage();
    // A full disk or closed pipe may show up only when the buffer is flushed, so success turns
    // into 1 here; a status that already reports a failure is kept.
    if (std::fflush(stdout) != 0 && status == 0) status = 1;
    return status;
}
