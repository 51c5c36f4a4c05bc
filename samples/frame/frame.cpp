// Photo frame: one picture (PNG or JPEG, decoded by WIC) in a drawn frame,
// scaled with high-quality filtering. The picture is decoded on a thread of
// its own, scaled down to what the frame shows, and refused when it has more
// pixels than we would ever decode: the host's thread never waits for it. It
// draws only when the picture, its size or its settings change: no timer.
#include <windows.h>
#include <commdlg.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "com.h"
#include "photo.h"
#include "settings_ids.h"

namespace sample {
namespace {

constexpr UINT kChangePicture = Photo::kFirstOwnCommand;
// Posted by the decoding thread to the frame's window: its picture is ready.
constexpr UINT kPictureDecoded = WM_USER + 1;
using Outcome = PictureOutcome;

// The readable line a frame shows in place of a picture it cannot show.
const wchar_t* Placeholder(Outcome outcome) {
  switch (outcome) {
    case Outcome::Missing: return L"No picture";
    case Outcome::TooLarge: return L"Picture too large to show";
    case Outcome::Unreadable: return L"Picture cannot be read";
    default: return L"";
  }
}

// One decode, shared by the frame that asked and the thread that does it:
// the thread fills the result, then marks it done and tells the window,
// unless the frame has gone meanwhile.
struct Decode {
  std::wstring path;
  SIZE want{};  // at least this much of the picture is shown, in pixels
  HWND reply = nullptr;
  std::atomic<bool> done{false}, abandoned{false};
  Outcome outcome = Outcome::Pending;
  UINT width = 0, height = 0;
  std::vector<uint32_t> pixels;  // premultiplied BGRA, top-down rows
};

// Decodes the picture with WIC into premultiplied 32-bit pixels, scaled down
// (Fant filter) to the least size that still covers `want`.
void DecodePicture(Decode& d) {
  DecodedPicture picture = DecodePixels(d.path, [&d](UINT width, UINT height) {
    double k = std::max(static_cast<double>(std::max<LONG>(d.want.cx, 1)) / width,
                        static_cast<double>(std::max<LONG>(d.want.cy, 1)) / height);
    if (k >= 1) return SIZE{static_cast<LONG>(width), static_cast<LONG>(height)};
    return SIZE{static_cast<LONG>(std::ceil(width * k)), static_cast<LONG>(std::ceil(height * k))};
  });
  d.pixels = std::move(picture.pixels);
  d.width = picture.width;
  d.height = picture.height;
  d.outcome = picture.outcome;
}

// The decoding thread. It holds a reference to this DLL from before it
// starts until its last instruction, so the host may stop the frame and
// free the DLL meanwhile: the DLL goes when the thread is done with it.
DWORD WINAPI DecodeThread(void* param) {
  {
    std::unique_ptr<std::shared_ptr<Decode>> job(static_cast<std::shared_ptr<Decode>*>(param));
    Decode& d = **job;
    try {
      ComScope com;
      DecodePicture(d);
    } catch (...) {
      // Out of memory within WIC's wrappers or ours: the frame says the
      // picture cannot be read rather than waiting for it for ever.
      d.outcome = Outcome::Unreadable;
    }
    d.done = true;
    if (!d.abandoned) PostMessageW(d.reply, kPictureDecoded, 0, 0);
  }
  FreeLibraryAndExitThread(g_module, 0);
}

// Starts decoding on a thread of its own; false when no thread could start.
bool StartDecode(const std::shared_ptr<Decode>& job) {
  HMODULE self = nullptr;
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&DecodeThread), &self))
    return false;
  auto param = std::make_unique<std::shared_ptr<Decode>>(job);
  HANDLE thread = CreateThread(nullptr, 0, DecodeThread, param.get(), 0, nullptr);
  if (!thread) {
    FreeLibrary(self);
    return false;
  }
  param.release();  // the thread's now
  CloseHandle(thread);
  return true;
}

// The open dialog's library, loaded the first time a picture is chosen and
// kept (pinned) for the life of the process rather than loaded and unloaded
// with this DLL at every start of the photo: some systems lose a handle each
// time it is unloaded, and most photos never open the dialog at all.
using GetOpenFileNameWFn = BOOL(WINAPI*)(LPOPENFILENAMEW);
GetOpenFileNameWFn OpenDialog() {
  HMODULE module = LoadLibraryW(L"comdlg32.dll");
  if (!module || !GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_PIN, L"comdlg32.dll", &module)) return nullptr;
  FreeLibrary(module);  // the pin keeps it
  return reinterpret_cast<GetOpenFileNameWFn>(reinterpret_cast<void*>(GetProcAddress(module, "GetOpenFileNameW")));
}

