// The theme file shared by the host (its Info section) and the photos (one
// section each): loading, saving, renumbering, switching, and the photos'
// close and clone requests.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "widgets/theme_sections.h"

namespace lmf {

struct Program;

// Highest NumberOfFrimlet the host accepts from a theme file. A larger count
// (a damaged or hand-edited file) is taken as this many, so loading stays
// bounded in time and memory; far more photos than a desktop can show.
inline constexpr std::int32_t kMaxPhotosPerTheme = 1000;

void LoadTheme(Program& p, const std::string& name);
void SaveTheme(Program& p, const std::string& name, bool renumber);
void SwitchTheme(Program& p, const std::string& name);
// (left, top) of the seventh field of a state string.
std::pair<int, int> ParseFormState(const std::string& text);
// The theme side of WM_HOST_CLOSEPHOTO and WM_HOST_CLONEPHOTO: wParam is 100
// + the asking photo's position.
void ClosePhoto(Program& p, std::uintptr_t wParam);
// The position a photo's request names (wParam - 100), or -1 when it names none.
int RequestedPosition(const Program& p, std::uintptr_t wParam);
void ClonePhoto(Program& p, std::uintptr_t wParam);

}  // namespace lmf
