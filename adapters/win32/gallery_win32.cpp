/*
 * Runs the gallery's window and the work behind it. Input arrives at Proc, goes through Handle to
 * the portable gallery_, and comes back through Changed, which brings the list, status line and
 * buttons up to date. Downloads and previews run on detached threads that work on a shared job and
 * copied values, then post a message, so the model, the job maps and the image list stay on the
 * window's thread. The window must therefore exist before a thread starts. A process-wide timer
 * drives the quiet update check over the same refresh path, with the window left hidden.
 */
#include "adapters/win32/gallery_win32.h"

#include <commctrl.h>
#include <objbase.h>

#include <algorithm>
#include <ctime>
#include <utility>
#include <thread>
#include <vector>

#include "adapters/win32/dpi.h"
#include "adapters/win32/files_win32.h"
#include "adapters/win32/picture_win32.h"
#include "adapters/win32/window_procs.h"
#include "catalogue/keys.h"
#include "ipc/UntGetNetFileThread.h"
#include "lmf_version.h"
#include "settings/config.h"
#include "startup/host.h"
#include "widgets/running_photos.h"

namespace lmf::win32 {

namespace {

// A download's end: wParam the ticket, lParam 1 for done, 0 for failed.
constexpr UINT kFetchEnded = WM_APP + 0x240;
// A preview's end: wParam the job.
constexpr UINT kPreviewEnded = WM_APP + 0x241;
// Rows painted since asked for their previews.
constexpr UINT kStartPreviews = WM_APP + 0x242;
// The previews' size in the list at 96 dpi.
constexpr int kThumbWidth = 48, kThumbHeight = 36;

// The window's layout at 96 dpi.
constexpr int kWidth = 560, kHeight = 420, kMargin = 8, kButtonW = 96, kButtonH = 24, kLine = 20;

// The gallery's downloads: "Lumifold" in the user's temporary folder; ""
// when the system names none (the gallery then downloads nothing).
std::string GalleryDownloadFolder() {
  char temp[MAX_PATH + 1] = {};
  const DWORD n = GetTempPathA(sizeof temp, temp);
  return n > 0 && n <= MAX_PATH ? std::string(temp, n) + "Lumifold\\" : std::string();
}

std::string WindowText(HWND wnd) {
  // One extra character leaves room for the terminator GetWindowTextA writes. The resize then cuts
  // the string to the count really copied, so an empty box gives an empty string.
  std::string text(static_cast<std::size_t>(GetWindowTextLengthA(wnd)) + 1, '\0');
  text.resize(static_cast<std::size_t>(GetWindowTextA(wnd, &text[0], static_cast<int>(text.size()))));
  return text;
}

}  // namespace

// The gallery keeps this as its fetcher and inside the changed callback, so the object must stay
// at one address, and host must outlive it. The lambda lets Deps be filled in field by field while
// gallery_ is still built in the initializer list.
Win32Gallery::Win32Gallery(HINSTANCE instance, Host& host)
    : instance_(instance),
      p_(host),
      gallery_([&] {
        Gallery::Deps d;
        d.ports = &host.ports;
        d.app = &host.app;
        d.cfg = &host.cfg;
        d.lists = &host.lists;
        d.photos = &host.photos;
        d.fetcher = this;
        d.downloadFolder = GalleryDownloadFolder();
        d.projectKey = kProjectCatalogueKey;
        d.hostVersion = LMF_VERSION_TEXT;
        d.changed = [this] { Changed(); };
        return d;
      }()) {}

namespace {

// The quiet check's timer: one for the process, as there is one gallery.
Win32Gallery* g_checkWaiting = nullptr;
// Zero means that no timer is pending. A timer set without a window gets its id from the system,
// and that id is the only way to kill it.
UINT_PTR g_checkTimer = 0;

void CALLBACK CheckLater(HWND, UINT, UINT_PTR id, DWORD) {
  // System timers repeat, so this one is killed at once to fire a single time. Its id is cleared
  // before the check runs, because the check sets the next timer through LookAgainIn, which would
  // otherwise kill an id that is already gone.
  KillTimer(nullptr, id);
  g_checkTimer = 0;
  Win32Gallery* gallery = g_checkWaiting;
  // Nothing may escape into the system's timer dispatch.
  try {
    if (gallery) gallery->CheckForUpdatesNow();
  } catch (...) {
    TraceSwallowed("the quiet check for updates");
  }
}

// Replaces a pending look, so at most one timer exists; zero or fewer seconds only cancels. The
// interval is in milliseconds, 30 seconds giving 30000, and must fit a UINT, which is about 49
// days.
void LookAgainIn(std::int64_t seconds) {
  if (g_checkTimer) KillTimer(nullptr, g_checkTimer);
  g_checkTimer = seconds > 0 ? SetTimer(nullptr, 0, static_cast<UINT>(seconds * 1000), CheckLater) : 0;
}

}  // namespace

Win32Gallery::~Win32Gallery() {
  // The timer belongs to the process and not to the object, so the pointer is cleared here;
  // otherwise a later tick would call into a destroyed gallery.
  if (g_checkWaiting == this) {
    g_checkWaiting = nullptr;
    if (g_checkTimer) KillTimer(nullptr, g_checkTimer);
    g_checkTimer = 0;
  }
  // Downloads under way stop; their threads end on their own.
  for (auto& job : jobs_) {
    // The flag and the abort are both raised from this thread while the worker may still be
    // running. The worker holds its own shared_ptr, so the job stays alive after jobs_ is gone.
    job.second->stop.store(true);
    job.second->net->Abort();
  }
  for (auto& job : previewJobs_) {
    job.second->stop.store(true);
    job.second->net->Abort();
  }
  // The window goes first because its controls still use the image list and the font. The list
  // view was made with LVS_SHAREIMAGELISTS and does not free the images itself, so they are
  // released here.
  if (wnd_) DestroyWindow(wnd_);
  if (images_) ImageList_Destroy(images_);
  if (font_) DeleteObject(font_);
}

bool Win32Gallery::EnsureWindow() {
  if (wnd_) return true;
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  // The class stays registered for the process, so a second gallery object finds it and skips the
  // registration. A failed lookup may leave wc touched, hence cbSize is set again below.
  if (!GetClassInfoExA(instance_, kGalleryWindowClass, &wc)) {
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = Proc;
    wc.hInstance = instance_;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = kGalleryWindowClass;
    if (!RegisterClassExA(&wc)) return false;
  }
  const int dpi = DpiOf(nullptr);
  // In the middle of the work area of the screen the user works on.
  const int w = MulDiv(kWidth, dpi, 96), h = MulDiv(kHeight, dpi, 96);
  POINT cursor{};
  GetCursorPos(&cursor);
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  int x = CW_USEDEFAULT, y = CW_USEDEFAULT;
  // Centres the window: at 144 dpi the width is 560 * 144 / 96 = 840, and on a work area 1920 wide
  // starting at 0 that gives x = 540. The lower bound of 0 keeps the top left corner on the screen
  // when the window is larger than the work area. If the monitor can't be read, the system picks
  // the place.
  if (GetMonitorInfoA(MonitorFromPoint(cursor, MONITOR_DEFAULTTOPRIMARY), &monitor)) {
    const RECT& work = monitor.rcWork;
    x = work.left + std::max(0L, (work.right - work.left - w) / 2);
    y = work.top + std::max(0L, (work.bottom - work.top - h) / 2);
  }
  // WM_CREATE is delivered before this call returns, so FormCreate runs inside it. It can use wnd_
  // only because Proc has already stored the handle, which it finds through the this pointer
  // passed here.
  wnd_ = CreateWindowExA(WS_EX_CONTROLPARENT, kGalleryWindowClass, kGalleryCaption,
                         WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, x, y, w, h, nullptr, nullptr, instance_, this);
  return wnd_ != nullptr;
}

void Win32Gallery::FormCreate() {
  INITCOMMONCONTROLSEX icc{sizeof icc, ICC_LISTVIEW_CLASSES | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&icc);
  NONCLIENTMETRICSA metrics{};
  metrics.cbSize = sizeof metrics;
  // Without these metrics font_ stays null and the controls keep their default font.
  if (SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0))
    font_ = CreateFontIndirectA(&metrics.lfMessageFont);
  // Made in the tab order; each field's label comes right before it, which
  // is where screen readers take the field's name from.
  struct Control {
    const char* cls;
    const char* text;
    int id;
    DWORD style;
  } const controls[] = {
      {"STATIC", "&Search:", kSearchLabel, SS_LEFT},
      {"EDIT", "", kSearch, WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL},
      {"STATIC", "&Widgets and themes:", kListLabel, SS_LEFT},
      // The list also carries its name as its text, for readers that do
      // not look for the label before it.
      {WC_LISTVIEWA, "Widgets and themes", kList,
       WS_TABSTOP | WS_BORDER | LVS_REPORT | LVS_OWNERDATA | LVS_SINGLESEL | LVS_SHOWSELALWAYS |
           LVS_SHAREIMAGELISTS},
      {"STATIC", "", kStatus, SS_LEFT | SS_NOPREFIX | SS_ENDELLIPSIS},
      {"BUTTON", "&Install", kInstall, WS_TABSTOP | BS_PUSHBUTTON},
      {"BUTTON", "&Update", kUpdate, WS_TABSTOP | BS_PUSHBUTTON},
      {"BUTTON", "&Add to desktop", kAddToDesktop, WS_TABSTOP | BS_PUSHBUTTON},
      {"BUTTON", "Cancel", kCancel, WS_TABSTOP | BS_PUSHBUTTON},
      {"BUTTON", "Close", kClose, WS_TABSTOP | BS_PUSHBUTTON},
  };
  for (const Control& c : controls) {
    // The size of 10 by 10 is provisional, as Layout places the controls at the end of FormCreate.
    // For a child window the menu argument carries the control's id, which Item and Command rely
    // on.
    HWND item = CreateWindowExA(0, c.cls, c.text, WS_CHILD | WS_VISIBLE | c.style, 0, 0, 10, 10, wnd_,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(c.id)), instance_, nullptr);
    if (item && font_) SendMessageA(item, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  }
  HWND list = Item(kList);
  ListView_SetExtendedListViewStyle(list, LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER);
  struct Column {
    const char* title;
    int width;
  } const columns[] = {{"Name", 200}, {"Author", 130}, {"Version", 70}, {"State", 80}};
  const int dpi = DpiOf(wnd_);
  // The index becomes the column's iSubItem, which Notify casts to GalleryModel::Column, so the
  // titles above must stay in the order of that enum.
  for (int i = 0; i < 4; ++i) {
    LVCOLUMNA col{};
    col.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
    col.pszText = const_cast<char*>(columns[i].title);
    col.cx = MulDiv(columns[i].width, dpi, 96);
    col.iSubItem = i;
    ListView_InsertColumn(list, i, &col);
  }
  // The previews, in the first column.
  thumb_ = {MulDiv(kThumbWidth, dpi, 96), MulDiv(kThumbHeight, dpi, 96)};
  // The image size also sets the least height of a row in the report view. At 144 dpi the previews
  // are 72 by 54 pixels.
  images_ = ImageList_Create(thumb_.cx, thumb_.cy, ILC_COLOR32, 1, 16);
  if (images_) ListView_SetImageList(list, images_, LVSIL_SMALL);
  ResetPreviews();
  Layout();
}

