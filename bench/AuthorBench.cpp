// AddSource of a folder of 100, 1,000 and 2,800 small files into a blank image, in process: the time
// per file must stay flat as the count grows (free-cluster search and folder growth are linear).
#include <benchmark/benchmark.h>

#include <string>

#include "author/BlankImage.h"
#include "author/VolumeEdit.h"

namespace {

// A folder of count files with long names; every other one holds a byte, so that even 2,800 of
// them fit a 1.44 MB disk with the clusters their folder grows by.
dravik::TSourceEntry SmallFiles(int count) {
  dravik::TSourceEntry folder;
  folder.Name = "Many small files";
  folder.IsFolder = true;
  folder.WriteStamp = 0x52A15000;
  for (int i = 0; i < count; ++i) {
    dravik::TSourceEntry file;
    file.Name = "small file " + std::to_string(i) + ".txt";
    file.Data.assign(static_cast<size_t>(i % 2), 'x');
    file.WriteStamp = folder.WriteStamp;
    file.Attr = 0x20;
    folder.Children.push_back(std::move(file));
  }
  return folder;
}

void BM_AddSmallFiles(benchmark::State& state) {
  const dravik::TSourceEntry source = SmallFiles(static_cast<int>(state.range(0)));
  const std::vector<uint8_t> blank = dravik::MakeBlankImage(*dravik::FindDiskFormat(1440), "", 1);
  for (auto _ : state) {
    state.PauseTiming();
    dravik::TVolume volume;
    dravik::OpenVolume(blank, volume);
    state.ResumeTiming();
    const std::string error = dravik::AddSource(volume, "", source, false);
    if (!error.empty()) state.SkipWithError(error.c_str());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_AddSmallFiles)->Arg(100)->Arg(1000)->Arg(2800)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
