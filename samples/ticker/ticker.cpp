// News ticker: asks the host to download its feed, reads RSS 2.0 or Atom,
// shows one title at a time and slides smoothly to the next, opens a title's
// link in the browser on a click, and says "Feed unavailable" or "No items"
// instead of staying blank. Between slides nothing runs but one timer; a
// slide only copies the titles, drawn once, and hands the system the strip
// they move in.
#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "feed.h"
#include "photo.h"
#include "settings_ids.h"

namespace sample {
namespace {

constexpr UINT_PTR kHoldTimer = 1, kFrameTimer = 2, kRefreshTimer = 3;
// A title stands 10 s, then slides to the next in 6 frames, 60 ms apart:
// under Wine each frame handed to the system costs the host over a
// millisecond, and at rest the slides are most of what a ticker costs.
constexpr UINT kHoldMs = 10000, kSlideMs = 360, kFrameMs = 60;
constexpr UINT kRefreshCommand = Photo::kFirstOwnCommand;
// The host answers a failed download with 19: our requests count from 1000.
constexpr WPARAM kFirstRequest = 1000;

class NewsTicker : public Photo {
 public:
  NewsTicker() : Photo(L"LmfNewsTicker", {440, 40}) {}
  ~NewsTicker() override {
    if (!file_.empty()) DeleteFileA(file_.c_str());
  }

 protected:
  void Load(const std::function<std::string(const char*, const char*)>& read) override {
    feedUrl_ = read("FeedUrl", "");
    refreshMinutes_ = std::clamp(std::atoi(read("RefreshMinutes", "30").c_str()), 1, 1440);
  }
  Settings Save() const override { return {{"FeedUrl", feedUrl_}, {"RefreshMinutes", std::to_string(refreshMinutes_)}}; }

  void Started() override {
    if (feedUrl_.empty()) feedUrl_ = ReadDefaultFeed();
    Refresh();
  }

  void LiveChanged() override {
    KillTimer(Window(), kHoldTimer);
    KillTimer(Window(), kFrameTimer);
    if (offset_ != 0) {
      offset_ = 0;
      Redraw();
    }
    if (Live() && items_.size() > 1) SetTimer(Window(), kHoldTimer, kHoldMs, nullptr);
  }

  bool Message(UINT msg, WPARAM wParam, LPARAM, LRESULT& result) override {
    result = 0;
    if (msg == WM_HOST_DOWNLOADDONE) {
      Downloaded(wParam);
      return true;
    }
    if (msg != WM_TIMER) return false;
    if (wParam == kHoldTimer) {
      KillTimer(Window(), kHoldTimer);
      slideStart_ = GetTickCount();
      SetTimer(Window(), kFrameTimer, kFrameMs, nullptr);
    } else if (wParam == kFrameTimer) {
      float p = static_cast<float>(GetTickCount() - slideStart_) / kSlideMs;
      if (p >= 1 || items_.size() < 2) {
        KillTimer(Window(), kFrameTimer);
        shown_ = items_.empty() ? 0 : (shown_ + 1) % items_.size();
        offset_ = 0;
        if (items_.size() > 1) SetTimer(Window(), kHoldTimer, kHoldMs, nullptr);
      } else {
        offset_ = p * p * (3 - 2 * p);  // eased in and out
      }
      // Only the titles' strip moves.
      RECT strip = Strip();
      Redraw(&strip);
    } else if (wParam == kRefreshTimer) {
      Refresh();
    } else {
      return false;
    }
    return true;
  }

  void Paint(Gdiplus::Graphics& g, int width, int height, float scale) override {
    // The panel and each title on it are drawn once into layers of their
    // own: a frame of a slide only copies them.
    if (!panel_ || !panel_->Fits(width, height)) {
      panel_ = DrawPanel(width, height, scale);
      lines_.clear();
    }
    scale_ = scale;
    text_ = Gdiplus::RectF(66 * scale, 0, width - 1 - 75 * scale, static_cast<float>(height - 1));
    const RECT& part = Changed();
    panel_->CopyTo(Pixels(), {width, height}, part);
    if (items_.empty()) {
      Gdiplus::SolidBrush grey(Gdiplus::Color(255, 170, 176, 186));
      DrawLabel(g, status_, 13 * scale, Gdiplus::FontStyleRegular, text_, LineFormat(), grey);
      return;
    }
    RECT strip = Strip();
    LONG w = strip.right - strip.left, shift = static_cast<LONG>(offset_ * w + 0.5f);
    // The title going out from `shift` on, the next coming in beside it.
    Line(shown_).CopyTo(Pixels(), {width, height}, {strip.left, strip.top}, {shift, 0, w, strip.bottom - strip.top});
    if (shift > 0)
      Line((shown_ + 1) % items_.size())
          .CopyTo(Pixels(), {width, height}, {strip.left + w - shift, strip.top}, {0, 0, shift, strip.bottom - strip.top});
  }