// Ties the previews to the catalogue just read. Running jobs are stopped and dropped from the map,
// so an end message they still post finds no job in PreviewEnded and is ignored. Queue and image
// table are sized by catalogue entries, not by the rows the filter leaves.
void Win32Gallery::ResetPreviews() {
  for (auto& job : previewJobs_) {
    job.second->stop.store(true);
    job.second->net->Abort();
  }
  previewJobs_.clear();
  const std::size_t entries = gallery_.model().catalogue().entries.size();
  previews_.Reset(entries);
  previewsOf_ = gallery_.CataloguesRead();
  imageOf_.assign(entries, 0);
  if (!images_) return;
  // Emptying the list makes the next image added number 0, the value imageOf_ was just filled
  // with.
  ImageList_RemoveAll(images_);
  // Image 0: the blank a row shows until its picture is there.
  const COLORREF window = GetSysColor(COLOR_WINDOW);
  // A COLORREF holds red in its lowest byte, while these pixels hold blue there and an opaque
  // alpha on top, so the channels are put together again one by one. RGB(255, 240, 200) is
  // 0x00C8F0FF as a COLORREF and becomes 0xFFFFF0C8.
  const std::vector<std::uint32_t> blank(static_cast<std::size_t>(thumb_.cx) * static_cast<std::size_t>(thumb_.cy),
                                         0xff000000u | (static_cast<std::uint32_t>(GetRValue(window)) << 16) |
                                             (static_cast<std::uint32_t>(GetGValue(window)) << 8) | GetBValue(window));
  if (HBITMAP bitmap = BitmapOfPixels(blank, thumb_.cx, thumb_.cy)) {
    ImageList_Add(images_, bitmap, nullptr);
    DeleteObject(bitmap);
  }
}

