// ArchiveFiles (lookup): which archive serves a path. No archive is found yet.
#include "archive/archive_files.h"

bool resolveArchive(const char*, int&, std::string&) { return false; }
Archive* archiveInSlot(int) { return nullptr; }
void releaseArchive(int) {}
void releaseUnusedArchives() {}
std::unique_ptr<MemberStream> memberOpen(Archive&, const char*) { return nullptr; }
long long memberRead(MemberStream&, void*, size_t) { return -1; }
int memberSeek(MemberStream&, long long, int) { return -1; }
long long memberTell(const MemberStream&) { return -1; }
int memberEof(const MemberStream&) { return -1; }
void memberClose(MemberStream&) {}
