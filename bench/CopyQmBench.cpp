// Reading CopyQM files of a full 1.44 MB disk into a raw dump: the file runs of a real disk (long
// literal runs and repeats), and of bytes with no runs at all.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "FullImage.h"
#include "fixtures/CopyQmWriter.h"
#include "formats/ArchiveImage.h"

namespace {

using dravik::fixtures::TBytes;

void Read(benchmark::State& state, const TBytes& raw) {
  const TBytes file = dravik::fixtures::WriteCopyQm(raw, 18, 2);
  for (auto _ : state) {
    dravik::TArchiveDump dump;
    std::string error;
    if (!dravik::ReadCqmImage(file.data(), file.size(), dump, error)) state.SkipWithError(error.c_str());
    benchmark::DoNotOptimize(dump.Raw.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(raw.size()));
  state.counters["file_bytes"] = static_cast<double>(file.size());
}

void BM_ReadCqmFullDisk(benchmark::State& state) { Read(state, dravik::bench::FullDisk().Build()); }
BENCHMARK(BM_ReadCqmFullDisk)->Unit(benchmark::kMicrosecond);

void BM_ReadCqmRandomBytes(benchmark::State& state) {
  TBytes raw(1474560);
  std::mt19937 random(1);
  for (uint8_t& b : raw) b = static_cast<uint8_t>(random());
  Read(state, raw);
}
BENCHMARK(BM_ReadCqmRandomBytes)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
