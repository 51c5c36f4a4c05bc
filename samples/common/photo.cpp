/*
 * Runs one photo from start to exit: its layered window, its drawing, its saved section, its menu
 * and its settings dialog. Start restores or seeds the state, makes the window and draws it. From
 * then on WndProc hands each message to Handle, which moves the photo, opens the menu or passes
 * the message to the derived class. Redraw has Paint fill a DIB kept in memory, and Push sends
 * that DIB to the screen, so a change of opacity needs no new painting. Menus and message boxes
 * run inside RunModal, because Exit may come while they are open.
 */
#include "photo.h"

#include <windowsx.h>
#include <wincodec.h>
#include <wtsapi32.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "com.h"
#include "lumifold_section.h"
#include "settings_ids.h"

namespace sample {

// DllMain sets this; window classes, dialogs and the DLL's own path are looked up with it.
HMODULE g_module = nullptr;

namespace {

// Zero is left out because TrackPopupMenu returns it when nothing was chosen. An id not listed
// here goes to Command, so a derived class needs other numbers for its own items.
enum : UINT { kSettingsCommand = 1, kCloneCommand = 2, kCloseCommand = 3 };

// A window's DPI where the system tells it (Windows 10 and later), else the
// screen's. Looked up at run time: the photo also runs on older systems.
UINT WindowDpi(HWND wnd) {
  using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
  // The static makes this lookup happen once; a null result is kept too and leads to the screen's
  // DPI below.
  static auto fn = reinterpret_cast<GetDpiForWindowFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
  if (fn && wnd) {
    UINT dpi = fn(wnd);
    // Zero means the call failed for this window, so the screen's value serves instead.
    if (dpi) return dpi;
  }
  HDC screen = GetDC(nullptr);
  UINT dpi = static_cast<UINT>(GetDeviceCaps(screen, LOGPIXELSX));
  ReleaseDC(nullptr, screen);
  // 96 DPI is a scale of 1, the neutral choice when the device reports nothing.
  return dpi ? dpi : 96;
}

// Windows made while this lives are per-monitor DPI aware, whatever the host
// process is: the photo scales itself and stays crisp on every monitor.
class PerMonitorDpiScope {
 public:
  // Tries the newer awareness context first and the older one when the system refuses it. The call
  // returns the previous context, or null on failure, so a null old_ after both tries means
  // nothing changed and nothing is to be restored.
  PerMonitorDpiScope() {
    using SetContextFn = DPI_AWARENESS_CONTEXT(WINAPI*)(DPI_AWARENESS_CONTEXT);
    set_ = reinterpret_cast<SetContextFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "SetThreadDpiAwarenessContext")));
    if (set_) {
      old_ = set_(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
      if (!old_) old_ = set_(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE);
    }
  }
  ~PerMonitorDpiScope() {
    if (set_ && old_) set_(old_);
  }

 private:
  DPI_AWARENESS_CONTEXT(WINAPI* set_)(DPI_AWARENESS_CONTEXT) = nullptr;
  DPI_AWARENESS_CONTEXT old_ = nullptr;
};

// What a photo that asked to be cloned leaves for its copy: the host starts
// the copy from this DLL, as new, 20 pixels right of and below the saved
// place, and the copy takes the same look and settings.
struct CloneSeed {
  // True from the Clone command until a new photo starts at exactly `at`; that start clears it, so
  // one seed serves one copy.
  bool set = false;
  POINT at{};
  BYTE alpha = 255;
  SIZE logical{};
  Settings settings;
} g_cloneSeed;

// Keys typed in a modeless dialog reach the host's message loop, which does
// not know our dialogs: a message hook of this thread hands them to
// IsDialogMessage, so Tab, Enter and Esc work as in any dialog.
HHOOK g_keyHook = nullptr;
// The hook is installed while this list has an entry and removed with the last one.
std::vector<HWND> g_dialogs;

LRESULT CALLBACK DialogKeysHook(int code, WPARAM wParam, LPARAM lParam) {
  // Only messages being taken off the queue count: one merely peeked at comes by again, and its
  // key would be handled twice.
  if (code >= 0 && wParam == PM_REMOVE) {
    MSG* msg = reinterpret_cast<MSG*>(lParam);
    if (msg->message >= WM_KEYFIRST && msg->message <= WM_KEYLAST) {
      for (HWND dlg : g_dialogs) {
        if ((msg->hwnd == dlg || IsChild(dlg, msg->hwnd)) && IsDialogMessageW(dlg, msg)) {
          // The key is used up, so the host's loop gets an empty message in its place. Leaving the
          // loop at once also matters because Enter or Esc may just have closed the dialog and
          // erased it from g_dialogs, which spoils the iteration.
          msg->message = WM_NULL;
          break;
        }
      }
    }
  }
  return CallNextHookEx(g_keyHook, code, wParam, lParam);
}

void AddDialog(HWND dlg) {
  g_dialogs.push_back(dlg);
  // The hook covers this thread alone, so dialogs must be created on the thread that calls here.
  if (!g_keyHook) g_keyHook = SetWindowsHookExW(WH_GETMESSAGE, DialogKeysHook, nullptr, GetCurrentThreadId());
}

void RemoveDialog(HWND dlg) {
  g_dialogs.erase(std::remove(g_dialogs.begin(), g_dialogs.end(), dlg), g_dialogs.end());
  if (g_dialogs.empty() && g_keyHook) {
    UnhookWindowsHookEx(g_keyHook);
    g_keyHook = nullptr;
  }
}