// Called while rows are painted, with an index into the catalogue and not a row number.
// previewsPosted_ keeps a repaint of many rows down to one pending message; it is set only when
// the post succeeds, so a failed post is tried again at a later paint.
void Win32Gallery::WantPreview(std::size_t entry) {
  previews_.Want(gallery_.model().catalogue(), entry);
  // Fetches start once the painting is done, not in the middle of it.
  if (previews_.StateOf(entry) == PreviewQueue::State::Waiting && !previewsPosted_ &&
      PostMessageA(wnd_, kStartPreviews, 0, 0))
    previewsPosted_ = true;
}

void Win32Gallery::StartPreviews() {
  // Cleared before the loop, so a row painted from now on can post a new request.
  previewsPosted_ = false;
  const COLORREF background = GetSysColor(COLOR_WINDOW);
  for (std::size_t entry = previews_.Next(); entry != std::string::npos; entry = previews_.Next()) {
    auto job = std::make_shared<PreviewJob>();
    job->entry = entry;
    job->net = NewAbortableNetTransfer();
    // The counter keeps rising when the catalogue changes, so a late message from an old job can't
    // be taken for a new job with the same id.
    const int id = ++nextPreviewJob_;
    try {
      // The url, size, colour and window handle are copied, so the worker never reaches into this
      // object, which may be destroyed or have read another catalogue meanwhile.
      std::thread worker([job, id, url = gallery_.model().catalogue().entries[entry].preview, size = thumb_,
                          background, wnd = wnd_] {
        try {
          // The picture is no signed byte: it goes to the user's temporary
          // folder, never to the application folder, and only as long as it
          // takes to decode it.
          char folder[MAX_PATH + 1] = {}, file[MAX_PATH + 1] = {};
          // GetTempFileNameA with 0 creates the file as well as naming it, so it has to be deleted
          // below even when the download fails.
          if (GetTempPathA(sizeof folder, folder) && GetTempFileNameA(folder, "lmf", 0, file)) {
            Win32Files files;
            if (FetchBounded(*job->net, files, url, file, kMaxPreviewBytes, job->stop) && !job->stop.load()) {
              // The thread is new, so COM is set up here for the decoder. CoUninitialize may only
              // balance a call that succeeded, which is why the result is kept.
              const bool com = SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
              const std::string path(file);
              if (!DecodeThumbnail(std::wstring(path.begin(), path.end()), size.cx, size.cy, background,
                                   job->pixels))
                job->pixels.clear();
              if (com) CoUninitialize();
            }
            DeleteFileA(file);
          }
        } catch (...) {
          job->pixels.clear();
          TraceSwallowed("a preview of the gallery");
        }
        // Posted after success, failure and exceptions alike, because PreviewEnded is what reports
        // the entry back to the queue. The pixels are complete by then, and the worker doesn't
        // touch them again.
        PostMessageA(wnd, kPreviewEnded, static_cast<WPARAM>(id), 0);
      });
      worker.detach();
    } catch (...) {
      // A thread that never started posts no message, so the entry is reported as failed right
      // here and the loop goes on with the next one.
      previews_.Ended(entry, false);
      continue;
    }
    // Storing the job after its thread has started is in time: the end message is handled on this
    // same thread, once this function has returned to the message loop.
    previewJobs_[id] = std::move(job);
  }
}

