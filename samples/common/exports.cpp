// The exports of a sample widget (the eight and GetPluginWindow), shared by
// the four samples and the script widget runtime: each PluginID names one
// Photo of this DLL, and every call is guarded so that nothing thrown ever
// reaches the host.
#include <cstring>
#include <map>
#include <memory>

#include "photo.h"

namespace {

std::map<int, std::shared_ptr<sample::Photo>> g_photos;
int g_nextId = 1;

sample::Photo* Find(int id) {
  auto it = g_photos.find(id);
  return it == g_photos.end() ? nullptr : it->second.get();
}

// What `act` on the photo `id` returns; 1 (a failure to the host) when there
// is no such photo or the act throws (no memory).
template <class Act>
int OnPhoto(int id, Act act) {
  try {
    sample::Photo* photo = Find(id);
    return photo ? act(*photo) : 1;
  } catch (...) {
    return 1;
  }
}

}  // namespace

extern "C" {

LMF_EXPORT int __stdcall InitPlugin(HWND AppHandle, HWND HostWnd, const char* AppPath, const char* IniPath,
                                    const char* Token, int Index, LMF_BOOL IsNew, int Left, int Top,
                                    const char* ThemeName) {
  try {
    // Only our own host may start us. The token holds today's date, so a
    // start across midnight may fail once; the next start works.
    char expected[33];
    if (!AppPath || !IniPath || !Token || !ThemeName || !LmfComputeHostToken(AppPath, expected) ||
        std::strcmp(expected, Token) != 0)
      return -1;
    sample::StartInfo info;
    info.app = AppHandle;
    info.host = HostWnd;
    info.appPath = AppPath;
    info.iniPath = IniPath;
    info.themeName = ThemeName;
    info.index = Index;
    info.isNew = (IsNew & 0xFF) != 0;
    info.left = Left;
    info.top = Top;
    std::shared_ptr<sample::Photo> photo = sample::CreatePhoto();
    if (!photo->Start(info)) {
      photo->Exit();
      return -1;
    }
    int id = g_nextId++;
    g_photos[id] = std::move(photo);
    return id;
  } catch (...) {
    return -1;
  }
}

LMF_EXPORT void __stdcall ExitPlugin(int PluginID, LMF_BOOL Removing) {
  try {
    auto it = g_photos.find(PluginID);
    if (it == g_photos.end()) return;
    std::shared_ptr<sample::Photo> photo = std::move(it->second);
    g_photos.erase(it);
    if (photo->InModal()) {
      // Our menu or a system dialog of ours is still on the stack and
      // returns into this DLL after the host frees it: keep the DLL loaded
      // for good rather than crash the host.
      HMODULE self = nullptr;
      GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_PIN | GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                         reinterpret_cast<LPCWSTR>(&g_photos), &self);
    }
    photo->Exit();
  } catch (...) {
    // Nothing of the photo's is left to tidy: it is gone from the list.
  }
}

LMF_EXPORT int __stdcall ConfigPlugin(int PluginID) {
  return OnPhoto(PluginID, [](sample::Photo& photo) { return photo.Configure() ? LMF_OK : 1; });
}

LMF_EXPORT int __stdcall MaskPlugin(int PluginID, LMF_BOOL ShowCase) {
  return OnPhoto(PluginID, [ShowCase](sample::Photo& photo) {
    photo.Mask((ShowCase & 0xFF) != 0);
    return LMF_OK;
  });
}

LMF_EXPORT int __stdcall AlphaOutPlugin(int PluginID, int Level) {
  return OnPhoto(PluginID, [Level](sample::Photo& photo) {
    photo.AlphaOut(Level);
    return LMF_OK;
  });
}

LMF_EXPORT void __stdcall ChangePluginListNum(int PluginID, int NewIndex) {
  try {
    if (sample::Photo* photo = Find(PluginID)) photo->Renumber(NewIndex);
  } catch (...) {
    // The section could not be written (no memory): the next change writes it.
  }
}

// The host asks for it right after InitPlugin and at any time later: a map
// lookup and a member read, nothing that can throw.
LMF_EXPORT HWND __stdcall GetPluginWindow(int PluginID) {
  sample::Photo* photo = Find(PluginID);
  return photo ? photo->Window() : nullptr;
}

// The samples do nothing when the host is activated or loses activation.
LMF_EXPORT void __stdcall SetPluginAppActive(void) {}
LMF_EXPORT void __stdcall SetPluginAppDeActive(void) {}

}  // extern "C"

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    sample::g_module = instance;
    DisableThreadLibraryCalls(instance);
  }
  return TRUE;
}