// Carries the question into the monitor enumeration and the answer back out.
struct ReachSearch {
  RECT rect;
  int grip;
  bool found;
};

// The overlap must reach the grip in both directions, or the rectangle's full side where that is
// shorter. With a grip of 32, a window 170 wide needs 32 pixels showing, and one 20 wide needs all
// 20.
BOOL CALLBACK FindReachableMonitor(HMONITOR monitor, HDC, RECT*, LPARAM data) {
  auto* s = reinterpret_cast<ReachSearch*>(data);
  MONITORINFO mi{};
  mi.cbSize = sizeof mi;
  RECT overlap;
  if (GetMonitorInfoW(monitor, &mi) && IntersectRect(&overlap, &s->rect, &mi.rcWork) &&
      overlap.right - overlap.left >= std::min<LONG>(s->grip, s->rect.right - s->rect.left) &&
      overlap.bottom - overlap.top >= std::min<LONG>(s->grip, s->rect.bottom - s->rect.top)) {
    s->found = true;
    // FALSE ends the enumeration: one monitor is enough.
    return FALSE;
  }
  return TRUE;
}

// Whether a useful piece of the rectangle lies on some monitor's work area:
// enough to see the photo and take hold of it.
bool ReachableOnScreen(const RECT& r, int grip) {
  ReachSearch search{r, grip, false};
  EnumDisplayMonitors(nullptr, nullptr, FindReachableMonitor, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

}  // namespace

// Converts from the system's ANSI code page in two passes, one to measure and one to fill. Empty
// text returns early because the API treats a length of zero as an error. As the length is passed
// explicitly, no terminator is counted or written.
std::wstring Widen(const std::string& s) {
  if (s.empty()) return std::wstring();
  int n = MultiByteToWideChar(CP_ACP, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_ACP, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}

// The reverse of Widen; a character the ANSI code page lacks comes out as that page's default
// character, so a round trip can lose text.
std::string Narrow(const std::wstring& w) {
  if (w.empty()) return std::string();
  int n = WideCharToMultiByte(CP_ACP, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
  std::string s(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_ACP, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr, nullptr);
  return s;
}

const Gdiplus::FontFamily& UiFontFamily() {
  // The search runs on the first call only, and the family found is kept for all later labels.
  static const Gdiplus::FontFamily* family = [] {
    for (const wchar_t* name : {L"Segoe UI", L"Tahoma", L"DejaVu Sans", L"Arial"}) {
      auto* f = new Gdiplus::FontFamily(name);
      if (f->IsAvailable()) return static_cast<const Gdiplus::FontFamily*>(f);
      delete f;
    }
    // None of the named fonts is installed, so GDI+ supplies its generic one.
    return Gdiplus::FontFamily::GenericSansSerif();
  }();
  return *family;
}

void DrawLabel(Gdiplus::Graphics& g, const std::wstring& text, float emPixels, INT style, const Gdiplus::RectF& box,
              const Gdiplus::StringFormat& format, const Gdiplus::Brush& brush) {
  // The size is in pixels, so callers apply the DPI scale themselves, as the clock does with 13 *
  // scale.
  Gdiplus::Font font(&UiFontFamily(), emPixels, style, Gdiplus::UnitPixel);
  g.DrawString(text.c_str(), static_cast<INT>(text.size()), &font, box, &format, &brush);
}

// The bitmap does not copy: it draws straight into pixels_, so that vector must not be resized
// while the bitmap lives. Each side is at least 1, which keeps a zero or negative size from making
// an empty buffer.
Layer::Layer(int width, int height)
    : size_{std::max(width, 1), std::max(height, 1)},
      pixels_(static_cast<size_t>(size_.cx) * static_cast<size_t>(size_.cy), 0u),
      bitmap_(std::make_unique<Gdiplus::Bitmap>(size_.cx, size_.cy, size_.cx * 4, PixelFormat32bppPARGB,
                                                reinterpret_cast<BYTE*>(pixels_.data()))) {}

// `part` is in the layer's coordinates, and `at` is where its top left corner lands in the target.
void Layer::CopyTo(uint32_t* to, SIZE toSize, POINT at, RECT part) const {
  // Clipped to the layer, then to the target.
  RECT own{0, 0, size_.cx, size_.cy};
  RECT from;
  if (!IntersectRect(&from, &part, &own)) return;
  // Cutting the part's left or top edge moves the landing point by as much. A part from -5 to 10
  // placed at 0 becomes 0 to 10 placed at 5.
  at.x += from.left - part.left;
  at.y += from.top - part.top;
  LONG left = std::max<LONG>(at.x, 0), top = std::max<LONG>(at.y, 0);
  LONG right = std::min<LONG>(at.x + (from.right - from.left), toSize.cx);
  LONG bottom = std::min<LONG>(at.y + (from.bottom - from.top), toSize.cy);
  if (left >= right || top >= bottom) return;
  size_t count = static_cast<size_t>(right - left);
  for (LONG y = top; y < bottom; ++y) {
    // Maps the target row and column back into the layer. With at.y = -3 the first visible row is
    // y = 0, which reads row from.top + 3.
    const uint32_t* src = pixels_.data() + static_cast<size_t>(from.top + y - at.y) * static_cast<size_t>(size_.cx) +
                          (from.left + left - at.x);
    std::memcpy(to + static_cast<size_t>(y) * static_cast<size_t>(toSize.cx) + left, src, count * 4);
  }
}

// Unlike the part in CopyTo, `clip` is in the target's coordinates, so a caller can pass the area
// being redrawn as it is.
void Layer::BlendOnto(uint32_t* to, SIZE toSize, POINT at, const RECT& clip) const {
  RECT placed{at.x, at.y, at.x + size_.cx, at.y + size_.cy}, target{0, 0, toSize.cx, toSize.cy}, area;
  if (!IntersectRect(&area, &placed, &clip) || !IntersectRect(&area, &area, &target)) return;
  for (LONG y = area.top; y < area.bottom; ++y) {
    const uint32_t* src = pixels_.data() + static_cast<size_t>(y - at.y) * static_cast<size_t>(size_.cx);
    uint32_t* dst = to + static_cast<size_t>(y) * static_cast<size_t>(toSize.cx);
    for (LONG x = area.left; x < area.right; ++x) {
      // Pixels are premultiplied, with alpha in the top byte. A clear pixel leaves the target
      // alone and an opaque one replaces it, so only soft edges and translucent areas need the
      // arithmetic.
      uint32_t s = src[x - at.x], a = s >> 24;
      if (a == 0) continue;
      if (a == 255) {
        dst[x] = s;
        continue;
      }
      // Each channel: source + destination * (1 - source alpha), rounded.
      uint32_t d = dst[x], out = 0;
      for (int shift = 0; shift < 32; shift += 8) {
        // Divides by 255 with rounding and without a division. For d = 200 and a = 128: c = 200 *
        // 127 + 128 = 25528, c >> 8 = 99, and (25528 + 99) >> 8 = 100, where the exact value is
        // 99.6.
        uint32_t c = ((d >> shift) & 0xFF) * (255 - a) + 128;
        // The cap at 255 keeps a sum that is too large from spilling into the next channel.
        out |= std::min<uint32_t>(((s >> shift) & 0xFF) + ((c + (c >> 8)) >> 8), 255u) << shift;
      }
      dst[x] = out;
    }
  }
}

// Goes clockwise from the top left corner; GDI+ joins one arc to the next with a straight line,
// which makes the sides. The corner radius is half of `diameter`.
void AddRoundedRect(Gdiplus::GraphicsPath& path, const Gdiplus::RectF& r, float diameter) {
  const float d = diameter;
  path.AddArc(r.X, r.Y, d, d, 180, 90);
  path.AddArc(r.X + r.Width - d, r.Y, d, d, 270, 90);
  path.AddArc(r.X + r.Width - d, r.Y + r.Height - d, d, d, 0, 90);
  path.AddArc(r.X, r.Y + r.Height - d, d, d, 90, 90);
  path.CloseFigure();
}

// COM must already be on for the calling thread; DecodePicture sees to that with a ComScope. The
// outcome starts as Unreadable, so each early return reports a failure unless it sets something
// more exact.
DecodedPicture DecodePixels(const std::wstring& path, const std::function<SIZE(UINT, UINT)>& fit) {
  DecodedPicture out;
  out.outcome = PictureOutcome::Unreadable;
  Com<IWICImagingFactory> factory;
  Com<IWICBitmapDecoder> decoder;
  Com<IWICBitmapFrameDecode> frame;
  Com<IWICFormatConverter> converter;
  if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                              reinterpret_cast<void**>(&factory))))
    return out;
  if (FAILED(factory->CreateDecoderFromFilename(path.c_str(), nullptr, GENERIC_READ, WICDecodeMetadataCacheOnDemand,
                                                &decoder))) {
    // Tells a file that is not there from one that is there but cannot be decoded.
    if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) out.outcome = PictureOutcome::Missing;
    return out;
  }
  UINT width = 0, height = 0;
  if (FAILED(decoder->GetFrame(0, &frame)) || FAILED(frame->GetSize(&width, &height)) || width == 0 || height == 0)
    return out;
  // The header alone tells the size: a picture over the bound costs nothing.
  if (static_cast<unsigned long long>(width) * height > kMaxPicturePixels) {
    out.outcome = PictureOutcome::TooLarge;
    return out;
  }
  // The last source in the chain: the frame itself, or the scaler over it when the size changes.
  IWICBitmapSource* source = frame.get();
  Com<IWICBitmapScaler> scaler;
  SIZE size = fit(width, height);
  // The wanted size is held between 1 and the picture's own, so a picture is never enlarged and a
  // side rounded down to 0 still gets one pixel.
  UINT w = std::clamp(static_cast<UINT>(std::max<LONG>(size.cx, 1)), 1u, width);
  UINT h = std::clamp(static_cast<UINT>(std::max<LONG>(size.cy, 1)), 1u, height);
  if (w != width || h != height) {
    if (FAILED(factory->CreateBitmapScaler(&scaler)) ||
        FAILED(scaler->Initialize(frame.get(), w, h, WICBitmapInterpolationModeFant)))
      return out;
    source = scaler.get();
    width = w;
    height = h;
  }
  // Premultiplied 32-bit pixels are what GDI+ calls PARGB, so the result can be copied into a
  // bitmap or blended without another conversion.
  if (FAILED(factory->CreateFormatConverter(&converter)) ||
      FAILED(converter->Initialize(source, GUID_WICPixelFormat32bppPBGRA, WICBitmapDitherTypeNone, nullptr, 0.0,
                                   WICBitmapPaletteTypeCustom)))
    return out;
  try {
    out.pixels.resize(static_cast<size_t>(width) * height);
  } catch (const std::bad_alloc&) {
    return out;  // no room for even the scaled picture: it cannot be read
  }
  // WIC decodes, scales and converts only as pixels are asked for, so a damaged file may fail as
  // late as here. The buffer is then emptied, and no half-read picture gets out.
  if (FAILED(converter->CopyPixels(nullptr, width * 4, width * 4 * height, reinterpret_cast<BYTE*>(out.pixels.data())))) {
    out.pixels.clear();
    return out;
  }
  out.width = width;
  out.height = height;
  out.outcome = PictureOutcome::Shown;
  return out;
}

