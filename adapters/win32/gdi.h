// Small owners of GDI objects, so no pen, brush, font or bitmap outlives its use.
#pragma once

#include <windows.h>

#include "adapters/win32/handles.h"

namespace lmf::win32 {

// Selects an object into a DC for one scope and puts the old one back, so the
// object is never deleted while still selected.
class Selected {
 public:
  Selected(HDC dc, HGDIOBJ obj) : dc_(dc), old_(SelectObject(dc, obj)) {}
  ~Selected() { SelectObject(dc_, old_); }
  Selected(const Selected&) = delete;
  Selected& operator=(const Selected&) = delete;

 private:
  HDC dc_;
  HGDIOBJ old_;
};

}  // namespace lmf::win32
