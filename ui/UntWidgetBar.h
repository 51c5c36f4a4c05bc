// The main form: hidden host window, options window, owner of the tray icon
// and the hot keys. Its window's own messages (creation, show, close, the
// timer) come here; the host messages and the options window's controls go
// straight to their handlers.
#pragma once

#include "platform/ports.h"
#include "startup/host.h"

namespace lmf {

// The timer tmAlarm: every tick trims the working set of the process, and
// carries out the close requests still waiting.
inline constexpr unsigned kTrimTimerId = 1;
inline constexpr unsigned kTrimTimerMs = 50;

struct TrayCommand;

class TfrmMainLMF : public MainForm, public RunningListView, public TrayEvents, public HotKeyEvents {
 public:
  explicit TfrmMainLMF(Host& p) : p_(p) { p_.photos.SetView(this); }
  ~TfrmMainLMF() override;
  TfrmMainLMF(const TfrmMainLMF&) = delete;
  TfrmMainLMF& operator=(const TfrmMainLMF&) = delete;

  void FormCreate(WindowHandle self) override;
  bool FormShowWindow(bool show, int status) override;
  bool FormCloseQuery() override;
  void FormClose() override;
  void tmAlarmTimer() override;
  // The window is being shown: the application's hidden window stays hidden.
  void FormShow();
  void HandleException(const std::string& text) override;
  void RunningListChanged() override;
  void PhotoTipsChanged() override;

  // The tray menu's "Exit".
  void nExitClick();

  // The tray icon and its menu (tray_icon.cpp).
  void coolty1Click() override;
  void coolty1DblClick() override;
  void coolty1MouseDown(MouseButton button) override;
  // Runs the handler of the chosen item of the tray menu.
  void TrayMenuClick(const TrayCommand& command);
  // The right button opens the tray menu at the cursor.
  void OpenTrayMenu(MouseButton button);

  // The global hot keys (hotkeys.cpp).
  void HKM_mainHotKeyPressed(int hotKey, int index) override;

  Host& program() { return p_; }

 private:
  Host& p_;
};

}  // namespace lmf