  void Click(POINT at) override {
    if (items_.empty() || at.x < text_.X) return;
    const FeedItem& item = items_[offset_ < 0.5f ? shown_ : (shown_ + 1) % items_.size()];
    // Only web addresses: a feed must not be able to start programs here.
    if (IsWebAddress(item.link)) ShellExecuteW(nullptr, L"open", item.link.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  }

  void AddCommands(HMENU menu) override { AppendMenuW(menu, MF_STRING, kRefreshCommand, L"Refresh now"); }
  void Command(UINT id) override {
    if (id == kRefreshCommand) Refresh();
  }

  void DialogInit(HWND dlg) override {
    SetDlgItemTextW(dlg, IDC_FEED, Widen(feedUrl_).c_str());
    SetDlgItemInt(dlg, IDC_REFRESH, static_cast<UINT>(refreshMinutes_), FALSE);
  }

  bool DialogApply(HWND dlg) override {
    wchar_t text[2048] = {};
    GetDlgItemTextW(dlg, IDC_FEED, text, 2048);
    BOOL ok = FALSE;
    UINT minutes = GetDlgItemInt(dlg, IDC_REFRESH, &ok, FALSE);
    if (!ValidFeedAddress(Narrow(text))) {
      if (!Warn(dlg, L"The feed address begins with http:// or https://.")) return false;
      SetFocus(GetDlgItem(dlg, IDC_FEED));
      return false;
    }
    if (!ok || minutes < 1 || minutes > 1440) {
      if (!Warn(dlg, L"Refresh every 1 to 1440 minutes.")) return false;
      SetFocus(GetDlgItem(dlg, IDC_REFRESH));
      return false;
    }
    feedUrl_ = Narrow(text);
    refreshMinutes_ = static_cast<int>(minutes);
    Refresh();
    return true;
  }

 private:
  static const Gdiplus::StringFormat& LineFormat() {
    static const Gdiplus::StringFormat* format = [] {
      auto* f = new Gdiplus::StringFormat();
      f->SetLineAlignment(Gdiplus::StringAlignmentCenter);
      f->SetFormatFlags(Gdiplus::StringFormatFlagsNoWrap);
      f->SetTrimming(Gdiplus::StringTrimmingEllipsisCharacter);
      return f;
    }();
    return *format;
  }

  static std::unique_ptr<Layer> DrawPanel(int width, int height, float scale) {
    auto panel = std::make_unique<Layer>(width, height);
    Gdiplus::Graphics g(panel->Bitmap());
    g.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
    g.SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAliasGridFit);
    float radius = 8 * scale, w = static_cast<float>(width) - 1, h = static_cast<float>(height) - 1;
    Gdiplus::GraphicsPath outline;
    AddRoundedRect(outline, Gdiplus::RectF(0.0f, 0.0f, w, h), 2 * radius);
    Gdiplus::SolidBrush back(Gdiplus::Color(225, 22, 26, 34));
    g.FillPath(&back, &outline);
    Gdiplus::Pen rim(Gdiplus::Color(110, 255, 255, 255), scale);
    g.DrawPath(&rim, &outline);
    Gdiplus::RectF tag(7 * scale, 8 * scale, 50 * scale, h - 16 * scale);
    Gdiplus::SolidBrush red(Gdiplus::Color(255, 200, 48, 44)), white(Gdiplus::Color(255, 255, 255, 255));
    g.FillRectangle(&red, tag);
    Gdiplus::StringFormat centred(&LineFormat());
    centred.SetAlignment(Gdiplus::StringAlignmentCenter);
    DrawLabel(g, L"NEWS", 11 * scale, Gdiplus::FontStyleBold, tag, centred, white);
    return panel;
  }

  // The titles' strip in window pixels: the text box, whole pixels.
  RECT Strip() const {
    return {static_cast<LONG>(text_.X), 0, static_cast<LONG>(text_.X) + static_cast<LONG>(text_.Width),
            static_cast<LONG>(text_.Height)};
  }