// Returns null for any failure. The COM scope spans the whole decode, so the interfaces inside
// DecodePixels are released before COM is turned off.
std::unique_ptr<Gdiplus::Bitmap> DecodePicture(const std::wstring& path, UINT maxSide) {
  ComScope com;
  DecodedPicture picture = DecodePixels(path, [maxSide](UINT width, UINT height) {
    if (std::max(width, height) <= maxSide) return SIZE{static_cast<LONG>(width), static_cast<LONG>(height)};
    // The longer side becomes maxSide and the shape is kept: 4000 x 3000 with a limit of 1000
    // gives k = 0.25 and 1000 x 750.
    double k = static_cast<double>(maxSide) / std::max(width, height);
    return SIZE{static_cast<LONG>(width * k), static_cast<LONG>(height * k)};
  });
  if (picture.outcome != PictureOutcome::Shown) return nullptr;
  const INT width = static_cast<INT>(picture.width), height = static_cast<INT>(picture.height);
  auto bitmap = std::make_unique<Gdiplus::Bitmap>(width, height, PixelFormat32bppPARGB);
  Gdiplus::Rect all(0, 0, width, height);
  Gdiplus::BitmapData data{};
  if (bitmap->GetLastStatus() != Gdiplus::Ok ||
      bitmap->LockBits(&all, Gdiplus::ImageLockModeWrite, PixelFormat32bppPARGB, &data) != Gdiplus::Ok)
    return nullptr;
  // Copied row by row because the bitmap's stride is its own and need not equal width * 4.
  for (INT y = 0; y < height; ++y)
    std::memcpy(static_cast<BYTE*>(data.Scan0) + static_cast<ptrdiff_t>(y) * data.Stride,
                picture.pixels.data() + static_cast<size_t>(y) * picture.width, picture.width * 4);
  bitmap->UnlockBits(&data);
  return bitmap;
}

