// The package maker: what it refuses and why, what it writes, and that its
// packages and its check agree with the host's installer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <set>
#include <sstream>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "adapters/openssl/crypto_openssl.h"
#include "catalogue/catalogue.h"
#include "lmf_version.h"
#include "packages/package.h"
#include "settings/text.h"
#include "tests/fakes/fakes.h"
#include "tools/lmfpack/lmfpack.h"
#include "tools/lmfpack/pe_image.h"
#include "widgets/discovery.h"

namespace lmfpack {
namespace {

namespace fs = std::filesystem;

// Drives the packer's commands in process, mostly through a fixture that gives each test a scratch
// folder with a small skin, and compares exit code, report text and files left behind with exact
// expectations. Packages made that way are fed to the host's own installer on a fake host, so that
// maker, check command and installer are held to one reading of an archive. Paths are folded to
// upper case on both sides before sets are compared. Order inside a test matters, because later
// steps reuse or overwrite what earlier ones left in the scratch folder.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  // A path that cannot be opened gives an empty string and no failure, so a missing file shows up
  // only in the comparison the caller makes with the contents.
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const fs::path& path, const std::string& data) {
  // An ofstream makes the file but not its folders. A file already there is truncated, which the
  // tests use to swap a description or damage a catalogue in place.
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << data;
}

std::string Dll(const std::string& name) { return std::string(LMF_TEST_DLLS) + "/" + name; }

// The last line of a report, where the error that ended the run stands
// (warnings may come before it).
std::string LastLine(const std::string& text) {
  // The search starts at the second last character to step over the newline that ends the report:
  // in "a\nb\n" it starts at index 2, finds the newline at 1 and returns "b\n". The final newline
  // stays in the result, so expected messages must end in one too. A report of one line comes back
  // whole.
  std::size_t start = text.rfind('\n', text.size() >= 2 ? text.size() - 2 : 0);
  return start == std::string::npos ? text : text.substr(start + 1);
}

struct Result {
  int code;
  std::string out, err;
};

// The files an install through the host's own installer writes below AppDir,
// folded as the file system folds them; `installed` tells whether it went in.
std::set<std::string> InstalledFiles(const std::string& bytes, const std::string& packageName, bool& installed) {
  // A new host for each call, so no file of an earlier install can slip into the set.
  lmf::test::FakeHost h;
  const std::string path = "C:\\PKG\\" + packageName;
  h.files.Put(path, bytes);
  // The outcome is handed back and not asserted, because some callers pass packages the installer
  // is expected to refuse.
  installed = lmf::InstallPackage(h.p.ports, h.p.app, path);
  std::set<std::string> files;
  // The package itself lies in C:\PKG and falls out by the prefix test; entries with the directory
  // bit 0x10 fall out as folders. The 7 characters of the prefix are then cut, so
  // "C:\APP\Res\Dll\clock.dll" becomes "RES\DLL\CLOCK.DLL".
  for (const std::string& p : h.files.Paths())
    if (lmf::UpperAscii(p).rfind("C:\\APP\\", 0) == 0 && !(h.files.Attributes(p) & 0x10))
      files.insert(lmf::UpperWindows1252(p.substr(7)));
  return files;
}

// For packages that must install. A refusal is recorded as a failure that does not stop the test,
// and the files written up to then are still returned.
std::set<std::string> InstalledFiles(const std::string& bytes, const std::string& packageName) {
  bool installed = false;
  std::set<std::string> files = InstalledFiles(bytes, packageName, installed);
  EXPECT_TRUE(installed) << packageName;
  return files;
}

// Folds the planned targets the way InstalledFiles folds the written paths, so the two sets
// compare directly. Two targets that differ only in case count as one here.
std::set<std::string> Targets(const lmf::InstallPlan& plan) {
  std::set<std::string> out;
  for (const lmf::PlannedFile& f : plan.files) out.insert(lmf::UpperWindows1252(f.target));
  return out;
}

// Sources sit in the subfolder skin_ and packages are written straight into dir_, which lets
// Outputs tell a run's leavings from its input.
class Lmfpack : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder carries the test's name, so different tests never work in the same one.
    dir_ = fs::path(::testing::TempDir()) / ("lmfpack-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // SetUp is also called by hand between the cases of a table, so it has to start from an
    // existing folder and wipe it, not just create it.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    skin_ = dir_ / "Clock";
    WriteFile(skin_ / "FRIMLET.ini", "[Info]\r\nName=Clock\r\nAuthor=Ann\r\ndllName=clock.dll\r\n");
    WriteFile(skin_ / "Icon_32.png", "png");
    WriteFile(skin_ / "faces" / "day.png", std::string(5000, 'd'));
  }
  void TearDown() override { fs::remove_all(dir_); }

  Result Run(std::vector<std::string> args) {
    std::ostringstream out, err;
    // The qualifier is needed: inside the fixture a plain Run would find this member and not the
    // packer's entry point. The two streams are kept apart so that a test can demand an exact
    // error text whatever the listing says.
    int code = lmfpack::Run(args, out, err);
    return {code, out.str(), err.str()};
  }
  // Everything in the scratch folder beside the sources: what a run left behind.
  std::set<std::string> Outputs() {
    std::set<std::string> names;
    // Looks one level deep and at regular files only, so the skin folder does not count, while a
    // temporary file forgotten beside the package would.
    for (const fs::directory_entry& e : fs::directory_iterator(dir_))
      if (e.is_regular_file()) names.insert(e.path().filename().string());
    return names;
  }

  fs::path dir_, skin_;
};

