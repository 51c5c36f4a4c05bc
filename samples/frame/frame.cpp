// Photo frame: one picture (PNG or JPEG, decoded by WIC) in a drawn frame,
// scaled with high-quality filtering. It draws only when the picture, its
// size or its settings change: no timer at all.
#include <windows.h>
#include <commdlg.h>

#include <algorithm>
#include <memory>

#include "photo.h"
#include "settings_ids.h"

namespace sample {
namespace {

constexpr UINT kChangePicture = Photo::kFirstOwnCommand;
// Pictures are kept at most this large: enough for the frame at 200 %.
constexpr UINT kMaxKeptSide = 1024;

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

 protected:
  void Load(const std::function<std::string(const char*, const char*)>& read) override {
    picture_ = read("Picture", "");
  }
  Settings Save() const override { return {{"Picture", picture_}}; }

  void Paint(Gdiplus::Graphics& g, int width, int height, float scale) override {
    if (!loaded_) {
      loaded_ = true;
      image_ = DecodePicture(Widen(PicturePath()), kMaxKeptSide);
      SetWindowTextW(Window(), Widen(PicturePath().substr(PicturePath().find_last_of("\\/") + 1)).c_str());
    }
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
    if (!image_) {
      Gdiplus::StringFormat centred;
      centred.SetAlignment(Gdiplus::StringAlignmentCenter);
      centred.SetLineAlignment(Gdiplus::StringAlignmentCenter);
      Gdiplus::SolidBrush text(Gdiplus::Color(255, 110, 100, 90));
      DrawLabel(g, L"No picture", 11 * scale, Gdiplus::FontStyleRegular, view, centred, text);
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
        MessageBoxW(dlg, L"There is no picture at that place.", L"Settings", MB_OK | MB_ICONWARNING);
        SetFocus(GetDlgItem(dlg, IDC_PICTURE));
        return false;
      }
      picture_ = path;
      loaded_ = false;
    }
    return true;
  }

 private:
  // The chosen picture, else the one that comes with the widget.
  std::string PicturePath() const { return picture_.empty() ? WidgetFolder() + "Default.jpg" : picture_; }

  void SetPicture(const std::string& path) {
    picture_ = path;
    loaded_ = false;
    SaveSection();
    Redraw();
  }

  std::string picture_;
  bool loaded_ = false;
  std::unique_ptr<Gdiplus::Bitmap> image_;
};

}  // namespace

std::shared_ptr<Photo> CreatePhoto() { return std::make_shared<PhotoFrame>(); }

}  // namespace sample