Photo::Photo(const wchar_t* className, SIZE logicalSize, UINT classStyle)
    : className_(className), classStyle_(classStyle), logical_(logicalSize) {}

// GDI does not delete a bitmap that is selected into a device context, so the original one goes
// back in first. The window is not handled here: Exit destroys it.
Photo::~Photo() {
  if (memDc_) {
    SelectObject(memDc_, oldBitmap_);
    DeleteDC(memDc_);
  }
  if (bitmap_) DeleteObject(bitmap_);
}

// The slash is kept, so a file name can be appended directly; a path without a slash gives an
// empty string.
std::string Photo::WidgetFolder() const {
  size_t slash = info_.iniPath.find_last_of("\\/");
  return slash == std::string::npos ? std::string() : info_.iniPath.substr(0, slash + 1);
}

// Settings are loaded before the window exists, so its first size, place and drawing already
// follow them. On false the caller still has to call Exit, as InitPlugin does.
bool Photo::Start(const StartInfo& info) {
  info_ = info;
  saved_ = {info.left, info.top};
  // A photo just added starts afresh at the host's place (a clone with its
  // original's settings); one of the theme comes back as it was saved.
  if (!info.isNew) {
    ReadSection();
  } else if (g_cloneSeed.set && g_cloneSeed.at.x == info.left && g_cloneSeed.at.y == info.top) {
    // Cleared before use, so a later photo added at the same place does not inherit these
    // settings.
    g_cloneSeed.set = false;
    alpha_ = g_cloneSeed.alpha;
    logical_ = g_cloneSeed.logical;
    Load([](const char* key, const char* def) {
      for (const auto& [k, v] : g_cloneSeed.settings)
        if (k == key) return v;
      // A key the original did not save falls back to the default its reader asked for.
      return std::string(def);
    });
  }

  WNDCLASSW wc{};
  wc.style = classStyle_;
  wc.lpfnWndProc = WndProc;
  wc.hInstance = g_module;
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.lpszClassName = className_;
  RegisterClassW(&wc);  // once per DLL; later calls fail harmlessly
  {
    PerMonitorDpiScope dpiAware;
    // Owned by the host's hidden application window, and a tool window: no
    // taskbar button, not in Alt+Tab.
    wnd_ = CreateWindowExW(WS_EX_LAYERED | WS_EX_TOOLWINDOW, className_, className_, WS_POPUP, saved_.x, saved_.y,
                           logical_.cx, logical_.cy, IsWindow(info.app) ? info.app : nullptr, nullptr, g_module, this);
  }
  if (!wnd_) return false;
  // The DPI is known only now that the window stands on a monitor. It was created with the logical
  // size, and PlaceOnScreen gives it the size in pixels.
  dpi_ = WindowDpi(wnd_);
  WTSRegisterSessionNotification(wnd_, NOTIFY_FOR_THIS_SESSION);
  PlaceOnScreen();
  // Drawn before it is shown, so the window appears with its picture.
  Redraw();
  ShowWindow(wnd_, SW_SHOWNOACTIVATE);
  SaveSection();
  Started();
  // Showing the window already sent WM_WINDOWPOSCHANGED. Until this flag is set, that handler does
  // not call LiveChanged, so the derived class hears of it first after Started has run.
  started_ = true;
  LiveChanged();
  return true;
}

