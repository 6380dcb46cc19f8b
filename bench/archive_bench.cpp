// Archive benchmarks: unpack speed and the packer's ratio and speed, side by side with zlib
// (inflate, level 6) and LZ4 (decode, default compression) on the same bytes: the game's own
// data (when the build has made it), a WAV-like and a PNG-like buffer, and a mixed corpus.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "archive/archive_files.h"
#include "archive/archive_writer.h"

#ifdef PEBBLOR_BENCH_PEERS
#include <lz4.h>
#include <zlib.h>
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
    return sets;
}

size_t totalSize(const std::vector<Bytes>& members) {
    size_t n = 0;
    for (const Bytes& m : members) n += m.size();
    return n;
}

// ---- our code -----------------------------------------------------------------------------
struct Packed {
    std::vector<Bytes> blocks;   // empty where the member is stored
    size_t stored = 0;           // bytes in the archive's data area
};

const Packed& packedCorpus(const std::string& name) {
    static std::map<std::string, Packed> cache;
    auto found = cache.find(name);
    if (found != cache.end()) return found->second;
    Packed packed;
    for (const Bytes& member : corpora()[name]) {
        Bytes block;
        if (packBlock(member.data(), member.size(), block)) {
            packed.stored += block.size();
            packed.blocks.push_back(std::move(block));
        } else {
            packed.stored += member.size();
            packed.blocks.emplace_back();
        }
    }
    return cache[name] = std::move(packed);
}

void BM_Pack(benchmark::State& state, const std::string& name) {
    const std::vector<Bytes>& members = corpora()[name];
    size_t stored = 0;
    for (auto _ : state) {
        stored = 0;
        for (const Bytes& member : members) {
            Bytes block;
            stored += packBlock(member.data(), member.size(), block) ? block.size() : member.size();
        }
        benchmark::DoNotOptimize(stored);
    }
    state.SetBytesProcessed(int64_t(state.iterations() * totalSize(members)));
    state.counters["ratio"] = double(stored) / double(totalSize(members));
    state.counters["size"] = double(totalSize(members));
}

// Unpacks the members that are packed; stored members are read as they stand (a copy).
void BM_Unpack(benchmark::State& state, const std::string& name) {
    const std::vector<Bytes>& members = corpora()[name];
    const Packed& packed = packedCorpus(name);
    Bytes out(4 << 20);
    for (auto _ : state) {
        for (size_t i = 0; i < members.size(); ++i) {
            if (out.size() < members[i].size()) out.resize(members[i].size());
            if (packed.blocks[i].empty()) std::memcpy(out.data(), members[i].data(), members[i].size());
            else unpack(packed.blocks[i].data(), packed.blocks[i].size(), out.data(), out.size());
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations() * totalSize(members)));
    state.counters["ratio"] = double(packed.stored) / double(totalSize(members));
}

#ifdef PEBBLOR_BENCH_PEERS
// ---- zlib ---------------------------------------------------------------------------------
void BM_ZlibDeflate6(benchmark::State& state, const std::string& name) {
    const std::vector<Bytes>& members = corpora()[name];
    size_t stored = 0;
    for (auto _ : state) {
        stored = 0;
        for (const Bytes& member : members) stored += zlibCompress(member, 6).size();
        benchmark::DoNotOptimize(stored);
    }
    state.SetBytesProcessed(int64_t(state.iterations() * totalSize(members)));
    state.counters["ratio"] = double(stored) / double(totalSize(members));
}

void BM_ZlibInflate(benchmark::State& state, const std::string& name) {
    const std::vector<Bytes>& members = corpora()[name];
    std::vector<Bytes> deflated;
    size_t stored = 0;
    for (const Bytes& member : members) {
        deflated.push_back(zlibCompress(member, 6));
        stored += deflated.back().size();
    }
    Bytes out(4 << 20);
    for (auto _ : state) {
        for (size_t i = 0; i < members.size(); ++i) {
            if (out.size() < members[i].size()) out.resize(members[i].size());
            uLongf size = uLongf(out.size());
            uncompress(out.data(), &size, deflated[i].data(), uLong(deflated[i].size()));
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations() * totalSize(members)));
    state.counters["ratio"] = double(stored) / double(totalSize(members));
}

// ---- LZ4 ----------------------------------------------------------------------------------
Bytes lz4Compress(const Bytes& in) {
    Bytes out(size_t(LZ4_compressBound(int(in.size()))));
    out.resize(size_t(LZ4_compress_default(reinterpret_cast<const char*>(in.data()), reinterpret_cast<char*>(out.data()),
                                           int(in.size()), int(out.size()))));
    return out;
}

void BM_Lz4Compress(benchmark::State& state, const std::string& name) {
    const std::vector<Bytes>& members = corpora()[name];
    size_t stored = 0;
    for (auto _ : state) {
        stored = 0;
        for (const Bytes& member : members) stored += lz4Compress(member).size();
        benchmark::DoNotOptimize(stored);
    }
    state.SetBytesProcessed(int64_t(state.iterations() * totalSize(members)));
    state.counters["ratio"] = double(stored) / double(totalSize(members));
}

void BM_Lz4Decode(benchmark::State& state, const std::string& name) {
    const std::vector<Bytes>& members = corpora()[name];
    std::vector<Bytes> compressed;
    size_t stored = 0;
    for (const Bytes& member : members) {
        compressed.push_back(lz4Compress(member));
        stored += compressed.back().size();
    }
    Bytes out(4 << 20);
    for (auto _ : state) {
        for (size_t i = 0; i < members.size(); ++i) {
            if (out.size() < members[i].size()) out.resize(members[i].size());
            LZ4_decompress_safe(reinterpret_cast<const char*>(compressed[i].data()), reinterpret_cast<char*>(out.data()),
                                int(compressed[i].size()), int(out.size()));
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations() * totalSize(members)));
    state.counters["ratio"] = double(stored) / double(totalSize(members));
}
#endif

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
        benchmark::RegisterBenchmark(("Unpack/" + name).c_str(), BM_Unpack, name)->Unit(benchmark::kMillisecond);
#ifdef PEBBLOR_BENCH_PEERS
        benchmark::RegisterBenchmark(("ZlibInflate/" + name).c_str(), BM_ZlibInflate, name)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("Lz4Decode/" + name).c_str(), BM_Lz4Decode, name)->Unit(benchmark::kMillisecond);
#endif
        benchmark::RegisterBenchmark(("Pack/" + name).c_str(), BM_Pack, name)->Unit(benchmark::kMillisecond);
#ifdef PEBBLOR_BENCH_PEERS
        benchmark::RegisterBenchmark(("ZlibDeflate6/" + name).c_str(), BM_ZlibDeflate6, name)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("Lz4Compress/" + name).c_str(), BM_Lz4Compress, name)->Unit(benchmark::kMillisecond);
#endif
    }
    return 0;
}
const int registered = registerAll();

}  // namespace
