/*
 * Runs one Lua script in a sandbox on behalf of a host. Start builds a fresh state, closes off
 * what scripts may not reach and runs widget.lua once; after that, input, painting, timers and
 * download answers enter the script through Protected, which renews the budgets and hands an error
 * to Fail. Fail logs it, closes the state and keeps the message for Paint to draw. The allocator
 * and the count hook enforce the limits, while the L_ functions lead from the script back to the
 * engine and its host. Settings live in the engine, so they outlast a restart.
 */
#include "script_engine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

// Lua reports its errors by longjmp. Every function here that Lua calls, or
// that calls Lua, holds no object with a destructor at a point where Lua may
// raise an error: what needs one lives in a scope that ends first, or in a
// member of the engine.

namespace script {
namespace {

constexpr int kHookEvery = 1000;   // instructions between two looks at the budgets
constexpr size_t kMaxTimers = 64;
constexpr size_t kMaxLogLine = 4000;
// The count includes the request being fetched, which stays at the front of the queue until it is
// answered.
constexpr size_t kMaxWaitingDownloads = 16;

// Gives -1 for a character that is no hex digit; callers test for that before they compute with
// the value.
int Hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool EqualNoCase(const std::string& a, const char* b) {
  size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// Whole megabytes, rounded down: 8388608 bytes read "8 MB", and so do 9000000.
std::string MegaBytes(size_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%zu MB", bytes >> 20);
  return text;
}

}  // namespace

// Takes #rgb, #rrggbb and #rrggbbaa. The digits are all checked before one is used, so the lambdas
// never meet -1, and `color` is left alone when the result is false.
bool ParseColor(const std::string& text, Color& color) {
  if (text.size() < 2 || text[0] != '#') return false;
  for (size_t i = 1; i < text.size(); ++i)
    if (Hex(text[i]) < 0) return false;
  auto pair = [&](size_t at) { return static_cast<uint8_t>(Hex(text[at]) * 16 + Hex(text[at + 1])); };
  // One digit stands for two equal ones, and 17 times a digit repeats it: f gives 15 * 17 = 255, 8
  // gives 136, which is 0x88.
  auto single = [&](size_t at) { return static_cast<uint8_t>(Hex(text[at]) * 17); };
  switch (text.size()) {
    case 4: color = {single(1), single(2), single(3), 255}; return true;
    case 7: color = {pair(1), pair(3), pair(5), 255}; return true;
    case 9: color = {pair(1), pair(3), pair(5), pair(7)}; return true;
    default: return false;
  }
}

// Turns a name given by a script into a relative path with forward slashes, or into "" when it is
// refused. Each part is judged by itself: "img\a.png" becomes "img/a.png", while "../a.png",
// "/a.png" and "a//b.png" fail because a part is ".." or empty.
std::string SkinFileName(const std::string& name) {
  static const char* const devices[] = {"con", "prn", "aux", "nul", "com1", "com2", "com3", "com4", "com5",
                                        "com6", "com7", "com8", "com9", "lpt1", "lpt2", "lpt3", "lpt4", "lpt5",
                                        "lpt6", "lpt7", "lpt8", "lpt9", "conin$", "conout$"};
  if (name.empty() || name.size() > 200) return "";
  std::string out, part;
  // Judges the part collected so far and moves it to `out`. It runs at each separator and once
  // more at the end, so a trailing separator fails with an empty part.
  auto flush = [&]() {
    if (part.empty() || part == "." || part == "..") return false;
    if (part.back() == '.' || part.back() == ' ') return false;  // Windows would drop them: another file
    // Windows takes a device name with an extension for the device as well, so only the text
    // before the first dot is compared: "con.txt" gives "con".
    std::string stem = part.substr(0, part.find('.'));
    for (const char* device : devices)
      if (EqualNoCase(stem, device)) return false;
    out += (out.empty() ? "" : "/") + part;
    part.clear();
    return true;
  };
  for (char c : name) {
    unsigned char u = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\') {
      if (!flush()) return "";
      continue;
    }
    // The colon rules out drive letters and alternate data streams.
    if (u < 0x20 || std::strchr(":*?\"<>|", c)) return "";
    part += c;
  }
  if (!flush()) return "";
  return out;
}

// The scheme must be all lower or all upper case. Blanks and control characters are refused, an
// embedded NUL among them, so the address is not cut short when it is handled as a C string.
bool IsWebAddress(const std::string& url) {
  size_t start;
  if (url.compare(0, 7, "http://") == 0 || url.compare(0, 7, "HTTP://") == 0) {
    start = 7;
  } else if (url.compare(0, 8, "https://") == 0 || url.compare(0, 8, "HTTPS://") == 0) {
    start = 8;
  } else {
    return false;
  }
  if (url.size() <= start || url.size() > 2000) return false;
  if (url[start] == '/' || url[start] == '?' || url[start] == '#') return false;  // no host
  for (char c : url) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u == 0x7F || c == '<' || c == '>' || c == '"') return false;
  }
  return true;
}

// The result is printable ASCII on one line, whatever bytes the value holds: a space, the letter a
// and a line feed become \x20a\x0a. Blanks are escaped only at the ends, where a reader that trims
// lines would lose them.
std::string EscapeSetting(const std::string& value) {
  std::string out;
  out.reserve(value.size());
  for (size_t i = 0; i < value.size(); ++i) {
    unsigned char u = static_cast<unsigned char>(value[i]);
    bool edgeBlank = u == ' ' && (i == 0 || i + 1 == value.size());
    if (u < 0x20 || u >= 0x7F || u == '\\' || u == '"' || edgeBlank) {
      char hex[5];
      // Five characters hold the backslash, the x, two digits and the closing NUL.
      std::snprintf(hex, sizeof hex, "\\x%02x", u);
      out += hex;
    } else {
      out += value[i];
    }
  }
  return out;
}

// Undoes EscapeSetting in one pass. A backslash in the value is itself stored as \x5c, so a value
// that spelled \x41 is stored as \x5cx41 and comes back as the same four characters. Whatever is
// no complete escape is copied as it stands.
std::string UnescapeSetting(const std::string& line) {
  std::string out;
  out.reserve(line.size());
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\\' && i + 3 < line.size() + 0 && line[i + 1] == 'x' && Hex(line[i + 2]) >= 0 &&
        Hex(line[i + 3]) >= 0) {
      out += static_cast<char>(Hex(line[i + 2]) * 16 + Hex(line[i + 3]));
      i += 3;
    } else {
      out += line[i];
    }
  }
  return out;
}

// Keys become part of a line's name and of the comma-separated ScriptKeys list, so a comma in one
// would break the reading back.
bool IsSettingKey(const std::string& key) {
  if (key.empty() || key.size() > 64) return false;
  for (char c : key)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
  return true;
}