void Win32Gallery::PreviewEnded(int id) {
  auto it = previewJobs_.find(id);
  if (it == previewJobs_.end()) return;  // a job of an earlier catalogue
  const std::shared_ptr<PreviewJob> job = it->second;
  previewJobs_.erase(it);
  bool shown = false;
  if (images_ && !job->pixels.empty() && job->entry < imageOf_.size()) {
    if (HBITMAP bitmap = BitmapOfPixels(job->pixels, thumb_.cx, thumb_.cy)) {
      const int image = ImageList_Add(images_, bitmap, nullptr);
      DeleteObject(bitmap);
      // ImageList_Add gives -1 on failure and 0 is the blank, so only a positive index counts as a
      // picture.
      if (image > 0) {
        imageOf_[job->entry] = image;
        shown = true;
      }
    }
  }
  // Reported for failures too, so the queue doesn't count the job as running any longer; the call
  // to StartPreviews below then takes up what is waiting.
  previews_.Ended(job->entry, shown);
  if (shown) InvalidateRect(Item(kList), nullptr, FALSE);
  StartPreviews();
}

// The search box and list label are placed from the top, the status line and buttons from the
// bottom, and the list gets what is left. With a client height of 380 at 96 dpi the list starts at
// 56, buttonsTop is 348 and statusTop 322, which leaves the list 322 - 56 - 4 = 262.
void Win32Gallery::Layout() {
  RECT r;
  GetClientRect(wnd_, &r);
  const int dpi = DpiOf(wnd_);
  auto s = [&](int v) { return MulDiv(v, dpi, 96); };
  const int w = r.right - 2 * s(kMargin);
  int y = s(kMargin);
  MoveWindow(Item(kSearchLabel), s(kMargin), y + s(3), s(60), s(kLine), TRUE);
  MoveWindow(Item(kSearch), s(kMargin) + s(64), y, w - s(64), s(kLine + 2), TRUE);
  y += s(kLine + 10);
  MoveWindow(Item(kListLabel), s(kMargin), y, w, s(kLine - 4), TRUE);
  y += s(kLine - 2);
  const int buttonsTop = r.bottom - s(kMargin + kButtonH);
  const int statusTop = buttonsTop - s(kLine + 6);
  MoveWindow(Item(kList), s(kMargin), y, w, statusTop - y - s(4), TRUE);
  MoveWindow(Item(kStatus), s(kMargin), statusTop, w, s(kLine), TRUE);
  int x = s(kMargin);
  for (int id : {kInstall, kUpdate, kAddToDesktop, kCancel}) {
    MoveWindow(Item(id), x, buttonsTop, s(kButtonW), s(kButtonH), TRUE);
    x += s(kButtonW + 6);
  }
  MoveWindow(Item(kClose), r.right - s(kMargin + kButtonW), buttonsTop, s(kButtonW), s(kButtonH), TRUE);
}

