// The colours of the menu painter, which draws every popup menu of the main
// form: its own look, or the system's menu colours in high contrast.
#pragma once

#include <cstdint>

namespace lmf {

// Colours as Windows keeps them: 0x00BBGGRR.
struct MenuSystemColours {
  std::uint32_t btnFace = 0, menu = 0, menuText = 0, highlight = 0, highlightText = 0, grayText = 0,
                inactiveCaption = 0;
};

struct MenuItemColours {
  std::uint32_t face = 0;          // the item's background and icon column
  std::uint32_t separator = 0;     // a separator's line
  std::uint32_t selectedFill = 0;  // the selected item's fill and frame
  std::uint32_t text = 0;
  std::uint32_t selectedText = 0;
  std::uint32_t check = 0;          // the check mark of an item not selected
  std::uint32_t selectedCheck = 0;  // of the selected one, on its fill
  std::uint32_t disabledText = 0;
};

// Off high contrast: background and icon column in the button face, the
// separator the button face dimmed by 30, the selected item framed and
// filled in the highlight colour with its text in the menu-text colour,
// check marks in the highlight colour, disabled text in the inactive-caption
// colour. In high contrast every part takes the system's menu colour for
// it: menu, menu text, highlight with highlight text, gray text.
MenuItemColours MenuPaintColours(bool highContrast, const MenuSystemColours& system);

}  // namespace lmf
