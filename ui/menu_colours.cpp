/*
 * Chooses menu colours from the system's own. Outside high contrast the separator is a darkened
 * button face; in high contrast every colour is a system colour taken unchanged.
 */
#include "ui/menu_colours.h"

namespace lmf {

namespace {

constexpr int kDimLevel = 30;

std::uint32_t Dimmed(std::uint32_t colour, int level) {
  std::uint32_t out = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    const int channel = static_cast<int>((colour >> shift) & 0xFF);
    // Each channel stops at 0 on its own, so none borrows from its neighbour: 0xF0F010 lowered by
    // 30 gives 0xD2D200.
    out |= static_cast<std::uint32_t>(channel > level ? channel - level : 0) << shift;
  }
  return out;
}

}  // namespace

MenuItemColours MenuPaintColours(bool highContrast, const MenuSystemColours& system) {
  MenuItemColours c;
  c.selectedFill = system.highlight;
  if (!highContrast) {
    c.face = system.btnFace;
    c.separator = Dimmed(system.btnFace, kDimLevel);
    c.text = c.selectedText = system.menuText;
    c.check = system.highlight;
    c.selectedCheck = system.menuText;  // the highlight would vanish on the fill
    c.disabledText = system.inactiveCaption;
    return c;
  }
  c.face = system.menu;
  c.separator = system.grayText;
  c.text = c.check = system.menuText;
  c.selectedText = c.selectedCheck = system.highlightText;
  c.disabledText = system.grayText;
  return c;
}

}  // namespace lmf
