// The owners of every Win32 handle the adapters hold: each handle has one
// owner, which releases it in its destructor, so none outlives its use and
// none is freed by hand.
#pragma once

#include <windows.h>
#include <commctrl.h>
#include <wininet.h>

#include <memory>
#include <type_traits>

namespace lmf::win32 {

// WinInet is loaded by the first download (downloads_win32.cpp), so its
// handles are closed through the function looked up there.
BOOL CloseInternetHandle(HINTERNET handle);

// A deleter that calls `Release` on a handle that is set (neither null nor,
// for kernel objects, INVALID_HANDLE_VALUE).
#define LMF_HANDLE_OWNER(Owner, Handle, Release)                                  \
  struct Owner##Release {                                                         \
    void operator()(Handle h) const {                                             \
      if (h && reinterpret_cast<HANDLE>(h) != INVALID_HANDLE_VALUE) Release(h);   \
    }                                                                             \
  };                                                                              \
  using Owner = std::unique_ptr<std::remove_pointer_t<Handle>, Owner##Release>

LMF_HANDLE_OWNER(WindowOwner, HWND, DestroyWindow);
LMF_HANDLE_OWNER(IconOwner, HICON, DestroyIcon);
LMF_HANDLE_OWNER(MenuOwner, HMENU, DestroyMenu);
LMF_HANDLE_OWNER(GdiObject, HGDIOBJ, DeleteObject);
LMF_HANDLE_OWNER(MemoryDc, HDC, DeleteDC);  // from CreateCompatibleDC
LMF_HANDLE_OWNER(ModuleOwner, HMODULE, FreeLibrary);
LMF_HANDLE_OWNER(KernelHandle, HANDLE, CloseHandle);
LMF_HANDLE_OWNER(FindHandle, HANDLE, FindClose);
LMF_HANDLE_OWNER(RegKey, HKEY, RegCloseKey);
LMF_HANDLE_OWNER(InternetHandle, HINTERNET, CloseInternetHandle);
LMF_HANDLE_OWNER(ImageListOwner, HIMAGELIST, ImageList_Destroy);

#undef LMF_HANDLE_OWNER

}  // namespace lmf::win32