void Win32Gallery::ShowGallery() {
  if (!EnsureWindow()) return;
  // A quiet check still under way becomes an ordinary refresh once the user opens the window.
  quietCheck_ = false;
  ShowWindow(wnd_, SW_SHOW);
  SetForegroundWindow(wnd_);
  SetFocus(Item(kSearch));
  ShowFocusCues(wnd_);
  // Must be set before Changed, which leaves the controls alone until then. It is not cleared when
  // the window is hidden, so the controls keep following the gallery.
  shown_ = true;
  if (!gallery_.Loaded() && !gallery_.Busy()) gallery_.Refresh();
  Changed();
}

void Win32Gallery::CheckForUpdatesIfDue() {
  if (!p_.cfg.CheckForUpdates) return;
  g_checkWaiting = this;
  LookAgainIn(kFirstUpdateLook);
}

void Win32Gallery::CheckForUpdatesNow() {
  const auto now = static_cast<std::int64_t>(std::time(nullptr));
  // The window is created, though not shown, because the downloads behind Refresh post their end
  // to it.
  if (UpdateCheckDue(p_.cfg, now) && !gallery_.Busy() && EnsureWindow()) {
    quietCheck_ = true;
    gallery_.Refresh();
  }
  // Runs whether or not a check was started, so the looks go on after one that found the gallery
  // busy or the check not yet due.
  LookAgainIn(NextUpdateLook(p_.cfg, now));
}

bool Win32Gallery::Start(int ticket, const std::string& url, const std::string& filePath, std::uint64_t maxBytes) {
  if (!EnsureWindow()) return false;
  auto job = std::make_shared<Job>();
  job->net = NewAbortableNetTransfer();
  try {
    // Everything is captured by value, as the worker may outlive both the caller's strings and
    // this object. An exception leaves ok false, so the gallery still gets its answer.
    std::thread worker([job, ticket, url, filePath, maxBytes, wnd = wnd_] {
      Win32Files files;
      bool ok = false;
      try {
        ok = FetchBounded(*job->net, files, url, filePath, maxBytes, job->stop);
      } catch (...) {
        TraceSwallowed("a gallery download");
      }
      PostMessageA(wnd, kFetchEnded, static_cast<WPARAM>(ticket), ok ? 1 : 0);
    });
    worker.detach();
  } catch (...) {
    return false;
  }
  jobs_[ticket] = std::move(job);
  return true;
}

