// The window's documentation link: the README installed beside the program wins over the source
// tree's, which a program run from its build folder falls back to.
#include <gtest/gtest.h>

#include <QDir>

#include "TestSupport.h"
#include "app/DocumentationUrl.h"

namespace dravik {
namespace {

using testing::TScratchDir;

TEST(DocumentationUrl, InstalledReadmeFirstElseTheSourceTree) {
  TScratchDir dir;
  const QString root = QString::fromStdString(dir.Path());
  ASSERT_TRUE(QDir().mkpath(root + "/usr/bin"));
  const QString source = root + "/source/README.md";
  EXPECT_EQ(DocumentationUrl(root + "/usr/bin", "../share/doc/dravik", source), "file://" + source);

  ASSERT_TRUE(QDir().mkpath(root + "/usr/share/doc/dravik"));
  testing::WriteFile(dir / "usr/share/doc/dravik/README.md", {'#'});
  EXPECT_EQ(DocumentationUrl(root + "/usr/bin", "../share/doc/dravik", source),
            "file://" + root + "/usr/share/doc/dravik/README.md");
}

}  // namespace
}  // namespace dravik