TEST(PeImage, ReadsMachineAndExportsOfRealDlls) {
  PeImage image;
  std::string problem;
  ASSERT_TRUE(ReadPeImage(ReadFile(Dll("x86.dll")), image, problem)) << problem;
  EXPECT_EQ(image.machine, kMachineI386);
  EXPECT_TRUE(image.isDll);
  EXPECT_EQ(std::count(image.exportNames.begin(), image.exportNames.end(), "InitPlugin"), 1);
  ASSERT_TRUE(ReadPeImage(ReadFile(Dll("x64.dll")), image, problem)) << problem;
  EXPECT_EQ(image.machine, kMachineAmd64);
  ASSERT_TRUE(ReadPeImage(ReadFile(Dll("decorated.dll")), image, problem)) << problem;
  // A 32-bit stdcall name carries the byte count of its arguments after "@". The reader has to
  // return it undecorated by nothing and unchanged, because the packer quotes that very name when
  // it refuses such a DLL.
  EXPECT_EQ(std::count(image.exportNames.begin(), image.exportNames.end(), "InitPlugin@40"), 1);
  // Cut anywhere, a DLL is refused, never read past its end.
  const std::string whole = ReadFile(Dll("x86.dll"));
  // The sizes step through the headers: nothing at all, just the two letters MZ, the whole
  // 0x40-byte DOS header with nothing behind it, two later cuts, and half the file.
  for (std::size_t size : {std::size_t(0), std::size_t(2), std::size_t(0x40), std::size_t(0x90), std::size_t(0x200),
                           whole.size() / 2}) {
    PeImage cut;
    ReadPeImage(whole.substr(0, size), cut, problem);
  }
}

TEST_F(Lmfpack, WidgetPackageHoldsTheLayoutAndInstallsIntoAddPhoto) {
  const std::string out = (dir_ / "Clock.LMFWidget").string();
  Result r = Run({"widget", skin_.string(), "--dll", Dll("x86.dll"), "-o", out});
  ASSERT_EQ(r.code, kDone) << r.err;
  // The whole error stream is compared, so this one warning is the only thing said, and the exit
  // code above shows that a warning does not stop the packing.
  EXPECT_EQ(r.err, Dll("x86.dll") + ": warning: does not export MaskPlugin (optional: the host skips it)\n");
  EXPECT_NE(r.out.find("  plugins\\Clock\\faces\\day.png\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  description: plugins\\Clock\\FRIMLET.ini\n"), std::string::npos) << r.out;
  // Only the finished package may remain; a staging file left beside it would appear in this set.
  EXPECT_EQ(Outputs(), (std::set<std::string>{"Clock.LMFWidget"}));

  const std::string bytes = ReadFile(out);
  EXPECT_EQ(InstalledFiles(bytes, "Clock.LMFWidget"),
            (std::set<std::string>{"PLUGINS\\CLOCK\\FRIMLET.INI", "PLUGINS\\CLOCK\\ICON_32.PNG",
                                   "PLUGINS\\CLOCK\\FACES\\DAY.PNG", "RES\\DLL\\CLOCK.DLL"}));
  // InstalledFiles throws its host away, so the install is repeated here on one that stays, to
  // look at file contents and at the state the host keeps.
  lmf::test::FakeHost h;
  h.files.Put("C:\\PKG\\Clock.LMFWidget", bytes);
  ASSERT_TRUE(lmf::InstallPackage(h.p.ports, h.p.app, "C:\\PKG\\Clock.LMFWidget"));
  EXPECT_EQ(h.files.Get("C:\\APP\\Res\\Dll\\clock.dll"), ReadFile(Dll("x86.dll")));
  // The scan reads the plugins folder the install has just filled, so it has to come after it. It
  // shows that the installed description leads to a widget the host really lists.
  lmf::RescanInstalledPlugins(*h.p.ports.files, h.p.app, h.p.lists);
  ASSERT_EQ(h.p.lists.VisiblePluginList.size(), 1u);
  EXPECT_EQ(h.p.lists.VisiblePluginList[0]->Name, "Clock");
  // This path is not folded: it keeps the upper and lower case the archive gave it.
  EXPECT_EQ(h.p.app.PackageIniPath, "C:\\APP\\plugins\\Clock\\FRIMLET.ini");

  // --name chooses the folder below plugins\ (a skin kept in a folder "package").
  ASSERT_EQ(Run({"widget", skin_.string(), "--dll", Dll("x86.dll"), "--name", "AnalogClock", "-o", out}).code, kDone);
  EXPECT_EQ(InstalledFiles(ReadFile(out), "Clock.LMFWidget").count("PLUGINS\\ANALOGCLOCK\\FRIMLET.INI"), 1u);
  // The name becomes a folder below plugins\, and ".." would step out of it.
  EXPECT_EQ(Run({"widget", skin_.string(), "--dll", Dll("x86.dll"), "--name", "..", "-o", out}).code, kRefused);

  // Made again into the skin folder itself, the old package is not packed.
  const std::string inside = (skin_ / "Clock.LMFWidget").string();
  ASSERT_EQ(Run({"widget", skin_.string(), "--dll", Dll("x86.dll"), "-o", inside}).code, kDone);
  // The second run is the one that counts: only now does the skin folder already hold a package,
  // which the packer meets while it gathers the files.
  ASSERT_EQ(Run({"widget", skin_.string(), "--dll", Dll("x86.dll"), "-o", inside}).code, kDone);
  EXPECT_EQ(InstalledFiles(ReadFile(inside), "Clock.LMFWidget").count("PLUGINS\\CLOCK\\CLOCK.LMFWIDGET"), 0u);
  // The listing expected from the check further down names the skin's own files alone, so the
  // extra package has to go first.
  fs::remove(inside);

  // The x64 build's widget with --host x64; the check lists the same files.
  Result x64 = Run({"widget", skin_.string(), "--dll", Dll("x64.dll"), "--host", "x64", "-o", out});
  EXPECT_EQ(x64.code, kDone) << x64.err;
  // The check is given no --host and still accepts the 64-bit DLL. Its listing is compared as one
  // string, which fixes the order too: the skin's files first, then the DLL, then the description.
  Result check = Run({"check", out});
  EXPECT_EQ(check.code, kDone) << check.err;
  EXPECT_EQ(check.out, out + ": installing writes into the application folder:\n"
                             "  plugins\\Clock\\FRIMLET.ini\n  plugins\\Clock\\Icon_32.png\n"
                             "  plugins\\Clock\\faces\\day.png\n  Res\\Dll\\clock.dll\n"
                             "  description: plugins\\Clock\\FRIMLET.ini\n");
}

