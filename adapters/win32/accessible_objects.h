// The accessible objects the host hands to screen readers in place of the
// system's own (accessible_objects.cpp).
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

// Lets `edit`, which has no static label of its own, tell a screen reader
// the text of the control right before it as its name: its accessible
// object is the system's standard one in all else. The text is read at each
// request.
void NameByLabel(HWND edit);

}  // namespace lmf::win32
