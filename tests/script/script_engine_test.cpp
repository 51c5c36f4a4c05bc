// The script widget's engine against a fake photo and a fake canvas: every
// call of the API, the settings kept across restarts, the sandbox, and the
// runaway scripts it ends.
#include <gtest/gtest.h>

#include <map>
#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "samples/script/engine/reload_events.h"
#include "samples/script/engine/script_engine.h"

namespace script {
namespace {

// Stands in for the program around the engine. It serves files from a map, answers questions from
// plain fields and counts or records what the script asks for, so a test sets the fields first and
// reads the same object afterwards. Nothing here touches a disk, a network or the real clock,
// which keeps the expected results exact.
class FakeHost : public Host {
 public:
  std::map<std::string, std::string> files;
  std::vector<std::string> reads, downloads, opened;
  // Makes StartDownload return false and leave `downloads` untouched, the way a host answers when
  // it cannot make the request.
  bool refuseDownloads = false;
  int redraws = 0, settingsWritten = 0, logged = 0;
  int width = 200, height = 120, opacity = 100;
  uint64_t now = 1000, tick = 0;  // each look at the clock moves it by `tick`

  bool ReadSkinFile(const std::string& file, std::string& bytes) override {
    // Recorded before the lookup, so a name that leads to no file is listed too.
    // EveryEscapeIsRefused depends on this: it reads the list to see which names got as far as the
    // host.
    reads.push_back(file);
    auto it = files.find(file);
    if (it == files.end()) return false;
    bytes = it->second;
    return true;
  }
  void RequestRedraw() override { ++redraws; }
  void SettingsChanged() override { ++settingsWritten; }
  void GetSize(int& w, int& h) override {
    w = width;
    h = height;
  }
  void SetSize(int w, int h) override {
    width = w;
    height = h;
  }
  int Opacity() override { return opacity; }
  void SetOpacity(int percent) override { opacity = percent; }
  bool StartDownload(const std::string& url) override {
    if (refuseDownloads) return false;
    downloads.push_back(url);
    return true;
  }
  bool OpenPage(const std::string& url) override {
    opened.push_back(url);
    return true;
  }
  // A fixed moment, 29 February of a leap year, so tests can compare whole strings. The weekday
  // counts from Sunday as 0, which makes Thursday 4; scripts count from 1, and
  // TimeDateAndSystemUse expects 5 for the same day.
  LocalTime Now() override {
    LocalTime t;
    t.year = 2024;
    t.month = 2;
    t.day = 29;
    t.hour = 13;
    t.minute = 5;
    t.second = 9;
    t.millisecond = 250;
    t.weekday = 4;  // Thursday
    return t;
  }
  int CpuPercent() override { return 37; }
  int MemoryPercent() override { return 61; }
  // Adds first, then returns the new value. With the default `tick` of 0 the clock stands still at
  // 1000, so due times can be worked out by hand; with a tick of 1 a time limit can run out
  // without any real waiting.
  uint64_t Milliseconds() override { return now += tick; }
  void Logged() override { ++logged; }
};

// Records each drawing call as a line of text.
class FakeCanvas : public Canvas {
 public:
  std::vector<std::string> calls;
  // The answer Picture gives back for whatever file it is asked to draw; the call is recorded
  // either way.
  bool pictureExists = true;

  // Always writes eight digits, alpha last, so a short form in a script shows up expanded: "#123"
  // is expected as "#112233ff".
  static std::string C(Color c) {
    char s[16];
    std::snprintf(s, sizeof s, "#%02x%02x%02x%02x", c.r, c.g, c.b, c.a);
    return s;
  }
  // %g drops trailing zeros, so 100.0f is written as "100" and 0.5f as "0.5". The expected strings
  // rely on that.
  static std::string N(float v) {
    char s[32];
    std::snprintf(s, sizeof s, "%g", v);
    return s;
  }
  // Fill and line are independent, and a part that is off adds nothing. The width is written only
  // along with a line, so a plain filled shape ends after its colour.
  static std::string B(const Brush& b) {
    return std::string(b.fill ? " fill " + C(b.fillColor) : "") + (b.line ? " line " + C(b.lineColor) + " " + N(b.width) : "");
  }
  // The alignments are written as two digits, horizontal then vertical. Centre with middle gives
  // "11", and a call without a style gives "00".
  void Text(const std::string& t, float x, float y, float w, float h, const TextStyle& s) override {
    calls.push_back("text '" + t + "' " + N(x) + "," + N(y) + "," + N(w) + "," + N(h) + " font '" + s.font + "' " +
                    N(s.size) + (s.bold ? " bold" : "") + (s.italic ? " italic" : "") + " " + C(s.color) + " align " +
                    std::to_string(static_cast<int>(s.align)) + std::to_string(static_cast<int>(s.valign)));
  }
  void Rectangle(float x, float y, float w, float h, float r, const Brush& b) override {
    calls.push_back("rect " + N(x) + "," + N(y) + "," + N(w) + "," + N(h) + " r" + N(r) + B(b));
  }
  void Ellipse(float x, float y, float w, float h, const Brush& b) override {
    calls.push_back("ellipse " + N(x) + "," + N(y) + "," + N(w) + "," + N(h) + B(b));
  }
  void Line(float x1, float y1, float x2, float y2, Color c, float w) override {
    calls.push_back("line " + N(x1) + "," + N(y1) + "-" + N(x2) + "," + N(y2) + " " + C(c) + " " + N(w));
  }
  bool Picture(const std::string& f, float x, float y, float w, float h, float o) override {
    calls.push_back("picture " + f + " " + N(x) + "," + N(y) + "," + N(w) + "," + N(h) + " " + N(o));
    return pictureExists;
  }
};

// Googletest builds a new fixture for each TEST_F, so the host, the limits and the engine start
// fresh in every test. Limits are handed over when Run builds the engine, so a test has to change
// them before that call.
class ScriptEngineTest : public ::testing::Test {
 protected:
  FakeHost host;
  Limits limits;

