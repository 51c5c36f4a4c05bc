// The options window's controls on Win32.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <string>
#include <vector>

#include "adapters/win32/handles.h"
#include "platform/ports.h"

namespace lmf::win32 {

// The options window's controls, built on the main window before its
// FormCreate runs: two pages without visible tabs above the bottom panel
// with "OK" and "Cancel". The layout numbers are at 96 dpi and scaled by the
// window's DPI.
class Win32OptionsWindow : public OptionsWindow {
 public:
  Win32OptionsWindow() = default;
  ~Win32OptionsWindow() override;
  Win32OptionsWindow(const Win32OptionsWindow&) = delete;
  Win32OptionsWindow& operator=(const Win32OptionsWindow&) = delete;

  // Builds the controls on `main` (inside its WM_CREATE) and sizes and
  // centres it; their events go to `form`.
  void Create(HWND main, MainForm& form);
  // The main window's messages that belong to the controls; true when
  // handled, with `result` as the answer.
  bool HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result);
  // For every message taken from the queue: the form's key preview, then
  // the dialog keys (Tab, Enter for "OK"). True when the message was used.
  bool PreTranslate(MSG& msg);

  bool Shown() override;
  void SelectPage(int page) override;
  int Value(OptionsControl c) override;
  void SetValue(OptionsControl c, int value) override;
  void SetText(OptionsControl c, const std::string& text) override;
  void SetPhotoLines(const std::vector<std::string>& names) override;
  void SetPhotoLineTips(const std::vector<std::string>& tips) override;
  int PhotoLineCount() override;
  void AddButtonBottomLeft(int& x, int& y) override;
  bool ChooseFile(const std::string& title, const std::string& filter, std::string& path) override;

 private:
  HWND Control(OptionsControl c) const;
  int Scale(int v) const;
  void MakeFonts();
  void MakeButtonPictures();
  void Layout();
  // A label at its 96-dpi place, sized to its text.
  void FitLabel(HWND label, int x, int y);
  void DrawPhotoLine(const DRAWITEMSTRUCT& item);
  // The photo list's own messages: its accessible object, and the places
  // of its lines' tool tips as it scrolls.
  static LRESULT CALLBACK PhotoListProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                        DWORD_PTR self);
  void PlaceLineTips();
  // Where the context menu opens from the keyboard: below the selected line,
  // else at the list's corner.
  POINT KeyboardMenuPoint() const;
  // An event from the message loop, where nothing may escape.
  void RaiseFromLoop(OptionsEvent e, int arg = 0, int x = 0, int y = 0);

  HWND main_ = nullptr;
  MainForm* form_ = nullptr;
  HWND pages_[2] = {};
  HWND panel_ = nullptr;
  HWND tooltip_ = nullptr;
  HWND lineTips_ = nullptr;        // the photo lines' tool tips: one tool per line that has one
  std::vector<std::string> tips_;  // by line
  GdiObject font_;
  GdiObject boldFont_;
  std::vector<ImageListOwner> pictures_;  // the buttons' small pictures
  int dpi_ = 96;
  int page_ = 0;
  int sliderPos_ = 0;  // the slider's position the form knows of
  HWND lastFocus_ = nullptr;
};

}  // namespace lmf::win32