// Puts ScriptKeys with the list of names first, then one line per key: a = 1 and b = 2 give
// ScriptKeys = a,b, script.a = 1 and script.b = 2. Values pass through unchanged, so they must be
// escaped already, as StoredSettings returns them.
SectionLines SettingsToSection(const std::map<std::string, std::string>& stored) {
  SectionLines lines;
  std::string keys;
  for (const auto& [key, value] : stored) {
    if (!IsSettingKey(key)) continue;
    keys += (keys.empty() ? "" : ",") + key;
    lines.emplace_back("script." + key, value);
  }
  // An empty list is written too; without it, a list stored earlier could stay and bring removed
  // settings back.
  lines.insert(lines.begin(), {"ScriptKeys", keys});
  return lines;
}

std::map<std::string, std::string> SettingsFromSection(const std::function<std::string(const std::string&)>& read) {
  std::map<std::string, std::string> stored;
  std::string keys = read("ScriptKeys");
  size_t start = 0;
  // For "a,b" the starts are 0 and 2; the end of the text, 3, serves as the last comma, and the
  // next start, 4, ends the loop. An empty list yields one empty key, which IsSettingKey refuses.
  while (start <= keys.size()) {
    size_t comma = keys.find(',', start);
    if (comma == std::string::npos) comma = keys.size();
    std::string key = keys.substr(start, comma - start);
    if (IsSettingKey(key)) stored[key] = read("script." + key);
    start = comma + 1;
  }
  return stored;
}

// --- The engine ------------------------------------------------------------

Engine::Engine(Host& host, Limits limits) : host_(host), limits_(limits) {}

// Stop does nothing while a script call is running, so the engine must not be destroyed from
// within one.
Engine::~Engine() { Stop(); }

// Start gives the engine to lua_newstate as the allocator's user data. Coroutines share it with
// the main thread, so this works for whichever of them makes the call.
Engine& Engine::Of(lua_State* L) {
  void* ud = nullptr;
  lua_getallocf(L, &ud);
  return *static_cast<Engine*>(ud);
}

// Lua's only source of memory: a new size of 0 frees, anything else goes through realloc. used_
// follows the sizes Lua reports, so a path that succeeds must adjust it and one that refuses must
// leave it alone.
void* Engine::Allocate(void* ud, void* ptr, size_t osize, size_t nsize) {
  auto* e = static_cast<Engine*>(ud);
  size_t old = ptr ? osize : 0;  // without a block, osize tells its kind
  if (nsize == 0) {
    std::free(ptr);
    e->used_ -= old;
    return nullptr;
  }
  // Only growth is checked, so a block can shrink even at the limit. With a limit of 100 and 90 in
  // use, growing a block from 20 to 30 makes exactly 100 and passes, while 31 is refused. The flag
  // stays set until the next Start, so the script ends even if Lua collects garbage and its second
  // try succeeds.
  if (nsize > old && e->used_ - old + nsize > e->limits_.memoryBytes) {
    e->memoryRefused_ = true;
    return nullptr;
  }
  void* block = std::realloc(ptr, nsize);
  if (!block) return nullptr;
  e->used_ = e->used_ - old + nsize;
  e->peak_ = std::max(e->peak_, e->used_);
  return block;
}

// Called every kHookEvery instructions of the script. Once a budget is
// exceeded, every later look raises the error again, so an error handler or
// a to-be-closed variable of the script cannot keep it running.
void Engine::Hook(lua_State* L, lua_Debug* ar) {
  Engine& e = Of(L);
  // The count moves in steps of kHookEvery, so a limit of 2500 is noticed at 3000.
  e.executed_ += kHookEvery;
  if (e.killed_.empty()) {
    char why[160] = "";
    if (e.memoryRefused_) {
      std::snprintf(why, sizeof why, "script used more than %s of memory", MegaBytes(e.limits_.memoryBytes).c_str());
    } else if (e.executed_ > e.limits_.instructions) {
      std::snprintf(why, sizeof why, "script ran too long (more than %llu instructions in one call)",
                    static_cast<unsigned long long>(e.limits_.instructions));
    } else if (e.host_.Milliseconds() - e.callStart_ > e.limits_.milliseconds) {
      std::snprintf(why, sizeof why, "script ran too long (more than %llu ms in one call)",
                    static_cast<unsigned long long>(e.limits_.milliseconds));
    }
    if (!why[0]) return;
    char where[128] = "";
    if (lua_getinfo(L, "Sl", ar) && ar->currentline > 0)
      std::snprintf(where, sizeof where, "%s:%d: ", ar->short_src, ar->currentline);
    // Kept in a member, so the reason outlasts an error handler of the script, and the jump out of
    // lua_error below passes over no string.
    e.killed_ = std::string(where) + why;
  }
  lua_pushstring(L, e.killed_.c_str());
  lua_error(L);
}

// pcall, xpcall and coroutine.resume pass their results through this: a
// budget error they caught ends the script all the same.
int Engine::L_checked(lua_State* L) {
  // The arguments are the results of the wrapped call and go back unchanged when no budget is
  // exceeded. memoryRefused_ counts as well, because the script may have caught the memory error
  // before the hook had its next look.
  Engine& e = Of(L);
  if (e.killed_.empty() && e.memoryRefused_)
    e.killed_ = "script used more than " + MegaBytes(e.limits_.memoryBytes) + " of memory";
  if (!e.killed_.empty()) {
    lua_pushstring(L, e.killed_.c_str());
    return lua_error(L);
  }
  return lua_gettop(L);
}

namespace {

// The job a protected entry runs, handed over as a light userdata.
using Job = std::function<void(lua_State*)>;

// Runs inside lua_pcall with the job's address as its argument. The job belongs to the caller of
// Protected, outside the pcall, so an error that jumps out of it skips no destructor of the job.
// The stack is emptied first, so a job finds only what it pushes.
int Entry(lua_State* L) {
  const Job* job = static_cast<const Job*>(lua_touserdata(L, 1));
  lua_settop(L, 0);
  (*job)(L);
  return 0;
}

// Runs once before the script, with six arguments in the order OpenSandbox pushes them. The
// originals stay locals of this chunk, out of the script's reach. coroutine.wrap is rebuilt on
// create and resume so that it passes through `checked` too; level 0 in `pass` keeps Lua from
// adding another position to the message.
const char* const kSandboxLua = R"lua(
local checked, ending, pcall, xpcall, create, resume = ...
_G.pcall = function(...) return checked(pcall(...)) end
-- The error that ends a script is raised inside the interpreter's hook,
-- where a message handler would run unwatched: it is not called for that one.
_G.xpcall = function(f, handler, ...)
  return checked(xpcall(f, function(m)
    if ending() then return m end
    return handler(m)
  end, ...))
end
coroutine.resume = function(...) return checked(resume(...)) end
local function pass(ok, ...)
  if ok then return ... end
  error((...), 0)
end
coroutine.wrap = function(f)
  local co = create(f)
  return function(...) return pass(checked(resume(co, ...))) end
end
)lua";

}  // namespace