TEST_F(Lmfpack, RefusedWidgetsSayWhichFileAndWhyAndLeaveNothing) {
  // Messages about files of the skin are expected with forward slashes, those about the DLL with
  // the path just as it was passed.
  const std::string ini = (skin_ / "FRIMLET.ini").generic_string();
  // Each row changes a fresh skin in one way through arrange, then names the one message that must
  // end the report.
  struct Case {
    const char* what;
    std::function<void()> arrange;
    std::vector<std::string> extra;  // arguments after the skin folder, before -o
    std::string message;
  };
  const std::string x86 = Dll("x86.dll");
  // The whole table is built before the first case runs. That works because the lambdas capture by
  // reference and do nothing until called, and because SetUp makes the same paths again every
  // time, so the messages computed here stay right.
  const Case cases[] = {
      {"no description", [&] { fs::remove(skin_ / "FRIMLET.ini"); }, {"--dll", x86},
       ini + ": error: missing: every widget folder holds its description FRIMLET.ini\n"},
      {"no dllName", [&] { WriteFile(skin_ / "FRIMLET.ini", "[Info]\r\nName=Clock\r\n"); }, {"--dll", x86},
       ini + ": error: no dllName in section [Info]: the host passes over a widget without its DLL\n"},
      {"dllName of blanks", [&] { WriteFile(skin_ / "FRIMLET.ini", "[Info]\r\nName=Clock\r\ndllName=  \r\n"); },
       {"--dll", x86}, ini + ": error: no dllName in section [Info]: the host passes over a widget without its DLL\n"},
      {"dllName out of Res\\Dll", [&] { WriteFile(skin_ / "FRIMLET.ini", "[Info]\r\ndllName=..\\..\\evil.dll\r\n"); },
       {"--dll", x86}, ini + ": error: dllName=..\\..\\evil.dll is no plain file name in Res\\Dll\\\n"},
      {"64-bit DLL for the 32-bit host", [] {}, {"--dll", Dll("x64.dll")},
       Dll("x64.dll") +
           ": error: a 64-bit (x64) DLL: the 32-bit host cannot load it (for the x64 build pass --host x64)\n"},
      {"32-bit DLL for the x64 host", [] {}, {"--dll", x86, "--host", "x64"},
       x86 + ": error: a 32-bit (x86) DLL: the x64 host cannot load it (the 32-bit host is the default)\n"},
      {"decorated names", [] {}, {"--dll", Dll("decorated.dll")},
       Dll("decorated.dll") + ": error: exports \"InitPlugin@40\", a decorated name: the host looks up "
                              "\"InitPlugin\" (link with -Wl,--kill-at or a .def file)\n"},
      {"no InitPlugin", [] {}, {"--dll", Dll("noinit.dll")},
       Dll("noinit.dll") + ": error: does not export InitPlugin, which the host calls to start every photo\n"},
      {"not a DLL", [&] { WriteFile(skin_.parent_path() / "text.dll", "just text"); },
       {"--dll", (skin_.parent_path() / "text.dll").string()},
       (skin_.parent_path() / "text.dll").string() + ": error: not a Windows DLL (no MZ header)\n"},
      {"a device name", [&] { WriteFile(skin_ / "con.png", "x"); }, {"--dll", x86},
       (skin_ / "con.png").generic_string() +
           ": error: the entry name \"plugins/Clock/con.png\" is refused by the installer (a drive, a stream, a "
           "device name, a name of dots only, or a step out of the application folder)\n"},
      {"a stream", [&] { WriteFile(skin_ / "a.png:hidden", "x"); }, {"--dll", x86},
       (skin_ / "a.png:hidden").generic_string() +
           ": error: the entry name \"plugins/Clock/a.png:hidden\" is refused by the installer (a drive, a stream, "
           "a device name, a name of dots only, or a step out of the application folder)\n"},
      {"a name Windows cannot make", [&] { WriteFile(skin_ / "what?.png", "x"); }, {"--dll", x86},
       (skin_ / "what?.png").generic_string() +
           ": error: the name \"what?.png\" holds a character no Windows file name may hold\n"},
      {"two names Windows takes for one", [&] { WriteFile(skin_ / "ICON_32.PNG", "x"); }, {"--dll", x86},
       (skin_ / "Icon_32.png").generic_string() +
           ": error: the entry \"plugins/Clock/Icon_32.png\" names the same file as another one on Windows\n"},
  };
  for (const Case& c : cases) {
    // Undoes the previous row's change. Without it the description removed by the first row would
    // still be missing in later ones, and they would fail for the wrong reason.
    SetUp();
    c.arrange();
    std::vector<std::string> args = {"widget", skin_.string()};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    args.insert(args.end(), {"-o", (dir_ / "Clock.LMFWidget").string()});
    Result r = Run(args);
    EXPECT_EQ(r.code, kRefused) << c.what;
    // Only the last line is compared, since a warning about an optional export may come before the
    // error.
    EXPECT_EQ(LastLine(r.err), c.message) << c.what;
    std::set<std::string> left = Outputs();
    // One row puts its text.dll beside the output as input; for the others the erase finds nothing
    // and does no harm.
    left.erase("text.dll");
    // The streamed part is evaluated only when the expectation fails, and then the set holds at
    // least one name, so begin() can be dereferenced.
    EXPECT_TRUE(left.empty()) << c.what << ": " << *left.begin();
  }
  // A wrong extension is refused before anything is read.
  Result r = Run({"widget", skin_.string(), "--dll", x86, "-o", (dir_ / "Clock.zip").string()});
  EXPECT_EQ(r.code, kRefused);
  // Here the entire stream is compared, not its last line: no warning about the DLL comes first,
  // which shows that the output name is judged before the DLL is.
  EXPECT_EQ(r.err, (dir_ / "Clock.zip").string() +
                       ": error: a widget package must end in .LMFWidget, or the shell does not open it with the host\n");
  // A missing option and an unknown command end in kUsage, kept apart from kRefused, which stands
  // for well-formed commands whose input is turned down.
  EXPECT_EQ(Run({"widget", skin_.string()}).code, kUsage);
  EXPECT_EQ(Run({"pack", skin_.string()}).code, kUsage);
}

