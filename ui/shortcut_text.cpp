/*
 * Splits a shortcut code into its low byte, which names the key, and its modifier bits, whose
 * prefixes go in front of that name.
 */
#include "ui/shortcut_text.h"

#include "platform/ports.h"

namespace lmf {

namespace {

std::string KeyText(HotKeys& keys, int vk) {
  // 0x70 to 0x87 become F1 to F24: 0x7B - 0x6F is 12, so "F12".
  if (vk >= 0x70 && vk <= 0x87) return "F" + std::to_string(vk - 0x6F);
  if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z')) return std::string(1, static_cast<char>(vk));
  if (vk == 0) return std::string();
  return keys.KeyName(vk);
}

}  // namespace

std::string ShortCutToText(HotKeys& keys, int code) {
  const std::string key = KeyText(keys, code & 0xFF);
  if (key.empty()) return std::string();
  std::string text;
  if (code & kShortcutShift) text += "Shift+";
  if (code & kShortcutCtrl) text += "Ctrl+";
  if (code & kShortcutAlt) text += "Alt+";
  return text + key;
}

}  // namespace lmf