// Closes the old state, clears the marks of the last failure and reads widget.lua before a new
// state exists. False means that a call is running or that the script failed; in the second case
// Fail has already logged the reason and closed the state.
bool Engine::Start() {
  if (inCall_) return false;
  Stop();
  error_.clear();
  killed_.clear();
  memoryRefused_ = false;
  peak_ = used_;
  std::string source;
  if (!host_.ReadSkinFile("widget.lua", source)) {
    Fail("widget.lua: the skin folder has no widget.lua, or it cannot be read");
    return false;
  }
  L_ = lua_newstate(&Engine::Allocate, this);
  if (!L_) {
    Fail("script used more than " + MegaBytes(limits_.memoryBytes) + " of memory");
    return false;
  }
  // Set before any script code runs; coroutines inherit the hook from the thread that creates
  // them.
  lua_sethook(L_, &Engine::Hook, LUA_MASKCOUNT, kHookEvery);
  // Plain pointers for the job: `source` outlives the Protected call, and the lambda owns nothing
  // that an error could leave behind.
  const char* text = source.data();
  size_t size = source.size();
  bool ok = Protected([this, text, size](lua_State* L) {
    OpenSandbox();
    Register();
    // Mode "t" refuses precompiled chunks, and the "=" makes messages name the chunk as plain
    // widget.lua. On failure the message is on top of the stack, where lua_error takes it.
    int status = luaL_loadbufferx(L, text, size, "=widget.lua", "t");
    if (status != LUA_OK) lua_error(L);
    lua_call(L, 0, 0);
  });
  if (ok) host_.RequestRedraw();
  return ok;
}

// A state cannot be closed while its own code is still on the C stack, so a call from inside the
// script is ignored. error_ is kept for Paint.
void Engine::Stop() {
  if (inCall_) return;
  if (L_) {
    lua_close(L_);  // no script code runs here: scripts cannot set finalisers
    L_ = nullptr;
  }
  // The functions that timers refer to went with the state's registry, so no reference is released
  // one by one.
  timers_.clear();
  // A download the host already fetches is answered all the same; its
  // answer is then dropped (see Downloaded).
  downloads_.resize(downloading_ ? 1 : 0);
  // A reference is a number of the closed state; in the next state the same number could mean
  // another function.
  for (Download& d : downloads_) d.ref = LUA_NOREF;
  canvas_ = nullptr;
}

// Gives the job fresh budgets and runs it under lua_pcall. If the host calls in again while the
// script runs, the second call is refused with false instead of nesting, which would also renew
// the budgets of the first.
bool Engine::Protected(const std::function<void(lua_State*)>& job) {
  if (!L_ || inCall_) return false;
  executed_ = 0;
  callStart_ = host_.Milliseconds();
  // These two pushes allocate nothing, so they can stand outside the protected call, where a Lua
  // error would end the process.
  lua_pushcfunction(L_, Entry);
  lua_pushlightuserdata(L_, const_cast<Job*>(&job));
  inCall_ = true;
  int status = lua_pcall(L_, 1, 0, 0);
  inCall_ = false;
  if (status != LUA_OK) {
    std::string message;
    // The budget reason goes first, since the script may have replaced the error with one of its
    // own on the way out.
    if (!killed_.empty()) {
      message = killed_;
    } else if (status == LUA_ERRMEM || memoryRefused_) {
      message = "script used more than " + MegaBytes(limits_.memoryBytes) + " of memory";
    } else if (lua_type(L_, -1) == LUA_TSTRING) {
      // The text is copied because Lua's pointer does not outlast the state, which Fail closes.
      message = lua_tostring(L_, -1);
    } else {
      message = std::string("script error (error object is a ") + luaL_typename(L_, -1) + " value)";
    }
    lua_settop(L_, 0);
    Fail(message);
    return false;
  }
  // A normal return is not enough: a budget error on record ends the script here too.
  if (!killed_.empty()) {
    Fail(killed_);
    return false;
  }
  return true;
}

// inCall_ must be false by now, or Stop would return early and the failed script would live on.
// error_ outlasts Stop, which is how Paint can show it until the next Start.
void Engine::Fail(const std::string& message) {
  error_ = message.empty() ? "script error" : message;
  AddLog(LogLine::Error, error_);
  Stop();
  host_.RequestRedraw();
}

void Engine::AddLog(LogLine::Kind kind, const std::string& text) {
  LogLine line;
  line.kind = kind;
  // The cut applies to each entry; the number of entries is bounded below, where the oldest go
  // first.
  line.text = text.size() > kMaxLogLine ? text.substr(0, kMaxLogLine) + "..." : text;
  log_.push_back(std::move(line));
  while (log_.size() > limits_.logLines) log_.pop_front();
  host_.Logged();
}

std::string Engine::LogText() const {
  std::string text;
  for (const LogLine& line : log_) {
    if (!text.empty()) text += "\r\n";
    if (line.kind == LogLine::Error) text += "error: ";
    // Line ends come out as CR LF whether the text had LF or CR LF: the CR is dropped and the LF
    // writes both.
    for (char c : line.text) {
      if (c == '\n') {
        text += "\r\n";
      } else if (c != '\r') {
        text += c;
      }
    }
  }
  return text;
}

// Must run inside a protected call, as opening libraries allocates memory and may raise an error.
void Engine::OpenSandbox() {
  lua_State* L = L_;
  static const luaL_Reg libs[] = {{LUA_GNAME, luaopen_base},          {LUA_TABLIBNAME, luaopen_table},
                                  {LUA_STRLIBNAME, luaopen_string},   {LUA_MATHLIBNAME, luaopen_math},
                                  {LUA_UTF8LIBNAME, luaopen_utf8},    {LUA_COLIBNAME, luaopen_coroutine}};
  for (const luaL_Reg& lib : libs) {
    luaL_requiref(L, lib.name, lib.func, 1);
    lua_pop(L, 1);
  }
  // Whatever reaches files, programs, bytecode or the interpreter's insides
  // is left out or replaced (io, os, package and debug are never opened).
  lua_pushglobaltable(L);
  // The original becomes upvalue 1 of its replacement, which can call it while the script, having
  // no debug library, cannot get at it. setmetatable and collectgarbage are wrapped the same way.
  lua_getfield(L, -1, "load");
  lua_pushcclosure(L, L_load, 1);
  lua_setfield(L, -2, "load");
  lua_getfield(L, -1, "setmetatable");
  lua_pushcclosure(L, L_setmetatable, 1);
  lua_setfield(L, -2, "setmetatable");
  lua_getfield(L, -1, "collectgarbage");
  lua_pushcclosure(L, L_collectgarbage, 1);
  lua_setfield(L, -2, "collectgarbage");
  // These two keep no original, since they read through the host instead.
  lua_pushcfunction(L, L_dofile);
  lua_setfield(L, -2, "dofile");
  lua_pushcfunction(L, L_loadfile);
  lua_setfield(L, -2, "loadfile");
  lua_pushnil(L);
  lua_setfield(L, -2, "require");
  // Methods of strings are looked up in this same table, so s:dump() disappears along with
  // string.dump.
  lua_getfield(L, -1, LUA_STRLIBNAME);
  lua_pushnil(L);
  lua_setfield(L, -2, "dump");
  lua_pop(L, 1);
  lua_pop(L, 1);

  if (luaL_loadbufferx(L, kSandboxLua, std::strlen(kSandboxLua), "=sandbox", "t") != LUA_OK) lua_error(L);
  lua_pushcfunction(L, L_checked);
  lua_pushcfunction(L, [](lua_State* L) {
    Engine& e = Of(L);
    lua_pushboolean(L, !e.killed_.empty() || e.memoryRefused_);
    return 1;
  });
  // Once all is pushed, the stack holds the chunk, checked, ending, pcall, xpcall, the coroutine
  // table, create and resume. lua_remove takes out the table, third from the top, and leaves the
  // six arguments in order.
  lua_getglobal(L, "pcall");
  lua_getglobal(L, "xpcall");
  lua_getglobal(L, LUA_COLIBNAME);
  lua_getfield(L, -1, "create");
  lua_getfield(L, -2, "resume");
  lua_remove(L, -3);
  lua_call(L, 6, 0);
}