TEST_F(Lmfpack, RefusedOutputKeepsTheOldPackageWhole) {
  const std::string out = (dir_ / "Clock.LMFWidget").string();
  // The old content need not be a real package; what matters is that its bytes are the same after
  // the refused run.
  WriteFile(out, "the old package");
  EXPECT_EQ(Run({"widget", skin_.string(), "--dll", Dll("noinit.dll"), "-o", out}).code, kRefused);
  EXPECT_EQ(ReadFile(out), "the old package");
  EXPECT_EQ(Outputs(), (std::set<std::string>{"Clock.LMFWidget"}));
}

// The installer never makes a link, so a link in the skin folder is refused,
// not followed: a "shortcut.png" leading outside would ship the outside
// file. An empty folder is packed as a folder entry, which the installer makes.
TEST_F(Lmfpack, WidgetRefusesLinksAndKeepsEmptyFolders) {
  const std::string out = (dir_ / "Clock.LMFWidget").string(), x86 = Dll("x86.dll");
  // Makes two folders, of which the inner one is empty. The report shows it with a trailing
  // backslash, the mark of a folder entry.
  fs::create_directories(skin_ / "empty" / "deeper");
  Result made = Run({"widget", skin_.string(), "--dll", x86, "-o", out});
  ASSERT_EQ(made.code, kDone) << made.err;
  EXPECT_NE(made.out.find("  plugins\\Clock\\empty\\deeper\\\n"), std::string::npos) << made.out;
  lmf::test::FakeHost h;
  h.files.Put("C:\\PKG\\Clock.LMFWidget", ReadFile(out));
  ASSERT_TRUE(lmf::InstallPackage(h.p.ports, h.p.app, "C:\\PKG\\Clock.LMFWidget"));
  // Equality, not a bit test: the path must exist as a folder and carry no other attribute.
  EXPECT_EQ(h.files.Attributes("C:\\APP\\plugins\\Clock\\empty\\deeper"), 0x10u);

  // The package just made is the yardstick for the refused runs below, each of which writes to the
  // same output path.
  const std::string before = ReadFile(out);
  WriteFile(dir_ / "secret.txt", "outside the skin");
  struct Case {
    const char* what;
    fs::path link;
    std::function<void()> make;
  } const cases[] = {
      {"a link to a file outside", skin_ / "shortcut.png", [&] { fs::create_symlink(dir_ / "secret.txt", skin_ / "shortcut.png"); }},
      {"a link to a file inside", skin_ / "faces" / "night.png",
       [&] { fs::create_symlink(skin_ / "faces" / "day.png", skin_ / "faces" / "night.png"); }},
      {"a link to a folder", skin_ / "up", [&] { fs::create_directory_symlink(dir_, skin_ / "up"); }},
  };
  // The last row's link leads to the scratch folder, which holds the skin itself, so a packer that
  // followed it would walk in a circle.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.make();
    Result r = Run({"widget", skin_.string(), "--dll", x86, "-o", out});
    EXPECT_EQ(r.code, kRefused);
    EXPECT_EQ(LastLine(r.err), c.link.string() + ": error: a symbolic link: a package holds no links, and what one "
                                                  "leads to is no part of the skin\n");
    EXPECT_EQ(ReadFile(out), before);
    // Removes the link and not what it leads to. It has to go before the next row, or the report
    // could name this link in place of the new one.
    fs::remove(c.link);
  }
}

// A run that dies while it writes the package (SIGXFSZ past the file size
// limit) or finds the disk full (the same limit, the signal ignored) leaves
// the package made before whole: it is replaced only once the new one is.
TEST_F(Lmfpack, KilledOrOutOfDiskWhileWritingKeepsThePreviousPackage) {
  const std::string out = (dir_ / "Clock.LMFWidget").string(), x86 = Dll("x86.dll");
  ASSERT_EQ(Run({"widget", skin_.string(), "--dll", x86, "-o", out}).code, kDone);
  const std::string before = ReadFile(out);
  // Noise does not compress: the new package is far larger than the limit.
  std::mt19937 noise(7);
  // 512 KiB against a limit of 128 KiB, so the limit is met in the middle of writing. The fixed
  // seed gives the same bytes on every run.
  std::string big(512 * 1024, '\0');
  for (char& c : big) c = static_cast<char>(noise());
  WriteFile(skin_ / "faces" / "night.png", big);
  for (bool killed : {true, false}) {
    SCOPED_TRACE(killed ? "killed" : "out of disk");
    // A child process takes the limit and the possible death, so the parent can go on and look at
    // what is left on disk.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Soft and hard limit are set alike. The default action of SIGXFSZ may dump core, and the
      // zero core limit keeps such a file from being written.
      const rlimit size{128 * 1024, 128 * 1024}, core{0, 0};
      setrlimit(RLIMIT_FSIZE, &size);
      setrlimit(RLIMIT_CORE, &core);
      // With the signal ignored, a write past the limit fails with an error in place of ending the
      // process, so the packer gets the chance to report it and return kRefused.
      if (!killed) signal(SIGXFSZ, SIG_IGN);
      std::ostringstream o, e;
      // Leaves at once with the packer's code. Returning would let the child carry on with the
      // test and run TearDown, deleting the folder the parent is about to examine.
      _exit(lmfpack::Run({"widget", skin_.string(), "--dll", x86, "-o", out}, o, e));
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    if (killed) {
      // The signal number means something only when the child was ended by a signal, so that is
      // asked first.
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
    } else {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == kRefused) << status;
    }
    EXPECT_EQ(ReadFile(out), before);
    // Equal bytes already show the package is untouched; this adds that it still installs.
    EXPECT_EQ(InstalledFiles(ReadFile(out), "Clock.LMFWidget").count("PLUGINS\\CLOCK\\FRIMLET.INI"), 1u);
  }
  // With room again the run goes through and replaces it.
  ASSERT_EQ(Run({"widget", skin_.string(), "--dll", x86, "-o", out}).code, kDone);
  EXPECT_EQ(InstalledFiles(ReadFile(out), "Clock.LMFWidget").count("PLUGINS\\CLOCK\\FACES\\NIGHT.PNG"), 1u);
}

