/*
 * Runs the lmfpack command line, which packs widgets and themes, checks packages, and makes, signs
 * and verifies a catalogue. Run picks the command by its first word; a command reads its input
 * into memory and gives up by throwing Refused or UsageError, which Run turns into a message and
 * an exit code. Packing collects files in Entries, tests them against the host's install plan,
 * zips them in memory, reads the archive back through ReadPackage and only then writes it. The
 * catalogue commands build on one another in the order keygen, catalogue, sign, verify.
 */
#include "tools/lmfpack/lmfpack.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <ctime>
#include <fstream>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <sstream>

#include "adapters/libzip/zip_libzip.h"
#include "catalogue/catalogue.h"
#include "lmf_version.h"
#include "packages/install_plan.h"
#include "packages/package.h"
#include "settings/UntPub.h"
#include "settings/ini_file.h"
#include "settings/text.h"
#include "tools/lmfpack/pe_image.h"
#include "tools/lmfpack/script_widget.h"
#include "widgets/discovery.h"
#include "widgets/theme_file.h"

#ifdef _WIN32
#include <windows.h>

#include "adapters/win32/crypto_win32.h"
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "adapters/openssl/crypto_openssl.h"
#endif

namespace lmfpack {

namespace fs = std::filesystem;
using lmf::UpperAscii;

// The system's cryptography, as the host's: CNG on Windows, libcrypto here.
#ifdef _WIN32
using SystemCrypto = lmf::win32::Win32Crypto;
#else
using SystemCrypto = lmf::OpenSslCrypto;
#endif

namespace {

constexpr const char* kUsageText =
    "usage:\n"
    "  lmfpack widget <skin folder> [--dll <file>] [--host x86|x64] [--name <folder>] -o <name>.LMFWidget\n"
    "  lmfpack widget --script <skin folder with widget.lua> [--dll <runtime>] [--host x86|x64] [--name <folder>]\n"
    "                 -o <name>.LMFWidget\n"
    "  lmfpack theme <theme file> [--preview <jpg>] [--with <widget package>]... [--app <folder>]\n"
    "                -o <name>.lmfThemePkg\n"
    "  lmfpack check <package>\n"
    "  lmfpack keygen -o <name>                  (writes the private key <name> and the public key <name>.pub)\n"
    "  lmfpack catalogue <folder of packages> --base-url <address> -o catalogue.json\n"
    "  lmfpack sign catalogue.json --key <name>   (writes catalogue.json.sig)\n"
    "  lmfpack verify catalogue.json --key <name>.pub\n";

// The application folder the discovery rules are run against.
constexpr const char* kAppDir = "C:\\APP\\";

// A refused input: the file it concerns and what is wrong with it.
struct Refused {
  std::string file;
  std::string problem;
};

// Marked noreturn, so callers go on without an else. The throw unwinds to Run, which prints the
// file and the problem and returns kRefused.
[[noreturn]] void Refuse(const std::string& file, const std::string& problem) { throw Refused{file, problem}; }

// A mistake in the command line itself, as against a refused input: Run prints the usage after it
// and returns kUsage.
struct UsageError {
  std::string text;
};

void Warn(std::ostream& err, const std::string& file, const std::string& problem) {
  err << file << ": warning: " << problem << "\n";
}

// Reads in binary, so archive bytes arrive unchanged. `bytes` is assigned only on success. An
// empty file is a success too: inserting nothing sets a fail flag on the string stream, not on
// `in`.
bool ReadWhole(const fs::path& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  if (in.bad()) return false;
  bytes = s.str();
  return true;
}

std::string Show(const fs::path& path) { return path.string(); }

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// `upperExt` must be given in capitals with its dot, such as ".LMFWIDGET", since only the name's
// side is folded.
bool HasExtension(const std::string& name, const char* upperExt) {
  return UpperAscii(lmf::ExtractFileExt(name)) == upperExt;
}

// The in-memory files the host's discovery reads a description from.
class MemoryFiles : public lmf::Files {
 public:
  // Keys are folded on storing and on lookup alike, so the description Widget stores in mixed case
  // is found under the upper-cased path it hands to the discovery.
  void Put(const std::string& path, std::string data) { files_[UpperAscii(path)] = std::move(data); }
  bool Read(const std::string& path, std::string& data) override {
    auto f = files_.find(UpperAscii(path));
    if (f == files_.end()) return false;
    data = f->second;
    return true;
  }
  bool Exists(const std::string& path) override { return files_.count(UpperAscii(path)) != 0; }
  // From here on the interface answers as a read-only store with nothing to list: changes fail and
  // listings are empty.
  bool Write(const std::string&, const std::string&, std::string&) override { return false; }
  std::vector<std::string> List(const std::string&, const std::string&) override { return {}; }
  bool MakeFolder(const std::string&) override { return false; }
  std::uint32_t Attributes(const std::string&) override { return kNoFile; }
  bool SetAttributes(const std::string&, std::uint32_t) override { return false; }
  std::unique_ptr<lmf::FileReader> OpenRead(const std::string&) override { return nullptr; }
  bool Rename(const std::string&, const std::string&) override { return false; }
  bool Duplicate(const std::string&, const std::string&) override { return false; }
  bool RemoveFile(const std::string&) override { return false; }
  bool RemoveFolder(const std::string&) override { return false; }
  void RemoveLeftovers(const std::string&) override {}

