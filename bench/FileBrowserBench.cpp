// The file browser on a full 1.44 MB image of long-named files, offscreen: the window shown and
// painted from the main window's click, a folder opened out, and the filter applied per keystroke.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include "FullImage.h"
#include "app/FileBrowserForm.h"
#include "app/Unit1.h"

namespace dravik {
namespace {

// One temporary folder for the whole process. It is made on first use and removed when the program
// ends.
QTemporaryDir& Scratch() {
  static QTemporaryDir dir;
  return dir;
}

// The image is written on the first call only and reused after that. Each window's data and config
// folders sit in the same scratch folder.
std::unique_ptr<TForm1> WindowWithFullImage() {
  const QString image = Scratch().filePath("full.img");
  if (!QFileInfo::exists(image)) bench::FullDisk().WriteTo(image.toStdString());
  return std::make_unique<TForm1>(QStringList{image}, TFileChoosers{},
                                  TAssociationFolders{Scratch().filePath("data"), Scratch().filePath("config")});
}

// Only showing and grabbing are timed. Closing and deleting the browser and building a new main
// window happen with timing paused, so each pass opens the browser from a fresh window.
void BrowserShownAndPainted(benchmark::State& state) {
  auto form = WindowWithFullImage();
  for (auto _ : state) {
    form->ShowFileBrowser();
    benchmark::DoNotOptimize(form->FileBrowser()->grab());
    state.PauseTiming();
    form->FileBrowser()->close();
    delete form->FileBrowser();
    form = WindowWithFullImage();
    state.ResumeTiming();
  }
}
BENCHMARK(BrowserShownAndPainted)->Unit(benchmark::kMillisecond);

void FolderOpenedOut(benchmark::State& state) {
  auto form = WindowWithFullImage();
  form->ShowFileBrowser();
  TFileBrowserForm* browser = form->FileBrowser();
  int row = 0;
  for (auto _ : state) {
    // Row modulo rowCount cycles through the top-level rows, so successive passes open out
    // different folders. The untimed collapse leaves the tree as it was for the next pass.
    const QModelIndex folder = browser->Model()->index(row++ % browser->Model()->rowCount(), 0);
    browser->Tree->expand(folder);
    benchmark::DoNotOptimize(browser->Tree->grab());
    state.PauseTiming();
    browser->Tree->collapse(folder);
    state.ResumeTiming();
  }
}
BENCHMARK(FolderOpenedOut)->Unit(benchmark::kMillisecond);

void FilterKeystroke(benchmark::State& state) {
  auto form = WindowWithFullImage();
  form->ShowFileBrowser();
  TFileBrowserForm* browser = form->FileBrowser();
  const QString typed = "file 12";
  int at = 0;
  for (auto _ : state) {
    // Each pass types one more letter, from "f" up to all 7 letters of "file 12", then starts
    // again at "f".
    browser->FilterEdit->setText(typed.left(at % typed.size() + 1));
    benchmark::DoNotOptimize(browser->Tree->grab());
    ++at;
  }
}
BENCHMARK(FilterKeystroke)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace dravik

int main(int argc, char** argv) {
  // Forces offscreen, so the run needs no display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