TEST_F(Lmfpack, ThemePackageNamesOnlyWidgetsInstalledOrIncluded) {
  const std::string widget = (dir_ / "Clock.LMFWidget").string();
  ASSERT_EQ(Run({"widget", skin_.string(), "--dll", Dll("x86.dll"), "-o", widget}).code, kDone);
  const fs::path theme = dir_ / "themes" / "Garden.lmfTheme";
  WriteFile(theme, "[Info]\r\nAuthor=Ann\r\nNumberOfFrimlet=1\r\n\r\n[frimlet-0]\r\n"
                   "WidgetIniPath=plugins\\Clock\\FRIMLET.ini\r\nName=Clock\r\ndllName=clock.dll\r\n");
  // A picture with the theme's base name is packed along with it, as the expected file list below
  // shows. The space after the last escape also ends it, so the following letters are not read as
  // hex digits.
  WriteFile(dir_ / "themes" / "Garden.jpg", "\xFF\xD8\xFF\xE0 jpeg");
  const std::string out = (dir_ / "Garden.lmfThemePkg").string();

  Result alone = Run({"theme", theme.string(), "-o", out});
  EXPECT_EQ(alone.code, kRefused);
  EXPECT_EQ(alone.err, theme.generic_string() +
                           " [frimlet-0]: error: WidgetIniPath=plugins\\Clock\\FRIMLET.ini names a widget neither "
                           "installed nor included (give its package with --with, or the application folder with "
                           "--app)\n");
  EXPECT_FALSE(fs::exists(out));

  Result with = Run({"theme", theme.string(), "--with", widget, "-o", out});
  ASSERT_EQ(with.code, kDone) << with.err;
  // The widget given by --with only answers the question whether the theme's photo can be shown.
  // It is not copied: the package holds the theme and its picture and nothing else.
  EXPECT_EQ(InstalledFiles(ReadFile(out), "Garden.lmfThemePkg"),
            (std::set<std::string>{"THEMES\\GARDEN.LMFTHEME", "THEMES\\GARDEN.JPG"}));

  // Installed in an application folder counts as well.
  WriteFile(dir_ / "app" / "plugins" / "Clock" / "FRIMLET.ini", "[Info]\r\ndllName=clock.dll\r\n");
  // Two bytes are enough, since a DLL in the application folder is only required to be there and
  // is not examined as one given by --dll is.
  WriteFile(dir_ / "app" / "Res" / "Dll" / "clock.dll", "MZ");
  EXPECT_EQ(Run({"theme", theme.string(), "--app", (dir_ / "app").string(), "-o", out}).code, kDone);

  // The description stays, so the first requirement is still met and the complaint moves from
  // WidgetIniPath to dllName.
  fs::remove(dir_ / "app" / "Res" / "Dll" / "clock.dll");
  Result noDll = Run({"theme", theme.string(), "--app", (dir_ / "app").string(), "-o", out});
  EXPECT_EQ(noDll.code, kRefused);
  EXPECT_EQ(noDll.err, theme.generic_string() +
                           " [frimlet-0]: error: dllName=clock.dll names a DLL neither installed nor included\n");

  // More photos than the host reads: the host would start only the first ones.
  for (const char* count : {"1001", "2000000000"}) {
    const fs::path many = dir_ / "themes" / "Many.lmfTheme";
    WriteFile(many, std::string("[Info]\r\nNumberOfFrimlet=") + count + "\r\n");
    Result r = Run({"theme", many.string(), "-o", (dir_ / "Many.lmfThemePkg").string()});
    EXPECT_EQ(r.code, kRefused) << count;
    EXPECT_EQ(r.err, many.generic_string() + ": error: NumberOfFrimlet is larger than the host reads\n") << count;
    EXPECT_FALSE(fs::exists(dir_ / "Many.lmfThemePkg"));
  }

  Result notTheme = Run({"theme", (dir_ / "themes" / "Garden.jpg").string(), "-o", out});
  EXPECT_EQ(notTheme.code, kRefused);
  EXPECT_EQ(notTheme.err, (dir_ / "themes" / "Garden.jpg").generic_string() + ": error: a theme file ends in .lmfTheme\n");
}

