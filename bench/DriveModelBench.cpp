// The whole-disk reader on the timed model of a 3.5-inch drive, in simulated seconds: a sound disk
// beside the medium limit, and a disk with flaky and hard sectors read, then resumed.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "fixtures/SimulatedDrive.h"
#include "rescue/ResumeRead.h"
#include "rescue/SectorStateRecorder.h"
#include "session/FloppyImg.h"

namespace {

using namespace dravik;
using fixtures::TSimulatedDisk;

// Result of one whole-disk read: whether ReadDisk reported success, and the state recorded for
// each sector.
struct TRead {
  bool read;
  SectorStates states;
};

// Hooks a recorder into SectorOutcomes for this one read, then clears the hook before the recorder
// goes out of scope, so the image never keeps a pointer to it. The handle that ReadDisk fills is
// closed here.
TRead ReadWhole(TFloppyImg& image) {
  SectorStateRecorder states;
  image.SectorOutcomes = &states;
  THandle file = NoHandle;
  const bool read = image.ReadDisk(file, 'a');
  CloseHandle(file);
  image.SectorOutcomes = nullptr;
  return {read, states.States()};
}

// Reads a disk with no bad sectors and prints its simulated seconds beside MediumLimitSeconds for
// the same timing and 2,880 sectors. A ratio of 1.000 means the read kept pace with the medium.
void SoundDisk(uint32_t skew, const char* format) {
  auto disk = std::make_shared<TSimulatedDisk>();
  disk->medium = fixtures::PatternedDisk(2880, 0xF0, 2880);
  disk->timing.skew = skew;
  TFloppyImg image;
  image.MakeDrive = fixtures::SimulatedDriveFactory(disk);
  ReadWhole(image);
  const double limit = fixtures::MediumLimitSeconds(disk->timing, 2880);
  std::printf("sound 1.44 MB disk, %-26s %7.2f s   medium limit %6.2f s   ratio %.3f\n", format, disk->seconds, limit,
              disk->seconds / limit);
}

void DamagedDisk(int passes) {
  auto disk = std::make_shared<TSimulatedDisk>();
  disk->medium = fixtures::PatternedDisk(2880, 0xF0, 2880);
  // 20 flaky sectors, readable on their 4th to 12th try, and 5 hard ones, spread by a fixed rule.
  uint32_t seed = 12345;
  // A linear congruential step. The comma expression returns a sector below 2880 taken from the
  // seed's upper bits, so the same sectors come up on every run.
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 8) % 2880; };
  while (disk->flakySectors.size() < 20) disk->flakySectors[next()] = 4 + next() % 9;
  // A sector already made flaky is passed over, so no sector is both flaky and hard.
  while (disk->badSectors.size() < 5) {
    const uint32_t s = next();
    if (!disk->flakySectors.count(s)) disk->badSectors.insert(s);
  }
  TFloppyImg image;
  image.MakeDrive = fixtures::SimulatedDriveFactory(disk);
  // Every error is answered with go on, so the read runs past each bad sector instead of stopping.
  image.OnErro = [](TFloppyImg*, uint32_t, uint32_t, const std::string&, bool& goOn) { goOn = true; };
  const TRead first = ReadWhole(image);
  // disk->seconds keeps adding up through the resume, so the resume's own time is the difference
  // taken after it.
  const double readSeconds = disk->seconds;
  uint32_t notRead = 0;
  for (SectorState s : first.states) notRead += !HoldsDiskData(s);

  SectorStateRecorder after;
  // The recorder that ResumeRead updates starts as a copy of the first read's states, so any
  // sector the resume leaves alone keeps its first result.
  after.SetSectorCount(static_cast<uint32_t>(first.states.size()));
  for (uint32_t s = 0; s < first.states.size(); ++s) after.SetState(s, 1, first.states[s]);
  const TResumeResult r = ResumeRead(image, image.TempImagePath, 'a', first.states, after, passes);
  const double resumeSeconds = disk->seconds - readSeconds;
  uint32_t left = 0;
  for (SectorState s : after.States()) left += !HoldsDiskData(s);
  std::printf("20 flaky + 5 hard: read %7.2f s, %2u sectors not read; resume --passes %d %6.2f s, %2u recovered, "
              "%2u still bad%s\n",
              readSeconds, notRead, passes, resumeSeconds, r.Recovered, left, r.Read ? "" : " (resume failed)");
}

}  // namespace

int main() {
  // The images go to a working folder of the benchmark's own.
  char folder[] = "/tmp/dravik-model-XXXXXX";
  if (mkdtemp(folder) == nullptr) return 1;
  // TMPDIR points at the fresh folder, so temporary images land there. The folder is removed at
  // the end, and the exit code reports whether that removal succeeded.
  setenv("TMPDIR", folder, 1);
  std::printf("Simulated 3.5-inch drive: 300 rpm, 18 sectors a track side, 3 ms a step, 2 controller retries\n");
  SoundDisk(1, "format staggered by 1:");
  SoundDisk(0, "plain PC format:");
  for (int passes : {1, 3, 5}) DamagedDisk(passes);
  const std::string clean = std::string("rm -rf '") + folder + "'";
  return std::system(clean.c_str()) == 0 ? 0 : 1;
}
