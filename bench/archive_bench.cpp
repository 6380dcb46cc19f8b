// Archive benchmarks: unpack speed and the packer's ratio and speed, side by side with the coder as
// it was before (bench/archive_coder_before.cpp) and with zlib (level 6), LZ4 (default), LZ4HC
// (level 9) and zstd (level 1) on the same bytes, member by member as an archive holds them:
//   game   every file of the build's Data/ (when the build has made it);
//   real   real files of this machine, picked when the benchmark starts: the C headers directly in
//          /usr/include (up to 3 MiB), the text files of /usr/share/doc (copyright notices and
//          the like, up to 3 MiB) and the first 4 MiB of one program from /usr/bin;
//   text   those text files of /usr/share/doc alone;
//   mixed  a synthetic corpus of WAV-like sound, pictures' raw pixels, a PNG-like deflated picture
//          and 50 map texts; wav and png one such sound and one such picture.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "archive/archive_files.h"
#include "archive/archive_writer.h"
#include "bench/archive_coder_before.h"

#ifdef PEBBLOR_BENCH_PEERS
#include <lz4.h>
#include <lz4hc.h>
#include <zlib.h>
#include <zstd.h>
#endif

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

uint32_t nextRandom(uint32_t& x) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
}

// 16-bit stereo PCM of a few detuned tones with a little noise and some silence, as the
// game's music and effects are.
Bytes wavLike(size_t seconds) {
    const size_t frames = 44100 * seconds;
    Bytes out(44 + frames * 4);
    std::memcpy(out.data(), "RIFF\0\0\0\0WAVEfmt ", 16);
    uint32_t seed = 99;
    for (size_t i = 0; i < frames; ++i) {
        const double t = double(i) / 44100.0;
        const bool silent = (i / 22050) % 7 == 6;
        double v = silent ? 0.0
                          : 0.30 * std::sin(2 * M_PI * 220.0 * t) + 0.20 * std::sin(2 * M_PI * 331.0 * t) +
                                0.10 * std::sin(2 * M_PI * 443.5 * t) * std::exp(-std::fmod(t, 0.5) * 6);
        if (!silent) v += (double(nextRandom(seed) % 1000) - 500.0) / 50000.0;
        const int16_t s = int16_t(std::lround(v * 20000.0));
        for (int c = 0; c < 2; ++c) {
            out[44 + i * 4 + size_t(c) * 2] = uint8_t(s);
            out[44 + i * 4 + size_t(c) * 2 + 1] = uint8_t(uint16_t(s) >> 8);
        }
    }
    return out;
}

// A picture's pixels: flat fills, shaded cells and outlines, 32 bits a pixel; `grain` adds the
// per-pixel variation that drawn artwork (shading, anti-aliasing) has.
Bytes pixelsLike(int width, int height, int grain = 0) {
    Bytes out(size_t(width) * size_t(height) * 4);
    uint32_t seed = 12345;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &out[(size_t(y) * size_t(width) + size_t(x)) * 4];
            const bool cell = ((x / 32) + (y / 32)) % 3 == 0;
            const bool edge = x % 32 == 0 || y % 32 == 0;
            p[0] = edge ? 20 : cell ? uint8_t(x) : 200;
            p[1] = edge ? 20 : cell ? uint8_t(y) : 120;
            p[2] = edge ? 20 : 60;
            p[3] = cell || edge ? 255 : 0;
            if (grain && cell)
                for (int c = 0; c < 3; ++c) p[c] = uint8_t(p[c] + nextRandom(seed) % uint32_t(grain));
        }
    return out;
}

#ifdef PEBBLOR_BENCH_PEERS
Bytes zlibCompress(const Bytes& in, int level) {
    uLongf size = compressBound(uLong(in.size()));
    Bytes out(size);
    compress2(out.data(), &size, in.data(), uLong(in.size()), level);
    out.resize(size);
    return out;
}
#endif