 private:
  std::map<std::string, std::string> files_;
};

// The child of `folder` named `name` without regard to case, as Windows finds it.
fs::path ChildNoCase(const fs::path& folder, const std::string& name) {
  std::error_code ec;
  // An exact match wins, so on a case-sensitive file system another spelling beside it is not
  // looked at.
  if (fs::exists(folder / name, ec)) return folder / name;
  for (const fs::directory_entry& e : fs::directory_iterator(folder, ec))
    if (lmf::EqualsNoCase(e.path().filename().string(), name)) return e.path();
  // An empty path means not found. A folder that cannot be opened ends here too, since the error
  // code makes its iterator an end iterator.
  return fs::path();
}

// Writes the package under a temporary name beside it and renames it into
// place, so a refused or interrupted run never leaves a half-written package.
void WritePackage(const std::string& out, const std::string& bytes) {
  // Widget's scan of the skin folder passes over this same suffix, so the two must be changed
  // together.
  const std::string temp = out + ".lmfpack~";
  {
    std::ofstream f(temp, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so a full disk shows in the stream state tested next; a failed
    // open is caught by the same test.
    f.close();
    if (!f) {
      std::remove(temp.c_str());
      Refuse(out, "cannot be written");
    }
  }
#ifdef _WIN32
  // Replacement has to be asked for here, whereas rename() on POSIX replaces an existing file by
  // itself.
  bool renamed = MoveFileExA(temp.c_str(), out.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
#else
  bool renamed = std::rename(temp.c_str(), out.c_str()) == 0;
#endif
  if (!renamed) {
    std::remove(temp.c_str());
    Refuse(out, "cannot be written (in use or read-only?)");
  }
}

// The fold of the file system for names of the Windows-1252 code page, the
// system's default: "\xE9.png" and "\xC9.png" are one file.
std::string Fold(std::string_view name) { return lmf::UpperWindows1252(name); }

// Collects the files of one package. `list` and `from` grow together, so an entry's index in the
// first finds its source file in the second, which is how Check names the file to blame.
struct Entries {
  std::vector<lmf::ZipSource> list;
  std::vector<std::string> from;  // the file each entry is made from
  std::set<std::string> seen;     // folded targets: Windows takes "A.png" and "a.png" for one file

  // Adds a file (a folder when the name ends in "/") under its entry name,
  // refusing a name the installer would change or take for another's.
  void Add(const std::string& name, std::string data, const std::string& file) {
    lmf::ZipEntryInfo info;
    info.name = name;
    info.size = data.size();
    // EntryTarget gives the path the installer would write, so whatever it changes shows as a
    // difference: "plugins/a/b.png" must come back as "plugins\a\b.png". An empty target is a
    // refused name.
    std::string target = lmf::EntryTarget(info);
    std::string expected = name;
    std::replace(expected.begin(), expected.end(), '/', '\\');
    if (target.empty() || target != expected) Refuse(file, RefusedName(name));
    if (!seen.insert(Fold(target)).second)
      Refuse(file, "the entry " + Quoted(name) + " names the same file as another one on Windows");
    list.push_back({name, std::move(data)});
    from.push_back(file);
  }

  // Refuses the package when the installer's plan passes over any entry or
  // refuses it whole.
  void Check(bool widgetPackage) const {
    std::vector<lmf::ZipEntryInfo> infos;
    for (const lmf::ZipSource& e : list) {
      lmf::ZipEntryInfo info;
      info.name = e.name;
      info.size = e.data.size();
      infos.push_back(info);
    }
    // The plan judges all entries together, where Add saw one name at a time. `infos` is built in
    // the order of `list`, so the plan's indices serve for `list` and `from` as well.
    const lmf::InstallPlan plan = lmf::PlanInstall(infos, widgetPackage, Fold);
    if (!plan.skipped.empty()) Refuse(from[plan.skipped[0].entry], RefusedName(list[plan.skipped[0].entry].name));
    if (plan.refused) Refuse(from[plan.refusedEntry], plan.refusal);
  }

  static std::string RefusedName(const std::string& name) {
    return "the entry name " + Quoted(name) + " is refused by the installer (a drive, a stream, a device " +
           "name, a name of dots only, or a step out of the application folder)";
  }
};

// Prints what installing the package writes, after checking it again the
// way the installer reads it. False when the installer would refuse any of it.
bool Report(const std::string& package, const std::string& bytes, std::ostream& out, std::ostream& err) {
  // The extension alone chooses between the widget and the theme rules. `package` need not exist
  // as a file yet, as when MakePackage calls this with bytes still in memory.
  const bool widget = HasExtension(package, ".LMFWIDGET");
  if (!widget && !HasExtension(package, ".LMFTHEMEPKG"))
    Refuse(package, "not a package: the host installs only .LMFWidget and .lmfThemePkg files");
  PackageReport report;
  if (!ReadPackage(bytes, widget, report))
    Refuse(package, "not a ZIP archive: installing it ends in \"Unpack error.\"");
  for (const std::string& problem : report.errors) err << package << ": error: " << problem << "\n";
  const lmf::InstallPlan& plan = report.plan;
  // A plan refused whole has no files to list. Faults of single entries still let the listing
  // print and turn the result false at the end.
  if (plan.refused) return false;
  out << package << ": installing writes into the application folder:\n";
  for (const std::string& f : plan.folders) out << "  " << f << "\n";
  for (const lmf::PlannedFile& f : plan.files) out << "  " << f.target << "\n";
  if (widget) {
    if (plan.iniPath.empty())
      Warn(err, package, "holds no FRIMLET.ini: no widget is added, a running host only shows its tray icon");
    else
      out << "  description: " << plan.iniPath << "\n";
  }
  return report.errors.empty();
}

// The options after the command's own argument: "-o", "--dll" ... with one value each.
std::multimap<std::string, std::string> Options(const std::vector<std::string>& args, std::size_t from,
                                                const std::set<std::string>& known) {
  // A multimap, because --with may be repeated; options that take one value are fetched through
  // Single, which rejects a second.
  std::multimap<std::string, std::string> options;
  // Names and values alternate, hence the step of two: with `from` at 2, args[2] is a name and
  // args[3] its value. A value is taken as it stands, even if it begins with a dash.
  for (std::size_t i = from; i < args.size(); i += 2) {
    if (!known.count(args[i])) throw UsageError{"unknown argument " + Quoted(args[i])};
    if (i + 1 >= args.size()) throw UsageError{args[i] + " needs a value"};
    options.emplace(args[i], args[i + 1]);
  }
  return options;
}

std::string Single(const std::multimap<std::string, std::string>& options, const std::string& name) {
  if (options.count(name) > 1) throw UsageError{name + " given twice"};
  auto o = options.find(name);
  // An option left out and one given an empty value look alike to the caller: both come back
  // empty.
  return o == options.end() ? std::string() : o->second;
}

void CheckExports(const std::string& dll, const PeImage& image, std::ostream& err) {
  const std::set<std::string> names(image.exportNames.begin(), image.exportNames.end());
  // Walks the Export values by number from 0 to SetPluginAppDeActive, so a value placed after that
  // one would go unchecked.
  for (int e = 0; e <= static_cast<int>(lmf::Export::SetPluginAppDeActive); ++e) {
    const std::string want = lmf::ExportName(static_cast<lmf::Export>(e));
    if (names.count(want)) continue;
    // __stdcall names come out as "Name@12" (or "_Name@12") unless the DLL is
    // linked with --kill-at or a .def file; the host looks up the bare name.
    for (const std::string& have : image.exportNames) {
      // "_InitPlugin@12" first loses its underscore and is then cut at the '@', which leaves
      // "InitPlugin". A name without '@' gives npos, and substr(0, npos) keeps it whole.
      std::string bare = have.size() > 1 && have[0] == '_' ? have.substr(1) : have;
      std::size_t at = bare.find('@');
      if (bare.substr(0, at) == want && (at != std::string::npos || bare != have))
        Refuse(dll, "exports " + Quoted(have) + ", a decorated name: the host looks up " + Quoted(want) +
                        " (link with -Wl,--kill-at or a .def file)");
    }
    // Reached only when neither the bare name nor a decorated form of it was found. Only a missing
    // InitPlugin refuses the DLL; the others warn.
    const lmf::Export which = static_cast<lmf::Export>(e);
    if (which == lmf::Export::InitPlugin)
      Refuse(dll, "does not export InitPlugin, which the host calls to start every photo");
    if (which == lmf::Export::ExitPlugin || which == lmf::Export::ConfigPlugin || which == lmf::Export::AlphaOutPlugin)
      Warn(err, dll, "does not export " + want + ": the host shows an error each time it needs it");
    else
      Warn(err, dll, "does not export " + want + " (optional: the host skips it)");
  }
}

void CheckDll(const std::string& dll, const std::string& bytes, bool x64Host, std::ostream& err) {
  PeImage image;
  std::string problem;
  if (!ReadPeImage(bytes, image, problem)) Refuse(dll, problem);
  if (!image.isDll) Refuse(dll, "a program, not a DLL");
  // Leaving out --host means x86, since Widget passes true only for "x64".
  const std::uint16_t want = x64Host ? kMachineAmd64 : kMachineI386;
  // The machine is settled before the exports are looked at, so a DLL built for the other host is
  // reported as that and not by its export names.
  if (image.machine != want) {
    if (image.machine == kMachineAmd64)
      Refuse(dll, "a 64-bit (x64) DLL: the 32-bit host cannot load it (for the x64 build pass --host x64)");
    if (image.machine == kMachineI386)
      Refuse(dll, "a 32-bit (x86) DLL: the x64 host cannot load it (the 32-bit host is the default)");
    // "0x", four hex digits and the end mark take 7 of the 8 bytes, as the machine field of a PE
    // file has 16 bits.
    char machine[8];
    std::snprintf(machine, sizeof machine, "0x%04X", image.machine);
    Refuse(dll, std::string("a DLL for machine ") + machine + ": the host loads x86 DLLs (x64 with --host x64)");
  }
  CheckExports(dll, image, err);
}

// Zips the entries, checks the archive as the installer would, and writes it.
int MakePackage(const Entries& entries, const std::string& output, std::ostream& out, std::ostream& err) {
  std::string bytes;
  if (!lmf::LibZip().Make(entries.list, 6, bytes)) Refuse(output, "the archive could not be made");
  // The archive exists only in memory until Report has passed it, so a refused package leaves an
  // older file of the same name as it was.
  if (!Report(output, bytes, out, err)) Refuse(output, "the installer would refuse the package made");
  WritePackage(output, bytes);
  return kDone;
}

int Widget(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  // args[0] is the command word and args[1] the folder, so the options start at index 2.
  if (args.size() < 2) throw UsageError{"widget needs a skin folder"};
  auto options = Options(args, 2, {"-o", "--dll", "--host", "--name"});
  const std::string output = Single(options, "-o"), dllArg = Single(options, "--dll");
  const std::string host = Single(options, "--host");
  if (output.empty()) throw UsageError{"widget needs -o <name>.LMFWidget"};
  if (!host.empty() && host != "x86" && host != "x64") throw UsageError{"--host is x86 or x64"};
  if (!HasExtension(output, ".LMFWIDGET"))
    Refuse(output, "a widget package must end in .LMFWidget, or the shell does not open it with the host");

  fs::path skin = args[1];
  std::error_code ec;
  if (!fs::is_directory(skin, ec)) Refuse(Show(skin), "no such folder");
  skin = fs::absolute(skin, ec).lexically_normal();
  // A path given as "." or with a trailing slash normalises to one ending in a slash, whose file
  // name is empty; its parent path is then the folder itself, and the default name below can be
  // taken from it.
  if (skin.filename().empty()) skin = skin.parent_path();
  // The folder below plugins\: the skin folder's own name unless --name says otherwise.
  std::string folder = Single(options, "--name");
  if (folder.empty()) folder = skin.filename().string();
  // Comparing with the plain concatenation catches any name SafeEntryPath would alter. Separators
  // are tested apart from that, because a backslash in the name could come through the comparison
  // unchanged and make two folders of one.
  if (folder.find_first_of("/\\") != std::string::npos || lmf::SafeEntryPath("plugins/" + folder) != "plugins\\" + folder)
    Refuse(folder, "no plain folder name for plugins\\");

  // Part of the host's discovery: the description of a folder below plugins\.
  const fs::path iniFile = ChildNoCase(skin, "FRIMLET.ini");
  const std::string iniShown = Show(iniFile.empty() ? skin / "FRIMLET.ini" : iniFile);
  std::string iniText;
  if (iniFile.empty() || !fs::is_regular_file(iniFile, ec) || !ReadWhole(iniFile, iniText))
    Refuse(iniShown, "missing: every widget folder holds its description FRIMLET.ini");
  lmf::IniFile ini(iniText);
  const std::string dllName = ini.ReadString("Info", "dllName", "");
  if (lmf::Trim(dllName).empty())
    Refuse(iniShown, "no dllName in section [Info]: the host passes over a widget without its DLL");
  // The same comparison as for the folder name, since dllName becomes part of an entry name and of
  // the path the discovery is given.
  if (dllName.find_first_of("/\\:") != std::string::npos || lmf::SafeEntryPath("Res/Dll/" + dllName) != "Res\\Dll\\" + dllName)
    Refuse(iniShown, "dllName=" + dllName + " is no plain file name in Res\\Dll\\");
  if (!ini.ValueExists("Info", "Name"))
    Warn(err, iniShown, "no Name in section [Info]: the host shows the widget as \"unknow\"");

  std::string dllBytes;
  if (!dllArg.empty()) {
    if (!fs::is_regular_file(dllArg, ec) || !ReadWhole(dllArg, dllBytes)) Refuse(dllArg, "no such file");
    CheckDll(dllArg, dllBytes, host == "x64", err);
  } else {
    Warn(err, iniShown, "no --dll given: the package holds no DLL, so Res\\Dll\\" + dllName +
                            " must be installed already");
  }

  // Run the host's own discovery over the description as it will lie in the
  // application folder; a widget it would not list is no widget.
  MemoryFiles files;
  const std::string target = std::string(kAppDir) + "plugins\\" + folder + "\\FRIMLET.ini";
  files.Put(target, iniText);
  // Stored even without --dll: dllBytes is then empty, but the discovery still finds a file of
  // that name.
  files.Put(std::string(kAppDir) + "Res\\Dll\\" + dllName, dllBytes);
  lmf::PluginLists lists;
  lmf::ReadPluginIni(files, std::string(kAppDir) + "Res\\Dll\\", UpperAscii(target), lists);
  if (lists.InstalledPluginList.empty()) Refuse(iniShown, "the host would not list this widget");
  if (lists.VisiblePluginList.empty())
    Warn(err, iniShown, "Visible=0: the widget is not offered in \"Add Photo\"");

  Entries entries;
  std::vector<fs::path> paths;
  // A package written into the skin folder itself is no part of the skin.
  std::error_code pathError;
  // weakly_canonical also accepts a path whose last parts do not exist yet, as the output may not.
  // The files of the scan go through it too, so one file has one spelling.
  const fs::path outPath = fs::weakly_canonical(fs::absolute(output, pathError), pathError);
  std::vector<fs::path> emptyFolders;
  for (fs::recursive_directory_iterator it(skin, ec), end; it != end; it.increment(ec)) {
    if (ec) Refuse(Show(skin), "cannot be read: " + ec.message());
    // The installer never makes a link, and packing what one leads to would
    // ship a file from outside the skin.
    if (it->is_symlink(ec))
      Refuse(Show(it->path()), "a symbolic link: a package holds no links, and what one leads to is no part of the skin");
    if (it->is_directory(ec)) {
      // An empty folder goes in as a folder entry, which the installer makes.
      if (fs::is_empty(it->path(), ec)) emptyFolders.push_back(it->path());
      // A folder with content needs no entry of its own, as the names of its files carry it.
      continue;
    }
    if (!it->is_regular_file(ec)) Refuse(Show(it->path()), "neither a file nor a folder");
    const std::string name = it->path().filename().string();
    // The suffix is 9 characters long: in "a.LMFWidget.lmfpack~", 20 characters, rfind gives 11,
    // which is 20 - 9. The length test is needed because for an 8-character name 8 - 9 wraps to
    // npos, the very value rfind returns for no match, and that file would be left out of the
    // package.
    if (fs::weakly_canonical(it->path(), pathError) == outPath ||
        (name.size() > 9 && name.rfind(".lmfpack~") == name.size() - 9))
      continue;
    paths.push_back(it->path());
  }
  // The system lists a folder in no fixed order; sorting gives the entries the same order on every
  // run.
  std::sort(paths.begin(), paths.end());
  for (const fs::path& p : paths) {
    std::string data;
    if (!ReadWhole(p, data)) Refuse(Show(p), "cannot be read");
    // The path below the skin is written with forward slashes: img/a.png in a widget named Clock
    // becomes "plugins/Clock/img/a.png".
    entries.Add("plugins/" + folder + "/" + p.lexically_relative(skin).generic_string(), std::move(data), Show(p));
  }
  std::sort(emptyFolders.begin(), emptyFolders.end());
  for (const fs::path& p : emptyFolders)
    entries.Add("plugins/" + folder + "/" + p.lexically_relative(skin).generic_string() + "/", std::string(), Show(p));
  if (!dllArg.empty()) entries.Add("Res/Dll/" + dllName, std::move(dllBytes), dllArg);
  entries.Check(true);

  return MakePackage(entries, output, out, err);
}

// The widgets a theme may name: those installed in an application folder and
// those of the widget packages shipped with it.
struct KnownWidgets {
  std::set<std::string> inis, dlls;  // upper-cased paths below the application folder; DLL file names

  void AddPackage(const std::string& package) {
    if (!HasExtension(package, ".LMFWIDGET")) Refuse(package, "not a widget package (.LMFWidget)");
    std::string bytes;
    if (!ReadWhole(package, bytes)) Refuse(package, "no such file");
    PackageReport report;
    if (!ReadPackage(bytes, true, report)) Refuse(package, "not a ZIP archive");
    for (const lmf::PlannedFile& f : report.plan.files) {
      std::string upper = UpperAscii(f.target);
      if (upper.rfind("RES\\DLL\\", 0) == 0 && upper.find('\\', 8) == std::string::npos) dlls.insert(upper.substr(8));
      // The file name has 11 characters, and the size test keeps the subtraction from wrapping.
      // The whole path is stored, since a theme names its widgets by path.
      if (upper.size() >= 11 && upper.compare(upper.size() - 11, 11, "FRIMLET.INI") == 0) inis.insert(upper);
    }
  }

  void AddApplication(const fs::path& app) {
    std::error_code ec;
    if (!fs::is_directory(app, ec)) Refuse(Show(app), "no such folder");
    // Each level is looked up without regard to case, and a missing plugins or Res folder simply
    // adds nothing.
    fs::path plugins = ChildNoCase(app, "plugins");
    if (!plugins.empty())
      for (const fs::directory_entry& e : fs::directory_iterator(plugins, ec))
        if (!ChildNoCase(e.path(), "FRIMLET.ini").empty())
          inis.insert(UpperAscii("plugins\\" + e.path().filename().string() + "\\FRIMLET.ini"));
    fs::path res = ChildNoCase(app, "Res");
    // An empty `res` must not reach ChildNoCase, which would join it to "Dll" and search the
    // working directory instead of the application folder.
    fs::path dll = res.empty() ? fs::path() : ChildNoCase(res, "Dll");
    if (!dll.empty())
      for (const fs::directory_entry& e : fs::directory_iterator(dll, ec))
        dlls.insert(UpperAscii(e.path().filename().string()));
  }
};

int Theme(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.size() < 2) throw UsageError{"theme needs a theme file"};
  auto options = Options(args, 2, {"-o", "--preview", "--with", "--app"});
  const std::string output = Single(options, "-o"), preview = Single(options, "--preview");
  const std::string app = Single(options, "--app");
  if (output.empty()) throw UsageError{"theme needs -o <name>.lmfThemePkg"};
  if (!HasExtension(output, ".LMFTHEMEPKG"))
    Refuse(output, "a theme package must end in .lmfThemePkg, or the shell does not open it with the host");

  const fs::path themeFile = args[1];
  const std::string themeShown = Show(themeFile);
  const std::string themeName = themeFile.filename().string();
  if (!HasExtension(themeName, ".LMFTHEME")) Refuse(themeShown, "a theme file ends in .lmfTheme");
  std::string text;
  std::error_code ec;
  if (!fs::is_regular_file(themeFile, ec) || !ReadWhole(themeFile, text)) Refuse(themeShown, "no such file");

  // Gathered before the theme is read, because each photo section is looked up in these sets.
  KnownWidgets known;
  for (auto w = options.equal_range("--with"); w.first != w.second; ++w.first) known.AddPackage(w.first->second);
  if (!app.empty()) known.AddApplication(app);

  // The host's reading of a theme: the count in [Info], then one section per photo.
  lmf::IniFile ini(text);
  std::int32_t count = ini.ReadInteger("Info", "NumberOfFrimlet", 0);
  // A negative count is treated as 0 and only warned about, while one above the host's limit
  // refuses the theme before the loop below runs that far.
  if (count < 0) count = 0;
  if (count > lmf::kMaxPhotosPerTheme) Refuse(themeShown, "NumberOfFrimlet is larger than the host reads");
  if (count == 0) Warn(err, themeShown, "NumberOfFrimlet is 0: the theme starts no photo");
  for (std::int32_t n = 0; n < count; ++n) {
    const std::string section = lmf::PhotoSection(n);
    const std::string where = themeShown + " [" + section + "]";
    // A section the host would skip gets a warning and no further checks; one that names an
    // unknown widget or DLL refuses the whole package.
    if (!ini.SectionExists(section)) {
      Warn(err, where, "missing: the host passes this photo over");
      continue;
    }
    std::string widgetIni = lmf::Trim(ini.ReadString(section, "WidgetIniPath", ""));
    // The sets hold upper-cased paths with backslashes, so "plugins/Clock/FRIMLET.ini" has to be
    // looked up as PLUGINS\CLOCK\FRIMLET.INI.
    std::replace(widgetIni.begin(), widgetIni.end(), '/', '\\');
    const std::string dllName = lmf::Trim(ini.ReadString(section, "dllName", ""));
    if (widgetIni.empty() || dllName.empty()) {
      Warn(err, where, "no WidgetIniPath or dllName: the host passes this photo over");
      continue;
    }
    if (!known.inis.count(UpperAscii(widgetIni)))
      Refuse(where, "WidgetIniPath=" + widgetIni +
                        " names a widget neither installed nor included (give its package with --with, "
                        "or the application folder with --app)");
    if (!known.dlls.count(UpperAscii(dllName)))
      Refuse(where, "dllName=" + dllName + " names a DLL neither installed nor included");
  }

  Entries entries;
  entries.Add("Themes/" + themeName, text, themeShown);
  const std::string base = lmf::ThemeBaseName(themeName);
  fs::path picture = preview;
  // Without --preview, a .jpg beside the theme file with the same base name is taken if there is
  // one. Its absence is no fault, whereas a picture given by --preview must exist.
  if (picture.empty()) {
    picture = themeFile.parent_path() / (base + ".jpg");
    if (!fs::is_regular_file(picture, ec)) picture.clear();
  }
  if (!picture.empty()) {
    std::string jpg;
    if (!fs::is_regular_file(picture, ec) || !ReadWhole(picture, jpg)) Refuse(Show(picture), "no such file");
    // JPEG files begin with these three bytes. A mismatch only warns, and the picture is packed
    // all the same.
    if (jpg.size() < 3 || jpg.compare(0, 3, "\xFF\xD8\xFF") != 0) Warn(err, Show(picture), "not a JPEG picture");
    // Packed under the theme's base name, whatever the picture itself is called.
    entries.Add("Themes/" + base + ".jpg", std::move(jpg), Show(picture));
  }
  entries.Check(false);

  return MakePackage(entries, output, out, err);
}

int Check(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.size() != 2) throw UsageError{"check takes one package"};
  const std::string package = args[1];
  std::string bytes;
  std::error_code ec;
  if (!fs::is_regular_file(package, ec) || !ReadWhole(package, bytes)) Refuse(package, "no such file");
  // Report has printed the faults by now; this refusal closes the list and sets the exit code.
  if (!Report(package, bytes, out, err)) Refuse(package, "the installer would refuse the entries above");
  return kDone;
}


// ---- The signed catalogue, for publishers ----

constexpr std::size_t kPrivateKeyBytes = 32, kPublicKeyBytes = 64;

// Writes a new file whole; refuses to replace one that exists, since a key
// replaced by accident is a key lost. A secret file is made readable by its
// owner alone.
void WriteNewFile(const std::string& path, const std::string& text, bool secret) {
  std::error_code ec;
  if (fs::exists(path, ec)) Refuse(path, "exists already: lmfpack never replaces a key");
#ifdef _WIN32
  (void)secret;
  std::ofstream f(path, std::ios::binary);
  f.write(text.data(), static_cast<std::streamsize>(text.size()));
  f.close();
  if (!f) {
    std::remove(path.c_str());
    Refuse(path, "cannot be written");
  }
#else
  // O_EXCL makes the call fail if the file has appeared since the check above. The mode is given
  // at creation, so a secret file is at no moment readable by others.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, secret ? 0600 : 0644);
  if (fd < 0) Refuse(path, "cannot be written");
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  // close() stands first so that it runs even after a failed write. A short write counts as
  // failed, and the partial file is removed.
  if (::close(fd) != 0 || !written) {
    std::remove(path.c_str());
    Refuse(path, "cannot be written");
  }
#endif
}

// A key file's base64 line: the bytes, which must be `size` long.
std::string ReadKey(lmf::Crypto& crypto, const std::string& path, std::size_t size, const char* what) {
  std::string text, bytes;
  std::error_code ec;
  if (!fs::is_regular_file(path, ec) || !ReadWhole(path, text)) Refuse(path, "no such file");
  // One line end is taken off, LF before CR because LF comes last. The size test then tells the
  // two kinds of key apart: a public key decodes to 64 bytes where a private one must have 32.
  if (!text.empty() && text.back() == '\n') text.pop_back();
  if (!text.empty() && text.back() == '\r') text.pop_back();
  if (!crypto.FromBase64(text, bytes) || bytes.size() != size)
    Refuse(path, std::string("not ") + what + " (the base64 of " + std::to_string(size) + " bytes on one line)");
  return bytes;
}

int KeyGen(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  auto options = Options(args, 1, {"-o"});
  const std::string name = Single(options, "-o");
  if (name.empty()) throw UsageError{"keygen needs -o <name>"};
  std::error_code ec;
  // Checked before any key is made, because WriteNewFile would notice the existing .pub only after
  // the private key had been written.
  if (fs::exists(name + ".pub", ec)) Refuse(name + ".pub", "exists already: lmfpack never replaces a key");
  SystemCrypto crypto;
  std::string privateKey, publicKey;
  if (!crypto.NewKeyP256(privateKey, publicKey)) Refuse(name, "the system made no key pair");
  WriteNewFile(name, crypto.ToBase64(privateKey) + "\n", true);
  WriteNewFile(name + ".pub", crypto.ToBase64(publicKey) + "\n", false);
  out << name << ": the private key (keep it secret, off the repository and the server)\n"
      << name << ".pub: the public key: " << crypto.ToBase64(publicKey) << "\n";
  return kDone;
}

// Text for the catalogue from a package's INI file: UTF-8 stays as it is,
// anything else is read as Windows-1252 (what the host writes), and control
// characters become blanks.
std::string CatalogueText(const std::string& ini) {
  static const char16_t kHigh[32] = {0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                     0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD,
                                     0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                     0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};
  std::string text = ini;
  // Bytes below 0x20 and 0x7F are never part of a multi-byte UTF-8 sequence, so blanking them
  // first cannot break valid text.
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  // Valid UTF-8 comes back from the writer unchanged; broken UTF-8 comes
  // back with replacement characters, so it is read as Windows-1252 instead.
  lmf::CatalogueEntry e;
  e.summary = text;
  const std::string back = lmf::CatalogueJson(lmf::Catalogue{lmf::kCatalogueFormat, "", {e}});
  // A replacement character already present in the text would come back in any case and prove
  // nothing, so such text is returned as it stands.
  if (back.find("\xEF\xBF\xBD") == std::string::npos || text.find("\xEF\xBF\xBD") != std::string::npos) return text;
  std::string utf8;
  for (unsigned char c : text) {
    // Bytes below 0x80 and from 0xA0 up equal their code points; the 32 between are looked up in
    // kHigh at c - 0x80.
    char32_t cp = c < 0x80 ? c : c < 0xA0 ? kHigh[c - 0x80] : c;
    if (cp < 0x80) {
      utf8 += static_cast<char>(cp);
    } else if (cp < 0x800) {
      // Byte 0xE9 becomes two: 0xE9 >> 6 is 3, giving 0xC3, and its low six bits are 0x29, giving
      // 0xA9.
      utf8 += static_cast<char>(0xC0 | (cp >> 6));
      utf8 += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      // Three bytes are the longest form needed, since the table's values fit in 16 bits: 0x20AC
      // gives 0xE2 0x82 0xAC.
      utf8 += static_cast<char>(0xE0 | (cp >> 12));
      utf8 += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      utf8 += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return utf8;
}

// The file name as one segment of an address: everything but the unreserved
// characters percent-encoded.
std::string AddressSegment(const std::string& name) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  // Read as unsigned, so bytes from 0x80 up give valid indices: 0xE9 splits into 14 and 9 and
  // becomes %E9, and a blank becomes %20.
  for (unsigned char c : name) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string HexDigest(const std::string& digest) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  // Each byte gives two digits, high half first, so the 32 bytes of a SHA-256 become 64
  // characters.
  for (unsigned char c : digest) {
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  return out;
}

std::string EntryCount(std::size_t n) { return std::to_string(n) + (n == 1 ? " entry" : " entries"); }

std::string UtcNow() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
#ifdef _WIN32
  gmtime_s(&utc, &now);
#else
  gmtime_r(&now, &utc);
#endif
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

// One entry of the catalogue, read from the package as the installer reads it.
lmf::CatalogueEntry PackageEntry(lmf::Crypto& crypto, const fs::path& path, const std::string& baseUrl) {
  const std::string shown = Show(path), file = path.filename().string();
  const bool widget = HasExtension(file, ".LMFWIDGET");
  std::string bytes;
  if (!ReadWhole(path, bytes)) Refuse(shown, "cannot be read");
  if (bytes.empty()) Refuse(shown, "an empty file");
  PackageReport report;
  if (!ReadPackage(bytes, widget, report)) Refuse(shown, "not a ZIP archive: installing it ends in \"Unpack error.\"");
  // One fault the installer would meet is enough to refuse the package, which ends the whole
  // catalogue run; only the first is shown.
  if (!report.errors.empty()) Refuse(shown, report.errors.front());
  lmf::CatalogueEntry e;
  e.kind = widget ? lmf::EntryKind::Widget : lmf::EntryKind::Theme;
  std::string base = file.substr(0, file.size() - lmf::ExtractFileExt(file).size());
  // "My Clock.LMFWidget" gives "widget.my-clock": the base name in lower case, with a dash for
  // each byte outside the permitted set, is cut to 100 bytes before the prefix is added. Different
  // file names can therefore meet in one id, which MakeCatalogue refuses.
  std::string id = lmf::LowerAscii(base);
  for (char& c : id)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_')) c = '-';
  e.id = std::string(widget ? "widget." : "theme.") + id.substr(0, 100);
  e.package = baseUrl + AddressSegment(file);
  e.size = bytes.size();
  std::string digest;
  if (!crypto.Sha256(bytes, digest)) Refuse(shown, "its SHA-256 could not be computed");
  e.sha256 = HexDigest(digest);
  e.host = LMF_VERSION_TEXT;
  // The preview: a picture beside the package with the package's name.
  for (const char* ext : {".png", ".jpg", ".jpeg", ".PNG", ".JPG", ".JPEG"}) {
    fs::path picture = path;
    picture.replace_extension(ext);
    std::error_code ec;
    if (fs::is_regular_file(picture, ec)) {
      e.preview = baseUrl + AddressSegment(picture.filename().string());
      break;
    }
  }

  // The description the host will read: the widget's FRIMLET.ini, the theme's file.
  std::unique_ptr<lmf::ZipArchive> archive = lmf::LibZip().Open(bytes);
  std::string ini;
  std::string theme;
  for (const lmf::PlannedFile& f : report.plan.files) {
    const bool wanted = widget ? f.target == report.plan.iniPath
                               : UpperAscii(f.target).rfind("THEMES\\", 0) == 0 && HasExtension(f.target, ".LMFTHEME");
    if (!wanted) continue;
    if (!archive || !archive->Extract(f.entry, ini)) Refuse(shown, "its description cannot be read");
    theme = f.target.substr(f.target.find_last_of('\\') + 1);
    break;
  }
  lmf::IniFile description(ini);
  if (widget) {
    if (report.plan.iniPath.empty()) Refuse(shown, "holds no FRIMLET.ini: the host adds no widget from it");
    e.name = CatalogueText(lmf::Trim(description.ReadString("Info", "Name", base)));
    e.author = CatalogueText(lmf::Trim(description.ReadString("Info", "Author", "")));
    e.version = description.ReadInteger("Info", "Version", 100);
    std::string notes = description.ReadString("Info", "Notes", "");
    std::replace(notes.begin(), notes.end(), '|', ' ');
    e.summary = CatalogueText(lmf::Trim(notes));
  } else {
    if (theme.empty()) Refuse(shown, "holds no theme file (Themes\\*.lmfTheme)");
    e.name = CatalogueText(lmf::ThemeBaseName(theme));
    e.author = CatalogueText(lmf::Trim(description.ReadString("Info", "Author", "")));
    e.version = description.ReadInteger("Info", "Version", 0);
  }
  if (e.version < 0) e.version = 0;
  // The default given to ReadString serves a missing Name; one that is present but blank is caught
  // here, and gets the package's base name too.
  if (lmf::Trim(e.name).empty()) e.name = CatalogueText(base);
  return e;
}

int MakeCatalogue(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.size() < 2) throw UsageError{"catalogue needs a folder of packages"};
  auto options = Options(args, 2, {"-o", "--base-url"});
  const std::string output = Single(options, "-o");
  std::string baseUrl = Single(options, "--base-url");
  if (output.empty()) throw UsageError{"catalogue needs -o catalogue.json"};
  if (baseUrl.empty()) throw UsageError{"catalogue needs --base-url <address of the packages' folder>"};
  if (!(lmf::LowerAscii(baseUrl).rfind("https://", 0) == 0 || lmf::LowerAscii(baseUrl).rfind("http://", 0) == 0))
    Refuse(baseUrl, "the base address must be an http:// or https:// address");
  // PackageEntry appends file names directly, so the address must end in a slash. back() may be
  // called because an empty address was refused above.
  if (baseUrl.back() != '/') baseUrl += '/';
  const fs::path folder = args[1];
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) Refuse(Show(folder), "no such folder");
  std::vector<fs::path> packages;
  for (const fs::directory_entry& e : fs::directory_iterator(folder, ec)) {
    const std::string name = e.path().filename().string();
    if ((HasExtension(name, ".LMFWIDGET") || HasExtension(name, ".LMFTHEMEPKG")) && e.is_regular_file(ec))
      packages.push_back(e.path());
  }
  if (ec) Refuse(Show(folder), "cannot be read: " + ec.message());
  // Gives the entries a fixed order, and makes the later name the one refused when two packages
  // share an id.
  std::sort(packages.begin(), packages.end());
  if (packages.empty()) Warn(err, Show(folder), "holds no .LMFWidget or .lmfThemePkg: the catalogue is empty");
  SystemCrypto crypto;
  lmf::Catalogue catalogue;
  catalogue.made = UtcNow();
  std::map<std::string, std::string> ids;  // lower-case id -> the package that has it
  for (const fs::path& p : packages) {
    lmf::CatalogueEntry e = PackageEntry(crypto, p, baseUrl);
    // When the id is taken, emplace changes nothing and returns the present holder, whose path the
    // message can name. A widget and a theme of the same name do not clash, as their prefixes
    // differ.
    auto known = ids.emplace(lmf::LowerAscii(e.id), Show(p));
    if (!known.second) Refuse(Show(p), "its id " + e.id + " is the id of " + known.first->second + " (rename one)");
    out << Show(p) << ": " << e.id << " \"" << e.name << "\" version " << e.version << ", " << e.size << " bytes\n";
    catalogue.entries.push_back(std::move(e));
  }
  // The host reads what is written with this parser; what it would refuse is never written.
  const std::string json = lmf::CatalogueJson(catalogue);
  lmf::Catalogue back;
  std::string error;
  if (!lmf::ParseCatalogue(json, back, error)) Refuse(output, "the host would refuse it: " + error);
  // A signature made for an earlier catalogue does not hold for these new bytes, hence the hint to
  // sign.
  WritePackage(output, json);
  out << output << ": " << EntryCount(catalogue.entries.size()) << "; sign it with lmfpack sign\n";
  return kDone;
}

int Sign(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.size() < 2) throw UsageError{"sign needs the catalogue file"};
  auto options = Options(args, 2, {"--key"});
  const std::string key = Single(options, "--key"), file = args[1];
  if (key.empty()) throw UsageError{"sign needs --key <private key file>"};
  SystemCrypto crypto;
  const std::string privateKey = ReadKey(crypto, key, kPrivateKeyBytes, "a private key");
  // The public key is looked for beside the private one under the name KeyGen gave it, so the pair
  // has to be kept together.
  const std::string publicKey = ReadKey(crypto, key + ".pub", kPublicKeyBytes, "a public key");
  std::string bytes;
  std::error_code ec;
  if (!fs::is_regular_file(file, ec) || !ReadWhole(file, bytes)) Refuse(file, "no such file");
  lmf::Catalogue catalogue;
  std::string error;
  if (!lmf::ParseCatalogue(bytes, catalogue, error)) Refuse(file, "the host would refuse it: " + error);
  std::string signature;
  // The signature covers the file's bytes exactly as read, not the parsed catalogue, so even a
  // change of white space afterwards breaks it. The parse above serves to refuse a bad file and to
  // count entries.
  if (!crypto.SignP256(privateKey, publicKey, bytes, signature))
    Refuse(key, "made no signature that " + key + ".pub holds (are they one key pair?)");
  WritePackage(file + lmf::kSignatureSuffix, crypto.ToBase64(signature) + "\n");
  out << file << lmf::kSignatureSuffix << ": the signature of " << file << " (" << EntryCount(catalogue.entries.size())
      << "); serve both files\n";
  return kDone;
}

int Verify(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.size() < 2) throw UsageError{"verify needs the catalogue file"};
  auto options = Options(args, 2, {"--key"});
  const std::string key = Single(options, "--key"), file = args[1];
  if (key.empty()) throw UsageError{"verify needs --key <public key file>"};
  SystemCrypto crypto;
  const std::string publicKey = ReadKey(crypto, key, kPublicKeyBytes, "a public key");
  const std::string sigFile = file + lmf::kSignatureSuffix;
  std::string bytes, signature;
  std::error_code ec;
  if (!fs::is_regular_file(file, ec) || !ReadWhole(file, bytes)) Refuse(file, "no such file");
  if (!fs::is_regular_file(sigFile, ec) || !ReadWhole(sigFile, signature)) Refuse(sigFile, "no such file");
  // The host's own check, with this one key.
  lmf::Catalogue catalogue;
  std::string error;
  // ReadKey has checked the key's length; it goes in again as base64, as a list of one. The
  // signature file's text is passed on undecoded.
  if (!lmf::VerifyCatalogue(crypto, {crypto.ToBase64(publicKey)}, bytes, signature, catalogue, error))
    Refuse(file, error);
  out << file << ": the signature holds; " << EntryCount(catalogue.entries.size()) << "\n";
  return kDone;
}

}  // namespace