// May be called again: Exiting runs once, and the dialog and window are skipped when already gone.
// With exited_ set, SaveSection writes nothing more and a RunModal still on the stack returns
// false.
void Photo::Exit() {
  if (!exited_) Exiting();
  exited_ = true;
  CloseDialog();
  if (wnd_) {
    WTSUnRegisterSessionNotification(wnd_);
    DestroyWindow(wnd_);  // its timers go with it
  }
}

// The dialog is modeless and there is one per photo: a second request brings the open one to the
// front.
bool Photo::Configure() {
  if (dialog_) {
    SetForegroundWindow(dialog_);
    return true;
  }
  dialog_ = CreateDialogParamW(g_module, MAKEINTRESOURCEW(IDD_SETTINGS), wnd_, DialogProc,
                               reinterpret_cast<LPARAM>(this));
  if (!dialog_) return false;
  AddDialog(dialog_);
  ShowWindow(dialog_, SW_SHOW);
  SetForegroundWindow(dialog_);
  return true;
}

void Photo::Mask(bool showCase) {
  // The show case's overlay is an ordinary window shown right after this
  // call: above every such window is where a topmost one stays.
  SetWindowPos(wnd_, showCase ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

// Level 0 shows the photo at its own opacity and 255 hides it fully. A fade only pushes the
// finished picture again; LiveChanged is called just when the photo becomes fully faded or stops
// being so, not at each step.
void Photo::AlphaOut(int level) {
  fade_ = std::clamp(level, 0, 255);
  bool faded = fade_ >= 255;
  Push();
  if (faded != faded_) {
    faded_ = faded;
    LiveChanged();
  }
}

// Changes the window and the saved size but paints nothing; the bitmap takes the new size at the
// next Redraw.
void Photo::Resize(SIZE logical) {
  if (logical.cx == logical_.cx && logical.cy == logical_.cy) return;
  logical_ = logical;
  if (wnd_)
    SetWindowPos(wnd_, nullptr, 0, 0, Px(logical_.cx), Px(logical_.cy), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  SaveSection();
}

void Photo::SetOpacity(BYTE alpha) {
  if (alpha == alpha_) return;
  alpha_ = alpha;
  Push();
  SaveSection();
}

void Photo::Renumber(int newIndex) {
  info_.index = newIndex;
  // The host erased every photo section before telling us.
  SaveSection();
}

// Screen coordinates at the time the current message was posted. The signed macros matter, since a
// monitor left of or above the primary one has negative coordinates.
POINT Photo::MessagePoint() {
  DWORD pos = GetMessagePos();
  return {GET_X_LPARAM(pos), GET_Y_LPARAM(pos)};
}

// Combines the user's opacity with the host's fade, rounding down: alpha 200 at fade 128 gives 200
// * 127 / 255 = 99.
BYTE Photo::ShownAlpha() const { return static_cast<BYTE>(alpha_ * (255 - fade_) / 255); }

void Photo::ReadSection() {
  std::string theme = lmf_section::ThemeFilePath(info_.appPath, info_.themeName);
  std::string section = lmf_section::SectionName(info_.index);
  lmf_section::SavedPlace state;
  if (lmf_section::ReadSavedPlace(theme, section, state)) {
    alpha_ = static_cast<BYTE>(state.alpha);
    saved_ = {state.left, state.top};
    // A size typed in by hand is kept within reason.
    if (state.width >= 16 && state.width <= 2000 && state.height >= 16 && state.height <= 2000)
      logical_ = {state.width, state.height};
  }
  // Runs even when no place was saved, so the derived class still gets its keys or their defaults.
  Load([&](const char* key, const char* def) { return lmf_section::ReadKey(theme, section, key, def); });
}

void Photo::SaveSection() const {
  // A call that arrives after Exit, say from a menu loop still unwinding, must not write the
  // section again.
  if (exited_) return;
  std::string theme = lmf_section::ThemeFilePath(info_.appPath, info_.themeName);
  char dllPath[MAX_PATH] = {};
  GetModuleFileNameA(g_module, dllPath, MAX_PATH);
  const char* dllName = std::strrchr(dllPath, '\\');
  lmf_section::SavedPlace place;
  place.alpha = alpha_;
  // The chosen place is written, not where the window stands now: PlaceOnScreen may have moved it
  // for the time being.
  place.left = saved_.x;
  place.top = saved_.y;
  place.width = logical_.cx;
  place.height = logical_.cy;
  auto info = [&](const char* key, const char* def) { return lmf_section::ReadKey(info_.iniPath, "Info", key, def); };
  Settings keys = {
      {LMF_KEY_WIDGET_INI_PATH, lmf_section::RelativeToApp(info_.appPath, info_.iniPath)},
      {LMF_KEY_NAME, info("Name", "unknow")},
      {LMF_KEY_AUTHOR, info("Author", "unknow")},
      {LMF_KEY_NOTES, info("Notes", " ")},
      {LMF_KEY_VERSION, info("Version", "100")},
      {LMF_KEY_DLL_NAME, dllName ? dllName + 1 : dllPath},
      {LMF_KEY_FORM_STATE, lmf_section::FormState(place)},
  };
  // The derived class's own keys follow the common ones in the same section.
  for (auto& own : Save()) keys.push_back(std::move(own));
  lmf_section::WriteSection(theme, lmf_section::SectionName(info_.index), keys);
  lmf_section::ForgetCachedProfile(theme);
}

// Also what gives the window its size in pixels, so it matters even when the saved place is on
// screen.
void Photo::PlaceOnScreen() {
  if (!wnd_) return;
  RECT r{saved_.x, saved_.y, saved_.x + Px(logical_.cx), saved_.y + Px(logical_.cy)};
  if (!ReachableOnScreen(r, Px(32))) {
    // The saved place is off every screen (a monitor unplugged, a lower
    // resolution): show the photo in the nearest work area, and keep the
    // saved place, so it comes back there when that screen does.
    MONITORINFO mi{};
    mi.cbSize = sizeof mi;
    if (GetMonitorInfoW(MonitorFromRect(&r, MONITOR_DEFAULTTONEAREST), &mi)) {
      const RECT& work = mi.rcWork;
      LONG w = r.right - r.left, h = r.bottom - r.top;
      // The far edge is pulled in first and the near edge wins last. In a work area from 0 to
      // 1920, a window 170 wide saved at 2500 lands at 1750; one wider than the area starts at its
      // left edge.
      LONG x = std::max(work.left, std::min(r.left, work.right - w));
      LONG y = std::max(work.top, std::min(r.top, work.bottom - h));
      r = {x, y, x + w, y + h};
    }
  }
  SetWindowPos(wnd_, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

// Null draws everything. A given part is in window pixels, and Paint is then clipped to it while
// the rest of the bitmap keeps what it had.
void Photo::Redraw(const RECT* part) {
  if (!wnd_) return;
  SIZE size{Px(logical_.cx), Px(logical_.cy)};
  if (!memDc_) {
    memDc_ = CreateCompatibleDC(nullptr);
    if (!memDc_) return;
  }
  if (!bitmap_ || size.cx != bitmapSize_.cx || size.cy != bitmapSize_.cy) {
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = size.cx;
    bi.bmiHeader.biHeight = -size.cy;  // top-down
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(memDc_, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap) return;
    // The new bitmap goes in before the old one is deleted, since a selected bitmap cannot be.
    // Only the first swap returns the context's original bitmap, which the destructor needs back.
    HGDIOBJ previous = SelectObject(memDc_, bitmap);
    if (bitmap_) {
      DeleteObject(bitmap_);
    } else {
      oldBitmap_ = previous;
    }
    bitmap_ = bitmap;
    bits_ = bits;
    bitmapSize_ = size;
    // A new bitmap holds no picture yet, so the next drawing must be a whole one, whatever part
    // was asked for.
    drawn_ = false;
  }
  // A part of a picture that was never drawn whole, or of another size,
  // would show stale pixels: then all of it is drawn.
  RECT whole{0, 0, size.cx, size.cy};
  bool partial = part && drawn_ && IntersectRect(&changed_, part, &whole);
  if (!partial) {
    if (part && drawn_) return;  // the part lies outside the window
    changed_ = whole;
  }
  // GDI batches its calls; they must be finished before the bitmap's memory is touched directly.
  GdiFlush();
  auto* pixels = static_cast<uint32_t*>(bits_);
  // Back to fully transparent, as painting adds to what is there and soft edges would grow darker
  // with each redraw.
  for (LONG y = changed_.top; y < changed_.bottom; ++y)
    std::memset(pixels + static_cast<size_t>(y) * static_cast<size_t>(size.cx) + changed_.left, 0,
                static_cast<size_t>(changed_.right - changed_.left) * 4);
  {
    // GDI+ draws straight into the DIB's memory, alpha included.
    Gdiplus::Bitmap surface(size.cx, size.cy, size.cx * 4, PixelFormat32bppPARGB, static_cast<BYTE*>(bits_));
    Gdiplus::Graphics g(&surface);
    g.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
    g.SetPixelOffsetMode(Gdiplus::PixelOffsetModeHalf);
    g.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBicubic);
    g.SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAliasGridFit);
    if (partial)
      g.SetClip(Gdiplus::Rect(changed_.left, changed_.top, changed_.right - changed_.left, changed_.bottom - changed_.top));
    // The scale is 1 at 96 DPI and 1.5 at 144.
    Paint(g, size.cx, size.cy, static_cast<float>(dpi_) / 96.0f);
  }
  // Set only after Paint has returned: if it throws on a new bitmap, the next Redraw draws
  // everything again.
  drawn_ = true;
  Push(partial ? &changed_ : nullptr);
}

// Sends the bitmap as it is, with the current opacity over each pixel's own alpha. Without a part
// the whole window is updated.
void Photo::Push(const RECT* part) {
  if (!wnd_ || !memDc_ || !bitmap_) return;
  POINT origin{0, 0};
  BLENDFUNCTION blend{AC_SRC_OVER, 0, ShownAlpha(), AC_SRC_ALPHA};
  // Only the part that changed goes to the screen.
  UPDATELAYEREDWINDOWINFO update{};
  update.cbSize = sizeof update;
  update.psize = &bitmapSize_;
  update.hdcSrc = memDc_;
  update.pptSrc = &origin;
  update.pblend = &blend;
  update.dwFlags = ULW_ALPHA;
  update.prcDirty = part;
  // The full update also steps in when the partial one fails.
  if (!part || !UpdateLayeredWindowIndirect(wnd_, &update))
    UpdateLayeredWindow(wnd_, nullptr, nullptr, &bitmapSize_, memDc_, &origin, 0, &blend, ULW_ALPHA);
}

// False means Exit came during the loop. The local pointer may then have been the last owner, so
// the caller must not touch the photo any more.
bool Photo::RunModal(const std::function<void()>& loop) {
  // Keeps this object alive should ExitPlugin come while the loop runs;
  // ExitPlugin then also keeps the DLL loaded (exports.cpp).
  std::shared_ptr<Photo> keep = shared_from_this();
  ++modal_;
  loop();
  --modal_;
  return !exited_;
}

bool Photo::Warn(HWND owner, const wchar_t* text) {
  return RunModal([&] { MessageBoxW(owner, text, L"Settings", MB_OK | MB_ICONWARNING); });
}

void Photo::ShowMenu(POINT screen) {
  HMENU menu = CreatePopupMenu();
  if (!menu) return;
  AddCommands(menu);
  AppendMenuW(menu, MF_STRING, kSettingsCommand, L"Settings...");
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(menu, MF_STRING, kCloneCommand, L"Clone");
  AppendMenuW(menu, MF_STRING, kCloseCommand, L"Close");
  UINT chosen = 0;
  // Copied because Exit clears wnd_ while the menu is open, and the steps after the menu still
  // need the handle.
  HWND wnd = wnd_;
  bool alive = RunModal([&] {
    // The documented dance: foreground first, so a click elsewhere closes
    // the menu, and a message after it, so a second menu opens at once.
    SetForegroundWindow(wnd);
    // The choice comes back as the return value and no WM_COMMAND is sent, so it is handled below,
    // once the modal loop is over.
    chosen = static_cast<UINT>(
        TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, screen.x, screen.y, 0, wnd, nullptr));
    PostMessageW(wnd, WM_NULL, 0, 0);
    DestroyMenu(menu);
  });
  if (!alive) return;
  // The host is asked by posted messages: while handling them it calls our
  // ExitPlugin and frees this DLL, which must not happen under our feet.
  WPARAM self = static_cast<WPARAM>(info_.index + 100);
  switch (chosen) {
    case 0: break;
    case kSettingsCommand: Configure(); break;
    case kCloneCommand:
      g_cloneSeed.set = true;
      // Has to match the place the host gives the copy, or Start ignores the seed. A photo saved
      // at 300, 200 leaves 320, 220.
      g_cloneSeed.at = {saved_.x + 20, saved_.y + 20};
      g_cloneSeed.alpha = alpha_;
      g_cloneSeed.logical = logical_;
      // Taken before the message is posted, so the copy gets the settings as they are now, not as
      // last written.
      g_cloneSeed.settings = Save();
      PostMessageW(info_.host, WM_HOST_CLONEPHOTO, self, 0);
      break;
    case kCloseCommand: PostMessageW(info_.host, WM_HOST_CLOSEPHOTO, self, 0); break;
    default: Command(chosen); break;
  }
}

void Photo::CloseDialog() {
  if (!dialog_) return;
  HWND dlg = dialog_;
  // Cleared first, so a call that comes in while the window is being destroyed finds nothing to
  // close.
  dialog_ = nullptr;
  RemoveDialog(dlg);
  DestroyWindow(dlg);
}

void Photo::SetLocked(bool locked) {
  // A repeated notice changes nothing, so LiveChanged is not called twice for the same state.
  if (locked == locked_) return;
  locked_ = locked;
  LiveChanged();
}

LRESULT CALLBACK Photo::WndProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NCCREATE) {
    auto* self = static_cast<Photo*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    SetWindowLongPtrW(wnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    // Set here because messages reach Handle before CreateWindowExW has returned, and Handle uses
    // wnd_.
    self->wnd_ = wnd;
  }
  auto* self = reinterpret_cast<Photo*>(GetWindowLongPtrW(wnd, GWLP_USERDATA));
  // Messages that come before WM_NCCREATE or after WM_NCDESTROY have no photo to go to.
  if (!self) return DefWindowProcW(wnd, msg, wParam, lParam);
  if (msg == WM_NCDESTROY) {
    // The window's last message: the link is cut on both sides, so neither uses the other after
    // this.
    SetWindowLongPtrW(wnd, GWLP_USERDATA, 0);
    self->wnd_ = nullptr;
    return DefWindowProcW(wnd, msg, wParam, lParam);
  }
  // Nothing may leave a window procedure; the photo goes on as it was.
  try {
    return self->Handle(msg, wParam, lParam);
  } catch (...) {
    return DefWindowProcW(wnd, msg, wParam, lParam);
  }
}

// The derived class's Message sees only what has no case here; a message handled above never
// reaches it.
LRESULT Photo::Handle(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_LBUTTONDOWN:
      pressed_ = true;
      dragging_ = false;
      // Where the pointer was when the button went down, not where it is by
      // the time we get to it.
      pressAt_ = MessagePoint();
      {
        RECT r;
        GetWindowRect(wnd_, &r);
        // Together with pressAt_ this fixes the start of the drag. Each move is reckoned from it
        // in screen coordinates, since client coordinates would shift along with the window.
        pressWindow_ = {r.left, r.top};
      }
      SetCapture(wnd_);
      return 0;
    case WM_MOUSEMOVE:
      if (pressed_) {
        POINT now = MessagePoint();
        LONG dx = now.x - pressAt_.x, dy = now.y - pressAt_.y;
        // A small jitter still counts as a click. Once past the system's threshold the drag stays
        // on, even if the pointer comes back to where it began.
        if (!dragging_ && (std::abs(dx) > GetSystemMetrics(SM_CXDRAG) || std::abs(dy) > GetSystemMetrics(SM_CYDRAG)))
          dragging_ = true;
        if (dragging_)
          SetWindowPos(wnd_, nullptr, pressWindow_.x + dx, pressWindow_.y + dy, 0, 0,
                       SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      }
      return 0;
    case WM_LBUTTONUP:
      if (pressed_) {
        // Kept in a local because ReleaseCapture sends WM_CAPTURECHANGED at once, and that clears
        // both flags.
        bool dragged = dragging_;
        pressed_ = dragging_ = false;
        ReleaseCapture();
        if (dragged) {
          // The user chose this place: it is the saved one from now on.
          RECT r;
          GetWindowRect(wnd_, &r);
          saved_ = {r.left, r.top};
          SaveSection();
        } else {
          Click({GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        }
      }
      return 0;
    case WM_CAPTURECHANGED:
      // Capture lost in the middle of a drag ends it: the window stays where it is, but the saved
      // place is not changed.
      pressed_ = dragging_ = false;
      return 0;
    case WM_RBUTTONUP: {
      POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      ClientToScreen(wnd_, &at);
      ShowMenu(at);
      return 0;
    }
    case WM_CONTEXTMENU:
      // Only the keyboard is served here, with the menu at the photo's corner; the mouse has its
      // own case above.
      if (lParam == -1) {  // Shift+F10 or the menu key
        RECT r;
        GetWindowRect(wnd_, &r);
        ShowMenu({r.left, r.top});
      }
      return 0;
    case WM_DISPLAYCHANGE:
      PlaceOnScreen();
      return 0;
    case WM_SETTINGCHANGE:
      if (wParam == SPI_SETWORKAREA) PlaceOnScreen();
      return 0;
    case WM_DPICHANGED: {
      // Both halves of wParam hold the same DPI. The place is the one the system suggests, the
      // size comes from the logical size, and the saved place stays as it was.
      dpi_ = HIWORD(wParam);
      const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
      SetWindowPos(wnd_, nullptr, suggested->left, suggested->top, Px(logical_.cx), Px(logical_.cy),
                   SWP_NOZORDER | SWP_NOACTIVATE);
      Redraw();
      return 0;
    }
    case WM_WINDOWPOSCHANGED: {
      // Hidden, a photo draws nothing and runs no timer.
      UINT flags = reinterpret_cast<const WINDOWPOS*>(lParam)->flags;
      // With neither flag set the message is about a move or resize, and the old state stands.
      bool hidden = (flags & SWP_HIDEWINDOW) ? true : (flags & SWP_SHOWWINDOW) ? false : hidden_;
      if (hidden != hidden_) {
        hidden_ = hidden;
        if (started_) LiveChanged();
      }
      return DefWindowProcW(wnd_, msg, wParam, lParam);
    }
    case WM_WTSSESSION_CHANGE:
      if (wParam == WTS_SESSION_LOCK) SetLocked(true);
      if (wParam == WTS_SESSION_UNLOCK) SetLocked(false);
      return 0;
    case WM_MOUSEACTIVATE:
      // A click works without taking the focus from the window the user is in.
      return MA_NOACTIVATE;
    default: {
      LRESULT result = 0;
      if (Message(msg, wParam, lParam, result)) return result;
      return DefWindowProcW(wnd_, msg, wParam, lParam);
    }
  }
}

INT_PTR CALLBACK Photo::DialogProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  // The photo's pointer arrives with this message only, so it is stored for the later ones;
  // anything earlier finds null and is left to the system.
  if (msg == WM_INITDIALOG) SetWindowLongPtrW(dlg, DWLP_USER, lParam);
  auto* self = reinterpret_cast<Photo*>(GetWindowLongPtrW(dlg, DWLP_USER));
  if (!self) return FALSE;
  try {
    switch (msg) {
      case WM_INITDIALOG:
        // Rounded to the nearest percent: 128 gives (12800 + 127) / 255 = 50, and 50 is turned
        // back into (12750 + 50) / 100 = 128 on OK.
        SetDlgItemInt(dlg, IDC_OPACITY, static_cast<UINT>((self->alpha_ * 100 + 127) / 255), FALSE);
        self->DialogInit(dlg);
        return TRUE;
      case WM_COMMAND: {
        int id = LOWORD(wParam);
        if (id == IDOK) {
          BOOL ok = FALSE;
          UINT percent = GetDlgItemInt(dlg, IDC_OPACITY, &ok, FALSE);
          if (!ok || percent < 20 || percent > 100) {
            // On false the photo has exited while the warning was open, so neither `self` nor the
            // dialog may be used.
            if (!self->Warn(dlg, L"The opacity is a number from 20 to 100.")) return TRUE;
            SetFocus(GetDlgItem(dlg, IDC_OPACITY));
            return TRUE;
          }
          // The derived class can refuse its input; the dialog then stays open and the opacity is
          // not yet changed.
          if (!self->DialogApply(dlg)) return TRUE;
          // Set directly rather than through SetOpacity, so one save and one redraw below cover
          // the opacity and the derived class's settings together.
          self->alpha_ = static_cast<BYTE>((percent * 255 + 50) / 100);
          self->CloseDialog();
          self->SaveSection();
          self->Redraw();
        } else if (id == IDCANCEL) {
          // Esc arrives here too, by way of IsDialogMessage; what was typed is dropped.
          self->CloseDialog();
        } else {
          self->DialogCommand(dlg, id);
        }
        return TRUE;
      }
      default:
        return FALSE;
    }
  } catch (...) {
    return FALSE;
  }
}

}  // namespace sample