// A PNG stores its pixels deflated: near enough to incompressible for a second packer.
Bytes pngLike() {
    const Bytes pixels = pixelsLike(800, 640, 24);
#ifdef PEBBLOR_BENCH_PEERS
    Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    const Bytes deflated = zlibCompress(pixels, 9);
    out.insert(out.end(), deflated.begin(), deflated.end());
    return out;
#else
    return pixels;
#endif
}

Bytes mapLike(uint32_t seed) {
    std::string text;
    uint32_t x = seed;
    for (int r = 0; r < 20; ++r) {
        for (int c = 0; c < 25; ++c) text += std::to_string(nextRandom(x) % 4 == 0 ? nextRandom(x) % 12 : 0) + ",";
        text += "\r\n";
    }
    for (int i = 0; i < 40; ++i) text += std::to_string(nextRandom(x) % 800) + "," + std::to_string(nextRandom(x) % 640) + ",7,\r\n";
    return Bytes(text.begin(), text.end());
}

Bytes readWhole(const fs::path& path, size_t most = SIZE_MAX) {
    std::ifstream in(path, std::ios::binary);
    Bytes bytes(std::istreambuf_iterator<char>(in), {});
    if (bytes.size() > most) bytes.resize(most);
    return bytes;
}

// Regular files under `folder` (its subfolders too when `deep`) that `wanted` accepts, in name
// order, up to `budget` bytes in all; so the same machine gives the same corpus every run.
template <class Wanted>
std::vector<Bytes> filesOf(const fs::path& folder, bool deep, size_t budget, Wanted wanted) {
    std::vector<fs::path> paths;
    std::error_code ignored;
    if (!fs::is_directory(folder, ignored)) return {};
    auto consider = [&](const fs::directory_entry& entry) {
        if (entry.is_regular_file(ignored) && !entry.is_symlink(ignored) && wanted(entry.path())) paths.push_back(entry.path());
    };
    if (deep)
        for (const auto& entry : fs::recursive_directory_iterator(folder, fs::directory_options::skip_permission_denied, ignored)) consider(entry);
    else
        for (const auto& entry : fs::directory_iterator(folder, ignored)) consider(entry);
    std::sort(paths.begin(), paths.end());
    std::vector<Bytes> files;
    size_t total = 0;
    for (const fs::path& path : paths) {
        Bytes bytes = readWhole(path);
        if (bytes.empty() || total + bytes.size() > budget) continue;
        total += bytes.size();
        files.push_back(std::move(bytes));
    }
    return files;
}

std::vector<Bytes> headersOfTheSystem() {
    return filesOf("/usr/include", false, 3u << 20, [](const fs::path& p) { return p.extension() == ".h"; });
}

// Plain text: no compressed files (.gz, .bz2, .xz) and none with a NUL byte in its first KiB.
std::vector<Bytes> textFilesOfTheSystem() {
    return filesOf("/usr/share/doc", true, 3u << 20, [](const fs::path& p) {
        const std::string ext = p.extension().string();
        if (ext == ".gz" || ext == ".bz2" || ext == ".xz" || ext == ".zst" || ext == ".html") return false;
        const Bytes head = readWhole(p, 1024);
        return std::find(head.begin(), head.end(), 0) == head.end();
    });
}

Bytes programOfTheSystem() {
    for (const char* name : {"/usr/bin/cmake", "/usr/bin/perl", "/usr/bin/bash"}) {
        Bytes bytes = readWhole(name, 4u << 20);
        if (!bytes.empty()) return bytes;
    }
    return {};
}