// Plans the install of a package held in memory. The result says only whether the bytes are an
// archive: faults of the entries leave it true and gather in report.errors, so callers must look
// at both.
bool ReadPackage(const std::string& bytes, bool widgetPackage, PackageReport& report) {
  report = PackageReport();
  std::unique_ptr<lmf::ZipArchive> archive = lmf::LibZip().Open(bytes);
  if (!archive) return false;
  const std::vector<lmf::ZipEntryInfo>& entries = archive->Entries();
  report.plan = lmf::PlanInstall(entries, widgetPackage, Fold);
  for (const lmf::SkippedEntry& s : report.plan.skipped)
    report.errors.push_back("the entry " + Quoted(entries[s.entry].name) + " is passed over by the installer (" +
                            s.problem + ")");
  if (report.plan.refused) {
    report.errors.push_back("the entry " + Quoted(entries[report.plan.refusedEntry].name) + ": " +
                            report.plan.refusal + "; installing the package ends in \"Unpack error.\"");
    // Nothing is extracted after a refusal, since the plan will not be carried out.
    return true;
  }
  // The installer reads the entries it writes; a damaged one ends the install.
  std::string data;
  // Each planned file is unpacked into one reused string merely to learn whether that works.
  // Entries the plan skips are not read.
  for (const lmf::PlannedFile& f : report.plan.files)
    if (!archive->Extract(f.entry, data))
      report.errors.push_back("the entry " + Quoted(entries[f.entry].name) +
                              " is damaged or locked; installing it ends in \"Unpack error.\"");
  return true;
}

