/*
 * Builds one set of system colours in which no two are equal and checks which of them each part of
 * a menu gets, once with high contrast off and once with it on. Because the samples differ, an
 * expected value names its source: 0xFFFFFD can only be the highlight text. Off, two values are
 * not plain copies of what the part's name suggests: the separator is computed and selected text
 * keeps the menu text's colour.
 */
#include <gtest/gtest.h>

#include "ui/menu_colours.h"

namespace lmf {
namespace {

// Every system colour different, so a part that takes the wrong one shows.
MenuSystemColours Sample() {
  MenuSystemColours s;
  s.btnFace = 0xD8E9EC;
  s.menu = 0xFFFFFE;
  s.menuText = 0x000001;
  s.highlight = 0x6A240A;
  s.highlightText = 0xFFFFFD;
  s.grayText = 0x808081;
  s.inactiveCaption = 0xDBCDBF;
  return s;
}

TEST(MenuColours, OffHighContrastThePaintersOwnLook) {
  const MenuItemColours c = MenuPaintColours(false, Sample());
  EXPECT_EQ(c.face, 0xD8E9ECu);
  EXPECT_EQ(c.separator, 0xBACBCEu);  // the button face dimmed by 30
  EXPECT_EQ(c.selectedFill, 0x6A240Au);
  EXPECT_EQ(c.text, 0x000001u);
  EXPECT_EQ(c.selectedText, 0x000001u);
  EXPECT_EQ(c.check, 0x6A240Au);
  EXPECT_EQ(c.selectedCheck, 0x000001u);
  EXPECT_EQ(c.disabledText, 0xDBCDBFu);
  // Dimming stops at black.
  MenuSystemColours dark = Sample();
  // Each byte is dimmed by itself and stops at 0 without borrowing from its neighbour: 0x1E - 30 =
  // 0, 0x10 - 30 stops at 0, and 0x1F - 30 = 1.
  dark.btnFace = 0x1E101F;
  EXPECT_EQ(MenuPaintColours(false, dark).separator, 0x000001u);
}

TEST(MenuColours, HighContrastTheSystemsMenuColours) {
  const MenuItemColours c = MenuPaintColours(true, Sample());
  EXPECT_EQ(c.face, 0xFFFFFEu);
  EXPECT_EQ(c.separator, 0x808081u);
  EXPECT_EQ(c.selectedFill, 0x6A240Au);
  EXPECT_EQ(c.text, 0x000001u);
  EXPECT_EQ(c.selectedText, 0xFFFFFDu);
  EXPECT_EQ(c.check, 0x000001u);
  EXPECT_EQ(c.selectedCheck, 0xFFFFFDu);
  EXPECT_EQ(c.disabledText, 0x808081u);
}

}  // namespace
}  // namespace lmf
