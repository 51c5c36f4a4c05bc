// The application on Win32: the hidden tool window, the instance mutex,
// the main window of class TfrmMainLMF and the message loop.
#pragma once

#include <windows.h>

#include <memory>
#include <optional>
#include <string>

#include "adapters/win32/handles.h"
#include "adapters/win32/gallery_win32.h"
#include "adapters/win32/options_window_win32.h"
#include "platform/ports.h"

namespace lmf {
struct Host;
}

namespace lmf::win32 {

class Win32Application : public Application {
 public:
  // The main window's messages go to `host`'s handlers and to the form.
  Win32Application(HINSTANCE instance, Host& host) : instance_(instance), host_(host) {}
  WindowHandle CreateAppWindow() override;
  bool CreateInstanceMutex(const std::string& name, bool& existed) override;
  void CloseInstanceMutex() override;
  std::shared_ptr<void> LockPackageInstall() override;
  WindowHandle CreateMainWindow(MainForm& form) override;
  void StartTimer(WindowHandle wnd, unsigned id, unsigned milliseconds) override;
  int Run() override;
  // The controls of the main window, which doubles as the options window.
  Win32OptionsWindow& Options() { return options_; }
  // The gallery's window takes its keys in the message loop.
  void SetGallery(Win32Gallery* gallery) { gallery_ = gallery; }

 private:
  // The window of class TfrmMainLMF: its message map and procedure.
  class MainWindow {
   public:
    MainWindow() = default;
    MainWindow(Host& host, MainForm& form, Win32OptionsWindow& options)
        : host_(&host), form_(&form), options_(&options) {}
    static LRESULT CALLBACK WndProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);

   private:
    // A handler's answer to its message; none when the default handling follows.
    using Answer = std::optional<LRESULT>;
    struct Route {
      UINT msg;
      Answer (*handle)(MainWindow& w, HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);
    };
    static const Route kMessageMap[];
    // The handlers the map gives more than one message.
    static Answer HostMessage(MainWindow& w, HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);
    static Answer ColoursChanged(MainWindow& w, HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);
    static Answer DisplaysChanging(MainWindow& w, HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);

    LRESULT Handle(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);
    Host* host_ = nullptr;
    MainForm* form_ = nullptr;
    Win32OptionsWindow* options_ = nullptr;
  };

  HINSTANCE instance_;
  Host& host_;
  Win32OptionsWindow options_;
  Win32Gallery* gallery_ = nullptr;
  MainWindow mainWindow_;
  HWND appWnd_ = nullptr;  // lives as long as the process
  KernelHandle mutex_;
};

}  // namespace lmf::win32
