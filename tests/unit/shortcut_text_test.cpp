// Shortcut codes as the menu captions show them.
#include <gtest/gtest.h>

#include "tests/fakes/fakes.h"
#include "ui/shortcut_text.h"

namespace lmf {
namespace {

TEST(ShortCutToText, NamesModifiersInOrderThenTheKey) {
  test::FakeHotKeys keys;
  keys.keyNames = {{0x20, "Space"}, {0x2E, "Delete"}, {0xBB, "="}};
  const struct {
    int code;
    const char* text;
  } cases[] = {
      {32891, "Alt+F12"},          // the defaults
      {16507, "Ctrl+F12"},
      {0x2070, "Shift+F1"},
      {0x6087, "Shift+Ctrl+F24"},  // Shift, Ctrl, Alt: always this order
      {0xE041, "Shift+Ctrl+Alt+A"},
      {0xA05A, "Shift+Alt+Z"},
      {0x4030, "Ctrl+0"},
      {0x0039, "9"},               // a key without modifiers
      {0x8020, "Alt+Space"},       // other keys: the keyboard's own name
      {0x402E, "Ctrl+Delete"},
      {0x00BB, "="},
      {0, ""},                     // no key: empty, also with modifiers
      {0xE000, ""},
      {0x40FF, ""},                // a key the keyboard cannot name
      {0x10041, "A"},              // bits above the modifiers mean nothing
  };
  for (const auto& c : cases) EXPECT_EQ(ShortCutToText(keys, c.code), c.text) << std::hex << c.code;
}

}  // namespace
}  // namespace lmf
