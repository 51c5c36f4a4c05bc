// The script widget's engine: one Lua 5.4 state per photo running the skin
// folder's widget.lua in a sandbox, and the small API it draws and acts
// through. Portable C++ (no <windows.h>): the photo's window, its drawing and
// the system calls stand behind the two interfaces below, so the engine is
// tested natively with a fake canvas and a fake photo.
//
// The sandbox: no io, os, package, debug or string.dump; load() of text
// only; dofile/loadfile only for files of the skin folder; no __gc
// finalisers. Each callback runs under an instruction budget and a time
// budget, and the state under a memory limit: a script that exceeds one is
// ended with a readable error, shown in the photo and the log, and the
// photo's host goes on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

struct lua_State;
struct lua_Debug;

namespace script {

struct Color {
  uint8_t r = 0, g = 0, b = 0, a = 255;
  bool operator==(const Color& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};

// A colour as scripts write it: "#rgb", "#rrggbb" or "#rrggbbaa". False for
// anything else.
bool ParseColor(const std::string& text, Color& color);

enum class Align { Start, Center, End };

struct TextStyle {
  std::string font;  // the face; empty: the system's UI face
  float size = 12;   // pixels at 96 dpi
  bool bold = false, italic = false;
  Color color{255, 255, 255, 255};
  Align align = Align::Start;   // across
  Align valign = Align::Start;  // down
};

// How a shape is drawn: filled, outlined, or both.
struct Brush {
  bool fill = false, line = false;
  Color fillColor, lineColor;
  float width = 1;
};

// What on_paint draws on. Coordinates are the photo's pixels at 96 dpi; the
// canvas scales them to the screen.
class Canvas {
 public:
  virtual ~Canvas() = default;
  virtual void Text(const std::string& utf8, float x, float y, float w, float h, const TextStyle& style) = 0;
  // A rectangle, its corners rounded by `radius` when it is above 0.
  virtual void Rectangle(float x, float y, float w, float h, float radius, const Brush& brush) = 0;
  virtual void Ellipse(float x, float y, float w, float h, const Brush& brush) = 0;
  virtual void Line(float x1, float y1, float x2, float y2, Color color, float width) = 0;
  // A picture file of the skin folder (`file` checked by SkinFileName)
  // stretched into the box; false when it cannot be read.
  virtual bool Picture(const std::string& file, float x, float y, float w, float h, float opacity) = 0;
};

struct LocalTime {
  int year = 2000, month = 1, day = 1, hour = 0, minute = 0, second = 0, millisecond = 0;
  int weekday = 0;  // 0 Sunday .. 6 Saturday
};

// What the engine needs of its photo and of the system.
class Host {
 public:
  virtual ~Host() = default;
  // Reads a file of the skin folder (`file` checked by SkinFileName).
  virtual bool ReadSkinFile(const std::string& file, std::string& bytes) = 0;
  // The picture is to be drawn again (on_paint is called later, not inside).
  virtual void RequestRedraw() = 0;
  // The settings changed: write them to the photo's theme section.
  virtual void SettingsChanged() = 0;
  // The photo's size in pixels at 96 dpi.
  virtual void GetSize(int& width, int& height) = 0;
  virtual void SetSize(int width, int height) = 0;
  // Opacity in percent, 20 to 100.
  virtual int Opacity() = 0;
  virtual void SetOpacity(int percent) = 0;
  // Asks the host program to fetch `url`; the engine is told by Downloaded().
  // One at a time: the engine keeps the rest waiting.
  virtual bool StartDownload(const std::string& url) = 0;
  // Opens a web page (`url` checked by IsWebAddress) in the browser.
  virtual bool OpenPage(const std::string& url) = 0;
  virtual LocalTime Now() = 0;
  // Processor and memory use of the whole system, percent; -1 when unknown.
  virtual int CpuPercent() = 0;
  virtual int MemoryPercent() = 0;
  // A monotonic clock in milliseconds, for timers and the time budget.
  virtual uint64_t Milliseconds() = 0;
  // A line was added to the log.
  virtual void Logged() {}
};

struct Limits {
  size_t memoryBytes = 32u << 20;          // per photo
  uint64_t instructions = 20'000'000;      // per callback
  uint64_t milliseconds = 500;             // per callback
  uint32_t timerFloorMs = 100;             // every() runs at most this often
  size_t logLines = 500;
  size_t downloadBytes = 4u << 20;         // what a download hands the script
  // All keys and values of a photo: escaped for the theme file, the longest
  // value stays within what a photo reads back of a theme line (64 KB).
  size_t settingsBytes = 16u << 10;
};

struct LogLine {
  enum Kind { Print, Error, Info } kind = Print;
  std::string text;
};

// "name.lua", "pics/a.png": a file of the skin folder named by a script,
// '/' or '\' between parts, no drive, no root, no "." or ".." part, no
// stream, no device name. Gives the name with '/' between parts, or "".
std::string SkinFileName(const std::string& name);
// http:// or https:// and a host, nothing the host's download request or
// the shell would read otherwise (blanks, control characters, <, >, ").
bool IsWebAddress(const std::string& url);
// A setting's value as its theme line keeps it: one line, no blank at either
// end that an INI reader would cut; and back.
std::string EscapeSetting(const std::string& value);
std::string UnescapeSetting(const std::string& line);
// A settings key: 1 to 64 letters, digits or '_'.
bool IsSettingKey(const std::string& key);

// The settings in the photo's theme section: "ScriptKeys" lists the keys,
// comma-separated, and each is kept as "script.<key>" (Engine::StoredSettings
// values). And back, by a reader of the section's keys.
using SectionLines = std::vector<std::pair<std::string, std::string>>;
SectionLines SettingsToSection(const std::map<std::string, std::string>& stored);
std::map<std::string, std::string> SettingsFromSection(const std::function<std::string(const std::string&)>& read);

class Engine {
 public:
  explicit Engine(Host& host, Limits limits = {});
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // (Re)starts the script: a new state runs widget.lua afresh. The settings
  // and the log are kept. False when the script failed (see Error()).
  bool Start();
  // Ends the script; its timers and waiting downloads go with it.
  void Stop();
  bool Running() const { return L_ != nullptr; }
  // Inside a call of the script (a system call of the API may run a message
  // loop): calls into the script wait, and Start and Stop must not be used.
  bool Busy() const { return inCall_; }
  // Why the script ended, with its file and line; "" while it runs.
  const std::string& Error() const { return error_; }