// Comes after OpenSandbox, because opening the base library would put its own print back over this
// one.
void Engine::Register() {
  lua_State* L = L_;
  static const luaL_Reg globals[] = {{"print", L_print}, {"every", L_every}, {"cancel", L_cancel},
                                     {"redraw", L_redraw}, {"download", L_download}, {"open", L_open},
                                     {nullptr, nullptr}};
  lua_pushglobaltable(L);
  luaL_setfuncs(L, globals, 0);
  lua_pop(L, 1);
  static const luaL_Reg photo[] = {{"size", L_size},       {"set_size", L_set_size}, {"opacity", L_opacity},
                                   {"set_opacity", L_set_opacity}, {nullptr, nullptr}};
  static const luaL_Reg settings[] = {{"get", L_settings_get}, {"set", L_settings_set}, {nullptr, nullptr}};
  static const luaL_Reg time[] = {{"now", L_now},
                                  {"ms", L_ms},
                                  {"weekday", L_weekday},
                                  {"days_in_month", L_days_in_month},
                                  {nullptr, nullptr}};
  static const luaL_Reg system[] = {{"cpu", L_cpu}, {"memory", L_memory}, {nullptr, nullptr}};
  struct Library {
    const char* name;
    const luaL_Reg* funcs;
  };
  for (const Library& lib : {Library{"photo", photo}, Library{"settings", settings}, Library{"time", time},
                             Library{"system", system}}) {
    lua_newtable(L);
    luaL_setfuncs(L, lib.funcs, 0);
    lua_setglobal(L, lib.name);
  }
  // The drawing surface handed to on_paint: one table whose methods work
  // only while on_paint runs.
  static const luaL_Reg canvas[] = {{"text", L_g_text},       {"rect", L_g_rect},       {"line", L_g_line},
                                    {"ellipse", L_g_ellipse}, {"picture", L_g_picture}, {nullptr, nullptr}};
  // Kept in the registry, so the script gets it only as the argument of on_paint. It may hold on
  // to the table, but outside on_paint the methods find canvas_ null and raise an error.
  lua_newtable(L);
  luaL_setfuncs(L, canvas, 0);
  lua_setfield(L, LUA_REGISTRYINDEX, "lumifold.canvas");
}

// --- Calls into the script --------------------------------------------------

void Engine::CallGlobal(const char* name, const float* args, int count) {
  if (!L_) return;
  Protected([name, args, count](lua_State* L) {
    // Looked up at each call, so the script may define or replace a handler at any time; without
    // one the event is dropped. The value left on the stack goes when lua_pcall returns no
    // results.
    if (lua_getglobal(L, name) != LUA_TFUNCTION) return;
    for (int i = 0; i < count; ++i) lua_pushnumber(L, args[i]);
    lua_call(L, count, 0);
  });
}

void Engine::Click(float x, float y) {
  const float args[] = {x, y};
  CallGlobal("on_click", args, 2);
}

void Engine::DoubleClick(float x, float y) {
  const float args[] = {x, y};
  CallGlobal("on_double_click", args, 2);
}

void Engine::Wheel(float notches, float x, float y) {
  const float args[] = {notches, x, y};
  CallGlobal("on_wheel", args, 3);
}

namespace {

// The error, drawn where the picture would be: the photo says what went
// wrong instead of staying blank.
void PaintError(Canvas& canvas, const std::string& error, int width, int height) {
  Brush panel;
  panel.fill = panel.line = true;
  panel.fillColor = {48, 20, 20, 230};
  panel.lineColor = {220, 80, 70, 255};
  // Half a pixel in on each side: at width 100 the panel runs from 0.5 to 99.5.
  canvas.Rectangle(0.5f, 0.5f, static_cast<float>(width) - 1, static_cast<float>(height) - 1, 6, panel);
  TextStyle title;
  title.size = 12;
  title.bold = true;
  title.color = {255, 170, 160, 255};
  canvas.Text("Script error", 8, 6, static_cast<float>(width) - 16, 18, title);
  TextStyle body;
  body.size = 11;
  body.color = {255, 235, 230, 255};
  // Ends 6 above the lower edge: at height 100 the text has the space from 26 to 94.
  canvas.Text(error, 8, 26, static_cast<float>(width) - 16, static_cast<float>(height) - 32, body);
}

}  // namespace

void Engine::Paint(Canvas& canvas, int width, int height) {
  if (L_) {
    // Set only for the length of this call, since the canvas belongs to the host.
    canvas_ = &canvas;
    Protected([width, height](lua_State* L) {
      if (lua_getglobal(L, "on_paint") != LUA_TFUNCTION) return;
      // The same table serves each paint, so the current size is written into it before the call.
      lua_getfield(L, LUA_REGISTRYINDEX, "lumifold.canvas");
      lua_pushinteger(L, width);
      lua_setfield(L, -2, "width");
      lua_pushinteger(L, height);
      lua_setfield(L, -2, "height");
      lua_call(L, 1, 0);
    });
    canvas_ = nullptr;
  }
  // L_ is tested again because on_paint may just have failed and closed the state; its error then
  // shows in this very paint.
  if (!L_ && !error_.empty()) PaintError(canvas, error_, width, height);
}

uint64_t Engine::NextTimerDue() const {
  // Without timers this largest value is returned, a time that never comes.
  uint64_t next = std::numeric_limits<uint64_t>::max();
  for (const Timer& t : timers_) next = std::min(next, t.due);
  return next;
}

void Engine::RunTimers(uint64_t now) {
  // Ids are collected first, because a timer's function may add or cancel timers and so move the
  // elements of timers_. One added during this round waits for the next.
  std::vector<int> due;
  for (const Timer& t : timers_)
    if (t.due <= now) due.push_back(t.id);
  for (int id : due) {
    // A function that failed has closed the state and cleared the timers.
    if (!L_) return;
    auto it = std::find_if(timers_.begin(), timers_.end(), [id](const Timer& t) { return t.id == id; });
    if (it == timers_.end()) continue;  // cancelled by an earlier one
    // The next run counts from now: a photo that was hidden for an hour
    // does not run an hour of missed ticks.
    it->due = now + it->period;
    // Copied, as `it` may no longer be valid once the script runs.
    int ref = it->ref;
    Protected([ref](lua_State* L) {
      lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
      lua_call(L, 0, 0);
    });
  }
}

