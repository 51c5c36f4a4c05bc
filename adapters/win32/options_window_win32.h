// The options window's controls on Win32.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "adapters/win32/handles.h"
#include "platform/ports.h"

namespace lmf {
struct Host;
}

namespace lmf::win32 {

class Win32OptionsWindow;

// One control of a page at its 96-dpi place, relative to the page. A label
// with no size is sized to its text; kFill reaches the page's right or
// bottom edge; a top of FromBottom(n) lies n pixels above the bottom edge,
// and a height of FillLeaving(n) reaches n pixels above it.
struct ControlLayout {
  const char* cls;
  const char* text;
  int id;
  int x, y, w, h;
  DWORD style;
  DWORD exStyle;
};
inline constexpr int kFill = -1;
constexpr int FromBottom(int n) { return -10000 - n; }
constexpr int FillLeaving(int n) { return -20000 - n; }

// A control's notification (WM_COMMAND's code) and the handler in ui/ it runs.
struct ControlRoute {
  int id;
  int notification;
  void (*handler)(Host& p);
};

// One pane of the options window: a child window of the main window that
// holds its controls, made and placed from its table in the table's order
// (the tab order), and that takes their notifications itself.
class OptionsPage {
 public:
  template <std::size_t N, std::size_t M>
  OptionsPage(Win32OptionsWindow& window, const ControlLayout (&controls)[N], const ControlRoute (&routes)[M])
      : window_(window), controls_(controls), controlCount_(N), routes_(routes), routeCount_(M) {}
  virtual ~OptionsPage() = default;
  OptionsPage(const OptionsPage&) = delete;
  OptionsPage& operator=(const OptionsPage&) = delete;

  // The pane on `main`, then its controls.
  void Create(HWND main, HINSTANCE instance, bool visible);
  HWND Pane() const { return pane_; }
  // The page's control `id`; null when it has none of that id.
  HWND Item(int id) const;
  void SetFont(HFONT font);
  // Places the controls in the pane, now `width` x `height`.
  virtual void Layout(int width, int height);
  // A label of the table again sized to its text.
  void FitLabel(int id);
  // Runs the handler of the notification; false when the page has none for it.
  bool Route(int id, int notification);

 protected:
  // The page's messages besides WM_COMMAND; true when answered with `result`.
  virtual bool Handle(UINT /*msg*/, WPARAM /*wParam*/, LPARAM /*lParam*/, LRESULT& /*result*/) { return false; }
  // Runs once the controls exist.
  virtual void Created() {}

  Win32OptionsWindow& window_;

 private:
  static LRESULT CALLBACK Proc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);
  void FitLabel(const ControlLayout& layout);

  const ControlLayout* controls_;
  std::size_t controlCount_;
  const ControlRoute* routes_;
  std::size_t routeCount_;
  HWND pane_ = nullptr;
};

// The general page: log-on start, the options hot key, the show case's
// transparency and hot key, the tray icon, when the photos hide.
class GeneralPage : public OptionsPage {
 public:
  explicit GeneralPage(Win32OptionsWindow& window);
  void Layout(int width, int height) override;
  // The slider's position as the handlers know it, clamped to 0..255.
  void SetSliderPos(int pos);

 private:
  bool Handle(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
  void Created() override;
  int sliderPos_ = 0;
};

// The photo list page: "Add", "Delete", "Config" and the owner-drawn list of
// the running photos with a tool tip on each line that has one.
class PhotoListPage : public OptionsPage {
 public:
  explicit PhotoListPage(Win32OptionsWindow& window);
  void Layout(int width, int height) override;
  HWND List() const;
  void SetLineTips(const std::vector<std::string>& tips);
  // Where the context menu opens from the keyboard: below the selected line,
  // else at the list's corner.
  POINT KeyboardMenuPoint() const;

 private:
  bool Handle(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
  void Created() override;
  void DrawLine(const DRAWITEMSTRUCT& item);
  // The list's own messages: its accessible object, and the places of its
  // lines' tool tips as it scrolls.
  static LRESULT CALLBACK ListProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR id, DWORD_PTR self);
  void PlaceLineTips();

