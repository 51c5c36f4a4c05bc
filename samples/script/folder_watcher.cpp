/*
 * Turns changes in a folder tree into window messages. Start opens the folder and launches a
 * thread whose loop waits for either a batch of changes or the stop event, posting the message
 * when ChangesAskForReload accepts the batch. Stop signals that event, joins the thread and only
 * then closes the handles it uses.
 */
#include "folder_watcher.h"

#include "engine/reload_events.h"

namespace sample {

bool FolderWatcher::Start(const std::wstring& folder, HWND notify, UINT message) {
  Stop();
  notify_ = notify;
  message_ = message;
  // Backup semantics are required to open a directory; overlapped mode lets the thread wait for
  // the stop event too.
  folder_ = CreateFileW(folder.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
  if (folder_ == INVALID_HANDLE_VALUE) return false;
  stop_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (stop_) thread_ = CreateThread(nullptr, 0, &FolderWatcher::Run, this, 0, nullptr);
  if (!thread_) {
    Stop();
    return false;
  }
  return true;
}

// Each handle is checked and reset, so repeated calls and a half-finished Start are fine.
void FolderWatcher::Stop() {
  if (thread_) {
    SetEvent(stop_);
    WaitForSingleObject(thread_, INFINITE);
    CloseHandle(thread_);
    thread_ = nullptr;
  }
  if (stop_) {
    CloseHandle(stop_);
    stop_ = nullptr;
  }
  if (folder_ != INVALID_HANDLE_VALUE) {
    CloseHandle(folder_);
    folder_ = INVALID_HANDLE_VALUE;
  }
}

DWORD WINAPI FolderWatcher::Run(void* param) {
  auto* self = static_cast<FolderWatcher*>(param);
  OVERLAPPED overlapped{};
  overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!overlapped.hEvent) return 1;
  alignas(DWORD) BYTE buffer[16384];
  const DWORD what = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME | FILE_NOTIFY_CHANGE_LAST_WRITE |
                     FILE_NOTIFY_CHANGE_SIZE;
  for (;;) {
    ResetEvent(overlapped.hEvent);
    if (!ReadDirectoryChangesW(self->folder_, buffer, sizeof buffer, TRUE, what, nullptr, &overlapped, nullptr)) break;
    // The stop event comes first: the lowest signalled index wins, so stopping beats a finished
    // read.
    HANDLE waits[2] = {self->stop_, overlapped.hEvent};
    DWORD woke = WaitForMultipleObjects(2, waits, FALSE, INFINITE);
    DWORD bytes = 0;
    if (woke != WAIT_OBJECT_0 + 1) {
      CancelIo(self->folder_);
      // Waits out the cancelled read, which could otherwise still write into this stack's buffer
      // and OVERLAPPED.
      GetOverlappedResult(self->folder_, &overlapped, &bytes, TRUE);
      break;
    }
    if (!GetOverlappedResult(self->folder_, &overlapped, &bytes, FALSE)) break;
    if (script::ChangesAskForReload(buffer, bytes)) PostMessageW(self->notify_, self->message_, 0, 0);
  }
  CloseHandle(overlapped.hEvent);
  return 0;
}

}  // namespace sample
