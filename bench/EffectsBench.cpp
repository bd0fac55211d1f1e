// Every pixel effect on a 1024 x 768 image, in megapixels per second, beside a memcpy of the
// same pixel memory (the memory limit).
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <cstring>
#include <functional>
#include <vector>

#include "skin/KVBitmap.h"

namespace {

using dravik::TKVBitmap;

// Fills all 3 bytes of every pixel with a pattern that changes both along and across rows, so no
// effect sees a uniform image.
void Prepare(TKVBitmap& b) {
  b.SetSize(1024, 768);
  for (int y = 0; y < 768; ++y)
    for (int i = 0; i < 1024 * 3; ++i) b.Row(y)[i] = static_cast<uint8_t>(i * 7 + y * 13);
}

// One bitmap serves every iteration, so each pass applies the effect to the previous pass's
// result. ClobberMemory keeps the writes from being optimised away. The counter turns iterations
// into megapixels of the 1024 x 768 image per second.
void RunEffect(benchmark::State& state, const std::function<void(TKVBitmap&)>& effect) {
  TKVBitmap b;
  Prepare(b);
  for (auto _ : state) {
    effect(b);
    benchmark::ClobberMemory();
  }
  state.counters["MP/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * 1024 * 768 / 1e6,
                                              benchmark::Counter::kIsRate);
}

// Copies a buffer the size of the 24-bit image, giving the rate that a single pass over the pixel
// memory can reach.
void BM_Memcpy(benchmark::State& state) {
  std::vector<uint8_t> from(1024 * 3 * 768, 1), to(from.size());
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), from.size());
    benchmark::ClobberMemory();
  }
  state.counters["MP/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * 1024 * 768 / 1e6,
                                              benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Memcpy);

// Defines BM_name, which runs call on the bitmap b, and registers it. The semicolon at each use
// ends the BENCHMARK statement.
#define DRAVIK_EFFECT(name, call) \
  void BM_##name(benchmark::State& state) { RunEffect(state, [](TKVBitmap& b) { call; }); } \
  BENCHMARK(BM_##name)

DRAVIK_EFFECT(Grayscale, b.Grayscale());
DRAVIK_EFFECT(Invert, b.Invert());
DRAVIK_EFFECT(Blur, b.Blur(2));
DRAVIK_EFFECT(Contrast, b.Contrast(40));
DRAVIK_EFFECT(Emboss, b.Emboss());
DRAVIK_EFFECT(FlipHorizontal, b.Flip(true));
DRAVIK_EFFECT(FlipVertical, b.Flip(false));
DRAVIK_EFFECT(BlurSteps, b.BlurSteps(3));
DRAVIK_EFFECT(Lighten, b.Lighten(40));
DRAVIK_EFFECT(AddColor, b.AddColor(10, -10, 5));
DRAVIK_EFFECT(TintColor, b.TintColor(200, 180, 190));
DRAVIK_EFFECT(Rotate, b.Rotate(QPoint(-1, -1), 30));
DRAVIK_EFFECT(Saturation, b.Saturation(300));
DRAVIK_EFFECT(Sharpen, b.Sharpen(1));
DRAVIK_EFFECT(Spray, b.Spray(3));
DRAVIK_EFFECT(Wave, b.Wave(true, 30, 20, 5));

}  // namespace

int main(int argc, char** argv) {
  // Keeps a platform already set in the environment and otherwise uses offscreen, so the run needs
  // no display.
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
