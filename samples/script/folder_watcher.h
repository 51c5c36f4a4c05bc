// Watches a script widget's skin folder (and the folders below it) on a
// thread of its own and posts `message` to a window when a change asks for
// the script to restart (reload_events.h decides). Stopped and joined
// before the widget's DLL can be unloaded.
#pragma once

#include <windows.h>

#include <string>

namespace sample {

class FolderWatcher {
 public:
  FolderWatcher() = default;
  ~FolderWatcher() { Stop(); }
  FolderWatcher(const FolderWatcher&) = delete;
  FolderWatcher& operator=(const FolderWatcher&) = delete;

  bool Start(const std::wstring& folder, HWND notify, UINT message);
  void Stop();

 private:
  static DWORD WINAPI Run(void* self);

  HANDLE folder_ = INVALID_HANDLE_VALUE;
  HANDLE stop_ = nullptr;
  HANDLE thread_ = nullptr;
  HWND notify_ = nullptr;
  UINT message_ = 0;
};

}  // namespace sample