// The system's open dialog for pictures; empty when cancelled.
std::string AskForPicture(HWND owner, const std::string& current) {
  static const GetOpenFileNameWFn open = OpenDialog();
  if (!open) return std::string();
  wchar_t file[MAX_PATH] = {};
  std::wstring start = Widen(current);
  if (start.size() < MAX_PATH) start.copy(file, start.size());
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = owner;
  ofn.lpstrFilter = L"Pictures (*.jpg, *.jpeg, *.png)\0*.jpg;*.jpeg;*.png\0All files\0*.*\0";
  ofn.lpstrFile = file;
  ofn.nMaxFile = MAX_PATH;
  ofn.lpstrTitle = L"Change picture";
  ofn.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
  return open(&ofn) ? Narrow(file) : std::string();
}

class PhotoFrame : public Photo {
 public:
  PhotoFrame() : Photo(L"LmfPhotoFrame", {220, 170}) {}
  // A decode still running finishes on its own and tells nobody.
  ~PhotoFrame() override {
    if (job_) job_->abandoned = true;
  }

 protected:
  void Load(const std::function<std::string(const char*, const char*)>& read) override {
    picture_ = read("Picture", "");
  }
  Settings Save() const override { return {{"Picture", picture_}}; }

  bool Message(UINT msg, WPARAM, LPARAM, LRESULT& result) override {
    if (msg != kPictureDecoded) return false;
    result = 0;
    if (job_ && job_->done) {
      std::shared_ptr<Decode> job = std::move(job_);
      outcome_ = job->outcome;
      image_.reset();  // before the pixels it draws go
      if (outcome_ == Outcome::Shown) {
        pixels_ = std::move(job->pixels);
        image_ = std::make_unique<Gdiplus::Bitmap>(static_cast<INT>(job->width), static_cast<INT>(job->height),
                                                   static_cast<INT>(job->width * 4), PixelFormat32bppPARGB,
                                                   reinterpret_cast<BYTE*>(pixels_.data()));
      } else {
        pixels_.clear();
      }
      std::string path = PicturePath();
      SetWindowTextW(Window(), outcome_ == Outcome::Shown
                                   ? Widen(path.substr(path.find_last_of("\\/") + 1)).c_str()
                                   : Placeholder(outcome_));
      Redraw();
    }
    return true;
  }

  void Paint(Gdiplus::Graphics& g, int width, int height, float scale) override {
    float shadow = 4 * scale, border = 9 * scale, mat = 5 * scale;
    Gdiplus::RectF outer(0, 0, width - shadow, height - shadow);
    Gdiplus::SolidBrush shadowBrush(Gdiplus::Color(70, 0, 0, 0));
    g.FillRectangle(&shadowBrush, outer.X + shadow, outer.Y + shadow, outer.Width, outer.Height);
    Gdiplus::LinearGradientBrush wood(outer, Gdiplus::Color(255, 120, 78, 44), Gdiplus::Color(255, 70, 42, 22),
                                      Gdiplus::LinearGradientModeForwardDiagonal);
    g.FillRectangle(&wood, outer);
    Gdiplus::Pen edge(Gdiplus::Color(255, 40, 24, 12), scale);
    g.DrawRectangle(&edge, outer.X + scale / 2, outer.Y + scale / 2, outer.Width - scale, outer.Height - scale);
    Gdiplus::RectF inner(outer.X + border, outer.Y + border, outer.Width - 2 * border, outer.Height - 2 * border);
    Gdiplus::SolidBrush matBrush(Gdiplus::Color(255, 246, 242, 232));
    g.FillRectangle(&matBrush, inner);
    Gdiplus::RectF view(inner.X + mat, inner.Y + mat, inner.Width - 2 * mat, inner.Height - 2 * mat);
    Want({static_cast<LONG>(std::ceil(view.Width)), static_cast<LONG>(std::ceil(view.Height))});
    if (!image_) {
      // Nothing yet while the first decode runs; then the picture, or a
      // line that says why there is none.
      Gdiplus::StringFormat centred;
      centred.SetAlignment(Gdiplus::StringAlignmentCenter);
      centred.SetLineAlignment(Gdiplus::StringAlignmentCenter);
      Gdiplus::SolidBrush text(Gdiplus::Color(255, 110, 100, 90));
      DrawLabel(g, Placeholder(outcome_), 11 * scale, Gdiplus::FontStyleRegular, view, centred, text);
      return;
    }
    // Fill the view, cutting what overflows from the picture's middle.
    float iw = static_cast<float>(image_->GetWidth()), ih = static_cast<float>(image_->GetHeight());
    float k = std::max(view.Width / iw, view.Height / ih);
    float sw = view.Width / k, sh = view.Height / k;
    g.DrawImage(image_.get(), view, (iw - sw) / 2, (ih - sh) / 2, sw, sh, Gdiplus::UnitPixel);
    Gdiplus::Pen inset(Gdiplus::Color(90, 0, 0, 0), scale);
    g.DrawRectangle(&inset, view);
  }

