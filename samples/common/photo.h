// What the four sample widgets share: one photo is one layered window drawn
// with GDI+, dragged with the left button, with a right-click menu, a
// settings dialog and its own section in the theme file. A sample derives
// from Photo, draws itself in Paint and adds its commands and settings.
//
// Built from the SDK header and Windows alone, as any widget author would.
#pragma once

#include <windows.h>
#include <gdiplus.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "lumifold_widget.h"

namespace sample {

// The widget DLL's own module handle, set in DllMain.
extern HMODULE g_module;

// The photo's own keys of its theme section, beside the ones the host reads.
using Settings = std::vector<std::pair<std::string, std::string>>;

std::wstring Widen(const std::string& s);
std::string Narrow(const std::wstring& s);
// The sans-serif face the system has: Segoe UI, else Tahoma, else DejaVu Sans
// (Wine without its own fonts), else GDI+'s own.
const Gdiplus::FontFamily& UiFontFamily();
// Pictures with more pixels than this are not decoded at all: a small file
// can declare a huge picture, and some decoders hold all of it in memory
// before a scaler sees a row. 50 million pixels is more than any camera of
// today takes, and still fits in the memory of a 32-bit host.
constexpr unsigned long long kMaxPicturePixels = 50000000;
enum class PictureOutcome { Pending, Shown, Missing, TooLarge, Unreadable };
struct DecodedPicture {
  PictureOutcome outcome = PictureOutcome::Pending;
  UINT width = 0, height = 0;
  std::vector<uint32_t> pixels;  // premultiplied BGRA, top-down rows
};
// Decodes a PNG or JPEG file with WIC into premultiplied 32-bit pixels (the
// file is not kept open), scaled down first to the size `fit` gives for the
// picture's own size (never up). Shown, or why not. COM must be initialised
// on the calling thread.
DecodedPicture DecodePixels(const std::wstring& path, const std::function<SIZE(UINT width, UINT height)>& fit);
// As DecodePixels, into a bitmap of its own, scaled down when a side is
// larger than `maxSide`. Null when the picture is not shown.
std::unique_ptr<Gdiplus::Bitmap> DecodePicture(const std::wstring& path, UINT maxSide);
// The rectangle `r` with corners rounded to circles of `diameter`, added to
// `path` as one closed figure.
void AddRoundedRect(Gdiplus::GraphicsPath& path, const Gdiplus::RectF& r, float diameter);
// Text in `box` in the UI face, `emPixels` high, antialiased.
void DrawLabel(Gdiplus::Graphics& g, const std::wstring& text, float emPixels, INT style, const Gdiplus::RectF& box,
              const Gdiplus::StringFormat& format, const Gdiplus::Brush& brush);

// A picture drawn once and afterwards only copied, which costs next to
// nothing: top-down rows of premultiplied BGRA pixels that GDI+ draws into
// like any bitmap.
class Layer {
 public:
  Layer(int width, int height);
  int Width() const { return size_.cx; }
  int Height() const { return size_.cy; }
  bool Fits(int width, int height) const { return size_.cx == width && size_.cy == height; }
  Gdiplus::Bitmap* Bitmap() { return bitmap_.get(); }
  uint32_t* Pixels() { return pixels_.data(); }
  // Copies `part` of the layer to the rows of `to` (`toSize` pixels), its
  // top left corner at `at`; clipped to both.
  void CopyTo(uint32_t* to, SIZE toSize, POINT at, RECT part) const;
  // Lays the whole layer over `to` (source over, premultiplied), its top
  // left corner at `at`, changing only the pixels within `clip`.
  void BlendOnto(uint32_t* to, SIZE toSize, POINT at, const RECT& clip) const;
  // Copies the rectangle `part` to the same place of `to`.
  void CopyTo(uint32_t* to, SIZE toSize, const RECT& part) const { CopyTo(to, toSize, {part.left, part.top}, part); }

 private:
  SIZE size_;
  std::vector<uint32_t> pixels_;
  std::unique_ptr<Gdiplus::Bitmap> bitmap_;
};

// What InitPlugin was given, copied: the host's texts live only for the call.
struct StartInfo {
  HWND app = nullptr;  // the host's hidden application window
  HWND host = nullptr;
  std::string appPath, iniPath, themeName;
  int index = 0;
  bool isNew = false;
  int left = 200, top = 200;
};

class Photo : public std::enable_shared_from_this<Photo> {
 public:
  virtual ~Photo();
  Photo(const Photo&) = delete;
  Photo& operator=(const Photo&) = delete;

  // The exports land here (see exports.cpp).
  bool Start(const StartInfo& info);
  void Exit();
  bool Configure();  // false when the dialog cannot be shown
  void Mask(bool showCase);
  void AlphaOut(int level);
  void Renumber(int newIndex);
  // Inside a menu or a system dialog of ours: the host may stop us meanwhile.
  bool InModal() const { return modal_ > 0; }
  // The photo's one top-level window (GetPluginWindow); null before Start
  // made it and once it is destroyed.
  HWND Window() const { return wnd_; }

  // The first id of a sample's own menu commands.
  static constexpr UINT kFirstOwnCommand = 100;

