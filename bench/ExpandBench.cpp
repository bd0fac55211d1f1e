// Expansion of compressed track images into a raw file, beside memcpy of the same 1.44 MB.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <string>

#include "FullImage.h"
#include "fixtures/ImageWriters.h"
#include "platform/FileHandle.h"
#include "session/FloppyImg.h"

namespace {

using dravik::fixtures::TBytes;

// Names carry the process id, so runs side by side never share files.
std::string Scratch(const std::string& name) { return "/tmp/dravik-bench-" + std::to_string(getpid()) + "-" + name; }

// Expands the track image made of raw, once per iteration, into a file in /tmp.
void Expand(benchmark::State& state, const TBytes& raw) {
  const std::string source = Scratch("source.img");
  const std::string dest = Scratch("dest.raw");
  {
    TBytes image = dravik::fixtures::WriteTrackImage(raw, 18, 79);
    FILE* f = fopen(source.c_str(), "wb");
    fwrite(image.data(), 1, image.size(), f);
    fclose(f);
  }
  dravik::TFloppyImg image;
  int error = 0;
  // The source stays open for all iterations and goes to both IsTrackImage and ExpandTrackImage on
  // each pass. dest is created fresh and closed on every pass.
  dravik::THandle in = dravik::OpenForReading(source, &error);
  for (auto _ : state) {
    dravik::THandle out = dravik::CreateFresh(dest, &error);
    benchmark::DoNotOptimize(image.IsTrackImage(in));
    benchmark::DoNotOptimize(image.ExpandTrackImage(in, out));
    dravik::CloseHandle(out);
  }
  dravik::CloseHandle(in);
  unlink(source.c_str());
  unlink(dest.c_str());
  // Throughput counts bytes of the raw disk, not of the track file, so all three benchmarks here
  // compare over the same 1,474,560 bytes.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(raw.size()));
}

void BM_ExpandFullDisk(benchmark::State& state) { Expand(state, dravik::bench::FullDisk().Build()); }
BENCHMARK(BM_ExpandFullDisk)->Unit(benchmark::kMicrosecond);

void BM_ExpandRandomBytes(benchmark::State& state) {
  // Bytes from a fixed seed have no runs: this is the opposite case to the full disk, and it is
  // the same on every run.
  TBytes raw(1474560);
  std::mt19937 random(1);
  for (uint8_t& b : raw) b = static_cast<uint8_t>(random());
  Expand(state, raw);
}
BENCHMARK(BM_ExpandRandomBytes)->Unit(benchmark::kMicrosecond);

// The memory limit for the same amount of data: a plain copy of one disk's size.
void BM_MemcpyOfADisk(benchmark::State& state) {
  TBytes from(1474560, 0x5A), to(1474560);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), from.size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(from.size()));
}
BENCHMARK(BM_MemcpyOfADisk)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