  // Starts `source` as widget.lua; the engine lives in `engine_`.
  Engine& Run(const std::string& source) {
    // Each Run builds a new engine, so settings and log of the one before are gone, while `host`
    // keeps its files, reads and downloads. To test a real restart, call engine_->Start() instead.
    // The result of Start is not looked at here; a test that needs a running script checks
    // Running() itself.
    host.files["widget.lua"] = source;
    engine_ = std::make_unique<Engine>(host, limits);
    engine_->Start();
    return *engine_;
  }
  // Gives an empty string for an empty log, since back() on an empty container is undefined.
  std::string LastLog() const { return engine_->Log().empty() ? "" : engine_->Log().back().text; }
  // Uses a new canvas each time, so the result holds the calls of this one paint and nothing from
  // earlier ones.
  std::vector<std::string> Paint(int w = 200, int h = 120) {
    FakeCanvas canvas;
    engine_->Paint(canvas, w, h);
    return canvas.calls;
  }

  // Declared after `host`, so it is destroyed before it. The engine goes back to the host at each
  // Start, and must not outlive it.
  std::unique_ptr<Engine> engine_;
};

TEST_F(ScriptEngineTest, DrawingCallsReachTheCanvasWithTheirStyles) {
  Run(R"(
    function on_paint(g)
      g:text("Hello", 1, 2, 100, 20, {font="Georgia", size=16, color="#ff000080", bold=true, align="center", valign="middle"})
      g:text("plain", 0, 0, 10, 10)
      g:rect(5, 6, 50, 40, {fill="#123", radius=8})
      g:rect(0, 0, 10, 10, {line="#00ff00", width=2})
      g:rect(0, 0, 10, 10)
      g:ellipse(10, 10, 30, 20, {fill="#ffffff", line="#000000"})
      g:line(0, 0, g.width, g.height, {color="#abcdef", width=3})
      print(g:picture("pics\\sun.png", 1, 1, 32, 32, 0.5))
    end)");
  ASSERT_TRUE(engine_->Running()) << engine_->Error();
  // The second text call shows the defaults of a missing style: no font name, size 12, white, both
  // alignments 0. A rectangle without a style is filled white, while one with only a line gets no
  // fill. The line ends at 300,90, the size given to Paint and not the host's 200 by 120, and the
  // backslash in the picture's name arrives as a slash.
  std::vector<std::string> expected = {
      "text 'Hello' 1,2,100,20 font 'Georgia' 16 bold #ff000080 align 11",
      "text 'plain' 0,0,10,10 font '' 12 #ffffffff align 00",
      "rect 5,6,50,40 r8 fill #112233ff",
      "rect 0,0,10,10 r0 line #00ff00ff 2",
      "rect 0,0,10,10 r0 fill #ffffffff",
      "ellipse 10,10,30,20 fill #ffffffff line #000000ff 1",
      "line 0,0-300,90 #abcdefff 3",
      "picture pics/sun.png 1,1,32,32 0.5",
  };
  EXPECT_EQ(Paint(300, 90), expected);
  EXPECT_EQ(LastLog(), "true");
}

TEST_F(ScriptEngineTest, BadDrawingArgumentsEndTheScriptWithTheirLine) {
  // The errors are searched for as parts of the message, so a case may give just the piece that
  // matters. In Lua 0/0 is a NaN, which stands here for coordinates that are not finite.
  const std::pair<const char*, const char*> cases[] = {
      {"g:rect(0, 0, 1, 1, {fill='red'})", "widget.lua:1: style.fill: a colour like \"#rrggbb\""},
      {"g:text('a', 0, 0, 1, 1, {align='justify'})", "widget.lua:1: style.align"},
      {"g:line(0, 0, 0/0, 1)", "widget.lua:1: bad argument #3 to 'line' (a finite number)"},
      {"g:picture('../../secret.png', 0, 0, 1, 1)", "widget.lua:1: g:picture: '../../secret.png' is no file of the skin folder"},
      {"g:picture('C:/Windows/x.png', 0, 0, 1, 1)", "is no file of the skin folder"},
  };
  for (const auto& [call, error] : cases) {
    Run(std::string("function on_paint(g) ") + call + " end");
    std::vector<std::string> drawn = Paint();
    EXPECT_FALSE(engine_->Running()) << call;
    EXPECT_NE(engine_->Error().find(error), std::string::npos) << call << " -> " << engine_->Error();
    // The photo shows the error instead of staying blank.
    ASSERT_GE(drawn.size(), 3u) << call;
    EXPECT_NE(drawn.back().find(engine_->Error()), std::string::npos) << drawn.back();
  }
}

TEST_F(ScriptEngineTest, DrawingOutsideOnPaintIsRefused) {
  // The script keeps the canvas object after on_paint has returned and draws with it from a click.
  // That call is on the third line of the source, the line the error must name.
  Run("local saved\nfunction on_paint(g) saved = g end\nfunction on_click() saved:rect(0, 0, 1, 1) end");
  Paint();
  engine_->Click(1, 1);
  EXPECT_EQ(engine_->Error(), "widget.lua:3: drawing is possible only inside on_paint");
}

TEST_F(ScriptEngineTest, PhotoSizeAndOpacity) {
  Run(R"(
    print(photo.size())
    photo.set_size(300, 40)
    print(photo.opacity())
    photo.set_opacity(55)
    print(pcall(photo.set_size, 5, 40), pcall(photo.set_opacity, 10), pcall(photo.set_opacity, 101))
  )");
  ASSERT_TRUE(engine_->Running()) << engine_->Error();
  ASSERT_EQ(engine_->Log().size(), 3u);
  EXPECT_EQ(engine_->Log()[0].text, "200\t120");
  EXPECT_EQ(engine_->Log()[1].text, "100");
  // Lua cuts a call in the middle of an argument list to its first result, so the line holds three
  // results of pcall and then the last one's message. That it starts with "false" and holds no
  // "true" at all shows that all three calls were refused.
  EXPECT_EQ(engine_->Log()[2].text.substr(0, 5), "false");
  EXPECT_EQ(engine_->Log()[2].text.find("true"), std::string::npos);
  EXPECT_EQ(host.width, 300);
  EXPECT_EQ(host.height, 40);
  EXPECT_EQ(host.opacity, 55);
}

TEST_F(ScriptEngineTest, TimersRunWhenDueNoMoreOftenThanTheFloorAndCanBeCancelled) {
  limits.timerFloorMs = 100;
  Run(R"(
    fast = every(1, function() print("fast") end)
    slow = every(1000, function() print("slow") end)
    once = every(500, function() print("once") cancel(once) end)
  )");
  ASSERT_TRUE(engine_->Running()) << engine_->Error();
  // The script started at 1000 and the 1 ms period is raised to the floor of 100 ms, so the first
  // run is due at 1100. The other two wait until 1500 and 2000.
  EXPECT_EQ(engine_->NextTimerDue(), 1100u);
  engine_->RunTimers(1099);
  EXPECT_TRUE(engine_->Log().empty());
  engine_->RunTimers(1100);
  ASSERT_EQ(engine_->Log().size(), 1u);
  EXPECT_EQ(engine_->Log()[0].text, "fast");
  EXPECT_EQ(engine_->NextTimerDue(), 1200u);
  // Late by far: each due timer runs once, the next runs count from now.
  engine_->RunTimers(5000);
  // All three timers are due by 5000 and run in the order they were made, not the order they fell
  // due: "once" was due at 1500, before "slow" at 2000, yet comes after it.
  EXPECT_EQ(engine_->LogText(), "fast\r\nfast\r\nslow\r\nonce");
  EXPECT_EQ(engine_->NextTimerDue(), 5100u);
  // At 6000 "fast" has been due since 5100 and "slow" falls due exactly now, at 5000 + 1000.
  // "once" cancelled itself from inside its own call and must not come back.
  engine_->RunTimers(6000);
  EXPECT_EQ(engine_->LogText(), "fast\r\nfast\r\nslow\r\nonce\r\nfast\r\nslow");
}

TEST_F(ScriptEngineTest, MouseEventsCallTheirHandlers) {
  Run(R"(
    function on_click(x, y) print("click", x, y) end
    function on_double_click(x, y) print("double", x, y) end
    function on_wheel(n, x, y) print("wheel", n, x, y) end
  )");
  engine_->Click(3, 4);
  engine_->DoubleClick(5, 6);
  engine_->Wheel(-1, 7, 8);
  // The arguments reach Lua as floats, which print with ".0" even for whole numbers. The wheel's
  // step comes before the position.
  EXPECT_EQ(engine_->LogText(), "click\t3.0\t4.0\r\ndouble\t5.0\t6.0\r\nwheel\t-1.0\t7.0\t8.0");
}

TEST_F(ScriptEngineTest, DownloadsGoToTheHostOneAtATime) {
  Run(R"(
    download("http://127.0.0.1:8080/a.xml", function(ok, body) print("a", ok, body) end)
    download("https://example.org/b", function(ok, body) print("b", ok, body) end)
  )");
  ASSERT_TRUE(engine_->Running()) << engine_->Error();
  // The second request was made while the script started, yet the host must not see it before the
  // first has been answered.
  ASSERT_EQ(host.downloads, std::vector<std::string>{"http://127.0.0.1:8080/a.xml"});
  engine_->Downloaded(true, "<rss/>");
  ASSERT_EQ(host.downloads.size(), 2u);
  EXPECT_EQ(host.downloads[1], "https://example.org/b");
  engine_->Downloaded(false, "");
  // After a failure the callback gets a fixed message in place of the body, so a script can print
  // its second argument in either case.
  EXPECT_EQ(engine_->LogText(), "a\ttrue\t<rss/>\r\nb\tfalse\tthe download failed");
  engine_->Downloaded(true, "stray");  // nothing asked: nothing happens
  EXPECT_EQ(engine_->Log().size(), 2u);
}

TEST_F(ScriptEngineTest, DownloadAnswersBeyondTheLimitOrAfterARestartDoNotReachTheScript) {
  limits.downloadBytes = 4;
  Run(R"(download("http://h/x", function(ok, body) print(ok, body) end))");
  // Five bytes against a limit of four. The host reported success, but the script must be told of
  // a failure and not handed a shortened body.
  engine_->Downloaded(true, "12345");
  EXPECT_EQ(LastLog(), "false\tthe download is too large");
  // A restart while the host still fetches: the answer is dropped, and the
  // new script's request waits for it.
  engine_->Start();
  // The first request has been answered, so the one made by the restarted script goes straight out
  // as the second.
  EXPECT_EQ(host.downloads.size(), 2u);
  engine_->Start();
  host.files["widget.lua"] = R"(download("http://h/y", function(ok, body) print("new", body) end))";
  engine_->Start();
  // The second request is still on its way, so neither of the last two starts may send anything;
  // the request for y waits.
  EXPECT_EQ(host.downloads.size(), 2u);
  // This answers the second request, made by a script that has since been replaced. Its text must
  // reach no callback, but its arrival frees the way for y, which becomes the third download.
  engine_->Downloaded(true, "old");
  ASSERT_EQ(host.downloads.size(), 3u);
  engine_->Downloaded(true, "yes");
  EXPECT_EQ(LastLog(), "new\tyes");
}

TEST_F(ScriptEngineTest, WebAddressesOnlyForDownloadAndOpen) {
  // The raw string needs its own delimiter because the script itself contains a bracket followed
  // by a quote, in "javascript:alert(1)", which would end a plain R"( string early.
  Run(R"lua(
    print(open("https://example.org/page?q=1"))
    for _, url in ipairs{"file:///C:/Windows/notepad.exe", "javascript:alert(1)", "C:\\x.exe",
                         "http://", "http://a b", "http://a<rssurl>", "ftp://x", "\\\\server\\share"} do
      print(pcall(open, url), pcall(download, url, print))
    end
  )lua");
  ASSERT_TRUE(engine_->Running()) << engine_->Error();
  EXPECT_EQ(host.opened, std::vector<std::string>{"https://example.org/page?q=1"});
  EXPECT_TRUE(host.downloads.empty());
  ASSERT_EQ(engine_->Log().size(), 9u);
  // Starts at 1 to pass over the line of the one allowed address; the other eight lines belong to
  // the eight refused ones. Each holds the result of both open and download, so a "true" from
  // either would be found.
  for (size_t i = 1; i < 9; ++i) EXPECT_EQ(engine_->Log()[i].text.find("true"), std::string::npos) << i;
}

TEST_F(ScriptEngineTest, ARefusedDownloadRequestIsAnError) {
  host.refuseDownloads = true;
  // The inner function gives the download call a line of Lua to be blamed on. Called by pcall
  // directly, it would have no Lua caller whose line the message could name.
  Run(R"(print(pcall(function() download("http://h/x", print) end)))");
  EXPECT_EQ(LastLog(), "false\twidget.lua:1: download: the request could not be made");
}

TEST_F(ScriptEngineTest, TimeDateAndSystemUse) {
  Run(R"(
    local t = time.now()
    print(t.year, t.month, t.day, t.hour, t.min, t.sec, t.ms, t.wday)
    print(time.weekday(2024, 2, 29), time.weekday(2000, 1, 1), time.weekday(2024, 12, 1))
    print(time.days_in_month(2024, 2), time.days_in_month(1900, 2), time.days_in_month(2023, 12))
    print(pcall(time.weekday, 2023, 2, 29))
    print(system.cpu(), system.memory(), math.type(time.ms()))
  )");
  ASSERT_TRUE(engine_->Running()) << engine_->Error();
  EXPECT_EQ(engine_->Log()[0].text, "2024\t2\t29\t13\t5\t9\t250\t5");
  // Days count from Sunday as 1: 29 February 2024 was a Thursday (5), 1 January 2000 a Saturday
  // (7) and 1 December 2024 a Sunday (1).
  EXPECT_EQ(engine_->Log()[1].text, "5\t7\t1");
  // 1900 has a February of 28 days although it divides by 4, because a century year is a leap year
  // only when it divides by 400.
  EXPECT_EQ(engine_->Log()[2].text, "29\t28\t31");
  EXPECT_EQ(engine_->Log()[3].text.substr(0, 5), "false");
  EXPECT_EQ(engine_->Log()[4].text, "37\t61\tinteger");
}

TEST_F(ScriptEngineTest, PrintAndRedraw) {
  Run("print('a', 1, nil, true, {} ~= nil)\nredraw()\nredraw()");
  EXPECT_EQ(engine_->Log().front().kind, LogLine::Print);
  EXPECT_EQ(engine_->Log().front().text, "a\t1\tnil\ttrue\ttrue");
  EXPECT_EQ(host.redraws, 3);  // two asked, one after the start
}

TEST_F(ScriptEngineTest, TheLogKeepsTheNewestLines) {
  limits.logLines = 3;
  Run("for i = 1, 5 do print(i) end\nerror('boom')");
  // Six lines were logged, five prints and the error, and the three newest stay. The error takes a
  // place like any other line, and being the last it is not the one pushed out.
  EXPECT_EQ(engine_->LogText(), "4\r\n5\r\nerror: widget.lua:2: boom");
}

// --- Settings -------------------------------------------------------------------

TEST_F(ScriptEngineTest, SettingsSurviveTheThemeSectionAndARestart) {
  // The string with a NUL is given its length, 3 + 1 + 6 = 10; built from the bare literal it
  // would end at the NUL and test nothing.
  const std::string awkward[] = {"plain", "", "  blanks at both ends  ", "line\nbreaks\r\n", "\"quoted\"",
                                 "back\\slash \\x41", "caf\xc3\xa9 \xe2\x9c\x93", std::string("nul\0inside", 10),
                                 "semi;colon=equals[brackets]"};
  Run("function on_click(i) end");
  std::string script = "local values = {...}\n";
  for (size_t i = 0; i < std::size(awkward); ++i) {
    std::string key = "k" + std::to_string(i);
    // Passed through the chunk's varargs would need load(); set them by
    // settings directly from Lua string escapes instead.
    std::string lua = "\"";
    for (unsigned char c : awkward[i]) {
      char esc[8];
      // Three digits every time, because Lua reads up to three after the backslash. A line feed
      // written as "\10" before the character 1 would be read as "\101", the letter e.
      std::snprintf(esc, sizeof esc, "\\%03u", c);
      lua += esc;
    }
    lua += "\"";
    script += "settings.set(\"" + key + "\", " + lua + ")\n";
  }
  script += "settings.set('number', 42) settings.set('flag', true) settings.set('gone', 'x') settings.set('gone', nil)\n";
  Run(script);
  ASSERT_TRUE(engine_->Running()) << engine_->Error();
  EXPECT_GE(host.settingsWritten, 1);

  // Written as section lines, each one line of plain text, and read back
  // by a reader of those lines.
  SectionLines lines = SettingsToSection(engine_->StoredSettings());
  std::map<std::string, std::string> section;
  for (const auto& [key, value] : lines) {
    // The loop variable is unsigned so that bytes such as 0xC3 compare as 195 and not as a
    // negative number.
    for (unsigned char c : value) EXPECT_TRUE(c >= 0x20 && c < 0x7F) << key;
    if (!value.empty()) {
      // Readers of INI-like lines commonly trim blanks at the ends and strip quotes around a
      // value, so a stored value must neither begin nor end with a blank, nor begin with a quote.
      EXPECT_NE(value.front(), ' ');
      EXPECT_NE(value.back(), ' ');
      EXPECT_NE(value.front(), '"');
    }
    section[key] = value;
  }
  // Setting a key to nil removes it, so it must leave no line behind, not even an empty one.
  EXPECT_EQ(section.count("script.gone"), 0u);
  Engine again(host, limits);
  // Loaded before Start, since the script reads its settings while it starts. This is a separate
  // engine, so the values can have come only through the section's lines; a key without a line is
  // answered with an empty string.
  again.LoadSettings(SettingsFromSection([&](const std::string& key) {
    auto it = section.find(key);
    return it == section.end() ? std::string() : it->second;
  }));
  host.files["widget.lua"] = R"(
    for i = 0, 8 do print(settings.get("k" .. i)) end
    print(settings.get("number"), settings.get("flag"), settings.get("gone"), settings.get("gone", "default"))
  )";
  ASSERT_TRUE(again.Start()) << again.Error();
  ASSERT_EQ(again.Log().size(), 10u);
  for (size_t i = 0; i < std::size(awkward); ++i) EXPECT_EQ(again.Log()[i].text, awkward[i]) << i;
  EXPECT_EQ(again.Log()[9].text, "42\ttrue\tnil\tdefault");
}

TEST_F(ScriptEngineTest, ARestartKeepsTheSettingsAndTheLog) {
  Run("settings.set('count', (tonumber(settings.get('count')) or 0) + 1) print(settings.get('count'))");
  // The same engine starts again, so the script finds the count it stored before and adds one each
  // time: 1, 2, 3. The log goes on as well.
  engine_->Start();
  engine_->Start();
  EXPECT_EQ(engine_->LogText(), "1\r\n2\r\n3");
  // A broken script keeps them too, and its fix sees them.
  host.files["widget.lua"] = "this is not lua";
  EXPECT_FALSE(engine_->Start());
  // rfind with position 0 can match only at the very start, so this tests for a prefix. The rest
  // of the message is the Lua parser's wording and is left open.
  EXPECT_EQ(engine_->Error().rfind("widget.lua:1:", 0), 0u) << engine_->Error();
  host.files["widget.lua"] = "print('fixed', settings.get('count'))";
  EXPECT_TRUE(engine_->Start());
  // A successful start must also clear the error left by the failed one.
  EXPECT_EQ(engine_->Error(), "");
  EXPECT_EQ(LastLog(), "fixed\t3");
}

TEST_F(ScriptEngineTest, BadSettingsAreRefused) {
  limits.settingsBytes = 100;
  Run(R"(
    print(pcall(settings.set, "a.b", "x"))
    print(pcall(settings.set, "", "x"))
    print(pcall(settings.set, "big", string.rep("x", 200)))
    print(pcall(settings.set, "t", {}))
  )");
  ASSERT_TRUE(engine_->Running()) << engine_->Error();
  for (const LogLine& line : engine_->Log()) EXPECT_EQ(line.text.rfind("false", 0), 0u) << line.text;
  // A refused value must not make the host save anything, so the count stays at zero.
  EXPECT_EQ(host.settingsWritten, 0);
}

TEST(ScriptSettings, EscapingRoundTripsAnyBytes) {
  std::string all;
  for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
  // Besides all 256 byte values in one string, these are values that look like an escape cut
  // short. If the backslash were not itself escaped, they would be misread on the way back.
  for (const std::string& value : {all, std::string(" "), std::string("\\x4"), std::string("\\"), std::string("\\x")})
    EXPECT_EQ(UnescapeSetting(EscapeSetting(value)), value);
}

// --- The sandbox -------------------------------------------------------------------

TEST_F(ScriptEngineTest, EveryEscapeIsRefused) {
  host.files["lib/helper.lua"] = "return 'helper'";
  host.files["secret.lua"] = "return 'in the skin folder'";
  // Each entry is a Lua expression that must be true. The backslashes pass through two languages:
  // four in this source are two in the Lua string and one in the name itself.
  const char* const checks[] = {
      "io == nil", "os == nil", "package == nil", "debug == nil", "require == nil", "string.dump == nil",
      "getmetatable('').__index.dump == nil",
      // Bytecode is refused whatever mode asks for.
      "load('\\27Lua\\84\\0', 'x', 'b') == nil",
      "select(2, load('\\27Lua', 'x', 'bt')):find('attempt to load a binary chunk') ~= nil",
      "load('return 1 + 1')() == 2",
      "load('return x', 'c', 't', {x = 5})() == 5",
      // Files: only the skin folder's, by relative name.
      "dofile('lib/helper.lua') == 'helper'",
      "loadfile('lib\\\\helper.lua')() == 'helper'",
      "not pcall(dofile, '../secret.lua')",
      "not pcall(dofile, 'lib/../../secret.lua')",
      "not pcall(dofile, '/etc/passwd')",
      "not pcall(dofile, 'C:\\\\Windows\\\\win.ini')",
      "not pcall(dofile, 'C:secret.lua')",
      "not pcall(dofile, '\\\\\\\\server\\\\share\\\\x.lua')",
      "not pcall(dofile, 'secret.lua:stream')",
      "not pcall(dofile, 'CON')",
      "not pcall(dofile, 'nul.lua')",
      "not pcall(dofile, 'secret.lua.')",
      "loadfile('../secret.lua') == nil",
      "not pcall(dofile)",
      // Finalisers and the collector's controls.
      "not pcall(setmetatable, {}, {__gc = function() while true do end end})",
      "setmetatable({}, {__index = {a = 1}}).a == 1",
      "not pcall(collectgarbage, 'stop')",
      "not pcall(collectgarbage, 'generational')",
      "collectgarbage('count') > 0",
  };
  for (const char* check : checks) {
    // An expression that is false and one that raises an error both end the script, so Running()
    // is enough to judge either.
    Run(std::string("assert(") + check + ", 'refused')");
    EXPECT_TRUE(engine_->Running()) << check << " -> " << engine_->Error();
  }
  // The map holds no "../secret.lua", so dofile would fail on it even if the name had reached the
  // host. The recorded reads, gathered over all the checks, show that such names were stopped
  // before that.
  for (const std::string& read : host.reads) {
    EXPECT_EQ(read.find(".."), std::string::npos) << read;
    EXPECT_EQ(read.find(':'), std::string::npos) << read;
    EXPECT_NE(read.front(), '/') << read;
  }
}

TEST(ScriptSandbox, SkinFileNames) {
  // A good name comes back with forward slashes, a refused one as an empty string. Windows drops
  // dots and blanks at the end of a name, so "x." would open "x", and it treats names such as aux
  // and com1 as devices even with an extension. "auxiliary.lua" shows that merely beginning like a
  // device is allowed.
  const std::pair<const char*, const char*> cases[] = {
      {"widget.lua", "widget.lua"}, {"a\\b/c.png", "a/b/c.png"}, {"./x", ""},       {"../x", ""},
      {"a/../x", ""},               {"/x", ""},                  {"\\x", ""},        {"C:x", ""},
      {"x:y", ""},                  {"a//b", ""},                {"x.", ""},         {"x ", ""},
      {"aux.txt", ""},              {"com1", ""},                {"a\x01", ""},      {"", ""},
      {"x*", ""},                   {"auxiliary.lua", "auxiliary.lua"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(SkinFileName(in), out) << in;
}

TEST(ScriptSandbox, Colors) {
  Color c;
  EXPECT_TRUE(ParseColor("#abc", c));
  // Each digit of the short form is doubled, so a becomes 0xaa, and a colour without alpha is
  // opaque.
  EXPECT_EQ(c, (Color{0xaa, 0xbb, 0xcc, 255}));
  EXPECT_TRUE(ParseColor("#01020304", c));
  EXPECT_EQ(c, (Color{1, 2, 3, 4}));
  for (const char* bad : {"", "#", "#12", "#12345", "abc", "#ggg", "red", "#1234567"}) EXPECT_FALSE(ParseColor(bad, c)) << bad;
}

// --- Runaway scripts -----------------------------------------------------------------

TEST_F(ScriptEngineTest, EachRunawayKindEndsWithAReadableError) {
  limits.instructions = 2'000'000;
  limits.memoryBytes = 8u << 20;
  limits.milliseconds = 1'000'000;  // the instruction budget is what ends these
  // The small calls with big results matter as much as the loops: string.rep with 1000 pieces and
  // a separator of 100000 bytes asks for about 100 MB at once. The function f is no tail call,
  // since it still has to add 1, so its frames pile up. The later cases check that pcall, an
  // xpcall handler, a coroutine, a __close method or a callback from sort or gsub gives no way
  // around the limits.
  const std::pair<const char*, const char*> cases[] = {
      {"while true do end", "widget.lua:1: script ran too long (more than 2000000 instructions in one call)"},
      {"local t = {} for i = 1, math.huge do t[i] = i end", "script used more than 8 MB of memory"},
      {"local t = {} while true do t[#t + 1] = {} end", "script used more than 8 MB of memory"},
      {"local function f(n) return 1 + f(n + 1) end f(1)", "script used more than 8 MB of memory"},
      {"local t = setmetatable({}, {__index = function(t, k) return t[k] end}) local x = t.a", "stack overflow"},
      {"local s = string.rep('x', 1 << 30)", "script used more than 8 MB of memory"},
      {"local s = string.rep('abc', 1000, string.rep(',', 100000))", "script used more than 8 MB of memory"},
      {"local s = 'x' while true do s = s .. s end", "script used more than 8 MB of memory"},
      // Caught errors do not keep it going.
      {"while true do pcall(function() while true do end end) end", "script ran too long"},
      {"while true do pcall(string.rep, 'x', 1 << 30) end", "script used more than 8 MB of memory"},
      {"xpcall(function() while true do end end, function() while true do end end)", "script ran too long"},
      {"while true do coroutine.resume(coroutine.create(function() while true do end end)) end", "script ran too long"},
      {"local f = coroutine.wrap(function() while true do end end) f()", "script ran too long"},
      {"local x <close> = setmetatable({}, {__close = function() while true do end end}) while true do end",
       "script ran too long"},
      {"function on_paint(g) while true do end end", "script ran too long"},
      {"every(100, function() local t = {} while true do t[#t + 1] = 'xxxxxxxxxxxxxxxx' .. #t end end)",
       "script used more than 8 MB of memory"},
      {"table.sort({3, 2, 1, 5, 4, 6, 7, 8}, function(a, b) while true do end end)", "script ran too long"},
      {"string.gsub(string.rep('a', 100), 'a', function() while true do end end)", "script ran too long"},
  };
  for (const auto& [source, error] : cases) {
    SCOPED_TRACE(source);
    Run(source);
    // Two of the cases do nothing wrong until on_paint or a timer runs, so every source gets both
    // calls. For those that ended at the start, the calls must leave the error as it was.
    Paint();
    engine_->RunTimers(host.now + 1000);
    EXPECT_FALSE(engine_->Running()) << source;
    EXPECT_NE(engine_->Error().find(error), std::string::npos) << source << " -> " << engine_->Error();
    EXPECT_EQ(engine_->Log().back().kind, LogLine::Error) << source;
    // Ending a script has to give back all its memory, not just stop it. The peak below must stay
    // within the limit as well, so a request that is too big is refused before it is granted.
    EXPECT_EQ(engine_->MemoryUsed(), 0u) << source;
    EXPECT_LE(engine_->MemoryPeak(), limits.memoryBytes) << source;
  }
}

TEST_F(ScriptEngineTest, ATimeBudgetEndsWorkThatCountsFewInstructions) {
  // This budget is far out of reach, so the clock has to end the loop. At one millisecond per look
  // the 200 ms are used up after about 200 looks, however fast the machine is.
  limits.instructions = 1'000'000'000'000;
  limits.milliseconds = 200;
  host.tick = 1;  // the clock moves a millisecond at each look
  Run("while true do local s = string.rep('x', 1000) end");
  EXPECT_NE(engine_->Error().find("script ran too long (more than 200 ms in one call)"), std::string::npos)
      << engine_->Error();
}

TEST_F(ScriptEngineTest, ABudgetIsPerCall) {
  limits.instructions = 2'000'000;
  Run("function on_click() for i = 1, 150000 do end end");  // about a million instructions a click
  for (int i = 0; i < 5; ++i) engine_->Click(0, 0);
  EXPECT_TRUE(engine_->Running()) << engine_->Error();
}

TEST_F(ScriptEngineTest, AMissingScriptOrARuntimeErrorSaysWhereAndWhat) {
  host.files.clear();
  // Built by hand because Run would put a widget.lua into the host's files, and here it has to be
  // absent.
  engine_ = std::make_unique<Engine>(host, limits);
  EXPECT_FALSE(engine_->Start());
  EXPECT_EQ(engine_->Error(), "widget.lua: the skin folder has no widget.lua, or it cannot be read");
  Run("local t = nil\nfunction on_click() return t.x end");
  engine_->Click(0, 0);
  EXPECT_EQ(engine_->Error(), "widget.lua:2: attempt to index a nil value (upvalue 't')");
  Run("error({})");
  // The error value is a table and has no text of its own, so the message names its type instead.
  EXPECT_EQ(engine_->Error(), "script error (error object is a table value)");
  host.files["lib.lua"] = "local x = \n";
  Run("dofile('lib.lua')");
  // A syntax error in a file loaded by dofile must be reported under that file's name, not under
  // widget.lua.
  EXPECT_EQ(engine_->Error().rfind("lib.lua:", 0), 0u) << engine_->Error();
}

}  // namespace
}  // namespace script

namespace script {
namespace {

// One FILE_NOTIFY_INFORMATION record as the system writes it.
std::string Record(const std::u16string& name, bool last) {
  std::string r(12, '\0');
  uint32_t length = static_cast<uint32_t>(name.size() * 2);
  // The offset of the next record is rounded up to a multiple of 4, and 0 marks the last one. For
  // "a.swp" the size is 12 + 10 = 22, so the next record starts at 24.
  uint32_t next = last ? 0 : static_cast<uint32_t>((12 + length + 3) / 4 * 4);
  auto put = [&](size_t at, uint32_t v) {
    // Writes the number with its lowest byte first, as Windows lays it out, whatever machine runs
    // the test.
    for (int i = 0; i < 4; ++i) r[at + i] = static_cast<char>(v >> (8 * i));
  };
  put(0, next);
  put(4, 3);  // FILE_ACTION_MODIFIED
  put(8, length);
  for (char16_t c : name) {
    r += static_cast<char>(c & 0xFF);
    r += static_cast<char>(c >> 8);
  }
  // Fills the gap up to the announced offset, so that records can simply be joined with +.
  if (!last) r.resize(next, '\0');
  return r;
}

bool Reload(const std::string& batch) {
  return ChangesAskForReload(reinterpret_cast<const uint8_t*>(batch.data()), batch.size());
}

TEST(ScriptReload, AuthorsFilesRestartTheScriptEditorsScratchFilesDoNot) {
  const std::pair<std::u16string, bool> names[] = {
      {u"widget.lua", true},      {u"pics\\sun.PNG", true}, {u"caf\u00e9.lua", true}, {u"widget.lua~", false},
      {u".#widget.lua", false},   {u".widget.lua.swp", false}, {u"4913", false},    {u"x.TMP", false},
      {u"sub\\.widget.lua.swx", false},
  };
  for (const auto& [name, reload] : names) EXPECT_EQ(Reload(Record(name, true)), reload);
  // One file of the author's in a batch is enough, even when it comes after a scratch file, so
  // reading may not stop at the first record.
  EXPECT_TRUE(Reload(Record(u"a.swp", false) + Record(u"widget.lua", true)));
  EXPECT_FALSE(Reload(Record(u"a.swp", false) + Record(u"b~", true)));
  // Windows reports a change with zero bytes when its buffer overflowed. Which files changed is
  // then unknown, so the script is restarted to be on the right side.
  EXPECT_TRUE(Reload(""));  // the system lost count
}

TEST(ScriptReload, MalformedBatchesAreReadUpToTheirFault) {
  std::string good = Record(u"widget.lua", true);
  std::string scratch = Record(u"a~", false);
  std::string longName = good;
  // Sets the low byte of the name's length to 127, while just 20 bytes of name follow the header.
  longName[8] = '\x7f';  // a name longer than the batch
  std::string oddLength = good;
  // Names are made of two-byte units, so a length of 3 would end in the middle of one.
  oddLength[8] = 3;
  std::string badNext = scratch;
  // The offset becomes 127 in a batch of 16 + 32 = 48 bytes. The good record does follow, but it
  // can be reached only through the broken offset, so the answer must be no.
  badNext[0] = '\x7f';  // beyond the batch: what follows is never read
  EXPECT_FALSE(Reload(longName));
  EXPECT_FALSE(Reload(oddLength));
  EXPECT_FALSE(Reload(badNext + good));
  // One byte short of the 12-byte header, so not even the length can be read whole.
  EXPECT_FALSE(Reload(good.substr(0, 11)));
  // The offset 0 in the good record ends the batch, and the bytes after it are not looked at.
  EXPECT_TRUE(Reload(good + "junk"));
}

}  // namespace
}  // namespace script

namespace script {
namespace {

// A file that cannot be opened comes back as an empty string without any error here. The tests
// notice it later, by what the empty script fails to do or by the count of examples.
std::string SampleFile(const std::string& relative) {
  std::ifstream in(std::string(LMF_SOURCE_DIR) + "/samples/script/" + relative, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST_F(ScriptEngineTest, TheCalendarSampleMarksTodayAndTurnsTheMonths) {
  Run(SampleFile("calendar/widget.lua"));
  ASSERT_TRUE(engine_->Running()) << engine_->Error();
  EXPECT_EQ(host.width, 224);
  std::vector<std::string> drawn = Paint(224, 204);
  // 29 February 2024, a Thursday: the one marked day, the month's last.
  ASSERT_EQ(std::count_if(drawn.begin(), drawn.end(), [](const std::string& c) { return c.rfind("ellipse", 0) == 0; }), 1);
  auto mark = std::find_if(drawn.begin(), drawn.end(), [](const std::string& c) { return c.rfind("ellipse", 0) == 0; });
  ASSERT_NE(mark + 1, drawn.end());
  // The number is drawn right after the mark, so that it lies on top of it. The test uses this
  // order to find out which day is marked.
  EXPECT_EQ((mark + 1)->rfind("text '29' ", 0), 0u) << *(mark + 1);
  // The second drawing call of the sample is its title, so a change in what it draws first moves
  // this index.
  EXPECT_NE(drawn[1].find("'February 2024'"), std::string::npos) << drawn[1];
  engine_->Wheel(-1, 10, 10);
  drawn = Paint(224, 204);
  EXPECT_NE(drawn[1].find("'March 2024'"), std::string::npos) << drawn[1];
  // Today is not in March, so no day may be marked there.
  EXPECT_EQ(std::count_if(drawn.begin(), drawn.end(), [](const std::string& c) { return c.rfind("ellipse", 0) == 0; }), 0);
  engine_->Click(100, 10);
  EXPECT_NE(Paint(224, 204)[1].find("'February 2024'"), std::string::npos);
}

TEST_F(ScriptEngineTest, TheToDoSampleTicksItemsAndKeepsThemAcrossAChangeOfItsList) {
  host.files["items.lua"] = SampleFile("todo/items.lua");
  Run(SampleFile("todo/widget.lua"));
  ASSERT_TRUE(engine_->Running()) << engine_->Error();
  // The rows start at 40 and are 26 high, so the second one begins at 66 and this click lands 5
  // below its top.
  engine_->Click(50, 40 + 26 + 5);  // the second item
  ASSERT_TRUE(engine_->Running()) << engine_->Error();
  std::map<std::string, std::string> stored = engine_->StoredSettings();
  // The whole list is kept in one setting, a line for each item with 1 or 0 for the tick before
  // its text. Line breaks are escaped in storage, hence the unescaping.
  EXPECT_EQ(UnescapeSetting(stored["items"]),
            "0 Water the plants\n1 Call the dentist\n0 Buy coffee\n0 Back up the photos\n0 Read chapter 4");
  // The list edited: the tick stays with its item, the new item comes in.
  host.files["items.lua"] = "return {'Call the dentist', 'Walk the dog'}";
  engine_->Start();
  ASSERT_TRUE(engine_->Running()) << engine_->Error();
  // The tick has to be matched by the item's text and not by its place: the dentist was second and
  // is now first. Items no longer in the list are dropped from the setting too.
  EXPECT_EQ(UnescapeSetting(engine_->StoredSettings()["items"]), "1 Call the dentist\n0 Walk the dog");
  std::vector<std::string> drawn = Paint(220, 120);
  // Counts the lines drawn from x = 16: one for the one ticked item, none for the other.
  EXPECT_EQ(std::count_if(drawn.begin(), drawn.end(), [](const std::string& c) { return c.rfind("line 16,", 0) == 0; }), 1);
}

}  // namespace
}  // namespace script

namespace script {
namespace {

// Every example of the runtime's README is a complete widget.lua that runs.
TEST_F(ScriptEngineTest, EveryExampleOfTheReadmeRuns) {
  std::string readme = SampleFile("README.md");
  int examples = 0;
  for (size_t at = readme.find("```lua\n"); at != std::string::npos; at = readme.find("```lua\n", at)) {
    // Steps over the opening fence, three backticks, "lua" and a line feed, 7 characters. The next
    // search starts inside this example and passes its closing fence, which has no "lua" after it.
    at += 7;
    size_t end = readme.find("```", at);
    ASSERT_NE(end, std::string::npos);
    std::string example = readme.substr(at, end - at);
    SCOPED_TRACE(example);
    ++examples;
    // From here each example gets every kind of event, whether it handles it or not, with the
    // timers run as if a minute had passed. The second paint shows whether it can still draw after
    // its state has changed.
    Run(example);
    Paint();
    engine_->Click(10, 10);
    engine_->DoubleClick(10, 10);
    engine_->Wheel(1, 10, 10);
    engine_->RunTimers(host.now + 60000);
    engine_->Downloaded(true, "<rss/>");
    Paint();
    EXPECT_TRUE(engine_->Running()) << engine_->Error();
  }
  // Guards against a pass with nothing tested: if the README were missing or its fences changed,
  // the loop would find no example and nothing else would fail.
  EXPECT_GE(examples, 15);
}

}  // namespace
}  // namespace script
