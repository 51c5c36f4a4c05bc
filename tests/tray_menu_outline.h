// The tray menu as the unit and end-to-end tests read it, one line per item:
// submenu items indented by two blanks, "-" a separator, " [x]" a check mark.
#pragma once

#include <string>
#include <vector>

namespace lmf::test {

// Default settings; the widgets Clock and Frame installed; one Clock photo
// running the theme Default.lmfTheme, with Garden.lmfTheme beside it.
inline const std::vector<std::string> kTrayMenuOneClock = {
    "Add Photo",
    "  Download more skins...",
    "  Refresh skins...",
    "  -",
    "  Clock",
    "  Frame",
    "Manage Photos...",
    "Show case[Alt+F12]",
    "Themes",
    "  Open...",
    "  Save",
    "  New",
    "  Make package",
    "  Manage Themes",
    "  -",
    "  Default.lmfTheme [x]",
    "  Garden.lmfTheme",
    "-",
    "Photos Config",
    "  Clock",
    "Options[Ctrl+F12]",
    "-",
    "Exit",
};

}  // namespace lmf::test
