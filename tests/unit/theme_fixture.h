// A host with a Themes folder and the current theme Default.lmfTheme, and
// the pieces of theme files the theme and lifecycle tests build.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "settings/ini_file.h"
#include "tests/fakes/fakes.h"

namespace lmf::test {

inline constexpr char kTheme[] = "C:\\APP\\Themes\\Default.lmfTheme";

class ThemeFixture : public ::testing::Test {
 protected:
  ThemeFixture() {
    h.files.MakeFolder("C:\\APP\\Themes");
    h.p.cfg.curThemeName = "Default.lmfTheme";
    h.p.app.MainWindowHandle = 0xB0;
  }
  // An installed widget: plugins\<folder>\FRIMLET.ini and Res\Dll\<dll>.
  FakeWidgetLibraries::Dll& Widget(const std::string& folder, const std::string& dll) {
    h.files.Put("C:\\APP\\plugins\\" + folder + "\\FRIMLET.ini", "[Info]\r\nName=" + folder + "\r\ndllName=" + dll);
    return h.widgets.Add("C:\\APP\\Res\\Dll\\" + dll);
  }
  // A photo section as a widget writes it.
  static std::string Photo(int n, const std::string& folder, const std::string& dll, const std::string& extra = "") {
    return "[frimlet-" + std::to_string(n) + "]\r\nWidgetIniPath=plugins\\" + folder +
           "\\FRIMLET.ini\r\nName=" + folder + "\r\ndllName=" + dll + "\r\n" + extra + "\r\n";
  }
  static std::string Header(int count) {
    return "[Info]\r\nAuthor=Bob\r\nGlimraVersion=130\r\nNumberOfFrimlet=" + std::to_string(count) + "\r\n\r\n";
  }
  IniFile File() const { return IniFile(h.files.Get(kTheme)); }
  std::vector<std::string> Boxes() const { return h.prompts.Texts(); }

  FakeHost h;
};

}  // namespace lmf::test
