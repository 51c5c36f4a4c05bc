// The main form: hidden host window, options window, owner of the tray icon,
// and the target of every message that reaches the host.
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
  void FormActivateApp(bool active) override;
  std::intptr_t FormQueryEndSession() override;
  bool IsTaskbarCreated(unsigned msg) const override;
  void FormTaskbarCreated() override;
  void HostMessage(unsigned msg, std::uintptr_t wParam, std::intptr_t lParam) override;
  bool FormCloseQuery() override;
  void FormClose() override;
  void tmAlarmTimer() override;
  // The window is being shown: the application's hidden window stays hidden.
  void FormShow();
  void CopyData(const char* data, std::size_t cbData) override;
  void HandleException(const std::string& text) override;
  void RunningListChanged() override;
  void PhotoTipsChanged() override;
  // The options window's controls.
  void OptionsEventRaised(OptionsEvent e, int arg, int x, int y) override;
  PhotoLineDrawing DrawPhotoLine(int index, int left, int top, int right, int bottom, bool selected, bool focused,
                                 int textHeight, bool highContrast) override;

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
