// Extraction on Windows: times and DOS attributes read back with Windows calls, names that
// Windows would misread, older read-only files, links planted in the target, long paths.
#include <windows.h>
// The session's LoadImage, not the user32 call of that name.
#undef LoadImage

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "TestSupport.h"
#include "fat/ExtractEntries.h"
#include "fixtures/ImageWriters.h"
#include "platform/WidePath.h"

namespace dravik {
namespace {

using fixtures::DosStamp;
using fixtures::TEntry;
using fixtures::TFat12Builder;
using testing::TScratchDir;

using testing::File;
using testing::Text;

// The tests run with TZ=UTC: local time is UTC, so a stamp's time is the literal date.
uint64_t Utc(WORD year, WORD month, WORD day, WORD hour, WORD minute, WORD second) {
  SYSTEMTIME when{};
  when.wYear = year;
  when.wMonth = month;
  when.wDay = day;
  when.wHour = hour;
  when.wMinute = minute;
  when.wSecond = second;
  FILETIME time{};
  SystemTimeToFileTime(&when, &time);
  return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

struct TTimes {
  uint64_t access = 0, write = 0;
};

TTimes TimesOf(const std::string& path) {
  HANDLE file = CreateFileW(WidePath(path).c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  FILETIME access{}, write{};
  GetFileTime(file, nullptr, &access, &write);
  ::CloseHandle(file);
  auto value = [](const FILETIME& t) { return (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
  return {value(access), value(write)};
}

DWORD AttributesOf(const std::string& path) { return GetFileAttributesW(WidePath(path).c_str()); }

std::vector<std::string> NamesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(Utf8ToWide(folder))))
    names.push_back(WideToUtf8(entry.path().filename().wstring()));
  std::sort(names.begin(), names.end());
  return names;
}

class ExtractTreeTest : public ::testing::Test {
 protected:
  void Extract(const TFat12Builder& disk, const std::string& folder) {
    TFloppyImg image;
    ASSERT_EQ(testing::LoadBuilt(image, disk, dir_), LoadedRaw);
    image.ExtractTree(image.Root.get(), folder);
  }
  std::string Out(const std::string& name) const { return dir_ / ("out/" + name); }
  TScratchDir dir_;
};

TEST_F(ExtractTreeTest, SetsTimesAndDosAttributesThroughWindowsCalls) {
  TFat12Builder disk;
  const int root = TFat12Builder::RootDir;
  disk.AddFile(root, File("RO      TXT", 0x21), "read only");
  disk.AddFile(root, File("HSA     SYS", 0x27), "system");
  disk.AddFile(root, File("PLAIN   TXT", 0x00), "plain");
  TEntry noDates = File("OLDDOS  TXT");
  noDates.createStamp = 0;  // DOS left creation and access dates empty
  noDates.accessDate = 0;
  disk.AddFile(root, noDates, "dos");
  const int hidden = disk.AddDir(root, File("HIDDEN     ", 0x12));
  disk.AddFile(hidden, File("INSIDE  TXT"), "inside");
  const int locked = disk.AddDir(root, File("LOCKED     ", 0x11));
  disk.AddFile(locked, File("KEPT    TXT"), "kept");
  Extract(disk, dir_ / "out\\");

  const uint64_t written = Utc(2005, 7, 12, 9, 5, 0);
  const uint64_t accessed = Utc(2006, 8, 9, 0, 0, 0);
  for (const char* name : {"RO.TXT", "HSA.SYS", "PLAIN.TXT", "HIDDEN", "LOCKED", "HIDDEN/INSIDE.TXT"}) {
    EXPECT_EQ(TimesOf(Out(name)).write, written) << name;
    EXPECT_EQ(TimesOf(Out(name)).access, accessed) << name;
  }
  EXPECT_EQ(TimesOf(Out("OLDDOS.TXT")).write, written) << "a date DOS left empty leaves only its own time";

  EXPECT_EQ(AttributesOf(Out("RO.TXT")), DWORD{FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE});
  EXPECT_EQ(AttributesOf(Out("HSA.SYS")), DWORD{FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                                FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE});
  // Windows calls a file without attributes "normal"; Wine shows such a file with its archive bit.
  EXPECT_EQ(AttributesOf(Out("PLAIN.TXT")) & DWORD{FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                                  FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DIRECTORY},
            0u);
  EXPECT_EQ(AttributesOf(Out("HIDDEN")), DWORD{FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_DIRECTORY});
  // Wine keeps no read-only bit on a folder; Windows does.
  EXPECT_EQ(AttributesOf(Out("LOCKED")) & ~DWORD{FILE_ATTRIBUTE_READONLY}, DWORD{FILE_ATTRIBUTE_DIRECTORY});
  EXPECT_EQ(Text(Out("RO.TXT")), "read only");
  EXPECT_EQ(Text(Out("LOCKED/KEPT.TXT")), "kept");
}

// Run once more with TZ=Europe/Berlin (Wine takes the zone from it when it starts): a summer and
// a winter stamp each take the offset of their own date, whatever the date today.
TEST_F(ExtractTreeTest, DaylightSavingTimeOfTheStampsOwnDate) {
  TIME_ZONE_INFORMATION zone{};
  GetTimeZoneInformation(&zone);
  if (zone.Bias != -60 || zone.DaylightBias != -60 || zone.DaylightDate.wMonth == 0)
    GTEST_SKIP() << "needs central European time (TZ=Europe/Berlin)";
  Extract(testing::SeasonsDisk(), dir_ / "out");
  EXPECT_EQ(TimesOf(Out("SUMMER.TXT")).write, Utc(2005, 7, 12, 7, 5, 0)) << "summer time: UTC+2";
  EXPECT_EQ(TimesOf(Out("WINTER.TXT")).write, Utc(2005, 12, 12, 8, 5, 0)) << "winter time: UTC+1";
}

TEST_F(ExtractTreeTest, ReplacesAReadOnlyFileOfAnEarlierExtraction) {
  TFat12Builder first;
  first.AddFile(TFat12Builder::RootDir, File("RO      TXT", 0x21), "first");
  Extract(first, dir_ / "out");
  TFat12Builder second;
  second.AddFile(TFat12Builder::RootDir, File("RO      TXT", 0x21), "second");
  Extract(second, dir_ / "out");
  EXPECT_EQ(Text(Out("RO.TXT")), "second");
  EXPECT_EQ(AttributesOf(Out("RO.TXT")), DWORD{FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE});
}

TEST_F(ExtractTreeTest, NamesThatWindowsWouldMisreadArePlainFiles) {
  TFat12Builder disk;
  const int root = TFat12Builder::RootDir;
  disk.AddFile(root, File("CON        "), "console");
  disk.AddFile(root, File("NUL~1   TXT", 0x20, u"nul.txt"), "null");
  disk.AddFile(root, File("COM1    LOG"), "port");
  disk.AddFile(root, File("STREAM~1   ", 0x20, u"a:b"), "stream");
  disk.AddFile(root, File("TRAIL~1    ", 0x20, u"trail."), "dot");
  disk.AddFile(root, File("TRAIL~2    ", 0x20, u"trail "), "space");
  const int aux = disk.AddDir(root, File("AUX        "));
  disk.AddFile(aux, File("IN      TXT"), "in aux");
  disk.AddFile(root, File("DOTS~1     ", 0x20, u".."), "never");
  disk.AddFile(root, File("BACK~1  TXT", 0x20, u"a\\b.txt"), "never");
  disk.AddFile(root, File("JOU~1   TXT", 0x20, u"\u4E57.txt"), "gbk trail 5C");
  Extract(disk, dir_ / "out");

  EXPECT_EQ(NamesIn(dir_ / "out"), (std::vector<std::string>{"AU%58", "CO%4E", "COM%31.LOG", "a%3Ab", "nu%6C.txt",
                                                             "trail%20", "trail%2E", "乗.txt"}));
  EXPECT_EQ(Text(Out("CO%4E")), "console");
  EXPECT_EQ(Text(Out("a%3Ab")), "stream");
  EXPECT_EQ(Text(Out("AU%58/IN.TXT")), "in aux");
  EXPECT_EQ(Text(Out("乗.txt")), "gbk trail 5C");
}

// The image read, under its own name or a hard link, and the compressed file it was converted
// from are never replaced; a name that Windows takes for one already written (case alone differs)
// does not replace that one either; each is reported, and the rest is written.
TEST_F(ExtractTreeTest, NeverReplacesTheImageNorWhatItWroteAndSaysSo) {
  TFat12Builder disk;
  const int root = TFat12Builder::RootDir;
  disk.AddFile(root, File("DISK    IMG"), "would replace the image");
  disk.AddFile(root, File("LINK    IMG"), "would replace a hard link of it");
  disk.AddFile(root, File("SAME~1  TXT", 0x20, u"Same.txt"), "first");
  disk.AddFile(root, File("SAME    TXT"), "second");
  disk.AddFile(root, File("DOTS~1     ", 0x20, u".."), "never");
  disk.AddFile(root, File("OTHER   TXT"), "other");
  const std::vector<uint8_t> raw = disk.Build();
  for (const bool track : {false, true}) {
    TScratchDir dir;
    const std::vector<uint8_t> bytes = track ? fixtures::WriteTrackImage(raw, 18, 79) : raw;
    testing::WriteFile(dir / "DISK.IMG", bytes);
    ASSERT_TRUE(CreateHardLinkW(WidePath(dir / "LINK.IMG").c_str(), WidePath(dir / "DISK.IMG").c_str(), nullptr));
    TFloppyImg image;
    ASSERT_NE(image.LoadImage(dir / "DISK.IMG"), LoadNothing);
    image.ExtractTree(image.Root.get(), dir.Path());
    CloseHandle(image.ImageHandle);

    EXPECT_TRUE(testing::ReadFile(dir / "DISK.IMG") == bytes) << track;
    EXPECT_EQ(Text(dir / "Same.txt"), "first") << track;
    EXPECT_EQ(Text(dir / "OTHER.TXT"), "other") << track;
    const TExtractReport& report = image.LastExtract;
    std::vector<std::pair<std::string, TPassOverReason>> passed;
    for (const TPassedOver& p : report.PassedOver) passed.push_back({p.Path, p.Reason});
    EXPECT_EQ(passed, (std::vector<std::pair<std::string, TPassOverReason>>{
                          {"\\DISK.IMG", TPassOverReason::ImageFile},
                          {"\\LINK.IMG", TPassOverReason::ImageFile},
                          {"\\SAME.TXT", TPassOverReason::NameTaken},
                          {"\\..", TPassOverReason::UnsafeName}}))
        << track;
    EXPECT_EQ(report.Files, 2u);
    EXPECT_GT(report.FreeBytes, report.TotalBytes) << "the free space was found";
  }
}

TEST_F(ExtractTreeTest, NeverFollowsALinkPlantedInTheTarget) {
  TFat12Builder disk;
  const int root = TFat12Builder::RootDir;
  disk.AddFile(root, File("README  TXT"), "new text");
  const int sub = disk.AddDir(root, File("SUB        "));
  disk.AddFile(sub, File("EVIL    TXT"), "evil");
  ASSERT_TRUE(testing::MakeFolder(dir_ / "out"));
  ASSERT_TRUE(testing::MakeFolder(dir_ / "outside"));
  testing::WriteFile(dir_ / "outside/target.txt", {'s', 'a', 'f', 'e'});
  if (!testing::MakeSymbolicLink(dir_ / "outside", Out("SUB")) ||
      !testing::MakeSymbolicLink(dir_ / "outside/target.txt", Out("README.TXT")))
    GTEST_SKIP() << "this system makes no symbolic links";
  Extract(disk, dir_ / "out");
  EXPECT_EQ(Text(dir_ / "outside/target.txt"), "safe");
  EXPECT_EQ(Text(Out("README.TXT")), "new text");
  EXPECT_FALSE(std::filesystem::exists(dir_ / "outside/EVIL.TXT"));
}

// A file of the image whose name is the short name Windows gave a longer one in the target
// must not replace that other file: it is passed over, as the name is taken.
TEST_F(ExtractTreeTest, NeverReplacesAnotherFileThatAnswersToTheShortName) {
  ASSERT_TRUE(testing::MakeFolder(dir_ / "out"));
  testing::WriteFile(Out("a rather long name.txt"), {'k', 'e', 'e', 'p'});
  wchar_t shortPath[MAX_PATH];
  const DWORD length = GetShortPathNameW(WidePath(Out("a rather long name.txt")).c_str(), shortPath, MAX_PATH);
  const std::string shortName = std::filesystem::path(std::wstring(shortPath, length)).filename().string();
  if (length == 0 || shortName == "a rather long name.txt" || shortName.size() > 12 || shortName.find('.') > 8)
    GTEST_SKIP() << "this file system gives no short names";
  std::string stored = shortName.substr(0, shortName.find('.'));
  stored.resize(8, ' ');
  stored += shortName.substr(shortName.find('.') + 1);
  stored.resize(11, ' ');

  TFat12Builder disk;
  disk.AddFile(TFat12Builder::RootDir, File(stored.c_str()), "would replace it");
  TFloppyImg image;
  ASSERT_EQ(testing::LoadBuilt(image, disk, dir_), LoadedRaw);
  image.ExtractTree(image.Root.get(), dir_ / "out");
  EXPECT_EQ(Text(Out("a rather long name.txt")), "keep") << shortName;
  ASSERT_EQ(image.LastExtract.PassedOver.size(), 1u) << shortName;
  EXPECT_EQ(image.LastExtract.PassedOver[0].Error, EEXIST);
}

// 100 Chinese characters are 100 UTF-16 units, well within what a Windows name holds (as UTF-8
// they are 300 bytes, more than a Linux name holds). Under Wine the names themselves are checked
// in ExtractNameTest.
TEST_F(ExtractTreeTest, KeepsALongChineseNameWhole) {
  const std::u16string longName = std::u16string(100, u'\u4E2D') + u".txt";
  std::string name;
  for (int i = 0; i < 100; ++i) name += "\xE4\xB8\xAD";
  name += ".txt";
  // Wine keeps its files in the Linux file system below it, which cuts a name at 255 bytes.
  ASSERT_TRUE(testing::MakeFolder(dir_ / "probe"));
  testing::WriteFile(dir_ / ("probe/" + name), {'p'});
  if (NamesIn(dir_ / "probe") != std::vector<std::string>{name})
    GTEST_SKIP() << "this file system holds no name of 300 bytes of UTF-8 (Wine on Linux)";
  TFat12Builder disk;
  disk.AddFile(TFat12Builder::RootDir, File("ZHONG~1 TXT", 0x20, longName), "whole");
  Extract(disk, dir_ / "out");
  EXPECT_EQ(NamesIn(Out("")), std::vector<std::string>{name});
  EXPECT_EQ(Text(Out(name)), "whole");
}

TEST_F(ExtractTreeTest, WritesBelowPathsLongerThanTheClassicLimit) {
  TFat12Builder disk;
  const int root = TFat12Builder::RootDir;
  int folder = root;
  for (int i = 0; i < 8; ++i)
    folder = disk.AddDir(folder, File("LONG~1     ", 0x10, u"a folder with a long name, number " +
                                                          std::u16string(1, static_cast<char16_t>(u'0' + i))));
  disk.AddFile(folder, File("DEEP    TXT"), "deep");
  Extract(disk, dir_ / "out");
  std::string path = Out("");
  for (int i = 0; i < 8; ++i) path += "a folder with a long name, number " + std::to_string(i) + "/";
  ASSERT_GT(path.size(), 300u);
  EXPECT_EQ(Text(WideToUtf8(LongWidePath(path + "DEEP.TXT"))), "deep");
}

}  // namespace
}  // namespace dravik
