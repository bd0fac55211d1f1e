// The damage report: which structure, file or folder each sector that is not good belongs to,
// along the image's FAT chains, in the core, the window's lines and dravik-cli.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "TestSupport.h"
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
  SectorStates states(Sectors144, S::Bad);
  const TDamageReport report = FindDamage(image, states);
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
                       {DamageArea::FreeSpace, ""},
                   }));
  EXPECT_EQ(report.Groups[5].Runs.front().First, 34u);
  EXPECT_EQ(report.Groups[5].Sectors(), 3u);
  EXPECT_TRUE(FindDamage(image, SectorStates(Sectors144, S::Verified)).Groups.empty());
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

}  // namespace
}  // namespace dravik
