// The two global hot keys: registration at start, the change on OK, and what
// a press does.
#include <gtest/gtest.h>

#include "tests/fakes/fakes.h"
#include "ui/UntWidgetBar.h"
#include "ui/hotkeys.h"

namespace lmf {
namespace {

// The code's low byte is the key, 0x7B for F12 and 0x7A for F11, and its high byte the modifier,
// 0x80 for Alt and 0x40 for Ctrl. So 32891 is 0x807B, Alt+F12, and 16507 is 0x407B, Ctrl+F12.
constexpr int kAltF12 = 32891, kCtrlF12 = 16507, kCtrlF11 = 0x407A, kAltF11 = 0x807A;

// Settings and a system where `taken` belongs to another program; the keys
// registered as at start-up.
void StartWith(test::FakeHost& host, int main, int config, const std::set<int>& taken) {
  // The taken keys must be in place before RegisterHotKeys runs, because a refusal is decided at
  // the moment of registration.
  host.hotkeys.taken = taken;
  host.p.cfg.HotKeyMain = main;
  host.p.cfg.HotKeyAddPlugin = config;
  RegisterHotKeys(*host.p.ports.hotkeys, host.p.cfg, host.p.hotKeys);
}

class HotKeysTest : public ::testing::Test {
 protected:
  // The handle 0xB0 is the one later looked up in the recorded window calls, so a press that shows
  // the main window can be told from one that does not.
  HotKeysTest() { h.p.app.MainWindowHandle = 0xB0; }
  test::FakeHost h;
};

TEST_F(HotKeysTest, StartUpRegistersTheShowCaseKeyFirst) {
  TfrmMainLMF form(h.p);
  form.FormCreate(0xB0);
  // The vector compares order as well as content. The order matters when both settings hold the
  // same code: the key registered first gets it and the second is refused.
  EXPECT_EQ(h.hotkeys.registered, (std::vector<int>{kAltF12, kCtrlF12}));
  EXPECT_EQ(h.p.hotKeys.MaskHotKeyIndex, h.hotkeys.IdOf(kAltF12));
  EXPECT_EQ(h.p.hotKeys.ConfigHotKeyIndex, h.hotkeys.IdOf(kCtrlF12));
  // An index of 0 stands for "not registered", so a real id has to differ from it.
  EXPECT_NE(h.p.hotKeys.MaskHotKeyIndex, 0);
  EXPECT_NE(h.p.hotKeys.ConfigHotKeyIndex, 0);
  EXPECT_EQ(h.hotkeys.events, &form);
}

TEST_F(HotKeysTest, RefusedKeysAtStartUp) {
  const struct {
    const char* what;
    int main, config;
    std::set<int> taken;
    bool mainRegistered, configRegistered;
  } cases[] = {
      {"show-case key taken by another program", kAltF12, kCtrlF12, {kAltF12}, false, true},
      {"options key taken by another program", kAltF12, kCtrlF12, {kCtrlF12}, true, false},
      {"both the same: the options key is refused", kAltF12, kAltF12, {}, true, false},
      {"a cleared box registers nothing", 0, kCtrlF12, {}, false, true},
      {"modifiers without a key register nothing", kAltF12, 0x4000, {}, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::FakeHost host;
    StartWith(host, c.main, c.config, c.taken);
    // A refusal leaves the index at 0, which is how the rest of the program can tell that there is
    // nothing to release or match.
    EXPECT_EQ(host.p.hotKeys.MaskHotKeyIndex != 0, c.mainRegistered);
    EXPECT_EQ(host.p.hotKeys.ConfigHotKeyIndex != 0, c.configRegistered);
    // A refused key is silent: no message box may appear at start-up.
    EXPECT_TRUE(host.prompts.boxes.empty());
    // The refused code is still the setting.
    EXPECT_EQ(host.p.cfg.HotKeyMain, c.main);
    EXPECT_EQ(host.p.cfg.HotKeyAddPlugin, c.config);
  }
}

// The swapped case proves the order. With Alt+F12 and Ctrl+F12 exchanged, registering the new main
// key while the options key still held Ctrl+F12 would be refused, and one index would end at 0.
TEST_F(HotKeysTest, ChangeReleasesBothBeforeRegisteringEither) {
  const struct {
    const char* what;
    int startMain, startConfig;
    std::set<int> taken;
    int newMain, newConfig;
    bool mainRegistered, configRegistered;
  } cases[] = {
      {"swapped", kAltF12, kCtrlF12, {}, kCtrlF12, kAltF12, true, true},
      {"unchanged", kAltF12, kCtrlF12, {}, kAltF12, kCtrlF12, true, true},
      {"new keys", kAltF12, kCtrlF12, {}, kAltF11, kCtrlF11, true, true},
      {"cleared to none", kAltF12, kCtrlF12, {}, 0, 0, false, false},
      {"was refused, now free", kAltF12, kCtrlF12, {kAltF12}, kAltF11, kCtrlF12, true, true},
      {"now taken by another program", kAltF12, kCtrlF12, {kCtrlF11}, kAltF12, kCtrlF11, true, false},
      {"both the same", kAltF12, kCtrlF12, {}, kCtrlF11, kCtrlF11, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::FakeHost host;
    StartWith(host, c.startMain, c.startConfig, c.taken);
    ChangeHotKeys(*host.p.ports.hotkeys, host.p.cfg, host.p.hotKeys, c.newMain, c.newConfig);
    EXPECT_EQ(host.p.hotKeys.MaskHotKeyIndex != 0, c.mainRegistered);
    EXPECT_EQ(host.p.hotKeys.ConfigHotKeyIndex != 0, c.configRegistered);
    // The index must belong to the new code; a non-zero index left over from the old key would
    // pass the two checks above.
    if (c.mainRegistered) EXPECT_EQ(host.hotkeys.IdOf(c.newMain), host.p.hotKeys.MaskHotKeyIndex);
    if (c.configRegistered) EXPECT_EQ(host.hotkeys.IdOf(c.newConfig), host.p.hotKeys.ConfigHotKeyIndex);
    // Nothing of the old keys stays registered beside the new ones.
    EXPECT_EQ(host.hotkeys.live.size(), static_cast<size_t>(c.mainRegistered + c.configRegistered));
    // The settings take the new codes even where registration was refused, as at start-up.
    EXPECT_EQ(host.p.cfg.HotKeyMain, c.newMain);
    EXPECT_EQ(host.p.cfg.HotKeyAddPlugin, c.newConfig);
    EXPECT_TRUE(host.prompts.boxes.empty());
  }
}

TEST_F(HotKeysTest, TheIdDecidesWhatAPressDoes) {
  TfrmMainLMF form(h.p);
  form.FormCreate(0xB0);
  // Forgets what start-up recorded, so that an entry found below comes from a press.
  h.windows.shown.clear();
  // The options key's id, whatever code comes with it.
  form.HKM_mainHotKeyPressed(kAltF12, h.p.hotKeys.ConfigHotKeyIndex);
  EXPECT_TRUE(h.windows.shown.at(0xB0));
  EXPECT_EQ(h.overlay.created, 0);
  // Code 0 matches no key, yet the show case starts, since the id alone is compared.
  form.HKM_mainHotKeyPressed(0, h.p.hotKeys.MaskHotKeyIndex);
  EXPECT_TRUE(h.p.MaskShowing);
  EXPECT_EQ(h.overlay.created, 1);
  // A second press leaves the show case as it is.
  form.HKM_mainHotKeyPressed(kAltF12, h.p.hotKeys.MaskHotKeyIndex);
  EXPECT_EQ(h.overlay.created, 1);
  EXPECT_TRUE(h.p.MaskShowing);
}

TEST_F(HotKeysTest, BothTheSameStartsTheShowCase) {
  // 16507 is Ctrl+F12 for both settings. The show-case key is registered first and holds it, so
  // the options key has no id and the press can only mean the show case.
  h.files.Put("C:\\APP\\config.ini", "[CONFIG]\r\nHotKeyMain=16507\r\nHotKeyAddPlugin=16507\r\n");
  TfrmMainLMF form(h.p);
  form.FormCreate(0xB0);
  h.windows.shown.clear();
  EXPECT_EQ(h.p.hotKeys.ConfigHotKeyIndex, 0);
  form.HKM_mainHotKeyPressed(kCtrlF12, h.hotkeys.IdOf(kCtrlF12));
  EXPECT_EQ(h.overlay.created, 1);
  EXPECT_EQ(h.windows.shown.count(0xB0), 0u);
}

TEST_F(HotKeysTest, AnUnknownIdDoesNothing) {
  // With the show-case key unregistered its index is 0, and a press carrying id 0 must not be
  // taken for it. Id 9 covers the other case, a number that matches neither index.
  h.p.hotKeys.MaskHotKeyIndex = 0;
  h.p.hotKeys.ConfigHotKeyIndex = 3;
  HKM_mainHotKeyPressed(h.p, kAltF12, 0);
  HKM_mainHotKeyPressed(h.p, kAltF12, 9);
  EXPECT_EQ(h.overlay.created, 0);
  EXPECT_TRUE(h.windows.shown.empty());
}

}  // namespace
}  // namespace lmf
