// The show case's overlay on Win32.
#pragma once

#include <windows.h>

#include <memory>
#include <utility>
#include <vector>

#include "adapters/win32/handles.h"
#include "platform/ports.h"
#include "settings/UntPub.h"

namespace lmf::win32 {

// The show case's window, class TfrmMask, owned by the application's hidden
// window so it has no taskbar button.
inline constexpr char kMaskWindowClass[] = "TfrmMask";
// The overlay shows no caption; its window text is its name for screen readers.
inline constexpr char kMaskAccessibleName[] = "Show case";

class Win32Overlay : public Overlay {
 public:
  explicit Win32Overlay(const AppValues& app) : app_(app) {}
  ~Win32Overlay() override;
  Win32Overlay(const Win32Overlay&) = delete;
  Win32Overlay& operator=(const Win32Overlay&) = delete;
  bool Create(std::unique_ptr<OverlayEvents> events) override;
  bool Exists() const override { return wnd_ != nullptr; }
  void SetAlpha(int alpha) override;
  void SetBounds(int left, int top, int width, int height) override;
  void Show() override;
  void Focus() override;
  void Close() override;

 private:
  static LRESULT CALLBACK WndProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT Handle(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);

  const AppValues& app_;
  WindowOwner wnd_;
  std::unique_ptr<OverlayEvents> events_;
  // Closed windows until their release message; each keeps its events
  // object, whose handler may still be running when it closes.
  std::vector<std::pair<WindowOwner, std::unique_ptr<OverlayEvents>>> closing_;
};

}  // namespace lmf::win32