  HWND buttonTips_ = nullptr;      // "Add New", "Delete", "Config"
  HWND lineTips_ = nullptr;        // one tool per line that has a tip
  std::vector<std::string> tips_;  // by line
};

// The options window's controls, built on the main window before its
// FormCreate runs: two pages without visible tabs above the bottom panel
// with "OK" and "Cancel". Each control's notification goes from its page
// straight to its handler in ui/; the main window hands over only what
// belongs to the window as a whole (the dialog keys, focus, size, DPI).
class Win32OptionsWindow : public OptionsWindow {
 public:
  Win32OptionsWindow();
  ~Win32OptionsWindow() override;
  Win32OptionsWindow(const Win32OptionsWindow&) = delete;
  Win32OptionsWindow& operator=(const Win32OptionsWindow&) = delete;

  // Builds the controls on `main` (inside its WM_CREATE) and sizes and
  // centres it. The handlers run on `host`; an error that escapes one goes
  // to `form`'s top-level error handler.
  void Create(HWND main, Host& host, MainForm& form);

  // The main window's messages that concern the options window; each is
  // true when answered, with `result` as the answer, and false when the
  // default handling follows.
  // WM_COMMAND from the dialog keys: Enter's "OK" or the focused button, Esc.
  bool DialogCommand(int id, int notification, HWND from);
  void Resized() { Layout(); }
  // WM_ACTIVATE: the focus comes back to the control that had it, and shows.
  void Activated(bool active);
  // WM_SETFOCUS: on to that control, else the first one.
  void FocusControl();
  // WM_SETTINGCHANGE, WM_SYSCOLORCHANGE: high contrast may have come or gone.
  void ColoursChanged();
  // WM_DPICHANGED: fonts, pictures and layout at the new DPI, in `suggested`.
  void DpiChanged(int dpi, const RECT& suggested);
  static LRESULT DefaultButton();  // DM_GETDEFID

  // For every message taken from the queue: the form's key preview, then
  // the dialog keys (Tab, Enter for "OK"). True when the message was used.
  bool PreTranslate(MSG& msg);

  bool Shown() override;
  void SelectPage(int page) override;
  int Value(OptionsControl c) override;
  void SetValue(OptionsControl c, int value) override;
  void SetText(OptionsControl c, const std::string& text) override;
  std::string Text(OptionsControl c) override;
  void SetPhotoLines(const std::vector<std::string>& names) override;
  void SetPhotoLineTips(const std::vector<std::string>& tips) override;
  int PhotoLineCount() override;
  void AddButtonBottomLeft(int& x, int& y) override;
  bool ChooseFile(const std::string& title, const std::string& filter, std::string& path) override;

  // For the pages.
  Host& host() { return *host_; }
  MainForm& form() { return *form_; }
  HWND Main() const { return main_; }
  int Scale(int v) const;
  HFONT Font() const { return static_cast<HFONT>(font_.get()); }
  HFONT BoldFont() const { return static_cast<HFONT>(boldFont_.get()); }

 private:
  HWND Control(OptionsControl c) const;
  std::array<OptionsPage*, 3> AllPages() { return {&general_, &photoList_, &panel_}; }
  void MakeFonts();
  void MakeButtonPictures();
  void Layout();
  // A handler run from the message loop, where nothing may escape.
  template <class Handler>
  void RunFromLoop(Handler&& handler);

  HWND main_ = nullptr;
  Host* host_ = nullptr;
  MainForm* form_ = nullptr;
  GeneralPage general_;
  PhotoListPage photoList_;
  OptionsPage panel_;  // "OK" and "Cancel", below either page
  OptionsPage* const pages_[2];
  GdiObject font_;
  GdiObject boldFont_;
  std::vector<ImageListOwner> pictures_;  // the buttons' small pictures
  int dpi_ = 96;
  int page_ = 0;
  HWND lastFocus_ = nullptr;
};

}  // namespace lmf::win32
