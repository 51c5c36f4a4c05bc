// Any bytes as a widget's FRIMLET.ini, found by the scan of plugins\ beside a
// sound widget: no crash; the sound widget is always listed; the other is
// listed only with a DLL name that names an existing file in Res\Dll\, with
// an upper-cased path, and in the visible list exactly when it is visible; a
// second scan gives the same lists and leaves the running photos alone.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "settings/text.h"
#include "tests/fakes/fakes.h"
#include "tests/fuzz/fuzz_check.h"
#include "widgets/discovery.h"


namespace {

using lmf::TPluginDllInfo;

bool Same(const TPluginDllInfo& a, const TPluginDllInfo& b) {
  return a.IniPath == b.IniPath && a.Name == b.Name && a.Author == b.Author && a.Notes == b.Notes &&
         a.Version == b.Version && a.DllPath == b.DllPath && a.DllName == b.DllName && a.Visible == b.Visible &&
         !a.DllHandle && !b.DllHandle;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lmf;
  test::FakeHost h;
  // The fuzzed description is found first, the sound one after it.
  h.files.Put("C:\\APP\\plugins\\Odd\\FRIMLET.ini", std::string(reinterpret_cast<const char*>(data), size));
  h.files.Put("C:\\APP\\plugins\\Clock\\FRIMLET.ini", "[Info]\r\nName=Clock\r\ndllName=clock.dll\r\n");
  h.files.Put("C:\\APP\\plugins\\readme.txt", "not a widget");
  for (const char* dll : {"clock.dll", "odd.dll", "a.dll", "Odd Widget.dll"}) h.widgets.Add(h.p.app.DllDir + dll);
  auto running = std::make_unique<TPluginDllInfo>();
  running->Name = "Running";
  const TPluginDllInfo* runningRec = running.get();
  h.p.photos.List().push_back(std::move(running));

  RescanInstalledPlugins(*h.p.ports.files, h.p.app, h.p.lists);
  const auto& installed = h.p.lists.InstalledPluginList;
  const auto& visible = h.p.lists.VisiblePluginList;
  CHECK(installed.size() == 1 || installed.size() == 2);
  const TPluginDllInfo& clock = *installed.back();
  CHECK(clock.Name == "Clock" && clock.IniPath == "C:\\APP\\PLUGINS\\CLOCK\\FRIMLET.INI");
  CHECK(clock.DllPath == "C:\\APP\\Res\\Dll\\clock.dll" && clock.Visible);
  CHECK(!visible.empty() && visible.back() == &clock);
  if (installed.size() == 2) {
    const TPluginDllInfo& odd = *installed.front();
    CHECK(odd.IniPath == "C:\\APP\\PLUGINS\\ODD\\FRIMLET.INI");
    CHECK(!Trim(odd.DllName).empty() && odd.DllPath == h.p.app.DllDir + odd.DllName && h.files.Has(odd.DllPath));
    CHECK(!odd.DllHandle);
    CHECK(odd.Visible == (visible.size() == 2 && visible.front() == &odd));
    // Notes: every bar a line break, the lines trimmed as a whole.
    if (odd.Notes.find('|') != std::string::npos) CHECK(odd.Notes.find("\r\n") == std::string::npos);
    if (odd.Notes.find("\r\n") != std::string::npos) CHECK(odd.Notes == Trim(odd.Notes));
  } else {
    CHECK(visible.size() == 1);
  }

  // A second scan builds the same lists anew.
  std::vector<TPluginDllInfo> before;
  for (const auto& rec : installed) {
    TPluginDllInfo copy(static_cast<const WidgetDescription&>(*rec));
    copy.Visible = rec->Visible;
    before.push_back(std::move(copy));
  }
  RescanInstalledPlugins(*h.p.ports.files, h.p.app, h.p.lists);
  CHECK(installed.size() == before.size());
  for (std::size_t i = 0; i < before.size(); ++i) CHECK(Same(*installed[i], before[i]));
  CHECK(h.p.photos.List().size() == 1 && h.p.photos.List()[0].get() == runningRec);
  CHECK(runningRec->Name == "Running");
  CHECK(h.prompts.boxes.empty() && h.widgets.loads == 0);
  return 0;
}
