#include "ui/UntMask.h"
#include "startup/host.h"

#include <exception>
#include <memory>

#include "settings/message_boxes.h"

namespace lmf {

namespace {

// Tells every photo, in list order, to rise above the overlay or go back.
// A photo that faults is reported like any error that escapes a handler, and
// the others are still told: the overlay must open and close all the same,
// or it would be left on screen. The list may change while a box waits, so
// each position is checked as it comes.
void TellPhotos(Host& p, bool showCase) {
  for (std::size_t i = 0; i < p.photos.List().size(); ++i) {
    TPluginDllInfo* info = p.photos.List()[i].get();
    if (!info) continue;
    try {
      p.photos.ShowCase(*info, showCase);
    } catch (const std::exception& e) {
      ShowException(*p.ports.prompts, e.what());
    }
  }
}

}  // namespace

void TfrmMask::FormCreate() {
  p_.ports.windows->SetToolWindowStyle(p_.app.AppWindowHandle);
  p_.ports.overlay->SetAlpha(p_.cfg.maskAlphaValue & 0xFF);
}

void TfrmMask::FormMouseDown(MouseButton /*button*/) { CloseMask(p_); }

void TfrmMask::FormKeyDown(int key) {
  if (key == kVkEscape) CloseMask(p_);
}

void TfrmMask::FormClose() { p_.MaskShowing = false; }

void ShowMask(Host& p) {
  Overlay& overlay = *p.ports.overlay;
  // Also while one is still starting (a photo's box waits): there is only
  // ever one overlay.
  if (overlay.Exists()) return;
  if (!overlay.Create(std::make_unique<TfrmMask>(p))) return;
  overlay.SetBounds(kMaskLeft, kMaskTop, kMaskWidth, kMaskHeight);
  TellPhotos(p, true);
  // Ended already, from a message handled while a photo's box waited.
  if (!overlay.Exists()) return;
  overlay.Show();
  p.MaskShowing = true;
  p.ports.windows->SetForeground(p.app.AppWindowHandle);
  overlay.Focus();
  p.ports.process->ProcessMessages();
}

void CloseMask(Host& p) {
  Overlay& overlay = *p.ports.overlay;
  if (!overlay.Exists()) {
    p.MaskShowing = false;
    return;
  }
  // A box shown for a photo lets a second click or key through: the photos
  // are told once, and the overlay closed once.
  if (p.MaskClosing) return;
  {
    struct Closing {
      bool& flag;
      ~Closing() { flag = false; }
    } closing{p.MaskClosing = true};
    TellPhotos(p, false);
  }
  if (overlay.Exists()) overlay.Close();
  // Each photo back at its own level: the show case raised them all.
  p.desk.RestoreLevels();
}

}  // namespace lmf
