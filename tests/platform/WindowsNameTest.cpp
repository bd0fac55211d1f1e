// Names that Windows would take for something else are made plain; every other name is kept.
#include <gtest/gtest.h>

#include "platform/WindowsName.h"

namespace dravik {
namespace {

TEST(WindowsSafeName, EscapesEveryHazardAndKeepsEveryOtherName) {
  struct Case {
    std::string name, safe;
  } cases[] = {
      {"README.TXT", "README.TXT"},
      {"中文说明.txt", "中文说明.txt"},
      {"Program Files", "Program Files"},
      {"CON", "CO%4E"},
      {"con.txt", "co%6E.txt"},
      {"Nul.Tar.gz", "Nu%6C.Tar.gz"},
      {"COM1", "COM%31"},
      {"lpt9.doc", "lpt%39.doc"},
      {"CON .txt", "CO%4E .txt"},
      {"COM\xC2\xB9", "CO%4D\xC2\xB9"},
      {"CONOUT$", "CONOUT%24"},
      {"CONSOLE", "CONSOLE"},
      {"COM10", "COM10"},
      {"ICON", "ICON"},
      {"name.", "name%2E"},
      {"name. .", "name%2E%20%2E"},
      {"...", "%2E%2E%2E"},
      {" ", "%20"},
      {" lead", " lead"},
      {"a:stream", "a%3Astream"},
      {"a<b>c\"d|e?f*g", "a%3Cb%3Ec%22d%7Ce%3Ff%2Ag"},
      {"tab\there", "tab%09here"},
      {"%A2\\..", "%A2%5C%2E%2E"},  // what a GBK pair that does not decode may leave
      {"a/b", "a%2Fb"},
  };
  for (const Case& c : cases) EXPECT_EQ(WindowsSafeName(c.name), c.safe) << c.name;
}

}  // namespace
}  // namespace dravik