// One request is fetched at a time, from the front of the queue. True means there is nothing to do
// now: one is in flight, none is waiting, or the front was just started. False means a refusal,
// with the refused request still at the front. The host must answer after StartDownload has
// returned, because downloading_ is set only then and Downloaded ignores an earlier answer.
bool Engine::StartNextDownload() {
  if (downloading_ || downloads_.empty()) return true;
  if (host_.StartDownload(downloads_.front().url)) {
    downloading_ = true;
    return true;
  }
  return false;
}

// The host refused the next request: each waiting script function hears of
// it, and the next is tried.
void Engine::FailWaitingDownloads() {
  while (!StartNextDownload()) {
    // Taken out before the script hears of it, since its function may queue another download.
    // Should that function fail, Stop cuts the queue and the loop ends.
    Download failed = downloads_.front();
    downloads_.pop_front();
    if (failed.ref == LUA_NOREF || !L_) continue;
    Protected([&failed](lua_State* L) {
      lua_rawgeti(L, LUA_REGISTRYINDEX, failed.ref);
      // Released at once; the copy on the stack keeps the function alive for this one call.
      luaL_unref(L, LUA_REGISTRYINDEX, failed.ref);
      lua_pushboolean(L, 0);
      lua_pushstring(L, "the download could not be started");
      lua_call(L, 2, 0);
    });
  }
}

// Ignored when no request is in flight. An answer whose script was stopped meanwhile reaches no
// function, but it frees the slot, so requests that a restarted script queued behind it get their
// turn.
void Engine::Downloaded(bool ok, const std::string& bytes) {
  if (!downloading_ || downloads_.empty()) return;
  downloading_ = false;
  Download done = downloads_.front();
  downloads_.pop_front();
  if (done.ref != LUA_NOREF && L_) {
    const std::string* body = &bytes;
    size_t limit = limits_.downloadBytes;
    Protected([&done, ok, body, limit](lua_State* L) {
      lua_rawgeti(L, LUA_REGISTRYINDEX, done.ref);
      luaL_unref(L, LUA_REGISTRYINDEX, done.ref);
      // A body of exactly downloadBytes still fits. The function receives true and the bytes, or
      // false and a message.
      bool fits = body->size() <= limit;
      lua_pushboolean(L, ok && fits);
      if (!ok) {
        lua_pushstring(L, "the download failed");
      } else if (!fits) {
        lua_pushstring(L, "the download is too large");
      } else {
        lua_pushlstring(L, body->data(), body->size());
      }
      lua_call(L, 2, 0);
    });
  }
  FailWaitingDownloads();
}

// --- Settings ---------------------------------------------------------------

void Engine::LoadSettings(const std::map<std::string, std::string>& stored) {
  // Values arrive in the escaped form that StoredSettings returns; entries with an unfit key are
  // dropped.
  settings_.clear();
  for (const auto& [key, value] : stored)
    if (IsSettingKey(key)) settings_[key] = UnescapeSetting(value);
}

std::map<std::string, std::string> Engine::StoredSettings() const {
  std::map<std::string, std::string> stored;
  for (const auto& [key, value] : settings_) stored[key] = EscapeSetting(value);
  return stored;
}

int Engine::L_settings_get(lua_State* L) {
  Engine& e = Of(L);
  size_t n = 0;
  const char* key = luaL_checklstring(L, 1, &n);
  const std::string* found = nullptr;
  bool valid;
  {
    // This string ends with the block, before luaL_error could jump over its destructor. `found`
    // points into settings_, which stays.
    std::string k(key, n);
    valid = IsSettingKey(k);
    auto it = e.settings_.find(k);
    if (it != e.settings_.end()) found = &it->second;
  }
  if (!valid) return luaL_error(L, "settings key '%s': letters, digits and _ only, 1 to 64", key);
  if (found) {
    lua_pushlstring(L, found->data(), found->size());
  } else {
    // Pads with nil when no default was given and drops further arguments, so the top of the stack
    // is the result.
    lua_settop(L, 2);  // the default, or nil
  }
  return 1;
}

// Values are kept as text: true becomes "true" and 1.5 becomes "1.5", so settings.get returns
// strings. nil, or no value, removes the key.
int Engine::L_settings_set(lua_State* L) {
  Engine& e = Of(L);
  size_t n = 0, vn = 0;
  const char* key = luaL_checklstring(L, 1, &n);
  const char* value = nullptr;
  int type = lua_type(L, 2);
  if (type == LUA_TBOOLEAN) {
    value = lua_toboolean(L, 2) ? "true" : "false";
    vn = std::strlen(value);
  } else if (type == LUA_TSTRING || type == LUA_TNUMBER) {
    value = lua_tolstring(L, 2, &vn);
  } else if (type != LUA_TNIL && type != LUA_TNONE) {
    return luaL_error(L, "settings.set: a value is a string, number, boolean or nil");
  }
  int result = 0;  // 0 done, 1 bad key, 2 too large
  bool changed = false;
  {
    std::string k(key, n);
    if (!IsSettingKey(k)) {
      result = 1;
    } else {
      // The old value of this key is left out, as it is about to be replaced. With a limit of 100
      // and 90 bytes in the other settings, key "a" may take 9 bytes: 90 + 1 + 9 = 100.
      size_t total = 0;
      for (const auto& [sk, sv] : e.settings_)
        if (sk != k) total += sk.size() + sv.size();
      if (value && total + n + vn > e.limits_.settingsBytes) {
        result = 2;
      } else if (value) {
        std::string v(value, vn);
        auto it = e.settings_.find(k);
        // Setting the value a key already has is no change, so the host is not told of it.
        changed = it == e.settings_.end() || it->second != v;
        e.settings_[k] = std::move(v);
      } else {
        changed = e.settings_.erase(k) > 0;
      }
    }
  }
  // The errors wait until here, when the strings of the block above are gone.
  if (result == 1) return luaL_error(L, "settings key '%s': letters, digits and _ only, 1 to 64", key);
  if (result == 2) return luaL_error(L, "settings.set: the settings would exceed %d bytes",
                                     static_cast<int>(e.limits_.settingsBytes));
  if (changed) e.host_.SettingsChanged();
  return 0;
}

// --- The API ----------------------------------------------------------------

int Engine::L_print(lua_State* L) {
  Engine& e = Of(L);
  // Counted before the buffer starts, because the buffer may keep a value of its own on the stack.
  int n = lua_gettop(L);
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  for (int i = 1; i <= n; ++i) {
    if (i > 1) luaL_addchar(&b, '\t');
    // Honours __tostring, so script code may run and raise an error here; the buffer belongs to
    // Lua and needs no cleaning up.
    luaL_tolstring(L, i, nullptr);
    luaL_addvalue(&b);
  }
  luaL_pushresult(&b);
  size_t len = 0;
  const char* text = lua_tolstring(L, -1, &len);
  e.AddLog(LogLine::Print, std::string(text, len));
  return 0;
}