int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  try {
    if (args.empty()) throw UsageError{"no command"};
    // Asked before the plain "widget" branch, because Widget does not know --script and would
    // reject it. ScriptWidget is handed Widget as a function, so it can call it without naming it.
    if (IsScriptWidgetCommand(args)) return ScriptWidget(args, out, err, &Widget);
    if (args[0] == "widget") return Widget(args, out, err);
    if (args[0] == "theme") return Theme(args, out, err);
    if (args[0] == "check") return Check(args, out, err);
    if (args[0] == "keygen") return KeyGen(args, out, err);
    if (args[0] == "catalogue") return MakeCatalogue(args, out, err);
    if (args[0] == "sign") return Sign(args, out, err);
    if (args[0] == "verify") return Verify(args, out, err);
    if (args[0] == "--help" || args[0] == "-h") {
      out << kUsageText;
      return kDone;
    }
    throw UsageError{"unknown command " + Quoted(args[0])};
  } catch (const UsageError& u) {
    err << "lmfpack: " << u.text << "\n" << kUsageText;
    return kUsage;
  } catch (const Refused& r) {
    err << r.file << ": error: " << r.problem << "\n";
    return kRefused;
  } catch (const std::exception& e) {
    // File system calls made without an error code throw standard exceptions, the steps of a
    // directory iterator among them; they end with the same exit code as a refused input.
    err << "lmfpack: error: " << e.what() << "\n";
    return kRefused;
  }
}

}  // namespace lmfpack
