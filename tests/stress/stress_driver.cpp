// Drives a running host from outside for scripts/stress: keeps it saving,
// counts its photos and hosts, and answers the boxes of racing copies.
//
//   stress_driver churn MS SEED    saves, clones, closes and moves photos for MS ms
//   stress_driver photos MS        once the host answers: its photos (test widget windows)
//   stress_driver hosts            the number of host windows (class TfrmMainLMF)
//   stress_driver boxes COUNT MS   presses OK on COUNT boxes captioned "Lumifold..." within MS ms,
//                                  printing each box's text on a line of its own
//   stress_driver question MS      presses No on the box that asks whether a photo left out of
//                                  this start should go, printing its text
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <set>
#include <string>

#include "sdk/lumifold_messages.h"

namespace {

constexpr char kHostClass[] = "TfrmMainLMF";
constexpr char kPhotoClass[] = "LmfTestWidget";

struct Search {
  DWORD pid = 0;
  const char* cls = nullptr;
  int count = 0;
  HWND first = nullptr;
};

BOOL CALLBACK CountWindows(HWND wnd, LPARAM param) {
  auto* s = reinterpret_cast<Search*>(param);
  DWORD owner = 0;
  GetWindowThreadProcessId(wnd, &owner);
  char cls[64] = "";
  GetClassNameA(wnd, cls, sizeof cls);
  if ((s->pid == 0 || owner == s->pid) && std::strcmp(cls, s->cls) == 0) {
    if (!s->first) s->first = wnd;
    ++s->count;
  }
  return TRUE;
}

Search Windows(DWORD pid, const char* cls) {
  Search s;
  s.pid = pid;
  s.cls = cls;
  EnumWindows(CountWindows, reinterpret_cast<LPARAM>(&s));
  return s;
}

bool Answers(HWND host, UINT ms) {
  DWORD_PTR answer = 0;
  return SendMessageTimeoutA(host, WM_NULL, 0, 0, SMTO_NORMAL, ms, &answer) != 0;
}

int Photos(HWND host) {
  DWORD pid = 0;
  GetWindowThreadProcessId(host, &pid);
  return Windows(pid, kPhotoClass).count;
}

HWND WaitForHost(DWORD ms) {
  for (DWORD start = GetTickCount(); GetTickCount() - start < ms; Sleep(50)) {
    HWND host = FindWindowA(kHostClass, nullptr);
    if (host && Answers(host, 1000)) return host;
  }
  return nullptr;
}

int Churn(DWORD ms, unsigned seed) {
  std::mt19937 random(seed);
  HWND host = WaitForHost(10000);
  if (!host) return 2;
  for (DWORD start = GetTickCount(); GetTickCount() - start < ms;) {
    const int photos = Photos(host);
    switch (random() % 4) {
      case 3:
        // The user drags a photo: the host records its place once it rests.
        if (HWND photo = Windows(0, kPhotoClass).first)
          SetWindowPos(photo, nullptr, static_cast<int>(random() % 900), static_cast<int>(random() % 700), 0, 0,
                       SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        break;
      case 0:
        PostMessageA(host, WM_HOST_SAVEANDHIDE, 0, 0);
        break;
      case 1:
        if (photos > 0 && photos < 25) PostMessageA(host, WM_HOST_CLONEPHOTO, 100 + random() % photos, 0);
        break;
      default:
        if (photos > 15) PostMessageA(host, WM_HOST_CLOSEPHOTO, 100 + random() % photos, 0);
        break;
    }
    Answers(host, 5000);
    Sleep(random() % 40);
  }
  return 0;
}

int CountPhotos(DWORD ms) {
  HWND host = WaitForHost(ms);
  if (!host) {
    std::printf("no host\n");
    return 2;
  }
  // The photos start before the host answers; a moment more for their windows.
  int photos = Photos(host), last = -1;
  for (int i = 0; i < 20 && photos != last; ++i) {
    Sleep(100);
    last = photos;
    photos = Photos(host);
  }
  std::printf("%d\n", photos);
  return 0;
}

struct Pressing {
  int button = IDOK;
  const char* ending = "";  // of the text of the boxes to press
  std::set<HWND> pressed;   // a box on its way out is still listed for a moment
};

BOOL CALLBACK Press(HWND wnd, LPARAM param) {
  auto* p = reinterpret_cast<Pressing*>(param);
  char cls[16] = "", caption[64] = "";
  GetClassNameA(wnd, cls, sizeof cls);
  GetWindowTextA(wnd, caption, sizeof caption);
  if (std::strcmp(cls, "#32770") != 0 || std::strncmp(caption, "Lumifold", 8) != 0 || !IsWindowVisible(wnd) ||
      p->pressed.count(wnd))
    return TRUE;
  char text[512] = "";
  GetDlgItemTextA(wnd, 0xFFFF, text, sizeof text);
  if (!text[0]) {
    HWND label = FindWindowExA(wnd, nullptr, "Static", nullptr);
    while (label && !GetWindowTextA(label, text, sizeof text)) label = FindWindowExA(wnd, label, "Static", nullptr);
  }
  const std::size_t length = std::strlen(text), ending = std::strlen(p->ending);
  if (length < ending || std::strcmp(text + length - ending, p->ending) != 0) return TRUE;
  // Posted: a box whose program is slow to answer is pressed all the same.
  if (PostMessageA(wnd, WM_COMMAND, p->button, 0)) {
    p->pressed.insert(wnd);
    std::printf("%s\n", text);
    std::fflush(stdout);
  }
  return TRUE;
}

int PressBoxes(Pressing& p, std::size_t count, DWORD ms) {
  for (DWORD start = GetTickCount(); p.pressed.size() < count && GetTickCount() - start < ms; Sleep(100))
    EnumWindows(Press, reinterpret_cast<LPARAM>(&p));
  return p.pressed.size() == count ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "churn" && argc == 4) return Churn(std::strtoul(argv[2], nullptr, 10), std::strtoul(argv[3], nullptr, 10));
  if (mode == "photos" && argc == 3) return CountPhotos(std::strtoul(argv[2], nullptr, 10));
  if (mode == "hosts") {
    std::printf("%d\n", Windows(0, kHostClass).count);
    return 0;
  }
  if (mode == "boxes" && argc == 4) {
    Pressing p;
    return PressBoxes(p, std::strtoul(argv[2], nullptr, 10), std::strtoul(argv[3], nullptr, 10));
  }
  if (mode == "question" && argc == 3) {
    Pressing p;
    p.button = IDNO;
    p.ending = "Remove it from the theme?";
    return PressBoxes(p, 1, std::strtoul(argv[2], nullptr, 10));
  }
  std::fprintf(stderr, "usage: stress_driver churn MS SEED | photos MS | hosts | boxes COUNT MS | question MS\n");
  return 2;
}
