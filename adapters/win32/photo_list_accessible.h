// The photo list's own accessible object (photo_list_accessible.cpp).
#pragma once

#include <windows.h>

#include <functional>
#include <string>

namespace lmf::win32 {

// The answer of the photo list `list` to WM_GETOBJECT: for its client area,
// an object that names each line by its text, with `description(line)` (its
// tool tip) as the line's description. `answered` is false when the list
// should leave the message to the system.
LRESULT AnswerPhotoListObject(HWND list, WPARAM wParam, LPARAM lParam,
                              const std::function<std::string(int)>& description, bool& answered);

}  // namespace lmf::win32