// Only asks the worker to stop. The job stays in jobs_ until its kFetchEnded message arrives,
// which is also how the gallery learns of the end. A ticket that has already ended is ignored.
void Win32Gallery::Cancel(int ticket) {
  auto it = jobs_.find(ticket);
  if (it == jobs_.end()) return;
  it->second->stop.store(true);
  it->second->net->Abort();
}

void Win32Gallery::Changed() {
  if (!wnd_) return;
  // A quiet check is over once the gallery is no longer busy. If no catalogue was loaded,
  // LastUpdateCheck keeps its old value, so the failed attempt doesn't count as a check.
  if (quietCheck_ && !gallery_.Busy()) {
    quietCheck_ = false;
    if (gallery_.Loaded()) {
      p_.UpdatesAvailable = gallery_.model().Updates();
      p_.cfg.LastUpdateCheck = static_cast<std::int64_t>(std::time(nullptr));
      try {
        SaveConfig(p_.ports, p_.app, p_.cfg);
      } catch (const SaveError&) {
        // The check runs again at the next start.
      }
    }
  }
  if (!shown_) return;
  if (gallery_.Loaded() && !gallery_.Busy())
    p_.UpdatesAvailable = gallery_.model().Updates();
  // The count differs only after another catalogue has been read; a mere change of filter or
  // status keeps the pictures already fetched.
  if (gallery_.CataloguesRead() != previewsOf_) ResetPreviews();
  HWND list = Item(kList);
  const int selected = SelectedRow();
  ListView_SetItemCountEx(list, static_cast<int>(gallery_.model().Rows()), LVSICF_NOSCROLL);
  InvalidateRect(list, nullptr, FALSE);
  SetWindowTextA(Item(kStatus), gallery_.Status().c_str());
  const bool busy = gallery_.Busy();
  const bool row = selected >= 0 && static_cast<std::size_t>(selected) < gallery_.model().Rows();
  // Without a valid row the state is set to Installed, which enables neither Install nor Update.
  const EntryState state = row ? gallery_.model().State(static_cast<std::size_t>(selected)) : EntryState::Installed;
  EnableWindow(Item(kInstall), !busy && row && state == EntryState::Install);
  EnableWindow(Item(kUpdate), !busy && row && state == EntryState::Update);
  EnableWindow(Item(kAddToDesktop),
               !busy && (!gallery_.InstalledIni().empty() || !gallery_.InstalledTheme().empty()));
  EnableWindow(Item(kCancel), busy);
}

// Gives the row in the filtered list, or -1 when none is selected; the search starts at -1 to
// include the first row.
int Win32Gallery::SelectedRow() const {
  return static_cast<int>(SendMessageA(GetDlgItem(wnd_, kList), LVM_GETNEXTITEM, static_cast<WPARAM>(-1),
                                       LVNI_SELECTED));
}

void Win32Gallery::AddToDesktop() {
  // An installed theme takes precedence over a widget. Otherwise the widget is looked up by its
  // ini path, ignoring case as Windows file names do, and nothing happens if it isn't in the list.
  if (!gallery_.InstalledTheme().empty()) {
    p_.themes.OpenTheme(gallery_.InstalledTheme());
    return;
  }
  const std::string ini = gallery_.InstalledIni();
  for (const auto& w : p_.lists.InstalledPluginList)
    if (lstrcmpiA(w->IniPath.c_str(), ini.c_str()) == 0) {
      p_.photos.Add(*w, 200, 200);
      return;
    }
}