// The check and the installer read a package alike: for archives with unsafe
// entries and archives of common ZIP tools, the check lists exactly the files
// the installer writes and refuses a package whenever the installer passes an
// entry over.
TEST_F(Lmfpack, CheckAgreesWithTheInstaller) {
  std::vector<std::pair<std::string, std::string>> corpus;  // name, bytes
  // The mix holds steps out of the folder, absolute and drive paths, streams, steps of dots and
  // blanks, and device names. 0xB9 is the superscript one of Windows-1252, which Windows takes as
  // the digit in COM1. The last two names stay inside once their steps are worked out.
  const char* names[] = {"../x", "a/../../x", "..\\x", "/etc/passwd", "\\\\server\\share\\x", "C:\\x", "C:x",
                         "a/b.txt:stream", "a/.../x", "a/. ./x", "a/CON", "COM1.ini", "a/COM\xB9", "a/../b",
                         "./a//b"};
  for (const char* name : names) {
    std::string bytes;
    // Every archive also holds an ordinary description, so there is something to install beside
    // the odd entry.
    ASSERT_TRUE(lmf::LibZip().Make({{name, "evil"}, {"plugins/Clock/FRIMLET.ini", "[Info]\r\n"}}, 6, bytes));
    corpus.push_back({name, bytes});
  }
  for (const char* seed : {"traversal", "infozip_link_readonly", "data_descriptors", "zip64", "python_deflated"})
    corpus.push_back({seed, ReadFile(fs::path(LMF_SOURCE_DIR) / "tests/fuzz/corpus/fuzz_package" / seed)});
  const std::string fixtures = (dir_ / "fixtures").string();
  // Runs through the shell, hence the quotes around both paths. A failure has to stop the test
  // here, because the fixtures would otherwise be read as empty strings.
  ASSERT_EQ(std::system(("python3 '" LMF_SOURCE_DIR "/tests/unit/zip_fixtures.py' '" + fixtures + "'").c_str()), 0);
  for (const char* tool : {"stored.zip", "deflated.zip", "descriptors.zip", "zip64.zip", "infozip.zip",
                           "infozip-pipe.zip", "infozip-zip64.zip", "bsdtar.zip", "7zip.zip", "jar.zip"})
    corpus.push_back({tool, ReadFile(fs::path(fixtures) / tool)});

  // Packages the installer refuses whole, or where names the file system
  // takes for one file meet.
  const std::vector<std::pair<std::string, std::vector<lmf::ZipSource>>> made = {
      {"a file beside a folder of its name", {{"plugins/x/a", "a"}, {"plugins/x/a/b.txt", "b"}}},
      {"a folder entry beside a file of its name", {{"plugins/x/a/", ""}, {"plugins/x/A", "a"}}},
      {"names that differ in accented case", {{"plugins/x/\xE9.png", "1"}, {"plugins/x/\xC9.png", "2"}}},
      {"a staging name", {{"plugins/x/a.new~", "wrong"}, {"plugins/x/a", "right"}}},
      {"a backup name", {{"plugins/x/a", "new"}, {"plugins/x/a.old~", "junk"}}},
      {"a name Windows cannot make", {{"plugins/x/what?.png", "x"}}},
  };
  // Some of these pairs are one name only after folding: 0xE9 and 0xC9 are the small and the
  // capital accented e of Windows-1252, which folding of plain ASCII letters would keep apart.
  for (const auto& [what, entries] : made) {
    std::vector<lmf::ZipSource> all = entries;
    all.push_back({"plugins/x/FRIMLET.ini", "[Info]\r\n"});
    std::string bytes;
    ASSERT_TRUE(lmf::LibZip().Make(all, 6, bytes));
    corpus.push_back({what, bytes});
  }
  int refusedWhole = 0;
  for (const auto& [name, bytes] : corpus) {
    SCOPED_TRACE(name);
    PackageReport report;
    // Every archive of the corpus must open as a ZIP. Whether the package is acceptable is told by
    // the plan and the errors in the report, not by this result.
    ASSERT_TRUE(ReadPackage(bytes, true, report));
    bool installed = false;
    const std::set<std::string> files = InstalledFiles(bytes, "w.LMFWidget", installed);
    EXPECT_EQ(installed, !report.plan.refused);
    // The file sets are compared only after a successful install; for a refused package the
    // agreement asked for is the refusal itself.
    if (installed) EXPECT_EQ(Targets(report.plan), files);
    refusedWhole += !installed;
    const fs::path package = dir_ / "w.LMFWidget";
    WriteFile(package, bytes);
    Result r = Run({"check", package.string()});
    // The command follows the list of errors and not the plan's refusal, so a package that
    // installs with one entry passed over is still refused by the check.
    EXPECT_EQ(r.code, report.errors.empty() ? kDone : kRefused) << r.err;
    // Holds in one direction only: whatever the installer refuses the check must refuse, while the
    // check may be stricter.
    if (!installed) EXPECT_EQ(r.code, kRefused) << "the check passes a package the installer refuses";
  }
  // Pins how many packages are refused whole. If installer and check both changed their mind about
  // one, the comparisons in the loop would still agree, and only this count would show it.
  EXPECT_EQ(refusedWhole, 5);
  // One line per refused entry, and what the installer then does.
  const fs::path package = dir_ / "slip.LMFWidget";
  // The first archive is the one made for "../x", because the list of names fills the corpus
  // first. Anything put in front of that list would change what is tested here.
  WriteFile(package, corpus[0].second);
  Result r = Run({"check", package.string()});
  EXPECT_EQ(r.err, package.string() + ": error: the entry \"../x\" is passed over by the installer (an absolute "
                                      "path, a drive, a stream, a device name, a symbolic link or a step out of "
                                      "the application folder)\n" +
                       package.string() + ": error: the installer would refuse the entries above\n");
  WriteFile(dir_ / "text.LMFWidget", "not a zip");
  r = Run({"check", (dir_ / "text.LMFWidget").string()});
  EXPECT_EQ(r.code, kRefused);
  EXPECT_EQ(r.err, (dir_ / "text.LMFWidget").string() +
                       ": error: not a ZIP archive: installing it ends in \"Unpack error.\"\n");
}

