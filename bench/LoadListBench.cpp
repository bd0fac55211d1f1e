// LoadImage + ListTree of a full 1.44 MB image, in process.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "FullImage.h"
#include "session/FloppyImg.h"

namespace {

// Builds the image on the first call only and removes it at exit. The path carries the process id.
std::string FullImagePath() {
  static const std::string path = [] {
    std::string p = "/tmp/dravik-bench-full-" + std::to_string(getpid()) + ".img";
    dravik::bench::FullDisk().WriteTo(p);
    std::atexit([] { unlink(FullImagePath().c_str()); });
    return p;
  }();
  return path;
}

void BM_LoadImageAndListTree(benchmark::State& state) {
  const std::string path = FullImagePath();
  dravik::TFloppyImg image;
  size_t lines = 0;
  // Counts the non-empty lines that ListTree reports over all iterations. Dividing by the
  // iteration count gives the lines of one pass, reported as nodes.
  image.TestInfo = [&lines](dravik::TFloppyImg*, const std::string& line) { lines += !line.empty(); };
  for (auto _ : state) {
    // LoadImage runs again on the same object each pass, and the tree from Root is listed after
    // it.
    benchmark::DoNotOptimize(image.LoadImage(path));
    image.ListTree(image.Root.get());
  }
  state.counters["nodes"] = static_cast<double>(lines) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_LoadImageAndListTree)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
