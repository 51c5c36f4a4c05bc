#include "ipc/host_messages.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <stdexcept>

#include "settings/UntPub.h"
#include "settings/config.h"
#include "settings/message_boxes.h"
#include "settings/text.h"
#include "themes/theme.h"
#include "widgets/discovery.h"
#include "widgets/running_photos.h"
#include "widgets/theme_file.h"

namespace lmf {

std::string ExtractTagValue(const std::string& text, const std::string& openTag, const std::string& closeTag) {
  std::size_t open = text.find(openTag);
  if (open == std::string::npos) return std::string();
  std::size_t begin = open + openTag.size();
  std::size_t close = text.find(closeTag, begin);
  if (close == std::string::npos) return std::string();
  return text.substr(begin, close - begin);
}

std::string CopyDataText(const char* data, std::size_t cbData) {
  if (!data || cbData == 0) return std::string();
  const void* zero = std::memchr(data, '\0', cbData);
  std::size_t length = zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - data) : cbData;
  return std::string(data, length);
}

bool IsDownloadRequest(const std::string& text) { return text.find("<hd>") != std::string::npos; }

DownloadRequest ParseDownloadRequest(const std::string& text) {
  const std::string hd = ExtractTagValue(text, "<hd>", "</hd>");
  std::int32_t handle = 0;
  if (!ParseInt(hd, handle)) throw std::runtime_error("'" + hd + "' is not a valid integer value");
  DownloadRequest request;
  // Window handles travel as 32-bit numbers; widening keeps the sign, as the
  // system does when it turns such a number back into a handle.
  request.notifyWnd = static_cast<WindowHandle>(static_cast<std::intptr_t>(handle));
  request.filePath = ExtractTagValue(text, "<filepath>", "</filepath>");
  request.url = ExtractTagValue(text, "<rssurl>", "</rssurl>");
  request.callbackFlag = StrToIntDef(ExtractTagValue(text, "<callbackflag>", "</callbackflag>"), 0);
  return request;
}

void HostMessages::RefreshWidgets() { RescanInstalledPlugins(*ports_.files, app_, installed_); }

bool HostMessages::IsTaskbarCreated(unsigned msg) const {
  return app_.TaskbarMessage != 0 && msg == app_.TaskbarMessage;
}

void HostMessages::TaskbarCreated() {
  const bool trayWasVisible = ports_.tray->Visible();
  ports_.tray->SetVisible(false);
  try {
    SaveConfig(ports_, app_, cfg_);
  } catch (...) {
    // The host keeps running after a failed save, so it keeps its icon too.
    ports_.tray->SetVisible(trayWasVisible);
    throw;
  }
  SaveTheme(photos_, themeFile_, desk_, cfg_.curThemeName, false);
  photos_.StopAll();
  ports_.process->Terminate();
}

std::intptr_t HostMessages::QueryEndSession() {
  try {
    SaveConfig(ports_, app_, cfg_);
  } catch (const std::exception& e) {
    ShowException(*ports_.prompts, e.what());
    return 1;
  }
  // A photo that faults while told its place must not keep the session open.
  try {
    SaveTheme(photos_, themeFile_, desk_, cfg_.curThemeName, true);
  } catch (const std::exception& e) {
    ShowException(*ports_.prompts, e.what());
  } catch (...) {
    TraceIgnored(ports_, "Saving the theme at the end of the session");
  }
  ports_.process->Terminate();
  return 1;
}

void HostMessages::SaveAndHide() {
  SaveConfig(ports_, app_, cfg_);
  std::exception_ptr photoFault;
  try {
    SaveTheme(photos_, themeFile_, desk_, cfg_.curThemeName, true);
  } catch (...) {
    photoFault = std::current_exception();
  }
  ports_.tray->SetVisible(false);
  if (photoFault) std::rethrow_exception(photoFault);
}

void HostMessages::CloseRequest(std::uintptr_t wParam, std::intptr_t lParam) {
  // A request that names no photo is our own wake-up for those waiting.
  const int i = RequestedPosition(photos_, wParam);
  if (i < 0) {
    RunPendingCloses();
    return;
  }
  const TPluginDllInfo* photo = photos_.List()[static_cast<std::size_t>(i)].get();
  // A photo that sends its close request, or whose own modal loop (its
  // settings dialog, a message box) took the request from the queue, is still
  // inside its own code: stopping it now would unload its DLL under it. The
  // request waits, bound to the photo and not to its number, which may change
  // meanwhile, and is carried out once the photo's code has returned.
  if (ports_.windows->PhotoCodeMayBeRunning()) {
    if (!photos_.WaitingToClose(photo)) {
      photos_.WaitToClose(photo);
      ports_.windows->Post(app_.MainWindowHandle, WM_HOST_CLOSEPHOTO, kWakePendingCloses, lParam);
    }
    return;
  }
  photos_.StopWaiting(photo);
  ClosePhoto(photos_, wParam);
}

void HostMessages::RunPendingCloses() {
  // Each removal calls into widgets and may let messages run: take one at a
  // time, and stop while a photo's code is on the stack again.
  while (photos_.AnyWaitingToClose() && !ports_.windows->PhotoCodeMayBeRunning()) {
    const int position = photos_.PositionOf(photos_.TakeWaitingClose());
    if (position >= 0) ClosePhoto(photos_, 100 + static_cast<std::uintptr_t>(position));
  }
}

bool HostMessages::HostMessage(unsigned msg, std::uintptr_t wParam, std::intptr_t lParam) {
  switch (msg) {
    case WM_HOST_CLOSEPHOTO: CloseRequest(wParam, lParam); return true;
    case WM_HOST_CLONEPHOTO: ClonePhoto(photos_, themeFile_, wParam); return true;
    case WM_HOST_RESERVED: return true;
    case WM_HOST_REFRESHWIDGETS: RefreshWidgets(); return true;
    case WM_HOST_SAVEANDHIDE: SaveAndHide(); return true;
    case WM_HOST_SHOWTRAYICON: ports_.tray->SetVisible(true); return true;
    default: return false;
  }
}

bool ShowWindowRequest(bool show, int status) {
  // Only a parent that closes may hide or show us through the system.
  return !(show && status == kShowParentClosing);
}

void HostMessages::ActivateApp(bool active) {
  // Raised only: a program in the background never takes the foreground
  // from the one the user chose (a full-screen game above all).
  if (!active) ports_.windows->BringToTop(app_.MainWindowHandle, false);
}

void HostMessages::HostCopyData(const char* data, std::size_t cbData) {
  const std::string text = CopyDataText(data, cbData);
  if (IsDownloadRequest(text)) {
    DownloadRequest request = ParseDownloadRequest(text);
    try {
      // A request whose thread cannot be started is dropped without a word.
      ports_.downloads->Start(request);
    } catch (...) {
      TraceIgnored(ports_, "Starting a download thread");
    }
    return;
  }
  if (!text.empty() && ports_.files->Exists(text)) {
    RefreshWidgets();
    ShowMsgBox(*ports_.prompts, BoxOwner::Application, "Photo skin install succeed.", kBoxInformation);
  }
}

}  // namespace lmf