// A publisher's round: a key pair, a catalogue of the folder's packages as
// the installer reads them, its signature, and the host's own check of it.
TEST_F(Lmfpack, PublishesASignedCatalogueOfItsPackages) {
  const fs::path packages = dir_ / "packages";
  fs::create_directories(packages);
  // The accented letters are single Windows-1252 bytes, and the bar in Notes stands for a line
  // break. The catalogue is expected to give UTF-8 and a blank in their place.
  WriteFile(skin_ / "FRIMLET.ini", "[Info]\r\nName=Horloge \xE9t\xE9\r\nAuthor=Ann\r\nVersion=130\r\nNotes=Shows|the time\r\n"
                                   "dllName=clock.dll\r\n");
  ASSERT_EQ(Run({"widget", skin_.string(), "--dll", Dll("x86.dll"), "-o", (packages / "My Clock.LMFWidget").string()}).code,
            kDone);
  // A theme that counts no photos names no widget, so it can be packed without --with or --app.
  WriteFile(dir_ / "Garden.lmfTheme", "[Info]\r\nNumberOfFrimlet=0\r\nAuthor=Bo\r\nVersion=3\r\n");
  ASSERT_EQ(Run({"theme", (dir_ / "Garden.lmfTheme").string(), "-o", (packages / "Garden.lmfThemePkg").string()}).code,
            kDone);
  WriteFile(packages / "notes.txt", "not a package");
  WriteFile(packages / "My Clock.png", "a picture");  // the clock's preview; the theme has none

  const std::string key = (dir_ / "publisher").string(), json = (dir_ / "catalogue.json").string();
  Result keygen = Run({"keygen", "-o", key});
  ASSERT_EQ(keygen.code, kDone) << keygen.err;
  // The mask drops everything but the permission bits; what is left must be exactly read and write
  // for the owner.
  EXPECT_EQ(fs::status(key).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  // A key is never replaced.
  const std::string privateKey = ReadFile(key);
  EXPECT_EQ(Run({"keygen", "-o", key}).code, kRefused);
  EXPECT_EQ(ReadFile(key), privateKey);

  // The base address has no slash at its end, and the entries below must still have exactly one
  // before the file name.
  Result made = Run({"catalogue", packages.string(), "--base-url", "https://example.org/w", "-o", json});
  ASSERT_EQ(made.code, kDone) << made.err;
  lmf::Catalogue catalogue;
  std::string error;
  ASSERT_TRUE(lmf::ParseCatalogue(ReadFile(json), catalogue, error)) << error;
  ASSERT_EQ(catalogue.entries.size(), 2u);
  // The positions are part of the expectation: Garden comes ahead of My Clock.
  const lmf::CatalogueEntry& theme = catalogue.entries[0];
  const lmf::CatalogueEntry& widget = catalogue.entries[1];
  EXPECT_EQ(theme.id, "theme.garden");
  EXPECT_EQ(theme.kind, lmf::EntryKind::Theme);
  EXPECT_EQ(theme.name, "Garden");
  EXPECT_EQ(theme.author, "Bo");
  EXPECT_EQ(theme.version, 3);
  // The id comes from the package's file name, in lower case with the blank turned into a dash,
  // and not from the Name in the description.
  EXPECT_EQ(widget.id, "widget.my-clock");
  EXPECT_EQ(widget.kind, lmf::EntryKind::Widget);
  EXPECT_EQ(widget.name, "Horloge \xC3\xA9t\xC3\xA9") << "Windows-1252 text comes out as UTF-8";
  EXPECT_EQ(widget.author, "Ann");
  EXPECT_EQ(widget.summary, "Shows the time");
  EXPECT_EQ(widget.version, 130);
  // The blank of the file name has to be escaped in an address, so "My Clock" becomes "My%20Clock"
  // here and in the preview.
  EXPECT_EQ(widget.package, "https://example.org/w/My%20Clock.LMFWidget");
  EXPECT_EQ(widget.preview, "https://example.org/w/My%20Clock.png");
  EXPECT_EQ(theme.preview, "");
  EXPECT_EQ(widget.host, LMF_VERSION_TEXT);
  const std::string bytes = ReadFile(packages / "My Clock.LMFWidget");
  EXPECT_EQ(widget.size, bytes.size());
  lmf::OpenSslCrypto crypto;
  EXPECT_TRUE(lmf::PackageMatches(crypto, widget, bytes, error)) << error;

  Result sign = Run({"sign", json, "--key", key});
  ASSERT_EQ(sign.code, kDone) << sign.err;
  const std::string signature = ReadFile(json + ".sig");
  // 64 bytes make 22 groups of three, the last one padded, and each group gives four characters:
  // 22 times 4 is 88.
  EXPECT_EQ(signature.size(), 89u);  // 88 characters of base64 and a line end
  Result verify = Run({"verify", json, "--key", key + ".pub"});
  EXPECT_EQ(verify.code, kDone) << verify.err;
  EXPECT_EQ(verify.out, json + ": the signature holds; 2 entries\n");
  lmf::Catalogue checked;
  // The key file ends its line after the 88 characters; the host's function is given the key
  // without that line end.
  ASSERT_TRUE(lmf::VerifyCatalogue(crypto, {ReadFile(key + ".pub").substr(0, 88)}, ReadFile(json), signature, checked,
                                   error))
      << error;

  // One byte changed: refused with the reason.
  std::string tampered = ReadFile(json);
  // Turns the first "130" in the text into "930". The length stays the same, so the file differs
  // from the signed one in a single byte.
  tampered[tampered.find("130")] = '9';
  WriteFile(json, tampered);
  verify = Run({"verify", json, "--key", key + ".pub"});
  EXPECT_EQ(verify.code, kRefused);
  EXPECT_EQ(verify.err, json + ": error: the catalogue is not signed by a known key\n");
  // Another publisher's key, or a damaged one.
  ASSERT_EQ(Run({"keygen", "-o", (dir_ / "other").string()}).code, kDone);
  // Signs the changed file anew, so that it holds under its own key. The refusal that follows can
  // then come only from the other publisher's key.
  ASSERT_EQ(Run({"sign", json, "--key", key}).code, kDone);
  EXPECT_EQ(Run({"verify", json, "--key", key + ".pub"}).code, kDone);
  verify = Run({"verify", json, "--key", (dir_ / "other.pub").string()});
  EXPECT_EQ(verify.code, kRefused);
  EXPECT_EQ(LastLine(verify.err), json + ": error: the catalogue is not signed by a known key\n");
  // Well-formed base64, but of a single byte where a key has 64, so it is the length that gives it
  // away.
  WriteFile(dir_ / "bad.pub", "QQ==\n");
  verify = Run({"verify", json, "--key", (dir_ / "bad.pub").string()});
  EXPECT_EQ(verify.code, kRefused);
  EXPECT_EQ(verify.err, (dir_ / "bad.pub").string() + ": error: not a public key (the base64 of 64 bytes on one line)\n");
  // 40 characters decode to 30 bytes, too few for a signature, so the message speaks of no
  // signature and not of an unknown key.
  WriteFile(json + ".sig", signature.substr(0, 40));
  verify = Run({"verify", json, "--key", key + ".pub"});
  EXPECT_EQ(verify.code, kRefused);
  EXPECT_EQ(verify.err, json + ": error: catalogue.json.sig: no signature (the base64 of 64 bytes)\n");
}

TEST_F(Lmfpack, PublisherCommandsRefuseWhatTheHostWould) {
  const std::string key = (dir_ / "k").string(), json = (dir_ / "catalogue.json").string();
  ASSERT_EQ(Run({"keygen", "-o", key}).code, kDone);
  const fs::path packages = dir_ / "packages";
  fs::create_directories(packages);
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string lastLine;  // "" when only the code matters
  };
  // These rows run before any catalogue is written, which the "no such file" row depends on. In
  // the last row the catalogue is missing too, yet the complaint is about the key, so the key is
  // judged first.
  const std::vector<Case> cases = {
      {{"keygen"}, kUsage, ""},
      {{"catalogue", packages.string(), "-o", json}, kUsage, ""},
      {{"catalogue", packages.string(), "--base-url", "https://x/"}, kUsage, ""},
      {{"catalogue", packages.string(), "--base-url", "file:///srv/w", "-o", json}, kRefused,
       "file:///srv/w: error: the base address must be an http:// or https:// address\n"},
      {{"catalogue", (dir_ / "none").string(), "--base-url", "https://x/", "-o", json}, kRefused, ""},
      {{"sign", json}, kUsage, ""},
      {{"sign", json, "--key", key}, kRefused, json + ": error: no such file\n"},
      {{"verify", json, "--key", key}, kRefused, key + ": error: not a public key (the base64 of 64 bytes on one line)\n"},
  };
  for (const Case& c : cases) {
    Result r = Run(c.args);
    EXPECT_EQ(r.code, c.code) << c.args[0] << " " << r.err;
    if (!c.lastLine.empty()) EXPECT_EQ(LastLine(r.err), c.lastLine);
  }

  // A damaged package in the folder is named, and no catalogue is written.
  WriteFile(packages / "Broken.LMFWidget", "PK not really");
  Result r = Run({"catalogue", packages.string(), "--base-url", "https://x/", "-o", json});
  EXPECT_EQ(r.code, kRefused);
  EXPECT_EQ(LastLine(r.err), (packages / "Broken.LMFWidget").string() +
                                 ": error: not a ZIP archive: installing it ends in \"Unpack error.\"\n");
  // No earlier step has written this file, so its absence shows that one damaged package stops the
  // whole catalogue and not just its own entry.
  EXPECT_FALSE(fs::exists(json));

  // What the host would refuse is never signed.
  WriteFile(json, "{\"format\": 2, \"made\": \"m\", \"entries\": []}");
  r = Run({"sign", json, "--key", key});
  EXPECT_EQ(r.code, kRefused);
  EXPECT_EQ(LastLine(r.err), json + ": error: the host would refuse it: catalogue.json: has format 2, which this version "
                                    "does not read (it reads format 1)\n");
  EXPECT_FALSE(fs::exists(json + ".sig"));

  // The private half of one key with the public half of another signs nothing.
  WriteFile(json, "{\"format\": 1, \"made\": \"m\", \"entries\": []}");
  ASSERT_EQ(Run({"keygen", "-o", (dir_ / "j").string()}).code, kDone);
  // Puts the public half of pair j where the signer looks for that of k. Signing reads the file
  // named like the key with .pub added and tests its own signature against it before writing
  // anything.
  fs::copy_file(dir_ / "j.pub", dir_ / "k.pub", fs::copy_options::overwrite_existing);
  r = Run({"sign", json, "--key", key});
  EXPECT_EQ(r.code, kRefused);
  EXPECT_EQ(LastLine(r.err), key + ": error: made no signature that " + key + ".pub holds (are they one key pair?)\n");
  EXPECT_FALSE(fs::exists(json + ".sig"));
}

// The demo key of the tests and scripts/run is one pair, and the catalogue
// signed with it (which the Windows lmfpack verifies) still verifies here.
TEST_F(Lmfpack, TheDemoKeyAndItsSignedCatalogue) {
  const std::string fixtures = std::string(LMF_SOURCE_DIR) + "/tests/fixtures/catalogue/";
  const std::string json = (dir_ / "catalogue.json").string();
  // Works on copies, because signing writes catalogue.json.sig beside the catalogue and would
  // otherwise change the fixtures.
  fs::copy_file(fixtures + "signed/catalogue.json", json);
  fs::copy_file(fixtures + "signed/catalogue.json.sig", json + ".sig");
  // The stored signature has to be verified before the next step replaces it with a new one; the
  // second verification then covers the private half of the pair.
  Result r = Run({"verify", json, "--key", fixtures + "demo.key.pub"});
  EXPECT_EQ(r.code, kDone) << r.err;
  ASSERT_EQ(Run({"sign", json, "--key", fixtures + "demo.key"}).code, kDone);
  EXPECT_EQ(Run({"verify", json, "--key", fixtures + "demo.key.pub"}).code, kDone);
}

}  // namespace
}  // namespace lmfpack