  // Draws the picture: the script's on_paint, or the error. Size in pixels
  // at 96 dpi.
  void Paint(Canvas& canvas, int width, int height);
  void Click(float x, float y);
  void DoubleClick(float x, float y);
  // Wheel notches, positive away from the user.
  void Wheel(float notches, float x, float y);

  // The monotonic time (Host::Milliseconds) when the next timer is due, or
  // UINT64_MAX for none; RunTimers calls those due at `now`.
  uint64_t NextTimerDue() const;
  void RunTimers(uint64_t now);

  // The host's answer to the download started last.
  void Downloaded(bool ok, const std::string& bytes);

  // The settings, as the theme section keeps them (keys and escaped values).
  void LoadSettings(const std::map<std::string, std::string>& stored);
  std::map<std::string, std::string> StoredSettings() const;

  const std::deque<LogLine>& Log() const { return log_; }
  // The log as text, a line each, newest last, CR LF between lines.
  std::string LogText() const;
  void AddLog(LogLine::Kind kind, const std::string& text);

  // Bytes the Lua state holds now, and the most it held.
  size_t MemoryUsed() const { return used_; }
  size_t MemoryPeak() const { return peak_; }

 private:
  struct Timer {
    int id;
    uint32_t period;
    uint64_t due;
    int ref;  // the function, in the registry
  };
  struct Download {
    std::string url;
    int ref;
  };

  static void* Allocate(void* ud, void* ptr, size_t osize, size_t nsize);
  static void Hook(lua_State* L, lua_Debug* ar);
  static Engine& Of(lua_State* L);

  void OpenSandbox();
  void Register();
  // Runs `job` on the state, protected and under the budgets. On an error
  // the script ends; false then.
  bool Protected(const std::function<void(lua_State*)>& job);
  void Fail(const std::string& message);
  void CallGlobal(const char* name, const float* args, int count);
  // Hands the first waiting download to the host. False when the host
  // refused it (it is then dropped).
  bool StartNextDownload();
  void FailWaitingDownloads();

  // The API, as Lua C functions.
  static int L_print(lua_State* L);
  static int L_every(lua_State* L);
  static int L_cancel(lua_State* L);
  static int L_redraw(lua_State* L);
  static int L_download(lua_State* L);
  static int L_open(lua_State* L);
  static int L_now(lua_State* L);
  static int L_ms(lua_State* L);
  static int L_weekday(lua_State* L);
  static int L_days_in_month(lua_State* L);
  static int L_cpu(lua_State* L);
  static int L_memory(lua_State* L);
  static int L_size(lua_State* L);
  static int L_set_size(lua_State* L);
  static int L_opacity(lua_State* L);
  static int L_set_opacity(lua_State* L);
  static int L_settings_get(lua_State* L);
  static int L_settings_set(lua_State* L);
  static int L_dofile(lua_State* L);
  static int L_loadfile(lua_State* L);
  static int L_load(lua_State* L);
  static int L_setmetatable(lua_State* L);
  static int L_collectgarbage(lua_State* L);
  static int L_checked(lua_State* L);
  static int L_g_text(lua_State* L);
  static int L_g_rect(lua_State* L);
  static int L_g_line(lua_State* L);
  static int L_g_ellipse(lua_State* L);
  static int L_g_picture(lua_State* L);

  Host& host_;
  Limits limits_;
  lua_State* L_ = nullptr;
  std::string error_;
  size_t used_ = 0, peak_ = 0;
  // Per callback.
  uint64_t executed_ = 0, callStart_ = 0;
  // Set when a budget or the memory limit was exceeded: the script ends, and
  // no pcall inside it can keep it going.
  std::string killed_;
  bool memoryRefused_ = false;
  bool inCall_ = false;
  Canvas* canvas_ = nullptr;  // during on_paint only
  std::vector<Timer> timers_;
  int nextTimer_ = 1;
  std::deque<Download> downloads_;
  bool downloading_ = false;
  std::map<std::string, std::string> settings_;  // plain values
  std::deque<LogLine> log_;
};

}  // namespace script
