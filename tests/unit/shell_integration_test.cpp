// The registry values, file associations and web page of the shell ties.
#include <gtest/gtest.h>

#include "settings/shell_integration.h"
#include "settings/text.h"
#include "tests/fakes/fakes.h"

namespace lmf {
namespace {

using test::FakeHost;
using test::FakeRegistry;

// Checks what the shell ties write to the registry and ask of the shell. The fake registry keeps
// the writes in order and Rows turns them into text, so one comparison covers root, key, name,
// data and sequence. The order matters, because a row that fails ends the file types at that
// point.
constexpr char kRun[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";

// Builds "root\\key|name|data". Nothing between the two bars means an empty value name, which is
// the key's default value.
std::vector<std::string> Rows(const FakeRegistry& reg) {
  std::vector<std::string> rows;
  for (const auto& w : reg.writes)
    rows.push_back(std::string(w.root == RegRoot::ClassesRoot ? "HKCR" : "HKCU") + "\\" + w.key + "|" + w.name +
                   "|" + w.data);
  return rows;
}

TEST(ShellIntegration, RegisterAppPathWritesEveryRowInOrderAndTellsTheShell) {
  FakeHost h;
  SetAppPaths(h.p.app, "C:\\Apps\\Other name.exe");  // the values still name Lumifold.exe
  RegisterAppPath(h.p.ports, h.p.app);
  // The folder appears in upper case although it was given as "Apps". The quotes keep a path with
  // spaces together as one argument.
  const std::string cmd = "\"C:\\APPS\\Lumifold.exe\" \"%1\"";
  const std::vector<std::string> expected = {
      "HKCU\\Software\\Tarvenix\\Lumifold|AppPath|C:\\APPS\\",
      "HKCR\\.lmfThemePkg||Lumifold.lmfThemePkg",
      "HKCR\\Lumifold.lmfThemePkg||LumifoldThemeInstallPackage",
      "HKCR\\Lumifold.lmfThemePkg\\DefaultIcon||C:\\APPS\\res\\lmfThemePkg.ico",
      "HKCR\\Lumifold.lmfThemePkg\\Shell\\Open||&Open",
      "HKCR\\Lumifold.lmfThemePkg\\Shell\\Open\\Command||" + cmd,
      "HKCR\\.LMFWidget||Lumifold.LMFWidget",
      "HKCR\\Lumifold.LMFWidget||LumifoldWidgetInstallPackage",
      "HKCR\\Lumifold.LMFWidget\\DefaultIcon||C:\\APPS\\res\\LMFWidget.ico",
      "HKCR\\Lumifold.LMFWidget\\Shell\\Open||&Open",
      "HKCR\\Lumifold.LMFWidget\\Shell\\Open\\Command||" + cmd,
  };
  EXPECT_EQ(Rows(h.registry), expected);
  // One notice for the whole set, not one per file type.
  EXPECT_EQ(h.shell.assocNotices, 1);
}

TEST(ShellIntegration, FailedRowEndsTheFileTypesThere) {
  struct Case {
    const char* failingKey;
    // AppPath is 1 row and each file type has 5. A failure at ".LMFWidget" therefore leaves 1 + 5
    // = 6 rows, and one at its DefaultIcon, two rows later, leaves 8.
    std::size_t rowsWritten;  // AppPath included
  } const cases[] = {
      {"Software\\Tarvenix\\Lumifold", 10},  // AppPath fails, all ten associations follow
      {".lmfThemePkg", 1},
      {"Lumifold.lmfThemePkg\\Shell\\Open\\Command", 5},
      {".LMFWidget", 6},
      {"Lumifold.LMFWidget\\DefaultIcon", 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failingKey);
    FakeHost h;
    h.registry.failKeys.insert(LowerAscii(c.failingKey));
    RegisterAppPath(h.p.ports, h.p.app);
    EXPECT_EQ(h.registry.writes.size(), c.rowsWritten);
    // AppPath is not part of the file types: when it fails, the ten associations are still written
    // and the shell is told. A failure among them means no notice.
    const bool allAssociations = std::string(c.failingKey) == "Software\\Tarvenix\\Lumifold";
    EXPECT_EQ(h.shell.assocNotices, allAssociations ? 1 : 0);
  }
}

TEST(ShellIntegration, AutoStartWritesOrRemovesTheRunValue) {
  FakeHost h;
  SetAutoStart(*h.p.ports.registry, h.p.app, true);
  EXPECT_EQ(h.registry.Value(RegRoot::CurrentUser, kRun, "Lumifold"), "C:\\APP\\Lumifold.exe");
  SetAutoStart(*h.p.ports.registry, h.p.app, false);
  // Switching off removes the value itself and does not leave an empty one.
  EXPECT_FALSE(h.registry.Has(RegRoot::CurrentUser, kRun, "Lumifold"));
  SetAutoStart(*h.p.ports.registry, h.p.app, false);  // already gone: nothing to complain about
  EXPECT_FALSE(h.registry.Has(RegRoot::CurrentUser, kRun, "Lumifold"));
  EXPECT_TRUE(h.prompts.boxes.empty());
}

TEST(ShellIntegration, OpenSkinsPageOpensTheConstantAddress) {
  FakeHost h;
  OpenSkinsPage(*h.p.ports.shell);
  EXPECT_EQ(h.shell.opened, std::vector<std::string>{kSkinsPageAddress});
}

}  // namespace
}  // namespace lmf