void Win32Gallery::Command(int id, int notification) {
  switch (id) {
    case kSearch:
      if (notification == EN_CHANGE) {
        gallery_.model().SetFilter(WindowText(Item(kSearch)));
        // After a new filter the same row number can stand for another entry, so the selection is
        // dropped on all rows (-1) before Install could act on it.
        ListView_SetItemState(Item(kList), -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
        Changed();
      }
      break;
    case kInstall:
    case kUpdate: {
      const int row = SelectedRow();
      if (row >= 0 && static_cast<std::size_t>(row) < gallery_.model().Rows())
        gallery_.Install(gallery_.model().Entry(static_cast<std::size_t>(row)).id);
      break;
    }
    case kAddToDesktop:
      AddToDesktop();
      break;
    case kCancel:
      gallery_.Cancel();
      break;
    case kClose:
    // IDCANCEL is what IsDialogMessageA sends for Esc. Hiding instead of destroying keeps a target
    // for the messages of running downloads.
    case IDCANCEL:
      ShowWindow(wnd_, SW_HIDE);
      break;
    default:
      break;
  }
}

LRESULT Win32Gallery::Notify(NMHDR* header) {
  if (header->idFrom != kList) return 0;
  if (header->code == LVN_GETDISPINFOA) {
    auto* info = reinterpret_cast<NMLVDISPINFOA*>(header);
    // The list stores no text and asks for it by row and column. The row is checked against the
    // model, which may have shrunk since the list was last given its count.
    if ((info->item.mask & LVIF_TEXT) && info->item.iItem >= 0 &&
        static_cast<std::size_t>(info->item.iItem) < gallery_.model().Rows() && info->item.iSubItem < 4) {
      cell_ = gallery_.model().Cell(static_cast<std::size_t>(info->item.iItem),
                                    static_cast<GalleryModel::Column>(info->item.iSubItem));
      lstrcpynA(info->item.pszText, cell_.c_str(), info->item.cchTextMax);
    }
    if ((info->item.mask & LVIF_IMAGE) && info->item.iItem >= 0 &&
        static_cast<std::size_t>(info->item.iItem) < gallery_.model().Rows()) {
      // Pictures are kept per catalogue entry, so the row is translated first: if the filter
      // leaves entries 3 and 7, row 1 shows imageOf_[7]. Until that picture is there the value is
      // 0, the blank.
      const std::size_t entry = gallery_.model().EntryIndex(static_cast<std::size_t>(info->item.iItem));
      info->item.iImage = entry < imageOf_.size() ? imageOf_[entry] : 0;
      WantPreview(entry);
    }
  } else if (header->code == LVN_ITEMCHANGED) {
    Changed();
  } else if (header->code == NM_DBLCLK || header->code == LVN_ITEMACTIVATE) {
    const int row = SelectedRow();
    // A double-click can raise both codes, and the Busy test keeps a second install from starting
    // while one is running.
    if (row >= 0 && !gallery_.Busy() && gallery_.model().State(static_cast<std::size_t>(row)) != EntryState::Installed)
      gallery_.Install(gallery_.model().Entry(static_cast<std::size_t>(row)).id);
  }
  return 0;
}

LRESULT Win32Gallery::Handle(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_CREATE:
      FormCreate();
      return 0;
    case WM_SIZE:
      Layout();
      return 0;
    case WM_COMMAND:
      Command(LOWORD(wParam), HIWORD(wParam));
      return 0;
    case WM_NOTIFY:
      return Notify(reinterpret_cast<NMHDR*>(lParam));
    case WM_CLOSE:
      ShowWindow(wnd_, SW_HIDE);
      return 0;
    case kFetchEnded:
      // Erased before the gallery is told, so that a download started from within FetchEnded can't
      // have its new job removed here.
      jobs_.erase(static_cast<int>(wParam));
      gallery_.FetchEnded(static_cast<int>(wParam), lParam != 0);
      return 0;
    case kPreviewEnded:
      PreviewEnded(static_cast<int>(wParam));
      return 0;
    case kStartPreviews:
      StartPreviews();
      return 0;
    default:
      return DefWindowProcA(wnd_, msg, wParam, lParam);
  }
}

LRESULT CALLBACK Win32Gallery::Proc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Win32Gallery* self = WindowObject<Win32Gallery>(wnd, msg, lParam);
  if (!self) return DefWindowProcA(wnd, msg, wParam, lParam);
  // Stores the handle from the first message that finds the object, since CreateWindowExA has not
  // yet returned it when WM_CREATE needs it.
  if (!self->wnd_) self->wnd_ = wnd;
  try {
    // Tab and the arrow keys move between the controls as in a dialog.
    return self->Handle(msg, wParam, lParam);
  } catch (...) {
    TraceSwallowed("the gallery's window");
    return 0;
  }
}

}  // namespace lmf::win32
