// The show case: a dark overlay (TfrmMask) with every running photo raised
// above it.
#pragma once

#include "platform/ports.h"
#include "settings/UntPub.h"

namespace lmf {

struct Host;
struct TPluginDllInfo;

inline constexpr int kMaskLeft = 0;
inline constexpr int kMaskTop = 0;
inline constexpr int kMaskWidth = 2000;
inline constexpr int kMaskHeight = 1000;
inline constexpr int kVkEscape = 27;

// The handlers of the overlay window, frmMask; the window owns it.
class TfrmMask : public OverlayEvents {
 public:
  explicit TfrmMask(Host& p) : p_(p) {}
  void FormCreate() override;
  void FormMouseDown(MouseButton button) override;
  void FormKeyDown(int key) override;
  void FormClose() override;

 private:
  Host& p_;
};

// Starts the show case; nothing while one is shown.
void ShowMask(Host& p);
// Ends the show case; nothing while none is shown.
void CloseMask(Host& p);

}  // namespace lmf
