/*
 * Turns a script widget command into an ordinary widget command. ScriptWidget takes the skin
 * folder out of the arguments, has CompileLua check the .lua files found under it without running
 * them, and settles which runtime DLL to use, looking in OwnFolder when --dll names none. The
 * first problem goes to the error stream and ends the command before the callback runs; otherwise
 * the callback's result is the exit code.
 */
#include "tools/lmfpack/script_widget.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>

#ifdef _WIN32
#include <windows.h>
#endif

#ifdef LMF_WITH_LUA
extern "C" {
#include <lauxlib.h>
#include <lua.h>
}
#endif

namespace lmfpack {

namespace fs = std::filesystem;

namespace {

// These must stay equal to the exit codes of the same names in lmfpack.h, which is not included
// here.
constexpr int kUsage = 1, kRefused = 2;

// The folder of this program, for the runtime that ships beside it.
fs::path OwnFolder() {
#ifdef _WIN32
  wchar_t path[MAX_PATH];
  DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  // A path too long for the buffer is cut and its length reported as MAX_PATH, so it counts as a
  // failure too.
  if (n == 0 || n >= MAX_PATH) return {};
  return fs::path(path).parent_path();
#else
  std::error_code ec;
  return fs::read_symlink("/proc/self/exe", ec).parent_path();
#endif
}

bool ReadWhole(const fs::path& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  // An empty file sets the fail bit on the string stream, not on the file stream, so it still
  // reads successfully as empty text.
  s << in.rdbuf();
  bytes = s.str();
  return !in.bad();
}

}  // namespace

bool IsScriptWidgetCommand(const std::vector<std::string>& args) {
  return args.size() >= 2 && args[0] == "widget" && std::find(args.begin(), args.end(), "--script") != args.end();
}

std::string CompileLua(const std::string& source, const std::string& name) {
#ifdef LMF_WITH_LUA
  // A bare state without libraries is enough, since nothing is run. The "=" before the chunk name
  // makes Lua show the name unchanged in its messages.
  lua_State* L = luaL_newstate();
  if (!L) return name + ": no memory to compile it";
  std::string error;
  // Text only, as the runtime loads it.
  if (luaL_loadbufferx(L, source.data(), source.size(), ("=" + name).c_str(), "t") != LUA_OK)
    error = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : name + ": does not compile";
  // The message text belongs to the Lua state, so it has to be copied into error before the state
  // is closed.
  lua_close(L);
  return error;
#else
  (void)source;
  return name + ": this lmfpack was built without Lua and cannot check scripts";
#endif
}

int ScriptWidget(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                 int (*widget)(const std::vector<std::string>&, std::ostream&, std::ostream&)) {
  // "widget --script <folder> [options]" or "widget <folder> --script ..."
  std::vector<std::string> rest;
  std::string folder, host, dll;
  for (size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--script") {
      // A folder already taken means a second --script, which is refused.
      if (i + 1 >= args.size() || !folder.empty()) {
        err << "lmfpack: --script needs one skin folder\n";
        return kUsage;
      }
      folder = args[++i];
      continue;
    }
    // This only peeks at the value: the index does not move, so option and value both still reach
    // rest for the widget command. A repeated option keeps its last value here.
    if (i + 1 < args.size() && (args[i] == "--host" || args[i] == "--dll")) {
      (args[i] == "--host" ? host : dll) = args[i + 1];
    }
    rest.push_back(args[i]);
  }
  if (folder.empty()) {
    err << "lmfpack: --script needs a skin folder\n";
    return kUsage;
  }

  // Every script of the folder compiles, widget.lua first and required.
  std::error_code ec;
  const fs::path skin = folder;
  const fs::path main = skin / "widget.lua";
  std::string source;
  // Only the presence and readability of widget.lua are settled here; it is compiled with the
  // others in the loop below.
  if (!fs::is_regular_file(main, ec) || !ReadWhole(main, source)) {
    err << main.string() << ": error: missing: a script widget runs its folder's widget.lua\n";
    return kRefused;
  }
  std::vector<fs::path> scripts;
  if (fs::is_directory(skin, ec))
    for (fs::recursive_directory_iterator it(skin, ec), end; it != end; it.increment(ec)) {
      if (ec) break;
      std::string ext = it->path().extension().string();
      // Lower-casing lets "Clock.LUA" be checked as well. The unsigned char parameter matters
      // because tolower is undefined for negative values.
      std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
      if (it->is_regular_file(ec) && ext == ".lua") scripts.push_back(it->path());
    }
  // Directory order is unspecified; sorting makes the same script the first one reported each
  // time.
  std::sort(scripts.begin(), scripts.end());
  for (const fs::path& script : scripts) {
    std::string text;
    if (!ReadWhole(script, text)) {
      err << script.string() << ": error: cannot be read\n";
      return kRefused;
    }
    std::string error = CompileLua(text, script.lexically_relative(skin).generic_string());
    if (!error.empty()) {
      err << script.string() << ": error: does not compile: " << error << "\n";
      return kRefused;
    }
  }

  // For example, "widget --script clock --host x64" becomes "widget clock --host x64 --dll"
  // followed by the path of ScriptWidget-x64.dll.
  std::vector<std::string> plain = {"widget", folder};
  plain.insert(plain.end(), rest.begin(), rest.end());
  if (dll.empty()) {
    // Any --host other than exactly "x64", or none at all, selects ScriptWidget.dll.
    fs::path runtime = OwnFolder() / (host == "x64" ? "ScriptWidget-x64.dll" : "ScriptWidget.dll");
    if (!fs::is_regular_file(runtime, ec)) {
      err << runtime.string() << ": error: the script widget runtime is not beside lmfpack: give it with --dll\n";
      return kRefused;
    }
    plain.push_back("--dll");
    plain.push_back(runtime.string());
  }
  return widget(plain, out, err);
}

}  // namespace lmfpack