  // The title `index` on the panel's strip, as it stands at rest; the last
  // two are kept. The strip is the same colour all along, so a title slides
  // by being copied further left.
  const Layer& Line(size_t index) {
    for (auto& line : lines_)
      if (line.first == index) return *line.second;
    RECT strip = Strip();
    auto layer = std::make_unique<Layer>(strip.right - strip.left, strip.bottom - strip.top);
    panel_->CopyTo(layer->Pixels(), {layer->Width(), layer->Height()}, {0, 0}, strip);
    {
      Gdiplus::Graphics g(layer->Bitmap());
      g.SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAliasGridFit);
      Gdiplus::SolidBrush white(Gdiplus::Color(255, 255, 255, 255));
      DrawLabel(g, items_[index].title, 13 * scale_, Gdiplus::FontStyleRegular,
               Gdiplus::RectF(0, 0, text_.Width, text_.Height), LineFormat(), white);
    }
    if (lines_.size() >= 2) lines_.erase(lines_.begin());
    lines_.emplace_back(index, std::move(layer));
    return *lines_.back().second;
  }

  // The request travels in tags the host cuts out as they come: an address
  // holding one of them would be cut short.
  static bool ValidFeedAddress(const std::string& url) {
    return IsWebAddress(Widen(url)) && url.find_first_of("<> \t\r\n") == std::string::npos && url.size() < 2000;
  }

  std::string ReadDefaultFeed() const {
    char buf[2048];
    GetPrivateProfileStringA("Settings", "FeedUrl", "", buf, sizeof buf, Info().iniPath.c_str());
    return buf;
  }

  void ShowStatus(const wchar_t* text) {
    items_.clear();
    lines_.clear();
    status_ = text;
    shown_ = 0;
    SetWindowTextW(Window(), text);
    LiveChanged();
    Redraw();
  }

  // Asks the host to fetch the feed into our file; it answers with
  // WM_HOST_DOWNLOADDONE, sent from its download thread.
  void Refresh() {
    SetTimer(Window(), kRefreshTimer, static_cast<UINT>(refreshMinutes_) * 60000u, nullptr);
    if (!ValidFeedAddress(feedUrl_)) {
      ShowStatus(L"Feed unavailable");
      return;
    }
    if (file_.empty()) {
      char temp[MAX_PATH];
      DWORD n = GetTempPathA(MAX_PATH, temp);
      if (n == 0 || n >= MAX_PATH) return;
      char name[64];
      std::snprintf(name, sizeof name, "LmfNewsTicker-%lu-%p.xml", GetCurrentProcessId(),
                    static_cast<void*>(Window()));
      file_ = std::string(temp) + name;
    }
    request_ = request_ < kFirstRequest ? kFirstRequest : request_ + 1;
    std::string payload = "<hd>" + std::to_string(reinterpret_cast<INT_PTR>(Window())) + "</hd><filepath>" + file_ +
                          "</filepath><rssurl>" + feedUrl_ + "</rssurl><callbackflag>" + std::to_string(request_) +
                          "</callbackflag>";
    COPYDATASTRUCT data{0, static_cast<DWORD>(payload.size() + 1), payload.data()};
    if (items_.empty() && status_.empty()) ShowStatus(L"Loading...");
    SendMessageA(Host(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
  }

  void Downloaded(WPARAM flag) {
    // An answer to an older request, or a failure of the last one (19).
    if (flag != request_ && flag != 19) return;
    std::vector<FeedItem> items;
    if (flag == 19 || !ReadFeed(Widen(file_), items)) {
      ShowStatus(L"Feed unavailable");
      return;
    }
    if (items.empty()) {
      ShowStatus(L"No items");
      return;
    }
    items_ = std::move(items);
    lines_.clear();
    status_.clear();
    shown_ = 0;
    offset_ = 0;
    std::wstring caption;
    for (const FeedItem& item : items_) caption += (caption.empty() ? L"" : L"  |  ") + item.title;
    SetWindowTextW(Window(), caption.c_str());
    LiveChanged();
    Redraw();
  }

  std::string feedUrl_;
  int refreshMinutes_ = 30;
  std::string file_;
  WPARAM request_ = 0;
  std::vector<FeedItem> items_;
  std::wstring status_;
  size_t shown_ = 0;
  float offset_ = 0;  // 0 .. 1 of the way to the next title
  DWORD slideStart_ = 0;
  Gdiplus::RectF text_;
  float scale_ = 1;
  std::unique_ptr<Layer> panel_;
  std::vector<std::pair<size_t, std::unique_ptr<Layer>>> lines_;
};

}  // namespace

std::shared_ptr<Photo> CreatePhoto() { return std::make_shared<NewsTicker>(); }

}  // namespace sample
