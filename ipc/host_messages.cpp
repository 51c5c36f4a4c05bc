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
#include "widgets/lifecycle.h"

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

namespace {

void RefreshWidgets(Program& p) {
  RescanInstalledPlugins(p);
}

}  // namespace

bool IsTaskbarCreated(const Program& p, unsigned msg) { return p.app.TaskbarMessage != 0 && msg == p.app.TaskbarMessage; }

void TaskbarCreated(Program& p) {
  const bool trayWasVisible = p.ports.tray->Visible();
  p.ports.tray->SetVisible(false);
  try {
    SaveConfig(p);
  } catch (...) {
    // The host keeps running after a failed save, so it keeps its icon too.
    p.ports.tray->SetVisible(trayWasVisible);
    throw;
  }
  SaveTheme(p, p.cfg.curThemeName, false);
  StopAllPlugins(p);
  p.ports.process->Terminate();
}

std::intptr_t QueryEndSession(Program& p) {
  try {
    SaveConfig(p);
  } catch (const std::exception& e) {
    ShowException(*p.ports.prompts, e.what());
    return 1;
  }
  // A photo that faults while told its place must not keep the session open.
  try {
    SaveTheme(p, p.cfg.curThemeName, true);
  } catch (const std::exception& e) {
    ShowException(*p.ports.prompts, e.what());
  } catch (...) {
    TraceIgnored(p, "Saving the theme at the end of the session");
  }
  p.ports.process->Terminate();
  return 1;
}

namespace {

void SaveAndHide(Program& p) {
  SaveConfig(p);
  std::exception_ptr photoFault;
  try {
    SaveTheme(p, p.cfg.curThemeName, true);
  } catch (...) {
    photoFault = std::current_exception();
  }
  p.ports.tray->SetVisible(false);
  if (photoFault) std::rethrow_exception(photoFault);
}

void CloseRequest(Program& p, std::uintptr_t wParam, std::intptr_t lParam) {
  // A request that names no photo is our own wake-up for those waiting.
  const int i = RequestedPosition(p, wParam);
  if (i < 0) {
    RunPendingCloses(p);
    return;
  }
  const TPluginDllInfo* photo = p.lists.RunningPluginList[static_cast<std::size_t>(i)].get();
  auto& pending = p.pendingCloses;
  const bool waiting = std::find(pending.begin(), pending.end(), photo) != pending.end();
  // A photo that sends its close request, or whose own modal loop (its
  // settings dialog, a message box) took the request from the queue, is still
  // inside its own code: stopping it now would unload its DLL under it. The
  // request waits, bound to the photo and not to its number, which may change
  // meanwhile, and is carried out once the photo's code has returned.
  if (p.ports.windows->PhotoCodeMayBeRunning()) {
    if (!waiting) {
      pending.push_back(photo);
      p.ports.windows->Post(p.app.MainWindowHandle, WM_HOST_CLOSEPHOTO, kWakePendingCloses, lParam);
    }
    return;
  }
  if (waiting) pending.erase(std::find(pending.begin(), pending.end(), photo));
  ClosePhoto(p, wParam);
}

}  // namespace

void RunPendingCloses(Program& p) {
  // Each removal calls into widgets and may let messages run: take one at a
  // time, and stop while a photo's code is on the stack again.
  while (!p.pendingCloses.empty() && !p.ports.windows->PhotoCodeMayBeRunning()) {
    const TPluginDllInfo* photo = p.pendingCloses.front();
    p.pendingCloses.erase(p.pendingCloses.begin());
    const auto& running = p.lists.RunningPluginList;
    auto found = std::find_if(running.begin(), running.end(), [&](const auto& rec) { return rec.get() == photo; });
    if (found == running.end()) continue;
    ClosePhoto(p, 100 + static_cast<std::uintptr_t>(found - running.begin()));
  }
}

bool HostMessage(Program& p, unsigned msg, std::uintptr_t wParam, std::intptr_t lParam) {
  switch (msg) {
    case WM_HOST_CLOSEPHOTO: CloseRequest(p, wParam, lParam); return true;
    case WM_HOST_CLONEPHOTO: ClonePhoto(p, wParam); return true;
    case WM_HOST_RESERVED: return true;
    case WM_HOST_REFRESHWIDGETS: RefreshWidgets(p); return true;
    case WM_HOST_SAVEANDHIDE: SaveAndHide(p); return true;
    case WM_HOST_SHOWTRAYICON: p.ports.tray->SetVisible(true); return true;
    default: return false;
  }
}

bool ShowWindowRequest(bool show, int status) {
  // Only a parent that closes may hide or show us through the system.
  return !(show && status == kShowParentClosing);
}

void ActivateApp(Program& p, bool active) {
  if (!active) p.ports.windows->BringToTop(p.app.MainWindowHandle);
}

void HostCopyData(Program& p, const char* data, std::size_t cbData) {
  const std::string text = CopyDataText(data, cbData);
  if (IsDownloadRequest(text)) {
    DownloadRequest request = ParseDownloadRequest(text);
    try {
      // A request whose thread cannot be started is dropped without a word.
      p.ports.downloads->Start(request);
    } catch (...) {
      TraceIgnored(p, "Starting a download thread");
    }
    return;
  }
  if (!text.empty() && p.ports.files->Exists(text)) {
    RefreshWidgets(p);
    ShowMsgBox(*p.ports.prompts, BoxOwner::Application, "Photo skin install succeed.", kBoxInformation);
  }
}

}  // namespace lmf