int Engine::L_every(lua_State* L) {
  Engine& e = Of(L);
  lua_Number ms = luaL_checknumber(L, 1);
  luaL_checktype(L, 2, LUA_TFUNCTION);
  if (e.timers_.size() >= kMaxTimers) return luaL_error(L, "every: at most %d timers", static_cast<int>(kMaxTimers));
  if (!(ms >= 0)) ms = 0;  // NaN too
  // Capped at one day before the cast, as converting a double too large for the type is undefined.
  // The floor follows: with a floor of 50, every(5, f) gets a period of 50 ms.
  uint32_t period = ms > 86400000.0 ? 86400000u : static_cast<uint32_t>(ms);
  period = std::max(period, e.limits_.timerFloorMs);
  // Drops extra arguments, so that the function is on top, where luaL_ref takes it.
  lua_settop(L, 2);
  int ref = luaL_ref(L, LUA_REGISTRYINDEX);
  // Stop leaves nextTimer_ alone, so an id from before a restart does not name a new timer.
  Timer t{e.nextTimer_++, period, e.host_.Milliseconds() + period, ref};
  e.timers_.push_back(t);
  lua_pushinteger(L, t.id);
  return 1;
}

int Engine::L_cancel(lua_State* L) {
  Engine& e = Of(L);
  lua_Integer id = luaL_checkinteger(L, 1);
  // A timer may cancel itself from its own function: RunTimers has put the function on the stack
  // by then and looks each id up afresh.
  auto it = std::find_if(e.timers_.begin(), e.timers_.end(), [id](const Timer& t) { return t.id == id; });
  if (it == e.timers_.end()) {
    lua_pushboolean(L, 0);
    return 1;
  }
  int ref = it->ref;
  e.timers_.erase(it);
  luaL_unref(L, LUA_REGISTRYINDEX, ref);
  lua_pushboolean(L, 1);
  return 1;
}

int Engine::L_redraw(lua_State* L) {
  Of(L).host_.RequestRedraw();
  return 0;
}

int Engine::L_download(lua_State* L) {
  Engine& e = Of(L);
  size_t n = 0;
  const char* url = luaL_checklstring(L, 1, &n);
  luaL_checktype(L, 2, LUA_TFUNCTION);
  bool valid;
  {
    std::string u(url, n);
    valid = IsWebAddress(u);
  }
  if (!valid) return luaL_error(L, "download: '%s' is no http:// or https:// address", url);
  if (e.downloads_.size() >= kMaxWaitingDownloads)
    return luaL_error(L, "download: %d downloads are waiting already", static_cast<int>(kMaxWaitingDownloads));
  lua_settop(L, 2);
  int ref = luaL_ref(L, LUA_REGISTRYINDEX);
  bool started;
  {
    // Queued first, because StartNextDownload works on the queue; behind a request in flight it
    // just waits, which counts as started. On a refusal the entry is taken back, and the error is
    // raised after the block.
    e.downloads_.push_back(Download{std::string(url, n), ref});
    started = e.StartNextDownload();
    if (!started) e.downloads_.pop_back();
  }
  if (!started) {
    luaL_unref(L, LUA_REGISTRYINDEX, ref);
    return luaL_error(L, "download: the request could not be made");
  }
  return 0;
}

int Engine::L_open(lua_State* L) {
  Engine& e = Of(L);
  size_t n = 0;
  const char* url = luaL_checklstring(L, 1, &n);
  // Only an unfit address raises an error; a page the host did not open gives false.
  bool valid, opened = false;
  {
    std::string u(url, n);
    valid = IsWebAddress(u);
    if (valid) opened = e.host_.OpenPage(u);
  }
  if (!valid) return luaL_error(L, "open: '%s' is no http:// or https:// address", url);
  lua_pushboolean(L, opened);
  return 1;
}

int Engine::L_now(lua_State* L) {
  LocalTime t = Of(L).host_.Now();
  lua_createtable(L, 0, 8);
  // wday is shifted by one to agree with time.weekday: the host's 0, a Sunday, becomes 1.
  const std::pair<const char*, int> fields[] = {{"year", t.year}, {"month", t.month},  {"day", t.day},
                                                {"hour", t.hour}, {"min", t.minute},   {"sec", t.second},
                                                {"ms", t.millisecond}, {"wday", t.weekday + 1}};
  for (const auto& [name, value] : fields) {
    lua_pushinteger(L, value);
    lua_setfield(L, -2, name);
  }
  return 1;
}

int Engine::L_ms(lua_State* L) {
  // The same clock that timers and the time budget use.
  lua_pushinteger(L, static_cast<lua_Integer>(Of(L).host_.Milliseconds()));
  return 1;
}

namespace {

// 2000 is a leap year by the last rule, 1900 is not.
bool Leap(lua_Integer y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// The month indexes the table, so callers must have checked that it is 1 to 12.
int DaysInMonth(lua_Integer y, lua_Integer m) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && Leap(y) ? 29 : days[m - 1];
}

}  // namespace