// The corpora: each a list of members, as an archive holds them.
std::map<std::string, std::vector<Bytes>>& corpora() {
    static std::map<std::string, std::vector<Bytes>> sets;
    if (!sets.empty()) return sets;
    sets["wav"] = {wavLike(8)};
    sets["png"] = {pngLike()};
    std::vector<Bytes> mixed = {wavLike(6), wavLike(1), pngLike(), pixelsLike(800, 640), pixelsLike(256, 256, 8)};
    for (uint32_t i = 1; i <= 50; ++i) mixed.push_back(mapLike(i));
    sets["mixed"] = mixed;
    const fs::path data = fs::path(PEBBLOR_BINARY_DIR) / "Data";
    std::vector<Bytes> game;
    if (fs::exists(data))
        for (const auto& entry : fs::recursive_directory_iterator(data)) {
            if (!entry.is_regular_file()) continue;
            std::ifstream in(entry.path(), std::ios::binary);
            game.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
    if (!game.empty()) sets["game"] = game;
    std::vector<Bytes> docs = textFilesOfTheSystem(), real = headersOfTheSystem();
    real.insert(real.end(), docs.begin(), docs.end());
    if (Bytes program = programOfTheSystem(); !program.empty()) real.push_back(std::move(program));
    if (!docs.empty()) sets["text"] = docs;
    if (!real.empty()) sets["real"] = real;
    return sets;
}

size_t totalSize(const std::vector<Bytes>& members) {
    size_t n = 0;
    for (const Bytes& m : members) n += m.size();
    return n;
}

// ---- the codecs ---------------------------------------------------------------------------
// A codec packs one member into a block (false: the member is stored as it is, which the archive's
// own coder does when packing does not pay) and unpacks a block into a buffer of the member's size.
struct Codec {
    const char* packName;
    const char* unpackName;
    bool (*pack)(const Bytes& in, Bytes& block);
    void (*unpack)(const Bytes& block, uint8_t* out, size_t size);
};

bool packNow(const Bytes& in, Bytes& block) { return packBlock(in.data(), in.size(), block); }
void unpackNow(const Bytes& block, uint8_t* out, size_t size) { unpack(block.data(), block.size(), out, size); }
bool packBefore(const Bytes& in, Bytes& block) { return coder_before::packBlockBefore(in.data(), in.size(), block); }
void unpackBefore(const Bytes& block, uint8_t* out, size_t size) {
    coder_before::unpackBefore(block.data(), block.size(), out, size);
}

#ifdef PEBBLOR_BENCH_PEERS
bool zlibPack(const Bytes& in, Bytes& block) {
    block = zlibCompress(in, 6);
    return true;
}
void zlibUnpack(const Bytes& block, uint8_t* out, size_t size) {
    uLongf got = uLongf(size);
    uncompress(out, &got, block.data(), uLong(block.size()));
}
bool lz4Pack(const Bytes& in, Bytes& block) {
    block.resize(size_t(LZ4_compressBound(int(in.size()))));
    block.resize(size_t(LZ4_compress_default(reinterpret_cast<const char*>(in.data()), reinterpret_cast<char*>(block.data()),
                                             int(in.size()), int(block.size()))));
    return true;
}
bool lz4HcPack(const Bytes& in, Bytes& block) {
    block.resize(size_t(LZ4_compressBound(int(in.size()))));
    block.resize(size_t(LZ4_compress_HC(reinterpret_cast<const char*>(in.data()), reinterpret_cast<char*>(block.data()),
                                        int(in.size()), int(block.size()), LZ4HC_CLEVEL_DEFAULT)));
    return true;
}
void lz4Unpack(const Bytes& block, uint8_t* out, size_t size) {
    LZ4_decompress_safe(reinterpret_cast<const char*>(block.data()), reinterpret_cast<char*>(out), int(block.size()), int(size));
}
bool zstdPack(const Bytes& in, Bytes& block) {
    block.resize(ZSTD_compressBound(in.size()));
    block.resize(ZSTD_compress(block.data(), block.size(), in.data(), in.size(), 1));
    return true;
}
void zstdUnpack(const Bytes& block, uint8_t* out, size_t size) { ZSTD_decompress(out, size, block.data(), block.size()); }
#endif

const std::vector<Codec>& codecs() {
    static const std::vector<Codec> all = {
        {"Pack", "Unpack", packNow, unpackNow},
        {"PackBefore", "UnpackBefore", packBefore, unpackBefore},
#ifdef PEBBLOR_BENCH_PEERS
        {"ZlibDeflate6", "ZlibInflate", zlibPack, zlibUnpack},
        {"Lz4Compress", "Lz4Decode", lz4Pack, lz4Unpack},
        {"Lz4HcCompress", "Lz4HcDecode", lz4HcPack, lz4Unpack},
        {"Zstd1Compress", "ZstdDecode", zstdPack, zstdUnpack},
#endif
    };
    return all;
}

struct Packed {
    std::vector<Bytes> blocks;   // empty where the member is stored
    size_t stored = 0;           // bytes in the archive's data area
};

const Packed& packedCorpus(const Codec& codec, const std::string& name) {
    static std::map<std::string, Packed> cache;
    const std::string key = std::string(codec.packName) + "/" + name;
    auto found = cache.find(key);
    if (found != cache.end()) return found->second;
    Packed packed;
    for (const Bytes& member : corpora()[name]) {
        Bytes block;
        if (codec.pack(member, block)) {
            packed.stored += block.size();
            packed.blocks.push_back(std::move(block));
        } else {
            packed.stored += member.size();
            packed.blocks.emplace_back();
        }
    }
    return cache[key] = std::move(packed);
}

void BM_Pack(benchmark::State& state, const Codec* codec, const std::string& name) {
    const std::vector<Bytes>& members = corpora()[name];
    size_t stored = 0;
    for (auto _ : state) {
        stored = 0;
        for (const Bytes& member : members) {
            Bytes block;
            stored += codec->pack(member, block) ? block.size() : member.size();
        }
        benchmark::DoNotOptimize(stored);
    }
    state.SetBytesProcessed(int64_t(state.iterations() * totalSize(members)));
    state.counters["ratio"] = double(stored) / double(totalSize(members));
    state.counters["size"] = double(totalSize(members));
    state.counters["members"] = double(members.size());
}

// Unpacks the members that are packed; stored members are read as they stand (a copy). The first
// pass checks that every member comes back whole.
void BM_Unpack(benchmark::State& state, const Codec* codec, const std::string& name) {
    const std::vector<Bytes>& members = corpora()[name];
    const Packed& packed = packedCorpus(*codec, name);
    Bytes out(4 << 20);
    auto unpackAll = [&](bool check) {
        for (size_t i = 0; i < members.size(); ++i) {
            if (out.size() < members[i].size()) out.resize(members[i].size());
            if (packed.blocks[i].empty()) std::memcpy(out.data(), members[i].data(), members[i].size());
            else codec->unpack(packed.blocks[i], out.data(), members[i].size());
            benchmark::DoNotOptimize(out.data());
            if (check && std::memcmp(out.data(), members[i].data(), members[i].size()) != 0) return false;
        }
        return true;
    };
    if (!unpackAll(true)) {
        state.SkipWithError("a member did not come back whole");
        return;
    }
    for (auto _ : state) unpackAll(false);
    state.SetBytesProcessed(int64_t(state.iterations() * totalSize(members)));
    state.counters["ratio"] = double(packed.stored) / double(totalSize(members));
}

// Unscrambling, which every stored byte of an archive goes through.
void BM_Unscramble(benchmark::State& state) {
    Bytes bytes(1 << 20, 0x5A);
    const ArchiveKey key = makeArchiveKey(nullptr);
    for (auto _ : state) {
        unscramble(bytes.data(), bytes.size(), 7, key);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations() * bytes.size()));
}
BENCHMARK(BM_Unscramble);

// Registered at start-up, per corpus, so that the same bytes meet every codec in one run.
int registerAll() {
    for (const auto& [name, members] : corpora()) {
        (void)members;
        for (const Codec& codec : codecs())
            benchmark::RegisterBenchmark((std::string(codec.unpackName) + "/" + name).c_str(), BM_Unpack, &codec, name)
                ->Unit(benchmark::kMillisecond);
        for (const Codec& codec : codecs())
            benchmark::RegisterBenchmark((std::string(codec.packName) + "/" + name).c_str(), BM_Pack, &codec, name)
                ->Unit(benchmark::kMillisecond);
    }
    return 0;
}
const int registered = registerAll();

}  // namespace
