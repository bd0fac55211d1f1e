// The LZHUF decoder of Teledisk's advanced compression, in megabytes of output a second: a full
// 1.44 MB disk as a Teledisk file holds it, and a disk of noise (a literal for every byte).
#include <benchmark/benchmark.h>

#include <random>

#include "FullImage.h"
#include "fixtures/LzhufEncoder.h"
#include "fixtures/TelediskWriter.h"
#include "formats/LzhufStream.h"

namespace {

using dravik::fixtures::TBytes;

void Decode(benchmark::State& state, const TBytes& plain) {
  const TBytes packed = dravik::fixtures::LzhufEncode(plain);
  std::vector<uint8_t> out;
  out.reserve(plain.size() + 64);
  for (auto _ : state) {
    benchmark::DoNotOptimize(dravik::LzhufDecodeAll(packed.data(), packed.size(), plain.size() + 64, out));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(plain.size()));
  state.counters["ratio"] = static_cast<double>(packed.size()) / static_cast<double>(plain.size());
}

void BM_LzhufFullDiskRecords(benchmark::State& state) {
  const TBytes normal = dravik::fixtures::WriteTd0Image(dravik::bench::FullDisk().Build(), 80, 2, 18,
                                                        dravik::fixtures::TTd0Method::RunLength);
  Decode(state, TBytes(normal.begin() + 12, normal.end()));
}
BENCHMARK(BM_LzhufFullDiskRecords)->Unit(benchmark::kMillisecond);

void BM_LzhufNoise(benchmark::State& state) {
  TBytes raw(1474560);
  std::mt19937 random(1);
  for (uint8_t& b : raw) b = static_cast<uint8_t>(random());
  Decode(state, raw);
}
BENCHMARK(BM_LzhufNoise)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