  void AddCommands(HMENU menu) override { AppendMenuW(menu, MF_STRING, kChangePicture, L"Change picture..."); }

  void Command(UINT id) override {
    if (id != kChangePicture) return;
    std::string chosen;
    if (!RunModal([&] { chosen = AskForPicture(Window(), PicturePath()); })) return;
    if (!chosen.empty()) SetPicture(chosen);
  }

  void DialogInit(HWND dlg) override { SetDlgItemTextW(dlg, IDC_PICTURE, Widen(PicturePath()).c_str()); }

  void DialogCommand(HWND dlg, int id) override {
    if (id != IDC_BROWSE) return;
    std::string chosen;
    if (!RunModal([&] { chosen = AskForPicture(dlg, PicturePath()); })) return;
    if (!chosen.empty()) SetDlgItemTextW(dlg, IDC_PICTURE, Widen(chosen).c_str());
  }

  bool DialogApply(HWND dlg) override {
    wchar_t text[MAX_PATH] = {};
    GetDlgItemTextW(dlg, IDC_PICTURE, text, MAX_PATH);
    std::string path = Narrow(text);
    if (path != PicturePath()) {
      if (GetFileAttributesW(text) == INVALID_FILE_ATTRIBUTES) {
        if (!Warn(dlg, L"There is no picture at that place.")) return false;
        SetFocus(GetDlgItem(dlg, IDC_PICTURE));
        return false;
      }
      picture_ = path;
      Forget();
    }
    return true;
  }

 private:
  // The chosen picture, else the one that comes with the widget.
  std::string PicturePath() const { return picture_.empty() ? WidgetFolder() + "Default.jpg" : picture_; }

  void SetPicture(const std::string& path) {
    picture_ = path;
    Forget();
    SaveSection();
    Redraw();
  }

  // Another picture: the one shown goes, and the next Paint asks for it.
  void Forget() {
    if (job_) job_->abandoned = true;
    job_.reset();
    image_.reset();
    pixels_.clear();
    outcome_ = Outcome::Pending;
    decodedPath_.clear();
  }

  // Called while painting with the size the view has: decodes the picture
  // for it when it was decoded for another size (a DPI change) or not yet.
  // What is shown stays until the new decode is ready.
  void Want(SIZE view) {
    std::string path = PicturePath();
    if (path == decodedPath_ && view.cx == decodedFor_.cx && view.cy == decodedFor_.cy) return;
    decodedPath_ = path;
    decodedFor_ = view;
    if (job_) job_->abandoned = true;
    job_ = std::make_shared<Decode>();
    job_->path = Widen(path);
    job_->want = view;
    job_->reply = Window();
    if (!StartDecode(job_)) {
      job_.reset();
      outcome_ = Outcome::Unreadable;
    }
  }

  std::string picture_;
  // The picture shown (image_ draws pixels_), or why there is none.
  Outcome outcome_ = Outcome::Pending;
  std::vector<uint32_t> pixels_;
  std::unique_ptr<Gdiplus::Bitmap> image_;
  // What was last asked of a decode, and the decode running, if any.
  std::string decodedPath_;
  SIZE decodedFor_{};
  std::shared_ptr<Decode> job_;
};

}  // namespace

std::shared_ptr<Photo> CreatePhoto() { return std::make_shared<PhotoFrame>(); }

}  // namespace sample
