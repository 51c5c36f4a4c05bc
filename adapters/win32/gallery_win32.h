// The gallery's window ("Get widgets..."): a search box, the catalogue's
// entries in a virtual report list, a one-line status and the buttons; and
// its downloads, each on a thread of its own.
#pragma once

#include <windows.h>

#include <commctrl.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "adapters/win32/downloads_win32.h"
#include "catalogue/gallery.h"

namespace lmf {
struct Host;
}

namespace lmf::win32 {

inline constexpr const char* kGalleryWindowClass = "TfrmGallery";
inline constexpr const char* kGalleryCaption = "Get widgets";

class Win32Gallery : public GalleryView, public GalleryFetcher {
 public:
  enum ControlId {
    kSearchLabel = 100,
    kSearch,
    kListLabel,
    kList,
    kStatus,
    kInstall,
    kUpdate,
    kAddToDesktop,
    kCancel,
    kClose,
  };

  Win32Gallery(HINSTANCE instance, Host& host);
  ~Win32Gallery() override;
  Win32Gallery(const Win32Gallery&) = delete;
  Win32Gallery& operator=(const Win32Gallery&) = delete;

  void ShowGallery() override;
  // Tab, Enter and Esc in the window, from the message loop.
  bool PreTranslate(MSG& msg) { return wnd_ && IsWindowVisible(wnd_) && IsDialogMessageA(wnd_, &msg); }
  // The first look comes half a minute after the start, the later ones as
  // NextUpdateLook says, for as long as the host runs.
  void CheckForUpdatesIfDue() override;
  // One look: the check itself when it is due, and the next look set.
  void CheckForUpdatesNow();

  bool Start(int ticket, const std::string& url, const std::string& filePath, std::uint64_t maxBytes) override;
  void Cancel(int ticket) override;

 private:
  struct Job {
    std::atomic<bool> stop{false};
    std::unique_ptr<AbortableNetTransfer> net;
  };
  // A preview's download and decoding, on a thread of its own.
  struct PreviewJob {
    std::size_t entry = 0;
    std::vector<std::uint32_t> pixels;  // the thumbnail, once the thread posted its end
    std::atomic<bool> stop{false};
    std::unique_ptr<AbortableNetTransfer> net;
  };

  static LRESULT CALLBACK Proc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT Handle(UINT msg, WPARAM wParam, LPARAM lParam);
  bool EnsureWindow();
  void FormCreate();
  void Layout();
  void Changed();  // the core's model, status or step changed
  void Command(int id, int notification);
  LRESULT Notify(NMHDR* header);
  int SelectedRow() const;
  void AddToDesktop();
  HWND Item(int id) const { return GetDlgItem(wnd_, id); }
  // The previews: the list's rows ask for theirs as they are painted.
  void ResetPreviews();
  void WantPreview(std::size_t row);
  void StartPreviews();
  void PreviewEnded(int job);

  HINSTANCE instance_;
  Host& p_;
  Gallery gallery_;
  HWND wnd_ = nullptr;
  HFONT font_ = nullptr;
  std::map<int, std::shared_ptr<Job>> jobs_;
  PreviewQueue previews_;
  std::size_t previewsOf_ = 0;      // the catalogue the previews belong to
  HIMAGELIST images_ = nullptr;     // image 0 is the blank of a row without its picture yet
  SIZE thumb_{};
  std::vector<int> imageOf_;        // per entry of the catalogue
  std::map<int, std::shared_ptr<PreviewJob>> previewJobs_;
  int nextPreviewJob_ = 0;
  bool previewsPosted_ = false;
  std::string cell_;         // the text a list cell was last given
  bool quietCheck_ = false;  // the daily check runs without the window
  bool shown_ = false;
};

}  // namespace lmf::win32