// The day of the week of a date, 1 Sunday .. 7 Saturday as time.now().wday.
int Engine::L_weekday(lua_State* L) {
  lua_Integer y = luaL_checkinteger(L, 1), m = luaL_checkinteger(L, 2), d = luaL_checkinteger(L, 3);
  luaL_argcheck(L, y >= 1 && y <= 9999, 1, "year 1 to 9999");
  luaL_argcheck(L, m >= 1 && m <= 12, 2, "month 1 to 12");
  luaL_argcheck(L, d >= 1 && d <= DaysInMonth(y, m), 3, "no such day in that month");
  // Sakamoto's method, 0 = Sunday.
  static const int offsets[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  // January and February count with the year before, so that a leap day falls at the end of a
  // year. For 29 February 2024, y is 2023 and the sum 2023 + 505 - 20 + 5 + 3 + 29 = 2545; 2545 %
  // 7 = 4, plus 1 gives 5, a Thursday.
  if (m < 3) y -= 1;
  lua_pushinteger(L, (y + y / 4 - y / 100 + y / 400 + offsets[m - 1] + d) % 7 + 1);
  return 1;
}

int Engine::L_days_in_month(lua_State* L) {
  lua_Integer y = luaL_checkinteger(L, 1), m = luaL_checkinteger(L, 2);
  luaL_argcheck(L, m >= 1 && m <= 12, 2, "month 1 to 12");
  lua_pushinteger(L, DaysInMonth(y, m));
  return 1;
}

namespace {
// A percentage, or nil where the system did not tell it (negative).
int PushPercent(lua_State* L, int v) {
  if (v < 0) {
    lua_pushnil(L);
  } else {
    lua_pushinteger(L, v);
  }
  return 1;
}
}  // namespace

int Engine::L_cpu(lua_State* L) { return PushPercent(L, Of(L).host_.CpuPercent()); }

int Engine::L_memory(lua_State* L) { return PushPercent(L, Of(L).host_.MemoryPercent()); }

int Engine::L_size(lua_State* L) {
  int w = 0, h = 0;
  Of(L).host_.GetSize(w, h);
  lua_pushinteger(L, w);
  lua_pushinteger(L, h);
  return 2;
}

int Engine::L_set_size(lua_State* L) {
  lua_Integer w = luaL_checkinteger(L, 1), h = luaL_checkinteger(L, 2);
  // Checked before the cast to int, after which a huge number could pass for a small one.
  luaL_argcheck(L, w >= 16 && w <= 2000, 1, "width 16 to 2000");
  luaL_argcheck(L, h >= 16 && h <= 2000, 2, "height 16 to 2000");
  Of(L).host_.SetSize(static_cast<int>(w), static_cast<int>(h));
  return 0;
}

int Engine::L_opacity(lua_State* L) {
  lua_pushinteger(L, Of(L).host_.Opacity());
  return 1;
}

int Engine::L_set_opacity(lua_State* L) {
  lua_Integer p = luaL_checkinteger(L, 1);
  luaL_argcheck(L, p >= 20 && p <= 100, 1, "opacity 20 to 100 percent");
  Of(L).host_.SetOpacity(static_cast<int>(p));
  return 0;
}

// --- The sandbox's own versions of the base library's loaders ----------------

namespace {

// Reads a file of the skin folder and compiles it (text only) onto the stack.
// 0 when compiled; otherwise a message is on the stack instead: -1 a
// refused name, -2 no such file, a Lua status for a syntax error.
int LoadSkinFile(lua_State* L, Host& host, const char* raw) {
  int status;
  {
    // Only the checked form goes to the host; `raw` serves for the messages.
    std::string name = SkinFileName(raw);
    if (name.empty()) {
      lua_pushfstring(L, "'%s' is no file of the skin folder", raw);
      return -1;
    }
    std::string bytes;
    if (!host.ReadSkinFile(name, bytes)) {
      lua_pushfstring(L, "cannot read '%s'", raw);
      return -2;
    }
    // lua_load is protected: it reports errors by its result, never jumps.
    status = luaL_loadbufferx(L, bytes.data(), bytes.size(), ("=" + name).c_str(), "t");
  }
  return status;
}

}  // namespace

int Engine::L_loadfile(lua_State* L) {
  const char* name = luaL_checkstring(L, 1);
  if (LoadSkinFile(L, Of(L).host_, name) != LUA_OK) {
    // A failure is returned as nil and the message, not raised; lua_insert moves the nil below the
    // message.
    lua_pushnil(L);
    lua_insert(L, -2);
    return 2;
  }
  if (!lua_isnone(L, 3)) {  // env, as the standard loadfile takes it
    lua_pushvalue(L, 3);
    if (!lua_setupvalue(L, -2, 1)) lua_pop(L, 1);
  }
  return 1;
}

int Engine::L_dofile(lua_State* L) {
  const char* name = luaL_checkstring(L, 1);
  // One argument stays at the bottom, so the number of results is the stack height less one.
  lua_settop(L, 1);
  if (LoadSkinFile(L, Of(L).host_, name) != LUA_OK) return lua_error(L);
  lua_call(L, 0, LUA_MULTRET);
  return lua_gettop(L) - 1;
}

// load(chunk [, name [, mode [, env]]]): text only, whatever mode asks.
int Engine::L_load(lua_State* L) {
  int n = lua_gettop(L);
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_pushvalue(L, 1);
  if (n >= 2) {
    lua_pushvalue(L, 2);
  } else {
    lua_pushnil(L);
  }
  lua_pushliteral(L, "t");
  int args = 3;
  // Passed only when given, because an explicit nil would become the chunk's environment and leave
  // it without globals.
  if (n >= 4) {
    lua_pushvalue(L, 4);
    args = 4;
  }
  lua_call(L, args, LUA_MULTRET);
  // lua_call has removed its function and arguments, so what lies above the n arguments of the
  // script is the result: the chunk, or nil and a message.
  return lua_gettop(L) - n;
}

// A finaliser would run inside the collector, where no budget can stop it.
int Engine::L_setmetatable(lua_State* L) {
  // Anything but a table is passed on for the original to judge. Looking now is enough: Lua marks
  // an object for finalisation when its metatable is set, and a __gc added to the table later does
  // not affect it.
  if (lua_type(L, 2) == LUA_TTABLE) {
    lua_pushliteral(L, "__gc");
    if (lua_rawget(L, 2) != LUA_TNIL) return luaL_error(L, "setmetatable: finalisers (__gc) are not available to scripts");
    lua_pop(L, 1);
  }
  lua_pushvalue(L, lua_upvalueindex(1));
  // Moves the original below the script's arguments, where lua_call expects the function.
  lua_insert(L, 1);
  lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
  return lua_gettop(L);
}

// Only the options that measure or collect: stopping the collector or
// changing its pace would let a script outgrow its memory limit unseen.
int Engine::L_collectgarbage(lua_State* L) {
  const char* option = luaL_optstring(L, 1, "collect");
  if (std::strcmp(option, "collect") != 0 && std::strcmp(option, "count") != 0 && std::strcmp(option, "step") != 0 &&
      std::strcmp(option, "isrunning") != 0)
    return luaL_error(L, "collectgarbage: '%s' is not available to scripts", option);
  int n = lua_gettop(L);
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_call(L, n, LUA_MULTRET);
  return lua_gettop(L);
}

// --- Drawing ------------------------------------------------------------------

namespace {

Canvas* CanvasOf(lua_State* L, Canvas* canvas) {
  // luaL_error does not return, so a caller that gets past this has a canvas to draw on.
  if (!canvas) luaL_error(L, "drawing is possible only inside on_paint");
  return canvas;
}

// Reads colour field `key` of the style table at `index` into `color`.
// False when present but no colour; `present` says whether it was there.
bool ColorField(lua_State* L, int index, const char* key, Color& color, bool& present) {
  // A missing style table counts as an absent field. lua_getfield may run an __index function of
  // the script and raise an error, so callers hold no std::string while they read a style.
  present = false;
  if (lua_type(L, index) != LUA_TTABLE) return true;
  lua_getfield(L, index, key);
  bool ok = true;
  if (!lua_isnil(L, -1)) {
    present = true;
    ok = lua_type(L, -1) == LUA_TSTRING && ParseColor(lua_tostring(L, -1), color);
  }
  lua_pop(L, 1);
  return ok;
}

lua_Number NumberField(lua_State* L, int index, const char* key, lua_Number def) {
  if (lua_type(L, index) != LUA_TTABLE) return def;
  lua_getfield(L, index, key);
  // Text that reads as a number is accepted too, so size = "14" works. Infinity and NaN fall back
  // to the default.
  lua_Number v = lua_isnumber(L, -1) ? lua_tonumber(L, -1) : def;
  lua_pop(L, 1);
  return std::isfinite(v) ? v : def;
}

bool BoolField(lua_State* L, int index, const char* key) {
  if (lua_type(L, index) != LUA_TTABLE) return false;
  lua_getfield(L, index, key);
  // Lua's notion of truth: 0 and "" count as true.
  bool v = lua_toboolean(L, -1);
  lua_pop(L, 1);
  return v;
}

// A style's string field compared with the names allowed; -1 when absent,
// -2 when unknown.
int ChoiceField(lua_State* L, int index, const char* key, const char* const* names, int count) {
  if (lua_type(L, index) != LUA_TTABLE) return -1;
  lua_getfield(L, index, key);
  // -2 stands until a name matches, so a value that is no string is reported as unknown too.
  int found = lua_isnil(L, -1) ? -1 : -2;
  if (lua_type(L, -1) == LUA_TSTRING)
    for (int i = 0; i < count; ++i)
      if (std::strcmp(lua_tostring(L, -1), names[i]) == 0) found = i;
  lua_pop(L, 1);
  return found;
}

float Arg(lua_State* L, int index) {
  lua_Number v = luaL_checknumber(L, index);
  // Infinity and NaN are errors, whereas large finite values are clamped below.
  if (!std::isfinite(v)) luaL_argerror(L, index, "a finite number");
  return static_cast<float>(std::clamp(v, -100000.0, 100000.0));
}

// fill, line (colours), width (of the line): a shape with neither is filled
// white.
Brush ReadBrush(lua_State* L, int index) {
  Brush brush;
  bool fill = false, line = false;
  if (!ColorField(L, index, "fill", brush.fillColor, fill)) luaL_error(L, "style.fill: a colour like \"#rrggbb\"");
  if (!ColorField(L, index, "line", brush.lineColor, line)) luaL_error(L, "style.line: a colour like \"#rrggbb\"");
  // With `line` alone the shape stays hollow; with `fill` alone it has no outline.
  brush.fill = fill || !line;
  if (!fill && !line) brush.fillColor = {255, 255, 255, 255};
  brush.line = line;
  brush.width = static_cast<float>(std::clamp(NumberField(L, index, "width", 1), 0.0, 100.0));
  return brush;
}

}  // namespace

// g:text(text, x, y, w, h [, {font=, size=, color=, bold=, italic=, align=, valign=}])
int Engine::L_g_text(lua_State* L) {
  Canvas* canvas = CanvasOf(L, Of(L).canvas_);
  size_t n = 0;
  // Index 1 is the table g, passed by the colon in g:text(...), so the arguments start at 2 and
  // the style is at 7.
  const char* text = luaL_checklstring(L, 2, &n);
  float x = Arg(L, 3), y = Arg(L, 4), w = Arg(L, 5), h = Arg(L, 6);
  // A name's position becomes the Align value further down, so the order in both lists must match
  // that enumeration.
  static const char* const across[] = {"left", "center", "right"};
  static const char* const down[] = {"top", "middle", "bottom"};
  int align = ChoiceField(L, 7, "align", across, 3), valign = ChoiceField(L, 7, "valign", down, 3);
  if (align == -2) return luaL_error(L, "style.align: \"left\", \"center\" or \"right\"");
  if (valign == -2) return luaL_error(L, "style.valign: \"top\", \"middle\" or \"bottom\"");
  Color color{255, 255, 255, 255};
  bool present = false;
  if (!ColorField(L, 7, "color", color, present)) return luaL_error(L, "style.color: a colour like \"#rrggbb\"");
  float size = static_cast<float>(std::clamp(NumberField(L, 7, "size", 12), 1.0, 400.0));
  bool bold = BoolField(L, 7, "bold"), italic = BoolField(L, 7, "italic");
  const char* font = nullptr;
  size_t fontLen = 0;
  if (lua_type(L, 7) == LUA_TTABLE) {
    lua_getfield(L, 7, "font");
    if (lua_type(L, -1) == LUA_TSTRING) font = lua_tolstring(L, -1, &fontLen);  // stays on the stack
  }
  {
    // Built only when the reads from Lua are done, because it holds a string that an error would
    // leave behind. The font name is cut to 64 bytes.
    TextStyle style;
    if (font) style.font.assign(font, std::min<size_t>(fontLen, 64));
    style.size = size;
    style.bold = bold;
    style.italic = italic;
    style.color = color;
    style.align = align < 0 ? Align::Start : static_cast<Align>(align);
    style.valign = valign < 0 ? Align::Start : static_cast<Align>(valign);
    canvas->Text(std::string(text, n), x, y, w, h, style);
  }
  return 0;
}

// g:rect(x, y, w, h [, {fill=, line=, width=, radius=}])
int Engine::L_g_rect(lua_State* L) {
  Canvas* canvas = CanvasOf(L, Of(L).canvas_);
  float x = Arg(L, 2), y = Arg(L, 3), w = Arg(L, 4), h = Arg(L, 5);
  Brush brush = ReadBrush(L, 6);
  float radius = static_cast<float>(std::clamp(NumberField(L, 6, "radius", 0), 0.0, 1000.0));
  canvas->Rectangle(x, y, w, h, radius, brush);
  return 0;
}

// g:ellipse(x, y, w, h [, {fill=, line=, width=}])
int Engine::L_g_ellipse(lua_State* L) {
  Canvas* canvas = CanvasOf(L, Of(L).canvas_);
  float x = Arg(L, 2), y = Arg(L, 3), w = Arg(L, 4), h = Arg(L, 5);
  canvas->Ellipse(x, y, w, h, ReadBrush(L, 6));
  return 0;
}

// g:line(x1, y1, x2, y2 [, {color=, width=}])
int Engine::L_g_line(lua_State* L) {
  Canvas* canvas = CanvasOf(L, Of(L).canvas_);
  float x1 = Arg(L, 2), y1 = Arg(L, 3), x2 = Arg(L, 4), y2 = Arg(L, 5);
  Color color{255, 255, 255, 255};
  bool present = false;
  if (!ColorField(L, 6, "color", color, present)) return luaL_error(L, "style.color: a colour like \"#rrggbb\"");
  // Same default and range as the width that ReadBrush takes.
  float width = static_cast<float>(std::clamp(NumberField(L, 6, "width", 1), 0.0, 100.0));
  canvas->Line(x1, y1, x2, y2, color, width);
  return 0;
}

// g:picture(file, x, y, w, h [, opacity 0..1]) -> true when drawn
int Engine::L_g_picture(lua_State* L) {
  Canvas* canvas = CanvasOf(L, Of(L).canvas_);
  const char* file = luaL_checkstring(L, 2);
  float x = Arg(L, 3), y = Arg(L, 4), w = Arg(L, 5), h = Arg(L, 6);
  float opacity = static_cast<float>(std::clamp(luaL_optnumber(L, 7, 1), 0.0, 1.0));
  bool valid, drawn = false;
  {
    // The canvas gets the checked name. A refused name is an error, while a picture that was not
    // drawn only gives false.
    std::string name = SkinFileName(file);
    valid = !name.empty();
    if (valid) drawn = canvas->Picture(name, x, y, w, h, opacity);
  }
  if (!valid) return luaL_error(L, "g:picture: '%s' is no file of the skin folder", file);
  lua_pushboolean(L, drawn);
  return 1;
}

}  // namespace script
