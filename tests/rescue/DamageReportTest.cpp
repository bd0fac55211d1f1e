// The damage report: which structure, file or folder each sector that is not good belongs to,
// along the image's FAT chains, in the core, the window's lines and dravik-cli.
#include <gtest/gtest.h>

#include <cstring>

#include <nlohmann/json.hpp>

#include "TestSupport.h"
#include "author/BlankImage.h"
#include "fixtures/HostileImages.h"
#include "rescue/DamageReport.h"
#include "rescue/Mapfile.h"

namespace dravik {
namespace {

using fixtures::TEntry;
using fixtures::TFat12Builder;
using testing::Gbk;
using testing::TScratchDir;
using S = SectorState;

constexpr uint32_t Sectors144 = 2880;

TEntry Named(const std::string& shortName, uint8_t attr = 0x20) {
  TEntry e;
  e.shortName = shortName;
  e.attr = attr;
  return e;
}

// A 1.44 MB disk: FATs at 1-9 and 10-18, root at 19-32, cluster c at sector 31 + c.
// \SUB (cluster 2), \SUB\DATA.BIN (clusters 3-5), \README.TXT (cluster 6).
TFat12Builder DiskWithSubfolder() {
  TFat12Builder disk;
  const int sub = disk.AddDir(TFat12Builder::RootDir, Named("SUB        ", AttrDirectory));
  disk.AddFile(sub, Named("DATA    BIN"), std::string(3 * 512, 'd'));
  disk.AddFile(TFat12Builder::RootDir, Named("README  TXT"), "hello");
  return disk;
}

// Bad sectors in the second FAT, the root directory, DATA.BIN and free space; the end not tried.
SectorStates DamagedStates() {
  SectorStates states(Sectors144, S::Good);
  states[1] = S::Repaired;
  states[10] = S::Bad;
  states[19] = S::Bad;
  states[35] = S::Bad;
  states[2000] = S::Bad;
  std::fill(states.begin() + 2870, states.end(), S::NotTried);
  return states;
}

struct TGroupView {
  DamageArea area;
  std::string path;
  std::vector<std::tuple<uint32_t, uint32_t, S>> runs;
  bool operator==(const TGroupView&) const = default;
};

std::vector<TGroupView> View(const TDamageReport& report) {
  std::vector<TGroupView> view;
  for (const TDamageGroup& g : report.Groups) {
    TGroupView v{g.Area, g.Path, {}};
    for (const TSectorRun& r : g.Runs) v.runs.emplace_back(r.First, r.Count, r.State);
    view.push_back(v);
  }
  return view;
}

TEST(DamageReport, NamesTheFileInASubfolderTheRootAndFreeSpace) {
  TScratchDir dir;
  TFloppyImg image;
  ASSERT_EQ(testing::LoadBuilt(image, DiskWithSubfolder(), dir), LoadedRaw);
  const TDamageReport report = FindDamage(image, DamagedStates());
  EXPECT_EQ(report.SectorCount, Sectors144);
  EXPECT_EQ(report.Bad, 4u);
  EXPECT_EQ(report.NotTried, 10u);
  EXPECT_EQ(View(report), (std::vector<TGroupView>{
                              {DamageArea::SecondFat, "", {{10, 1, S::Bad}}},
                              {DamageArea::RootDirectory, "", {{19, 1, S::Bad}}},
                              {DamageArea::File, "\\SUB\\DATA.BIN", {{35, 1, S::Bad}}},
                              {DamageArea::FreeSpace, "", {{2000, 1, S::Bad}, {2870, 10, S::NotTried}}},
                          }));
  EXPECT_EQ(DamageReportLines(report), (std::vector<std::string>{
                                           "14 of 2880 sectors are not good: 4 bad, 10 not tried",
                                           "second FAT: 10 bad",
                                           "root directory: 19 bad",
                                           "file \\SUB\\DATA.BIN: 35 bad",
                                           "free space: 2000 bad, 2870-2879 not tried",
                                       }));
  EXPECT_EQ(DamagedFileLines(report), (std::vector<std::string>{
                                          Gbk("受损区域: 第二FAT表  扇区 10"),
                                          Gbk("受损区域: 根目录  扇区 19"),
                                          Gbk("受损文件: \\SUB\\DATA.BIN  扇区 35"),
                                      }));
}

TEST(DamageReport, EveryAreaOfTheVolumeByItsLayout) {
  TScratchDir dir;
  TFloppyImg image;
  ASSERT_EQ(testing::LoadBuilt(image, DiskWithSubfolder(), dir), LoadedRaw);
  // Named by the boot sector as loaded: with every sector bad, the image's own would not be trusted.
  SectorStates states(Sectors144, S::Bad);
  const TDamageReport report = FindDamage(LayoutOf(image), image.Fat, image.Root.get(), states);
  std::vector<std::pair<DamageArea, std::string>> areas;
  for (const TDamageGroup& g : report.Groups) areas.emplace_back(g.Area, g.Path);
  EXPECT_EQ(areas, (std::vector<std::pair<DamageArea, std::string>>{
                       {DamageArea::BootSector, ""},
                       {DamageArea::FirstFat, ""},
                       {DamageArea::SecondFat, ""},
                       {DamageArea::RootDirectory, ""},
                       {DamageArea::Folder, "\\SUB"},
                       {DamageArea::File, "\\SUB\\DATA.BIN"},
                       {DamageArea::File, "\\README.TXT"},
                       {DamageArea::Unknown, ""},  // both FAT copies lost: free or not, none can tell
                   }));
  ASSERT_EQ(report.Groups.size(), 8u);
  EXPECT_EQ(report.Groups[5].Runs.front().First, 34u);
  EXPECT_EQ(report.Groups[5].Sectors(), 3u);
  EXPECT_TRUE(FindDamage(image, SectorStates(Sectors144, S::Verified)).Groups.empty());
}

// Where each damaged sector is, by the groups and runs of a report.
std::vector<std::pair<DamageArea, std::string>> PlaceOfEachSector(const TDamageReport& report, uint32_t sectors) {
  std::vector<std::pair<DamageArea, std::string>> places(sectors);
  for (const TDamageGroup& g : report.Groups)
    for (const TSectorRun& r : g.Runs)
      for (uint32_t s = r.First; s < r.First + r.Count && s < sectors; ++s) places[s] = {g.Area, g.Path};
  return places;
}

// A run of damage is placed piece by piece: every sector of it must be placed as it is when each
// sector is a run of its own (states alternating), whatever edges the layout puts between sectors.
TEST(DamageReport, ARunOfDamageIsPlacedAsItsSectorsAreOneByOne) {
  TScratchDir dir;
  TFloppyImg image;
  ASSERT_EQ(testing::LoadBuilt(image, DiskWithSubfolder(), dir), LoadedRaw);
  const TVolumeLayout disk = LayoutOf(image);
  auto changed = [&disk](auto change) {
    TVolumeLayout layout = disk;
    change(layout);
    return layout;
  };
  const std::vector<TVolumeLayout> layouts = {
      disk,
      // Sectors of 128 bytes: areas and clusters of three of them end inside our 512-byte sectors.
      changed([](TVolumeLayout& l) {
        l.BootBytes = 512, l.FatOffset = 128, l.FatBytes = 384, l.FatCount = 3, l.RootOffset = 1280, l.RootBytes = 896,
        l.DataOffset = 2176, l.ClusterBytes = 384, l.VolumeBytes = 200000;
      }),
      // Clusters of two sectors, the volume ending inside the image, four FAT copies.
      changed([](TVolumeLayout& l) { l.ClusterBytes = 1024, l.FatCount = 4, l.VolumeBytes = 1000 * 512 + 256; }),
      // No clusters, no size: the data area is one free area.
      changed([](TVolumeLayout& l) { l.ClusterBytes = 0, l.VolumeBytes = 0; }),
      // A data area so large that its clusters run past the last one a chain may number.
      changed([](TVolumeLayout& l) { l.ClusterBytes = 256; }),
  };
  for (size_t i = 0; i < layouts.size(); ++i) {
    SectorStates run(Sectors144, S::Good);
    std::fill(run.begin() + 1, run.end() - 7, S::Bad);
    // Sectors of the first FAT that were read: the free clusters they tell of are free space, the
    // others unknown.
    run[3] = run[6] = S::Good;
    SectorStates oneByOne = run;
    for (uint32_t s = 0; s < Sectors144; s += 2)
      if (oneByOne[s] == S::Bad) oneByOne[s] = S::Mismatch;
    const TDamageReport whole = FindDamage(layouts[i], image.Fat, image.Root.get(), run);
    const TDamageReport single = FindDamage(layouts[i], image.Fat, image.Root.get(), oneByOne);
    EXPECT_EQ(PlaceOfEachSector(whole, Sectors144), PlaceOfEachSector(single, Sectors144)) << "layout " << i;
    EXPECT_EQ(whole.Bad, Sectors144 - 10) << "layout " << i;
    EXPECT_EQ(whole.Groups.size(), single.Groups.size()) << "layout " << i;
  }
}

TEST(DamageReport, ALoopOrACrossLinkEndsTheChainAtAClusterAlreadyClaimed) {
  TScratchDir dir;
  TFat12Builder disk;
  const uint16_t first = disk.AddFile(TFat12Builder::RootDir, Named("LOOP    BIN"), std::string(2 * 512, 'l'));
  disk.SetFat(static_cast<uint16_t>(first + 1), first);  // the chain turns back to its start
  TEntry cross = Named("CROSS   BIN");
  cross.firstCluster = static_cast<uint16_t>(first + 1);
  cross.size = 512;
  disk.AddEntry(TFat12Builder::RootDir, cross);
  TFloppyImg image;
  ASSERT_EQ(testing::LoadBuilt(image, disk, dir), LoadedRaw);
  SectorStates states(Sectors144, S::Good);
  states[31 + first] = S::Bad;
  states[32 + first] = S::Bad;
  states[33 + first] = S::Bad;
  EXPECT_EQ(View(FindDamage(image, states)),
            (std::vector<TGroupView>{{DamageArea::File, "\\LOOP.BIN", {{31u + first, 2, S::Bad}}},
                                     {DamageArea::FreeSpace, "", {{33u + first, 1, S::Bad}}}}));
}

// \A\B\C\D\E\DEEP.TXT (folders at clusters 2-6, the file at 7-8), \A\B\C\IN.TXT (9), a chain of
// clusters 10-11 that no entry names, cluster 12 marked bad; the rest free.
TFat12Builder DiskWithDeepTree() {
  TFat12Builder disk;
  int parent = TFat12Builder::RootDir;
  int c = 0;
  for (const char* name : {"A          ", "B          ", "C          ", "D          ", "E          "}) {
    parent = disk.AddDir(parent, Named(name, AttrDirectory));
    if (name[0] == 'C') c = parent;
  }
  disk.AddFile(parent, Named("DEEP    TXT"), std::string(2 * 512, 'd'));
  disk.AddFile(c, Named("IN      TXT"), "in");
  disk.AllocateChain(2);
  disk.SetFat(disk.AllocateChain(1), 0xFF7);
  disk.AddDir(TFat12Builder::RootDir, Named("F          ", AttrDirectory));  // cluster 13
  return disk;
}

// The states of the sectors, and the image as a read leaves it: each sector not good is zeros.
SectorStates WithBadSectors(const TFat12Builder& disk, const std::vector<uint32_t>& bad, const std::string& path) {
  std::vector<uint8_t> bytes = disk.Build();
  SectorStates states(bytes.size() / 512, S::Good);
  for (uint32_t s : bad) {
    states.at(s) = S::Bad;
    std::fill_n(bytes.begin() + s * 512, 512, 0);
  }
  testing::WriteFile(path, bytes);
  return states;
}

// What a cluster no folder reaches is called follows its FAT entry, and whether a folder is damaged.
TEST(DamageReport, ClustersNoFolderReachesAreNamedByTheirFatEntry) {
  auto sector = [](uint32_t cluster) { return 31 + cluster; };
  struct Case {
    const char* what;
    std::vector<uint32_t> bad;
    std::vector<TGroupView> groups;
    std::vector<std::string> window;
  } cases[] = {
      {"C's cluster bad: what lies below it is in use, not free",
       {sector(4), sector(8), sector(9), sector(10), sector(12), sector(100)},
       {{DamageArea::Folder, "\\A\\B\\C", {{sector(4), 1, S::Bad}}},
        {DamageArea::BelowDamagedFolder, "\\A\\B\\C", {{sector(8), 3, S::Bad}}},
        {DamageArea::MarkedBad, "", {{sector(12), 1, S::Bad}}},
        {DamageArea::FreeSpace, "", {{sector(100), 1, S::Bad}}}},
       {Gbk("受损目录: \\A\\B\\C  扇区 35"), Gbk("受损区域: 受损目录下的文件  扇区 39-41")}},
      {"every folder good: a chain no folder reaches is an unknown file's",
       {sector(8), sector(9), sector(10), sector(11), sector(12), sector(100)},
       {{DamageArea::File, "\\A\\B\\C\\D\\E\\DEEP.TXT", {{sector(8), 1, S::Bad}}},
        {DamageArea::File, "\\A\\B\\C\\IN.TXT", {{sector(9), 1, S::Bad}}},
        {DamageArea::LostChain, "", {{sector(10), 2, S::Bad}}},
        {DamageArea::MarkedBad, "", {{sector(12), 1, S::Bad}}},
        {DamageArea::FreeSpace, "", {{sector(100), 1, S::Bad}}}},
       {Gbk("受损文件: \\A\\B\\C\\D\\E\\DEEP.TXT  扇区 39"), Gbk("受损文件: \\A\\B\\C\\IN.TXT  扇区 40"),
        Gbk("受损区域: 未知文件  扇区 41-42")}},
      {"the root directory damaged: everything in use lies below it",
       {19, sector(5), sector(10)},
       {{DamageArea::RootDirectory, "", {{19, 1, S::Bad}}},
        {DamageArea::BelowDamagedFolder, "\\", {{sector(5), 1, S::Bad}, {sector(10), 1, S::Bad}}}},
       {Gbk("受损区域: 根目录  扇区 19"), Gbk("受损区域: 受损目录下的文件  扇区 36, 41")}},
      {"two folders damaged: below one of them",
       {sector(4), sector(13), sector(10)},
       {{DamageArea::Folder, "\\A\\B\\C", {{sector(4), 1, S::Bad}}},
        {DamageArea::BelowDamagedFolder, "", {{sector(10), 1, S::Bad}}},
        {DamageArea::Folder, "\\F", {{sector(13), 1, S::Bad}}}},
       {Gbk("受损目录: \\A\\B\\C  扇区 35"), Gbk("受损区域: 受损目录下的文件  扇区 41"), Gbk("受损目录: \\F  扇区 44")}},
  };
  for (const Case& c : cases) {
    TScratchDir dir;
    const SectorStates states = WithBadSectors(DiskWithDeepTree(), c.bad, dir / "deep.img");
    TFloppyImg image;
    ASSERT_EQ(image.LoadImage(dir / "deep.img"), LoadedRaw);
    const TDamageReport report = FindDamage(image, states);
    EXPECT_EQ(View(report), c.groups) << c.what;
    EXPECT_EQ(DamagedFileLines(report), c.window) << c.what;
  }
}

// The same words in the text and JSON of dravik-cli damage, and list --map marks no entry for
// sectors that lie below a damaged folder.
TEST(DamageReport, TheCommandLineNamesClustersInUse) {
  TScratchDir dir;
  const std::string image = dir / "deep.img";
  const SectorStates states = WithBadSectors(DiskWithDeepTree(), {35, 39, 43, 131}, image);
  std::string error;
  ASSERT_TRUE(WriteMapfile(image + ".map", states, error)) << error;
  testing::TCommandResult text = testing::RunCommand({DRAVIK_CLI, "damage", image});
  ASSERT_EQ(text.exitCode, 0) << text.err;
  EXPECT_EQ(text.out,
            "4 of 2880 sectors are not good: 4 bad, 0 not tried\nfolder \\A\\B\\C: 35 bad\n"
            "in use below the damaged folder \\A\\B\\C: 39 bad\nmarked bad by the file system: 43 bad\n"
            "free space: 131 bad\n");
  testing::TCommandResult json = testing::RunCommand({DRAVIK_CLI, "damage", "--json", image});
  ASSERT_EQ(json.exitCode, 0) << json.err;
  const nlohmann::json report = nlohmann::json::parse(json.out);
  std::vector<std::pair<std::string, nlohmann::json>> areas;
  for (const auto& group : report["groups"]) areas.emplace_back(group["area"], group["path"]);
  EXPECT_EQ(areas, (std::vector<std::pair<std::string, nlohmann::json>>{
                       {"folder", "A/B/C"}, {"below-damaged-folder", "A/B/C"}, {"marked-bad", nullptr}, {"free", nullptr}}));
}

// mtools puts the files and marks the bad cluster; its own account of the chains is the oracle.
TEST(DamageReport, AnMtoolsDiskWithAClusterMarkedBadAndALostFolder) {
  if (!testing::HaveProgram("mkfs.fat") || !testing::HaveProgram("mshowfat") || !testing::HaveProgram("mbadblocks"))
    GTEST_SKIP() << "dosfstools and mtools are needed (test.sh installs them)";
  testing::SetEnvironment("MTOOLS_SKIP_CHECK", "1");
  TScratchDir dir;
  const std::string image = dir / "mtools.img";
  const std::string local = dir / "local.bin";
  testing::WriteFile(local, std::vector<uint8_t>(3000, 'm'));
  auto run = [](const std::vector<std::string>& argv) {
    testing::TCommandResult r = testing::RunCommand(argv);
    EXPECT_EQ(r.exitCode, 0) << argv[0] << ": " << r.err;
    return r.out;
  };
  run({"mkfs.fat", "-C", image, "1440"});
  run({"mmd", "-i", image, "::/TOP", "::/TOP/MID", "::/TOP/MID/LOW"});
  run({"mcopy", "-i", image, local, "::/TOP/MID/LOW/DEEP.BIN"});
  // The first sector of each chain, as mtools counts clusters: "<first-last>".
  auto firstSector = [&](const std::string& path) {
    const std::string out = run({"mshowfat", "-i", image, path});
    const size_t open = out.find('<');
    return 31 + static_cast<uint32_t>(std::stoul(out.substr(open + 1)));
  };
  const uint32_t mid = firstSector("::/TOP/MID");
  const uint32_t deep = firstSector("::/TOP/MID/LOW/DEEP.BIN");
  // A cluster past the files (sector 1031, cluster 1000), marked bad by mtools itself; it says
  // so with a status of 1.
  testing::WriteFile(dir / "bad.txt", {'1', '0', '3', '1', '\n'});
  testing::RunCommand({"mbadblocks", "-s", dir / "bad.txt", "-i", image, "::"});
  SectorStates states(Sectors144, S::Good);
  for (uint32_t s : {mid, deep, 31u + 1000u}) states[s] = S::Bad;
  std::vector<uint8_t> bytes = testing::ReadFile(image);
  std::fill_n(bytes.begin() + mid * 512, 512, 0);
  testing::WriteFile(image, bytes);
  std::string error;
  ASSERT_TRUE(WriteMapfile(image + ".map", states, error)) << error;
  testing::TCommandResult text = testing::RunCommand({DRAVIK_CLI, "damage", image});
  ASSERT_EQ(text.exitCode, 0) << text.err;
  EXPECT_EQ(text.out, "3 of 2880 sectors are not good: 3 bad, 0 not tried\nfolder \\TOP\\MID: " + std::to_string(mid) +
                          " bad\nin use below the damaged folder \\TOP\\MID: " + std::to_string(deep) +
                          " bad\nmarked bad by the file system: 1031 bad\n");
}

// A first-FAT sector left as zeros (as GNU ddrescue leaves a bad sector): the second copy tells
// DATA.BIN's chain (clusters 3-5), unless it is lost as well.
TEST(DamageReport, TheSecondFatIsFollowedWhereTheFirstIsNotGood) {
  struct Case {
    const char* what;
    std::vector<uint32_t> bad;
    std::string report;
    int listed;  // the damaged sectors list --map gives DATA.BIN
  } cases[] = {
      {"the second copy good", {1, 35, 36},
       "3 of 2880 sectors are not good: 3 bad, 0 not tried\n"
       "first FAT sector 1 is not good: the second FAT's copy is followed\n"
       "first FAT: 1 bad\nfile \\SUB\\DATA.BIN: 35-36 bad\n",
       2},
      {"both copies lost", {1, 10, 35, 36},
       "4 of 2880 sectors are not good: 4 bad, 0 not tried\nfirst FAT: 1 bad\nsecond FAT: 10 bad\nnot known: 35-36 bad\n",
       0},
  };
  for (const Case& c : cases) {
    TScratchDir dir;
    const std::string image = dir / "disk.img";
    const SectorStates states = WithBadSectors(DiskWithSubfolder(), c.bad, image);
    std::string error;
    ASSERT_TRUE(WriteMapfile(image + ".map", states, error)) << error;
    testing::TCommandResult text = testing::RunCommand({DRAVIK_CLI, "damage", image});
    ASSERT_EQ(text.exitCode, 0) << text.err;
    EXPECT_EQ(text.out, c.report) << c.what;
    testing::TCommandResult list = testing::RunCommand({DRAVIK_CLI, "list", "--json", image, "--map", image + ".map"});
    ASSERT_EQ(list.exitCode, 0) << list.err;
    std::map<std::string, int> damaged;
    for (const auto& node : nlohmann::json::parse(list.out)) damaged[node["path"]] = node["damaged"];
    EXPECT_EQ(damaged["SUB/DATA.BIN"], c.listed) << c.what;
  }
}

// A 720 KB disk read with sector 0 unreadable: by dravik-cli, the image got the default 1.44 MB
// parameters and size, the map keeps the medium's 1,440 sectors; by GNU ddrescue, sector 0 is
// zeros, which no format has. BIG.BIN holds clusters 2-51 (sectors 14-113).
TEST(DamageReport, ALayoutNotFromSectorZeroComesFromTheMediaByteOrIsNotKnown) {
  TFat12Builder disk(fixtures::Floppy720());
  disk.AddFile(TFat12Builder::RootDir, Named("BIG     BIN"), std::string(50 * 1024, 'b'));
  struct Case {
    const char* what;
    std::vector<uint32_t> bad;
    std::string report;
    std::string listed;
    bool defaults = true;  // the reader's default parameters and size, else GNU ddrescue's zeros
  } cases[] = {
      {"the FAT's media byte tells a 720 KB disk", {0, 100},
       "2 of 1440 sectors are not good: 2 bad, 0 not tried\n"
       "sector 0 is not good: the layout is that of a 720 KB disk, told by the FAT's media byte F9\n"
       "boot sector: 0 bad\nfile \\BIG.BIN: 100 bad\n",
       "\\BIG.BIN  [damaged: 1 sector]"},
      {"the same, read by GNU ddrescue", {0, 100},
       "2 of 1440 sectors are not good: 2 bad, 0 not tried\n"
       "sector 0 is not good: the layout is that of a 720 KB disk, told by the FAT's media byte F9\n"
       "boot sector: 0 bad\nfile \\BIG.BIN: 100 bad\n",
       "\\BIG.BIN  [damaged: 1 sector]", false},
      {"no FAT copy to tell it", {0, 1, 4, 100},
       "4 of 1440 sectors are not good: 4 bad, 0 not tried\n"
       "sector 0 is not good: the layout of the volume is not known, nor what any sector holds\n"
       "not known: 0-1 bad, 4 bad, 100 bad\n",
       ""},
  };
  for (const Case& c : cases) {
    TScratchDir dir;
    const std::string image = dir / "720.img";
    SectorStates states = WithBadSectors(disk, c.bad, image);
    if (c.defaults) {
      std::vector<uint8_t> bytes = testing::ReadFile(image);
      bytes.resize(Sectors144 * 512, 0);
      std::memcpy(bytes.data() + 11, &DefaultBootParams, sizeof DefaultBootParams);
      testing::WriteFile(image, bytes);
    }
    std::string error;
    ASSERT_TRUE(WriteMapfile(image + ".map", states, error)) << error;
    testing::TCommandResult text = testing::RunCommand({DRAVIK_CLI, "damage", image});
    ASSERT_EQ(text.exitCode, 0) << text.err;
    EXPECT_EQ(text.out, c.report) << c.what;
    testing::TCommandResult list = testing::RunCommand({DRAVIK_CLI, "list", image, "--map", image + ".map"});
    ASSERT_EQ(list.exitCode, 0) << list.err;
    std::vector<std::string> marked;
    std::istringstream lines(list.out);
    for (std::string line; std::getline(lines, line);)
      if (line.find("[damaged") != std::string::npos && line.find("<DIR>") == std::string::npos) marked.push_back(line);
    EXPECT_EQ(marked.empty() ? "" : marked.front().substr(marked.front().rfind("\\")), c.listed) << c.what << list.out;
    EXPECT_NE(list.err.find("sector 0 is not good"), std::string::npos) << c.what << list.err;
  }
}

// The 21-sector 1.68 MB distribution format is known by its size and media byte too.
TEST(DamageReport, ADistributionDiskWithoutSectorZeroIsToldByItsMediaByte) {
  TScratchDir dir;
  const std::string image = dir / "1680.img";
  std::vector<uint8_t> bytes = MakeBlankImage(*FindDiskFormat(1680), "", 1);
  std::fill_n(bytes.begin(), 512, 0);  // as GNU ddrescue leaves a sector it could not read
  testing::WriteFile(image, bytes);
  SectorStates states(bytes.size() / 512, S::Good);
  states[0] = S::Bad;
  std::string error;
  ASSERT_TRUE(WriteMapfile(image + ".map", states, error)) << error;
  testing::TCommandResult text = testing::RunCommand({DRAVIK_CLI, "damage", image});
  ASSERT_EQ(text.exitCode, 0) << text.err;
  EXPECT_EQ(text.out,
            "1 of 3360 sectors are not good: 1 bad, 0 not tried\n"
            "sector 0 is not good: the layout is that of a 1680 KB disk, told by the FAT's media byte F0\n"
            "boot sector: 0 bad\n");
}

// dravik-cli damage and list --map, on the same disk and a map written beside it.
class DamageCli : public ::testing::Test {
 protected:
  void SetUp() override {
    DiskWithSubfolder().WriteTo(image);
    std::string error;
    ASSERT_TRUE(WriteMapfile(image + ".map", DamagedStates(), error)) << error;
  }
  TScratchDir dir;
  const std::string image = dir / "disk.img";
};

TEST_F(DamageCli, ReportsTextAndJsonFromTheMapBesideTheImage) {
  testing::TCommandResult text = testing::RunCommand({DRAVIK_CLI, "damage", image});
  ASSERT_EQ(text.exitCode, 0) << text.err;
  EXPECT_EQ(text.out,
            "14 of 2880 sectors are not good: 4 bad, 10 not tried\nsecond FAT: 10 bad\nroot directory: 19 bad\n"
            "file \\SUB\\DATA.BIN: 35 bad\nfree space: 2000 bad, 2870-2879 not tried\n");

  testing::TCommandResult json = testing::RunCommand({DRAVIK_CLI, "damage", "--json", image, "--map", image + ".map"});
  ASSERT_EQ(json.exitCode, 0) << json.err;
  nlohmann::json report = nlohmann::json::parse(json.out);
  EXPECT_EQ(report["sectors"], Sectors144);
  EXPECT_EQ(report["bad"], 4);
  EXPECT_EQ(report["not_tried"], 10);
  EXPECT_EQ(report["groups"][2], nlohmann::json::parse(R"({"area": "file", "path": "SUB/DATA.BIN",
                                                          "runs": [{"first": 35, "count": 1, "state": "bad"}]})"));
  EXPECT_EQ(report["groups"][1]["path"], nullptr);
  EXPECT_EQ(report["groups"][3]["runs"][1]["state"], "not-tried");
}

TEST_F(DamageCli, ListMarksTheDamagedEntries) {
  testing::TCommandResult list = testing::RunCommand({DRAVIK_CLI, "list", image, "--map", image + ".map"});
  ASSERT_EQ(list.exitCode, 0) << list.err;
  std::vector<std::string> marked;
  std::istringstream lines(list.out);
  for (std::string line; std::getline(lines, line);)
    if (line.find("[damaged") != std::string::npos) marked.push_back(line);
  ASSERT_EQ(marked.size(), 2u) << list.out;
  EXPECT_TRUE(marked[0].ends_with("0:0:0    [damaged: 1 sector]")) << marked[0] << ": the root";
  EXPECT_TRUE(marked[1].ends_with("\\SUB\\DATA.BIN  [damaged: 1 sector]")) << marked[1];

  testing::TCommandResult json = testing::RunCommand({DRAVIK_CLI, "list", "--json", "--map", image + ".map", image});
  ASSERT_EQ(json.exitCode, 0) << json.err;
  std::map<std::string, int> damaged;
  for (const auto& node : nlohmann::json::parse(json.out)) damaged[node["path"]] = node["damaged"];
  EXPECT_EQ(damaged, (std::map<std::string, int>{{"", 1}, {"SUB", 0}, {"SUB/DATA.BIN", 1}, {"README.TXT", 0}}));
}

TEST_F(DamageCli, AMapThatDoesNotFitIsOneClearError) {
  testing::WriteFile(dir / "short.map", {'0', ' ', '+', '\n', '0', ' ', '0', 'x', '2', '0', '0', ' ', '+', '\n'});
  struct Case {
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {{"damage", image, "--map", dir / "short.map"}, "dravik-cli: " + dir / "short.map" + ":2: describes 1 sectors, the disk has 2880\n"},
      {{"list", image, "--map", dir / "none.map"}, "dravik-cli: " + dir / "none.map" + ": No such file or directory\n"},
      {{"damage", dir / "none.img"}, "dravik-cli: " + dir / "none.img" + ": No such file or directory\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv{DRAVIK_CLI};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    testing::TCommandResult r = testing::RunCommand(argv);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, c.error);
    EXPECT_EQ(r.out, "");
  }
}

// A long name can hold any control character: ESC, CR and a newline after which it goes on as a
// report line of its own.
TEST(DamageReportNames, ControlCharactersOfANameAreShownNeverPrinted) {
  TScratchDir dir;
  TFat12Builder disk;
  TEntry forged = Named("FORGED~1TXT");
  forged.longName = u"a\x1B[2J\rx\nfile \\EVIL.TXT: 999 bad";
  disk.AddFile(TFat12Builder::RootDir, forged, std::string(512, 'f'));
  const std::string image = dir / "names.img";
  disk.WriteTo(image);
  SectorStates states(Sectors144, S::Good);
  states[33] = S::Bad;  // the file's one cluster
  std::string error;
  ASSERT_TRUE(WriteMapfile(image + ".map", states, error)) << error;

  const std::string shown = "a\\x1B[2J\\x0Dx\\x0Afile \\EVIL.TXT: 999 bad";
  TFloppyImg loaded;
  ASSERT_EQ(testing::LoadBuilt(loaded, disk, dir), LoadedRaw);
  const TDamageReport report = FindDamage(loaded, states);
  EXPECT_EQ(DamageReportLines(report).back(), "file \\" + shown + ": 33 bad");
  EXPECT_EQ(DamagedFileLines(report), std::vector<std::string>{Gbk("受损文件: \\") + shown + Gbk("  扇区 33")});

  testing::TCommandResult text = testing::RunCommand({DRAVIK_CLI, "damage", image});
  ASSERT_EQ(text.exitCode, 0) << text.err;
  EXPECT_EQ(text.out, "1 of 2880 sectors are not good: 1 bad, 0 not tried\nfile \\" + shown + ": 33 bad\n");
  // JSON escapes the name itself: the path comes back as it is.
  testing::TCommandResult json = testing::RunCommand({DRAVIK_CLI, "damage", "--json", image});
  ASSERT_EQ(json.exitCode, 0) << json.err;
  EXPECT_EQ(nlohmann::json::parse(json.out)["groups"][0]["path"], "a\x1B[2J\rx\nfile /EVIL.TXT: 999 bad");
}

// 1,000 nested folders of 255-character names in 1 MB: what a node costs in any output is bounded,
// so that each command prints a few times the image at most, not the square of its depth.
TEST(HostileTree, DeepLongPathsAreElidedInEveryOutput) {
  TScratchDir dir;
  const fixtures::THostileImage deep = fixtures::DeepLongNameTree();
  const std::string image = dir / deep.name;
  fixtures::WriteHostileImage(image, deep);
  SectorStates states(deep.bytes.size() / 512, S::Good);
  std::fill(states.begin() + 21, states.end(), S::Bad);  // the data area: every folder damaged
  std::string error;
  ASSERT_TRUE(WriteMapfile(image + ".map", states, error)) << error;
  const std::vector<std::vector<std::string>> commands = {
      {"list", image},          {"list", "--json", image}, {"list", image, "--map", image + ".map"},
      {"list", "--json", image, "--map", image + ".map"}, {"damage", image}, {"damage", "--json", image},
  };
  for (const std::vector<std::string>& command : commands) {
    std::vector<std::string> argv{DRAVIK_CLI};
    argv.insert(argv.end(), command.begin(), command.end());
    testing::TCommandResult r = testing::RunCommand(argv);
    ASSERT_EQ(r.exitCode, 0) << command[0] << " " << command[1] << ": " << r.err;
    EXPECT_LT(r.out.size(), 4 * deep.bytes.size()) << command[0] << " " << command[1];
  }
  testing::TCommandResult list = testing::RunCommand({DRAVIK_CLI, "list", "--json", image});
  const nlohmann::json nodes = nlohmann::json::parse(list.out);
  ASSERT_EQ(nodes.size(), 1002u);
  EXPECT_EQ(nodes[1]["path"], std::string(252, 'n') + "000");  // short paths stay whole
  EXPECT_EQ(nodes[1]["names"].size(), 1u);
  EXPECT_EQ(nodes[1001]["path"], "<1000 folders>/BOTTOM.TXT");
  EXPECT_EQ(nodes[1001]["names"], nullptr);
  testing::TCommandResult text = testing::RunCommand({DRAVIK_CLI, "damage", image});
  EXPECT_NE(text.out.find("\nfile \\<1000 folders>\\BOTTOM.TXT: 2021-2022 bad\n"), std::string::npos);
}

}  // namespace
}  // namespace dravik