 protected:
  // `classStyle` adds to the window class's styles (CS_DBLCLKS for a photo
  // that tells double clicks apart).
  Photo(const wchar_t* className, SIZE logicalSize, UINT classStyle = 0);

  // Draws the picture onto a surface of `width` x `height` pixels, cleared
  // to full transparency where it is to be drawn: all of it, or the part a
  // Redraw(part) named (Changed(); `g` is clipped to it, and the rest holds
  // the picture as it was). `scale` is the window's DPI / 96.
  virtual void Paint(Gdiplus::Graphics& g, int width, int height, float scale) = 0;
  // The sample's own keys, read at start and written with the section.
  virtual void Load(const std::function<std::string(const char* key, const char* def)>& read) {}
  virtual Settings Save() const { return {}; }
  // The window exists and shows the saved state.
  virtual void Started() {}
  // ExitPlugin: the last moment to write the section.
  virtual void Exiting() {}
  // Whether anyone can see the photo changed (screen locked, faded out,
  // started): samples that animate start and stop their timers here.
  virtual void LiveChanged() {}
  // Own commands of the right-click menu, ids from kFirstOwnCommand.
  virtual void AddCommands(HMENU menu) {}
  virtual void Command(UINT id) {}
  // A left click that did not become a drag, in window pixels.
  virtual void Click(POINT at) {}
  // Messages the base does not handle (timers, answers from the host).
  virtual bool Message(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) { return false; }
  // The settings dialog (resource IDD_SETTINGS of the sample): fill its own
  // controls, take them (false keeps the dialog open), act on its buttons.
  virtual void DialogInit(HWND dlg) {}
  virtual bool DialogApply(HWND dlg) { return true; }
  virtual void DialogCommand(HWND dlg, int id) {}

  HWND Host() const { return info_.host; }
  const StartInfo& Info() const { return info_; }
  // The folder of our FRIMLET.ini, with a trailing backslash.
  std::string WidgetFolder() const;
  // Whether anyone can see the photo: shown, not faded out, the screen not
  // locked.
  bool Live() const { return wnd_ && !locked_ && !faded_ && !hidden_; }
  // Draws the picture again and shows it. With `part` (window pixels), only
  // that part is drawn again and handed to the system: what did not change
  // is neither drawn nor copied.
  void Redraw(const RECT* part = nullptr);
  // Within Paint: the part being drawn, and the surface's own pixels, for a
  // sample that copies Layers onto it.
  const RECT& Changed() const { return changed_; }
  uint32_t* Pixels() const { return static_cast<uint32_t*>(bits_); }
  // Writes our theme section from the current state.
  void SaveSection() const;
  // The photo's size at 96 dpi; a new size resizes the window (drawn again
  // by the next Redraw) and is saved.
  SIZE LogicalSize() const { return logical_; }
  void Resize(SIZE logical);
  // Opacity 0-255 as the theme keeps it; a new one is shown and saved.
  BYTE Opacity() const { return alpha_; }
  void SetOpacity(BYTE alpha);
  // Runs a modal loop (menu, system dialog). When the host stopped the photo
  // meanwhile it returns false: the caller must return at once.
  bool RunModal(const std::function<void()>& loop);
  // A warning box over `owner` (our settings dialog), run as RunModal runs
  // its loop. False when the host stopped the photo meanwhile: the caller
  // returns at once and touches nothing of the photo, which may be gone.
  bool Warn(HWND owner, const wchar_t* text);

 private:
  static LRESULT CALLBACK WndProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);
  static INT_PTR CALLBACK DialogProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT Handle(UINT msg, WPARAM wParam, LPARAM lParam);
  void ReadSection();
  void PlaceOnScreen();
  void Push(const RECT* part = nullptr);
  void ShowMenu(POINT screen);
  void CloseDialog();
  void SetLocked(bool locked);
  int Px(int logical) const { return MulDiv(logical, dpi_, 96); }
  BYTE ShownAlpha() const;
  // The pointer's screen position when the message being handled was made.
  static POINT MessagePoint();

  const wchar_t* className_;
  UINT classStyle_ = 0;
  StartInfo info_;
  HWND wnd_ = nullptr;
  HWND dialog_ = nullptr;
  // The place the user chose, as the theme keeps it. The window may stand
  // elsewhere while that place is off every screen.
  POINT saved_{200, 200};
  SIZE logical_;
  BYTE alpha_ = 255;
  int fade_ = 0;
  UINT dpi_ = 96;
  bool locked_ = false;
  bool faded_ = false;
  bool hidden_ = false;
  bool started_ = false;
  bool exited_ = false;
  int modal_ = 0;
  // Dragging with the left button.
  bool pressed_ = false, dragging_ = false;
  POINT pressAt_{}, pressWindow_{};
  // The drawn picture: a top-down 32-bit premultiplied DIB in a memory DC.
  HDC memDc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ oldBitmap_ = nullptr;
  void* bits_ = nullptr;
  SIZE bitmapSize_{};
  RECT changed_{};
  bool drawn_ = false;  // the surface holds a whole picture of its size
};

// Made by each sample: one new photo.
std::shared_ptr<Photo> CreatePhoto();

}  // namespace sample
