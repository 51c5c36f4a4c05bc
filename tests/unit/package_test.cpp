// Installing widget and theme packages, and writing theme packages: entry
// names, attributes, PackageIniPath, errors, and archives of other writers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <fstream>
#include <sstream>

#include "packages/package.h"
#include "adapters/libzip/zip_libzip.h"
#include "packages/install_plan.h"
#include "settings/UntPub.h"
#include "settings/message_boxes.h"
#include "settings/text.h"
#include "startup/program.h"
#include "tests/fakes/fakes.h"

namespace lmf {
namespace {

using test::FakeHost;

// Builds a real archive with the library in use, so the tests cover the reading of true ZIP data.
// EXPECT is used because ASSERT returns without a value and works only in void functions.
std::string Pack(const std::vector<ZipSource>& entries) {
  std::string bytes;
  EXPECT_TRUE(LibZip().Make(entries, 6, bytes));
  return bytes;
}

// Reads from the real disk, unlike the fake files elsewhere, and in binary mode so that no byte is
// changed. A file that cannot be opened gives an empty string, which the caller has to check for.
std::string ReadHostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Puts a package on the in-memory disk and installs it from there. The program folder is C:\APP,
// so an entry "Res/Dll/clock.dll" is looked for at C:\APP\Res\Dll\clock.dll. What the installer
// reports is then read from h.
struct Install : ::testing::Test {
  bool Run(const std::string& bytes, const std::string& path = "C:\\pkg\\w.LMFWidget") {
    h.files.Put(path, bytes);
    return InstallPackage(h.p.ports, h.p.app, path);
  }
  FakeHost h;
};

TEST(SafeEntryPath, RefusesEverythingThatLeavesTheFolder) {
  // The second value is the path below the program folder, with an empty one for a refused name.
  // Dots are resolved first: "a/../b" becomes "b", while "a/.." leaves nothing and "a/../../x"
  // climbs out. A colon is refused anywhere, since it means a drive or a stream. Device names are
  // refused with an extension as well, but COM0 and CONSOLE are none.
  const std::pair<const char*, const char*> cases[] = {
      {"plugins/Clock/FRIMLET.ini", "plugins\\Clock\\FRIMLET.ini"},
      {"plugins\\Clock\\face.png", "plugins\\Clock\\face.png"},
      {"plugins/Clock/", "plugins\\Clock\\"},
      {"./a//b", "a\\b"},
      {"a/../b", "b"},
      {"a/COM0", "a\\COM0"},
      {"a/CONSOLE.txt", "a\\CONSOLE.txt"},
      {"../x", ""},
      {"a/../../x", ""},
      {"..\\x", ""},
      {"a/..", ""},
      {"/etc/passwd", ""},
      {"\\Windows\\x", ""},
      {"\\\\server\\share\\x", ""},
      {"//server/share/x", ""},
      {"C:\\x", ""},
      {"C:x", ""},
      {"a/b.txt:stream", ""},
      {"a/b::$DATA", ""},
      {"a/.../x", ""},
      {"a/. ./x", ""},
      {".. /x", ""},
      {"a/CON", ""},
      {"a/nul.txt", ""},
      {"COM1.ini", ""},
      {"a/lpt9", ""},
      {"a/COM\xB9", ""},       // superscript one
      {"LPT\xB2.txt", ""},     // superscript two
      {"a/com\xB3 .ini", ""},  // superscript three
      {"a/COM\xB4", "a\\COM\xB4"},  // an acute accent is no digit
      {"", ""},
      {"./", ""},
  };
  // The name is printed because the loop does not stop at a failure, and the values alone would
  // not tell which row it was.
  for (const auto& [name, want] : cases) EXPECT_EQ(SafeEntryPath(name), want) << name;
}

TEST(EntryFileAttributes, MapsDosAndUnixAttributes) {
  // The first field is the system that the archive says it was written on, which decides how the
  // second is read: the low byte holds the DOS attributes and the upper 16 bits a Unix mode.
  struct Case {
    std::uint8_t host;
    std::uint32_t external, want;
  } cases[] = {
      {0, 0x21, 0x21},                   // MS-DOS: read-only + archive
      {0, 0x07, 0x07},                   // read-only, hidden, system
      {0, 0x10, 0x80},                   // the folder bit is no file attribute
      {0, 0x00, 0x80},                   // nothing stored: normal
      {10, 0x22, 0x22},                  // NTFS
      {14, 0x01, 0x01},                  // VFAT
      {3, 0100444u << 16, 0x01},         // Unix, no owner write: read-only
      {3, (0100644u << 16) | 0x01, 0x80},  // the mode wins over the DOS byte
      {3, 0x01, 0x01},                   // Unix without a mode: the DOS byte
      {19, 0x01, 0x80},                  // unknown system: normal
  };
  // The result is what the installed file gets: 0x01 is read-only and 0x80 normal. Both values of
  // the row are printed, the attributes in hexadecimal.
  for (const Case& c : cases)
    EXPECT_EQ(EntryFileAttributes(c.host, c.external), c.want) << int(c.host) << " " << std::hex << c.external;
}

TEST_F(Install, WidgetPackageUnpacksEverythingSilently) {
  // The package covers the kinds of entry a widget has: a folder entry, the description, a file in
  // a subfolder that has no entry of its own, and a DLL. The package's extension is in lower case,
  // so it is recognised without regard to case.
  ASSERT_TRUE(Run(Pack({{"plugins/Clock/", ""},
                        {"plugins/Clock/FRIMLET.ini", "[Info]"},
                        {"plugins/Clock/pics/a.png", "png"},
                        {"Res/Dll/clock.dll", "MZ"}}),
                  "C:\\pkg\\clock.lmfwidget"));
  EXPECT_EQ(h.files.Get("C:\\APP\\plugins\\Clock\\FRIMLET.ini"), "[Info]");
  EXPECT_EQ(h.files.Get("C:\\APP\\plugins\\Clock\\pics\\a.png"), "png");
  EXPECT_EQ(h.files.Get("C:\\APP\\Res\\Dll\\clock.dll"), "MZ");
  // This path is how the caller learns which widget was just installed; a widget package brings no
  // message of its own.
  EXPECT_EQ(h.p.app.PackageIniPath, "C:\\APP\\plugins\\Clock\\FRIMLET.ini");
  EXPECT_TRUE(h.prompts.boxes.empty());
  EXPECT_EQ(h.application.installLocks, 1);  // copies started together install one after the other
  EXPECT_EQ(h.application.installUnlocks, 1);
  // Each file was written once, as a whole, under its temporary name.
  EXPECT_EQ(h.files.writes["c:\\app\\res\\dll\\clock.dll.new~"], 1);
}

TEST_F(Install, PackageIniPathComesFromTheLastDescriptionWritten) {
  // The expected path keeps the spelling that the entry had. An empty one means that the package
  // named no widget. Refused entries and folders are left out before the last description is
  // chosen, so A wins over a later "../B/FRIMLET.ini".
  struct Case {
    const char* name;
    std::vector<ZipSource> entries;
    const char* path;
    const char* want;
  } cases[] = {
      {"last one wins",
       {{"plugins/A/FRIMLET.ini", "a"}, {"plugins/B/FRIMLET.ini", "b"}},
       "C:\\pkg\\w.LMFWIDGET",
       "C:\\APP\\plugins\\B\\FRIMLET.ini"},
      {"name without regard to case, kept as given",
       {{"plugins\\x\\frimlet.INI", "a"}},
       "C:\\pkg\\w.LMFWidget",
       "C:\\APP\\plugins\\x\\frimlet.INI"},
      {"at the root", {{"FRIMLET.ini", "a"}}, "C:\\pkg\\w.LMFWidget", "C:\\APP\\FRIMLET.ini"},
      {"a refused entry never counts",
       {{"plugins/A/FRIMLET.ini", "a"}, {"../B/FRIMLET.ini", "b"}},
       "C:\\pkg\\w.LMFWidget",
       "C:\\APP\\plugins\\A\\FRIMLET.ini"},
      {"only refused entries", {{"C:/B/FRIMLET.ini", "b"}}, "C:\\pkg\\w.LMFWidget", ""},
      {"a folder of that name is no description", {{"plugins/A/FRIMLET.ini/", ""}}, "C:\\pkg\\w.LMFWidget", ""},
      {"other names", {{"plugins/A/FRIMLET.ini.bak", "a"}}, "C:\\pkg\\w.LMFWidget", ""},
      {"theme packages name none", {{"plugins/A/FRIMLET.ini", "a"}}, "C:\\pkg\\t.lmfThemePkg", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new host per row, so a path left by the row before cannot pass for a result.
    FakeHost fresh;
    fresh.files.Put(c.path, Pack(c.entries));
    // Refused entries do not make an install fail: even the package that holds nothing else ends
    // with success.
    EXPECT_TRUE(InstallPackage(fresh.p.ports, fresh.p.app, c.path));
    EXPECT_EQ(fresh.p.app.PackageIniPath, c.want);
  }
}

TEST_F(Install, ThemePackageSaysSoInItsOwnWords) {
  // Unlike a widget package, a theme package ends with a message, which belongs to the application
  // and stays on top. The extension is given in capitals here.
  ASSERT_TRUE(Run(Pack({{"Themes/Holiday.lmfTheme", "[Info]"}}), "C:\\pkg\\h.LMFTHEMEPKG"));
  EXPECT_EQ(h.files.Get("C:\\APP\\Themes\\Holiday.lmfTheme"), "[Info]");
  ASSERT_EQ(h.prompts.boxes.size(), 1u);
  EXPECT_EQ(h.prompts.boxes[0].text, "Install sccuess.");
  EXPECT_EQ(h.prompts.boxes[0].flags, win::kMbIconInformation | win::kMbOk | win::kMbTopmost);
  EXPECT_EQ(h.prompts.boxes[0].owner, BoxOwner::Application);
}

TEST_F(Install, OtherFilesAreLeftAlone) {
  // A theme file that is no package, so its contents are not looked at as a ZIP. The other paths
  // are a package that does not exist, a name without an extension, and a dot that belongs to the
  // folder and not to the file.
  h.files.Put("C:\\pkg\\Default.lmfTheme", "not a zip");
  for (const char* path : {"C:\\pkg\\Default.lmfTheme", "C:\\pkg\\gone.LMFWidget", "C:\\pkg\\noext", "C:\\a.b\\c"}) {
    // Nothing to install counts as success, so a caller cannot tell from the result alone that a
    // package was installed.
    EXPECT_TRUE(InstallPackage(h.p.ports, h.p.app, path)) << path;
    EXPECT_TRUE(h.prompts.boxes.empty()) << path;
  }
}

TEST_F(Install, ErrorsEndWithUnpackErrorAndLeaveNothingBehind) {
  // The 5000 equal bytes are there for the cases below: they compress well, and together with the
  // 3 bytes of the description they come to 5003.
  std::string good = Pack({{"plugins/A/FRIMLET.ini", "ini"}, {"plugins/A/big.bin", std::string(5000, 'z')}});
  std::string damaged = good;
  // The second entry's deflated data: its CRC no longer matches.
  std::size_t at = damaged.find("PK\3\4", 4);
  ASSERT_NE(at, std::string::npos);
  // A local header has 30 fixed bytes and then the name, here 17 long. Two more bytes lead to the
  // third byte of the compressed data, which is well inside it, so the headers stay valid and only
  // the contents are damaged.
  damaged[at + 30 + std::string("plugins/A/big.bin").size() + 2] ^= 0x55;
  // The second entry claims 2 GB in both of its headers: refused before any
  // memory is taken for it.
  std::string inflated = good;
  // The four bytes are 0x7FFFFFFF with the low byte first, as ZIP stores its numbers. Replacing
  // exactly four keeps the archive's length and all later offsets right.
  auto setSize = [&](std::size_t at) { inflated.replace(at, 4, std::string("\xff\xff\xff\x7f", 4)); };
  // The uncompressed size stands at offset 22 of a local header and at offset 24 of a central one.
  // Both must claim the same, or the case would test a contradiction between headers instead of an
  // impossible size.
  setSize(inflated.find("PK\3\4", 4) + 22);
  setSize(inflated.find("PK\1\2", inflated.find("PK\1\2") + 4) + 24);
  struct Case {
    const char* name;
    std::string bytes;
    const char* failWrite;
    // The default leaves the free space unknown, and the other cases show that an unknown value
    // alone stops no install. With 5000 bytes free each entry would fit, but their sum of 5003
    // does not.
    std::uint64_t freeSpace = Files::kUnknownSpace;
  } cases[] = {
      {"stated size beyond what the data can hold", inflated, nullptr},
      {"not a ZIP", "just text", nullptr},
      {"empty file", "", nullptr},
      {"cut short", good.substr(0, good.size() / 2), nullptr},
      {"damaged entry", damaged, nullptr},
      {"entry cannot be written", good, "c:\\app\\plugins\\a\\big.bin.new~"},
      // Each entry small enough, together more than the disk holds.
      {"more than the disk has free", good, nullptr, 5000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHost fresh;
    // The name is the temporary one, because the contents are written there first. The failure
    // comes at the second entry, so what was done for the first has to be taken back.
    if (c.failWrite) fresh.files.failWrites.insert(c.failWrite);
    fresh.files.freeSpace = c.freeSpace;
    fresh.files.Put("C:\\pkg\\x.LMFWidget", c.bytes);
    EXPECT_FALSE(InstallPackage(fresh.p.ports, fresh.p.app, "C:\\pkg\\x.LMFWidget"));
    // ASSERT, since the next line reads the first box and there must be one.
    ASSERT_EQ(fresh.prompts.Texts(), std::vector<std::string>{"Unpack error."});
    EXPECT_EQ(fresh.prompts.boxes[0].flags, win::kMbIconInformation | win::kMbOk | win::kMbTopmost);
    // A failed install names no widget, although the description was the first entry of the
    // archive.
    EXPECT_TRUE(fresh.p.app.PackageIniPath.empty());
    // Not even the folders the package would have made.
    for (const std::string& path : fresh.files.Paths())
      EXPECT_EQ(path.rfind("C:\\APP\\plugins", 0), std::string::npos) << path;
  }
}

// A rename that fails late (the host has the old DLL loaded) puts back every
// file it replaced and takes away every file it added: never a new
// description beside an old DLL.
TEST_F(Install, AFailedRenameRestoresTheWidgetAsItWas) {
  // The old widget has a file for three of the four entries below; extra.png and its folder New
  // are additions. That covers both ways back, restoring and removing.
  h.files.Put("C:\\APP\\plugins\\Clock\\FRIMLET.ini", "old ini");
  h.files.Put("C:\\APP\\plugins\\Clock\\face.png", "old face");
  // A read-only file must come back with its attribute and not only with its contents.
  h.files.SetAttributes("C:\\APP\\plugins\\Clock\\face.png", 0x1);
  h.files.Put("C:\\APP\\Res\\Dll\\clock.dll", "old dll");
  // The rename onto this file fails. It belongs to the last entry of the package, so the failure
  // comes late and there are earlier changes to undo.
  h.files.inUse.insert("c:\\app\\res\\dll\\clock.dll");
  // Taken before Run puts the package on the same disk, which is why the package and its folder
  // are removed from the second list before the two are compared.
  const auto before = h.files.Paths();
  EXPECT_FALSE(Run(Pack({{"plugins/Clock/FRIMLET.ini", "new ini"},
                         {"plugins/Clock/face.png", "new face"},
                         {"plugins/Clock/New/extra.png", "added"},
                         {"Res/Dll/clock.dll", "new dll"}})));
  EXPECT_EQ(h.prompts.Texts(), std::vector<std::string>{"Unpack error."});
  EXPECT_EQ(h.files.Get("C:\\APP\\plugins\\Clock\\FRIMLET.ini"), "old ini");
  EXPECT_EQ(h.files.Get("C:\\APP\\plugins\\Clock\\face.png"), "old face");
  EXPECT_EQ(h.files.Attributes("C:\\APP\\plugins\\Clock\\face.png"), 0x1u);
  EXPECT_EQ(h.files.Get("C:\\APP\\Res\\Dll\\clock.dll"), "old dll");
  // Comparing the complete lists finds any leftover, whatever its name, and also a file that went
  // missing.
  auto after = h.files.Paths();
  after.erase(std::remove(after.begin(), after.end(), "C:\\pkg\\w.LMFWidget"), after.end());
  after.erase(std::remove(after.begin(), after.end(), "c:\\pkg"), after.end());
  EXPECT_EQ(after, before);  // no temporary file, copy or new folder is left
}

TEST_F(Install, ASuccessfulInstallLeavesNoTemporaryFilesAndTheLaterEntryWins) {
  h.files.Put("C:\\APP\\plugins\\Clock\\face.png", "old face");
  // The first and the third entry are one file to Windows, since only the case differs. The later
  // contents win and the file is still found under its older spelling.
  ASSERT_TRUE(Run(Pack({{"plugins/Clock/face.png", "first"},
                        {"plugins/Clock/FRIMLET.ini", "ini"},
                        {"plugins/clock/FACE.png", "second"}})));
  EXPECT_EQ(h.files.Get("C:\\APP\\plugins\\Clock\\face.png"), "second");
  // The installer's temporary files, its copies of old files and its journal have a tilde in their
  // names, and no package here has one, so one search finds them all.
  for (const std::string& path : h.files.Paths())
    EXPECT_EQ(path.find('~'), std::string::npos) << path;
}

TEST_F(Install, UnsafeEntriesAreSkippedAndTheRestIsWritten) {
  // The folder exists and is marked as a link, so what is written below it would land somewhere
  // else. An entry may look harmless by name and still be skipped for this.
  h.files.MakeFolder("C:\\APP\\plugins\\Linked");
  h.files.links.insert("c:\\app\\plugins\\linked");
  // Two entries climb out by dots, two start at a drive or a server, one names a stream of a file,
  // and one goes through the link. The good entry stands last, so the installer must carry on
  // after each of the others.
  ASSERT_TRUE(Run(Pack({{"../outside.txt", "x"},
                        {"plugins/../../outside2.txt", "x"},
                        {"C:/Windows/evil.dll", "x"},
                        {"//server/share/x", "x"},
                        {"plugins/A/a.txt:hidden", "x"},
                        {"plugins/Linked/through.txt", "x"},
                        {"plugins/A/FRIMLET.ini", "ini"}})));
  EXPECT_EQ(h.files.Get("C:\\APP\\plugins\\A\\FRIMLET.ini"), "ini");
  EXPECT_FALSE(h.files.Has("C:\\APP\\plugins\\Linked\\through.txt"));
  // These are the places where the entries would have landed if their dots had been followed from
  // C:\APP: one level up, at the root of the drive.
  EXPECT_FALSE(h.files.Has("C:\\outside.txt"));
  EXPECT_FALSE(h.files.Has("C:\\outside2.txt"));
  EXPECT_FALSE(h.files.Has("C:\\Windows\\evil.dll"));
  // Writing to a stream would have created the file in front of the colon, so that file must not
  // exist either.
  EXPECT_FALSE(h.files.Has("C:\\APP\\plugins\\A\\a.txt"));
  EXPECT_TRUE(h.prompts.boxes.empty());
}

// A target that is itself a link (a symbolic link to a file, a junction in
// place of a folder) leads the write elsewhere as surely as one on the way:
// the entry is skipped, the link and what it leads to stay as they were.
TEST_F(Install, AnEntryWhoseTargetIsItselfALinkIsSkipped) {
  struct Case {
    const char* name;
    const char* link;   // the path that is a link, made before the install
    bool folder;        // a junction, not a link to a file
    const char* entry;  // the entry that would land on it
  } const cases[] = {
      {"a file link", "C:\\APP\\plugins\\Clock\\face.png", false, "plugins/Clock/face.png"},
      {"a widget DLL link", "C:\\APP\\Res\\Dll\\clock.dll", false, "Res/Dll/clock.dll"},
      {"a description link", "C:\\APP\\plugins\\Clock\\FRIMLET.ini", false, "plugins/clock/frimlet.INI"},
      {"a junction named as a folder entry", "C:\\APP\\plugins\\Junction", true, "plugins/Junction/"},
      {"a junction as the last folder of a file", "C:\\APP\\plugins\\Junction", true, "plugins/Junction/x.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHost host;
    if (c.folder)
      host.files.MakeFolder(c.link);
    else
      host.files.Put(c.link, "what the link leads to");
    // The fake keeps its links in lower case, whatever the spelling in the table.
    host.files.links.insert(LowerAscii(c.link));
    // Holds the link itself but not the package, which is put in place on the next line. The check
    // of all paths below therefore lets the package folder through by name.
    const std::vector<std::string> before = host.files.Paths();
    // The second entry is an ordinary one and shows that the rest of the package still goes in.
    host.files.Put("C:\\pkg\\w.LMFWidget", Pack({{c.entry, "packaged"}, {"plugins/Other/FRIMLET.ini", "ini"}}));
    ASSERT_TRUE(InstallPackage(host.p.ports, host.p.app, "C:\\pkg\\w.LMFWidget"));
    EXPECT_EQ(host.files.Get("C:\\APP\\plugins\\Other\\FRIMLET.ini"), "ini");  // the rest is written
    if (!c.folder) EXPECT_EQ(host.files.Get(c.link), "what the link leads to");
    // 0x400 is the Windows attribute of a reparse point, which symbolic links and junctions carry.
    // An installer that replaced the link by a plain file would lose it.
    EXPECT_EQ(host.files.Attributes(c.link) & 0x400u, 0x400u);  // still the link
    for (const std::string& path : host.files.Paths()) {
      const std::string lower = LowerAscii(path);
      // A path is accepted if it was there before, or if it is the plugins folder, something of
      // the other widget or the package. Anything else was written on account of the skipped
      // entry.
      EXPECT_TRUE(std::find(before.begin(), before.end(), path) != before.end() || lower == "c:\\app\\plugins" ||
                  lower.rfind("c:\\app\\plugins\\other", 0) == 0 || lower.rfind("c:\\pkg", 0) == 0)
          << path;
    }
    // A description behind a link is no description of this package.
    EXPECT_EQ(host.p.app.PackageIniPath, "C:\\APP\\plugins\\Other\\FRIMLET.ini");
    EXPECT_TRUE(host.prompts.boxes.empty());
  }
}

TEST_F(Install, ReadOnlyFileInTheWayIsReplacedAndOverwritten) {
  // Both old files have the same contents and only the DLL is read-only, so a difference in the
  // result would come from the attribute.
  h.files.Put("C:\\APP\\Res\\Dll\\clock.dll", "old");
  h.files.SetAttributes("C:\\APP\\Res\\Dll\\clock.dll", 0x1);
  h.files.Put("C:\\APP\\plugins\\Clock\\face.png", "old");
  ASSERT_TRUE(Run(Pack({{"Res/Dll/clock.dll", "new"}, {"plugins/Clock/face.png", "new"}})));
  EXPECT_EQ(h.files.Get("C:\\APP\\Res\\Dll\\clock.dll"), "new");
  EXPECT_EQ(h.files.Get("C:\\APP\\plugins\\Clock\\face.png"), "new");
  // 0x80 is a normal file: the new one takes its attributes from the package and does not inherit
  // the read-only mark of the file it replaces.
  EXPECT_EQ(h.files.Attributes("C:\\APP\\Res\\Dll\\clock.dll"), 0x80u);
}

// The file system's fold of Windows-1252 names: the letters with a capital
// in the code page fold to it, everything else stays.
TEST(UpperWindows1252, FoldsEveryLetterWithACapital) {
  // The capital is mostly 0x20 lower, as from 0xE9 to 0xC9, but that is no general rule. 0x9A,
  // 0x9C and 0x9E go down by 0x10. 0xFF goes to 0x9F, while 0x20 less would give the sharp s at
  // 0xDF. 0xF7 is a sign, and folding it to 0xD7 would make two different names one.
  const std::pair<const char*, const char*> cases[] = {
      {"abc.png", "ABC.PNG"},
      {"\xE9t\xE9", "\xC9T\xC9"},          // e acute
      {"\xE0\xE7\xF1\xF6\xFE", "\xC0\xC7\xD1\xD6\xDE"},
      {"\x9A\x9C\x9E\xFF", "\x8A\x8C\x8E\x9F"},  // s caron, oe, z caron, y diaeresis
      {"\xF7\xDF\xB5", "\xF7\xDF\xB5"},    // division sign; sharp s and micro have no capital here
      {"\xC9\x8A[]{}~", "\xC9\x8A[]{}~"},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(UpperWindows1252(text), want) << text;
}

// What the installer and lmfpack both decide from an archive's entry list.
TEST(PlanInstall, RefusesWhatCannotGoInWholeAndMergesWhatIsOneFile) {
  // A row either names a part of the refusal or lists the planned files. Each of those shows the
  // target and the index of the entry that supplies it, so "P\A@1" means that the second entry won
  // with its own spelling.
  struct Case {
    const char* name;
    std::vector<const char*> entries;
    const char* refusal;                 // part of the reason; nullptr: installable
    std::vector<const char*> files = {};  // "target@entry"
  } const cases[] = {
      {"a file where a later entry needs a folder", {"plugins/x/a", "plugins/x/a/b.txt"}, "needs a folder"},
      {"a file where an earlier entry needs a folder", {"plugins/x/a/b.txt", "plugins/x/a"}, "needs a folder"},
      {"a folder entry of the file's name, other case", {"plugins/X/A/", "plugins/x/a"}, "needs a folder"},
      {"a folder of an accented name folded", {"p/\xC9/b.txt", "p/\xE9"}, "needs a folder"},
      {"a staging name before its file", {"a.new~", "a"}, "keeps for its own"},
      {"a backup name after its file", {"a", "a.old~"}, "keeps for its own"},
      {"a reserved suffix in other case", {"plugins/x/face.png.NEW~"}, "keeps for its own"},
      {"a reserved suffix on a folder", {"plugins/x.old~/a.png"}, "keeps for its own"},
      {"the journal", {"INSTALL.journal~"}, "keeps for its own"},
      {"the journal's temporary file", {"install.journal~.tmp~"}, "keeps for its own"},
      {"a name Windows cannot make", {"plugins/x/what?.png"}, "no Windows file name"},
      {"a name Windows cuts short", {"plugins/x/a.png."}, "dot or a blank"},
      {"names that differ in accented case are one file", {"p/\xE9.png", "p/\xC9.PNG"}, nullptr, {"p\\\xC9.PNG@1"}},
      {"names that differ in case are one file", {"p/a", "P/A", "p/b"}, nullptr, {"P\\A@1", "p\\b@2"}},
      {"the journal's name below the root is any name", {"plugins/install.journal~"}, nullptr,
       {"plugins\\install.journal~@0"}},
      {"a tilde alone is no reserved name", {"a~", "a.new", "b.old~x"}, nullptr, {"a~@0", "a.new@1", "b.old~x@2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<ZipEntryInfo> entries;
    for (const char* name : c.entries) {
      // Only names matter in these rows. The size of 1 is the same for all, so it cannot be the
      // reason for a refusal.
      ZipEntryInfo e;
      e.name = name;
      e.size = 1;
      entries.push_back(e);
    }
    // The fold is passed in, so the plan itself does not decide which letters are equal. With this
    // one, "p/\xE9" and "p/\xC9/b.txt" clash as file and folder.
    const InstallPlan plan = PlanInstall(entries, true, UpperWindows1252);
    if (c.refusal) {
      EXPECT_TRUE(plan.refused);
      EXPECT_NE(plan.refusal.find(c.refusal), std::string::npos) << plan.refusal;
      // A refused plan is not used, so its list of files is not looked at.
      continue;
    }
    EXPECT_FALSE(plan.refused) << plan.refusal;
    std::vector<std::string> files;
    // Comparing the joined texts checks the order too: a merged file stands once in the list and
    // not once for each of its entries.
    for (const PlannedFile& f : plan.files) files.push_back(f.target + "@" + std::to_string(f.entry));
    EXPECT_EQ(files, std::vector<std::string>(c.files.begin(), c.files.end()));
  }
}

// Names a package may not hold never overwrite the installer's own files or
// each other: such a package is refused whole, where it used to install the
// wrong contents or delete a file and report success.
TEST_F(Install, PackagesHoldingTheInstallersOwnNamesAreRefusedWhole) {
  struct Case {
    const char* name;
    std::vector<ZipSource> entries;
  } const cases[] = {
      {"staging name first", {{"plugins/W/a.new~", "wrong"}, {"plugins/W/a", "right"}}},
      {"backup name after", {{"plugins/W/a", "new"}, {"plugins/W/a.old~", "junk"}}},
      {"the journal", {{"plugins/W/a", "new"}, {"install.journal~", "Phase=commit\r\n"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHost fresh;
    // A file that the first three rows would replace or touch. It must keep its contents, since a
    // refusal comes before any change.
    fresh.files.Put("C:\\APP\\plugins\\W\\a", "installed");
    const auto before = fresh.files.Paths();
    fresh.files.Put("C:\\pkg\\w.LMFWidget", Pack(c.entries));
    EXPECT_FALSE(InstallPackage(fresh.p.ports, fresh.p.app, "C:\\pkg\\w.LMFWidget"));
    EXPECT_EQ(fresh.prompts.Texts(), std::vector<std::string>{"Unpack error."});
    EXPECT_EQ(fresh.files.Get("C:\\APP\\plugins\\W\\a"), "installed");
    // The package and its folder came after the first list was taken, so they are removed before
    // the comparison.
    fresh.files.Remove("C:\\pkg\\w.LMFWidget");
    fresh.files.Remove("C:\\pkg");
    EXPECT_EQ(fresh.files.Paths(), before);
  }
}

// The file system folds accented letters too: two entries that differ only
// there are one file, the later one's, as for ASCII letters.
TEST_F(Install, NamesThatDifferInAccentedCaseAreOneFile) {
  // The two names differ only in letters beyond ASCII, which a plain ASCII comparison would take
  // for two files.
  ASSERT_TRUE(Run(Pack({{"plugins/W/\xE9t\xE9.png", "first"}, {"plugins/W/\xC9T\xC9.png", "second"},
                        {"plugins/W/FRIMLET.ini", "ini"}})));
  // Found under the first entry's spelling as well, because the fake disk folds names like the
  // installer does. The contents are the later entry's.
  EXPECT_EQ(h.files.Get("C:\\APP\\plugins\\W\\\xE9t\xE9.png"), "second");
  EXPECT_TRUE(h.prompts.boxes.empty());
  for (const std::string& path : h.files.Paths()) EXPECT_EQ(path.find('~'), std::string::npos) << path;
}

TEST_F(Install, AFileWhereAnotherEntryNeedsAFolderIsAnUnpackErrorBeforeAnythingIsWritten) {
  // The path plugins\x\a cannot be both a file and a folder. The description stands before the
  // two, so an installer that noticed the clash only on reaching it would have left that file
  // behind.
  EXPECT_FALSE(Run(Pack({{"plugins/x/FRIMLET.ini", "ini"}, {"plugins/x/a", "file"}, {"plugins/x/a/b.txt", "b"}})));
  EXPECT_EQ(h.prompts.Texts(), std::vector<std::string>{"Unpack error."});
  for (const std::string& path : h.files.Paths()) EXPECT_EQ(path.rfind("C:\\APP\\plugins", 0), std::string::npos) << path;
}

// A package goes in whole or not at all, also when the process is killed at
// any moment of its install and again at any moment of the next start's
// repair: after the repair the folder holds exactly the old widget or the
// new one, with no temporary file, copy or journal left.
struct KilledInstall : ::testing::Test {
  using Snapshot = std::map<std::string, std::pair<std::string, std::uint32_t>>;

  // The same starting point for each run. The two files have different attributes, read-only and
  // hidden, so a repair that goes back must restore the right one to each. config.ini belongs to
  // no package and must come through unchanged. The package replaces three files, adds one in a
  // new folder and makes an empty folder.
  static void InstallOld(FakeHost& host) {
    host.files.Put("C:\\APP\\plugins\\Clock\\FRIMLET.ini", "old ini");
    host.files.SetAttributes("C:\\APP\\plugins\\Clock\\FRIMLET.ini", 0x1);  // read-only
    host.files.Put("C:\\APP\\plugins\\Clock\\face.png", "old face");
    host.files.SetAttributes("C:\\APP\\plugins\\Clock\\face.png", 0x2);     // hidden
    host.files.Put("C:\\APP\\Res\\Dll\\clock.dll", "old dll");
    host.files.Put("C:\\APP\\config.ini", "[CONFIG]");
    host.files.Put("C:\\pkg\\w.LMFWidget", Pack({{"plugins/Clock/FRIMLET.ini", "new ini"},
                                                  {"plugins/Clock/face.png", "new face"},
                                                  {"plugins/Clock/New/extra.png", "added"},
                                                  {"plugins/Clock/Empty/", ""},
                                                  {"Res/Dll/clock.dll", "new dll"}}));
  }
  // Contents and attributes of everything below the program folder, by lower-case path. The
  // package is outside it and so does not count. Two snapshots are equal only if no file or folder
  // is extra, missing or changed.
  static Snapshot Take(FakeHost& host) {
    Snapshot s;
    for (const std::string& path : host.files.Paths())
      if (LowerAscii(path).rfind("c:\\app", 0) == 0)
        s[LowerAscii(path)] = {host.files.Get(path), host.files.Attributes(path)};
    return s;
  }
};

TEST_F(KilledInstall, TheNextStartLeavesTheOldWidgetOrTheNewOne) {
  Snapshot before, after;
  {
    // One install that nobody stops gives the two states that are allowed later on.
    FakeHost host;
    InstallOld(host);
    before = Take(host);
    ASSERT_TRUE(InstallPackage(host.p.ports, host.p.app, "C:\\pkg\\w.LMFWidget"));
    after = Take(host);
  }
  // The old picture was hidden, so the two states differ in attributes too, and a mixture of new
  // contents and old attributes matches neither.
  ASSERT_EQ(after.at("c:\\app\\plugins\\clock\\face.png").second, 0x80u);
  int olds = 0, news = 0;
  bool installEnded = false;
  // The outer loop stops the install after 0, 1, 2 and more changes, the inner one does the same
  // to the repair. Each pair starts from a new host, and the loops find their own ends, so no
  // number has to be adjusted when the installer makes more or fewer changes.
  for (long kill = 0; !installEnded; ++kill) {
    bool repairEnded = false;
    for (long repairKill = 0; !repairEnded; ++repairKill) {
      SCOPED_TRACE("killed after " + std::to_string(kill) + " changes, the repair after " + std::to_string(repairKill));
      FakeHost host;
      InstallOld(host);
      // The number of changes the disk still carries out. At 0 it has stopped, which stands for
      // the killed process, and -1 sets no limit.
      host.files.changesLeft = kill;
      InstallPackage(host.p.ports, host.p.app, "C:\\pkg\\w.LMFWidget");
      // With changes left over the install was not stopped. If it needed exactly as many as it
      // had, 0 remains and counts as stopped, so the loop goes one round further and ends with 1
      // left.
      installEnded = host.files.changesLeft > 0;
      // A start killed in the middle of the repair, then one that runs through.
      host.files.changesLeft = repairKill;
      // The result is not checked, since this repair may itself be stopped. What counts is the
      // state after the next one.
      ResolveInterruptedInstall(host.p.ports, host.p.app);
      repairEnded = host.files.changesLeft != 0;
      host.files.changesLeft = -1;
      // Taken after the stopped repair, so that only the locks of the calls below are counted
      // against it.
      const int locks = host.application.installLocks;
      ASSERT_TRUE(ResolveInterruptedInstall(host.p.ports, host.p.app));
      const Snapshot now = Take(host);
      if (now == before) ++olds;
      else if (now == after) ++news;
      else {
        // Neither the old nor the new state: list everything that is there and stop, because the
        // many remaining rounds would most likely fill the output with the same.
        for (const auto& [path, file] : now)
          ADD_FAILURE() << path << " = \"" << file.first << "\" " << std::hex << file.second;
        return;
      }
      // A start with nothing to repair does not wait for the install lock.
      ResolveInterruptedInstall(host.p.ports, host.p.app);
      // Each lock was released again, and the last two calls together took at most one: the first
      // may need it for a repair, the second finds nothing to do.
      EXPECT_EQ(host.application.installLocks, host.application.installUnlocks);
      EXPECT_LE(host.application.installLocks, locks + 1);
    }
  }
  // Both ends must have occurred. If the loops only ever met one of them, they would not have
  // reached the moment where the repair changes from going back to going on.
  EXPECT_GT(olds, 0);
  EXPECT_GT(news, 0);
}

// An install that follows a killed one repairs the folder first, so it
// neither takes the old copies for its own nor deletes them.
TEST_F(KilledInstall, TheNextInstallRepairsFirst) {
  // Starts at 1, so the first install gets at least one change done. Later values leave it stopped
  // further along.
  for (long kill = 1; kill < 30; ++kill) {
    SCOPED_TRACE("killed after " + std::to_string(kill) + " changes");
    FakeHost host;
    InstallOld(host);
    host.files.changesLeft = kill;
    InstallPackage(host.p.ports, host.p.app, "C:\\pkg\\w.LMFWidget");
    host.files.changesLeft = -1;
    // The second package replaces only the picture. The description and the DLL therefore still
    // tell how the repair ended the first install.
    host.files.Put("C:\\pkg\\v.LMFWidget", Pack({{"plugins/Clock/face.png", "newer face"}}));
    ASSERT_TRUE(InstallPackage(host.p.ports, host.p.app, "C:\\pkg\\v.LMFWidget"));
    EXPECT_EQ(host.files.Get("C:\\APP\\plugins\\Clock\\face.png"), "newer face");
    const std::string ini = host.files.Get("C:\\APP\\plugins\\Clock\\FRIMLET.ini"),
                      dll = host.files.Get("C:\\APP\\Res\\Dll\\clock.dll");
    // They must come from the same widget, both old or both new. Which of the two depends on where
    // the first install was stopped and is not fixed here.
    EXPECT_TRUE((ini == "old ini" && dll == "old dll") || (ini == "new ini" && dll == "new dll")) << ini << dll;
    for (const std::string& path : host.files.Paths()) EXPECT_EQ(path.find('~'), std::string::npos) << path;
  }
}

// The program's start repairs before anything reads plugins\.
TEST_F(KilledInstall, StartRepairsBeforeTheScan) {
  FakeHost host;
  InstallOld(host);
  // A state made by hand: the journal says that the install had reached its commit. The
  // description is already exchanged, with its old copy still there, while the new DLL waits under
  // its temporary name. The repair has to go on from here and not back.
  host.files.Put("C:\\APP\\install.journal~",
                 "Phase=commit\r\nFile=00000080,00000001,plugins\\Clock\\FRIMLET.ini\r\n"
                 "File=00000080,00000080,Res\\Dll\\clock.dll\r\n");
  host.files.SetAttributes("C:\\APP\\plugins\\Clock\\FRIMLET.ini", 0x80);
  host.files.Put("C:\\APP\\plugins\\Clock\\FRIMLET.ini.old~", "old ini");
  host.files.Put("C:\\APP\\plugins\\Clock\\FRIMLET.ini", "[Info]\r\nName=New\r\ndllName=clock.dll\r\n");
  host.files.Put("C:\\APP\\Res\\Dll\\clock.dll.new~", "new dll");
  // The scan needs a widget behind the DLL. The contents are put in afterwards, so that the file
  // holds the old ones when the program starts.
  host.widgets.Add("C:\\APP\\Res\\Dll\\clock.dll");
  host.files.Put("C:\\APP\\Res\\Dll\\clock.dll", "old dll");
  // The complete start is run and not just the repair, so the order of its steps is tested.
  test::RunProgramMain(host.p, "C:\\APP\\Lumifold.exe", {});
  EXPECT_EQ(host.files.Get("C:\\APP\\Res\\Dll\\clock.dll"), "new dll");
  EXPECT_FALSE(host.files.Has("C:\\APP\\install.journal~"));
  EXPECT_FALSE(host.files.Has("C:\\APP\\plugins\\Clock\\FRIMLET.ini.old~"));
  // The list holds the widget by the name in the new description. The journal and the old copy are
  // gone by then.
  ASSERT_EQ(host.p.lists.InstalledPluginList.size(), 1u);
  EXPECT_EQ(host.p.lists.InstalledPluginList[0]->Name, "New");
}

// Packages made by other writers install alike.
class ForeignArchives : public ::testing::TestWithParam<const char*> {
 public:
  // Runs once before the first archive is tested, so the script makes all of them in one go. The
  // paths are in single quotes for the shell. If the script fails, the assertion reports it here.
  static void SetUpTestSuite() {
    dir_ = ::testing::TempDir() + "lmf-zip-fixtures";
    std::string cmd = "python3 '" LMF_SOURCE_DIR "/tests/unit/zip_fixtures.py' '" + dir_ + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }
  // Static because the function above has no object of the class, and because all the archives
  // share the one folder.
  static std::string dir_;
};
std::string ForeignArchives::dir_;

TEST_P(ForeignArchives, InstallEveryFile) {
  FakeHost h;
  std::string bytes = ReadHostFile(dir_ + "/" + GetParam());
  // Catches an archive that the script did not make; otherwise an empty file would look like a
  // fault of the installer.
  ASSERT_FALSE(bytes.empty());
  h.files.Put("C:\\pkg\\w.LMFWidget", bytes);
  ASSERT_TRUE(InstallPackage(h.p.ports, h.p.app, "C:\\pkg\\w.LMFWidget"));
  // The script also leaves the unpacked files in a tree folder, and the installed ones are
  // compared with those byte by byte.
  EXPECT_EQ(h.files.Get("C:\\APP\\plugins\\Clock\\FRIMLET.ini"), ReadHostFile(dir_ + "/tree/plugins/Clock/FRIMLET.ini"));
  EXPECT_EQ(h.files.Get("C:\\APP\\plugins\\Clock\\face.png"), ReadHostFile(dir_ + "/tree/plugins/Clock/face.png"));
  EXPECT_EQ(h.files.Get("C:\\APP\\Res\\Dll\\clock.dll"), ReadHostFile(dir_ + "/tree/Res/Dll/clock.dll"));
  EXPECT_EQ(h.p.app.PackageIniPath, "C:\\APP\\plugins\\Clock\\FRIMLET.ini");
  EXPECT_FALSE(h.files.Has("C:\\APP\\plugins\\Clock\\escape"));  // a link is never made
  // Only for this archive is the attribute of the DLL checked; the loop over the writers uses one
  // test body for all.
  if (std::string(GetParam()) == "infozip.zip")
    EXPECT_EQ(h.files.Attributes("C:\\APP\\Res\\Dll\\clock.dll"), 0x1u);  // stored read-only
  EXPECT_TRUE(h.prompts.boxes.empty());
}

// Each name must be a file that the script writes. They cover stored and compressed entries, sizes
// that follow the data in descriptors, the ZIP64 fields for large values, and what several common
// tools make of the same tree.
INSTANTIATE_TEST_SUITE_P(Writers, ForeignArchives,
                         ::testing::Values("stored.zip", "deflated.zip", "descriptors.zip", "zip64.zip",
                                           "infozip.zip", "infozip-pipe.zip", "infozip-zip64.zip", "bsdtar.zip",
                                           "7zip.zip", "jar.zip"));

struct ThemePackage : ::testing::Test {
  // A theme without photos is enough, as only its bytes are packed and compared.
  ThemePackage() {
    h.files.Put("C:\\APP\\Themes\\Default.lmfTheme", "[Info]\r\nNumberOfFrimlet=0\r\n");
  }
  FakeHost h;
};

TEST_F(ThemePackage, HoldsTheThemeAndItsPictureOnly) {
  // The picture belongs to the theme because it has the same name before the extension. The second
  // theme beside it must stay out of the package.
  h.files.Put("C:\\APP\\Themes\\Default.jpg", std::string(3000, 'j'));
  h.files.Put("C:\\APP\\Themes\\Other.lmfTheme", "x");
  h.files.MakeFolder("C:\\APP\\package");
  ASSERT_TRUE(WriteThemePackage(h.p.ports, h.p.app, "Default.lmfTheme", "C:\\APP\\package\\Default.lmfThemePkg"));
  std::string bytes = h.files.Get("C:\\APP\\package\\Default.lmfThemePkg");
  auto archive = LibZip().Open(bytes);
  ASSERT_TRUE(archive);
  // The order is fixed, the theme first and then its picture, and the checks by index below rely
  // on it. The names have forward slashes, as ZIP wants them.
  ASSERT_EQ(archive->Entries().size(), 2u);
  EXPECT_EQ(archive->Entries()[0].name, "Themes/Default.lmfTheme");
  EXPECT_EQ(archive->Entries()[1].name, "Themes/Default.jpg");
  std::string data;
  ASSERT_TRUE(archive->Extract(1, data));
  EXPECT_EQ(data, std::string(3000, 'j'));

  // Info-ZIP and Python read it too: no comment, deflated entries.
  std::string file = ::testing::TempDir() + "lmf-theme-package.zip";
  // The stream is a temporary object that closes at the end of this statement, so the file is
  // complete before the tools below open it.
  std::ofstream(file, std::ios::binary) << bytes;
  EXPECT_EQ(std::system(("unzip -tq '" + file + "' >/dev/null").c_str()), 0);
  // Compression method 8 is deflate, expected for both entries. testzip returns None when all
  // checksums are right, and a failed assert ends Python with an error that system reports.
  std::string python = "python3 -c \"import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); "
                       "assert z.testzip() is None and z.comment == b''; "
                       "assert [i.compress_type for i in z.infolist()] == [8, 8]; "
                       "assert z.read('Themes/Default.jpg') == b'j' * 3000\" '" + file + "'";
  EXPECT_EQ(std::system(python.c_str()), 0);
}

TEST_F(ThemePackage, WithoutPictureOneEntryAndTheOldPackageIsReplacedWhole) {
  // The older package has two entries. If the new one were merged into it, the picture would still
  // be there and the count below would be 2.
  h.files.Put("C:\\APP\\package\\Default.lmfThemePkg",
              Pack({{"Themes/Default.lmfTheme", "old"}, {"Themes/Default.jpg", "old"}}));
  ASSERT_TRUE(WriteThemePackage(h.p.ports, h.p.app, "Default.lmfTheme", "C:\\APP\\package\\Default.lmfThemePkg"));
  auto archive = LibZip().Open(h.files.Get("C:\\APP\\package\\Default.lmfThemePkg"));
  ASSERT_TRUE(archive);
  ASSERT_EQ(archive->Entries().size(), 1u);
  std::string data;
  ASSERT_TRUE(archive->Extract(0, data));
  EXPECT_EQ(data, "[Info]\r\nNumberOfFrimlet=0\r\n");
}

TEST_F(ThemePackage, NothingToPackWritesNothing) {
  // Either way there is no theme file to read. The call reports false and leaves no empty package
  // behind that a user could take for a good one.
  for (const char* name : {"", "Missing.lmfTheme"}) {
    EXPECT_FALSE(WriteThemePackage(h.p.ports, h.p.app, name, "C:\\APP\\package\\x.lmfThemePkg")) << name;
    EXPECT_FALSE(h.files.Has("C:\\APP\\package\\x.lmfThemePkg")) << name;
  }
}

TEST_F(ThemePackage, RoundTripsThroughInstall) {
  h.files.MakeFolder("C:\\pkg");
  ASSERT_TRUE(WriteThemePackage(h.p.ports, h.p.app, "Default.lmfTheme", "C:\\pkg\\d.lmfThemePkg"));
  // A second host without any theme, so the file checked at the end can only come out of the
  // package.
  FakeHost other;
  other.files.Put("C:\\pkg\\d.lmfThemePkg", h.files.Get("C:\\pkg\\d.lmfThemePkg"));
  ASSERT_TRUE(InstallPackage(other.p.ports, other.p.app, "C:\\pkg\\d.lmfThemePkg"));
  EXPECT_EQ(other.files.Get("C:\\APP\\Themes\\Default.lmfTheme"), "[Info]\r\nNumberOfFrimlet=0\r\n");
}

}  // namespace
}  // namespace lmf
