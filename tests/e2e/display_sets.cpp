// One arrangement per display set, across restarts on two screen sizes. Run
// by scripts/test in four Wine sessions, each on a screen of its own size
// (1280x1024, 1920x1080, 1280x1024, 1920x1080), one phase each:
//
//   lmf_display_sets --gtest_filter=DisplaySets.<Phase>
//
// The application folder lives across the phases in LMF_DISPLAY_SETS_DIR
// (a Windows path, made and removed by the script).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/e2e/e2e_util.h"

using namespace lmf::e2e;

namespace {

constexpr char kLayouts[] = "Themes\\Default.lmfTheme.layouts";

std::string Dir() {
  const char* dir = std::getenv("LMF_DISPLAY_SETS_DIR");
  return dir ? std::string(dir) + "\\" : std::string();
}

std::string Read(const std::string& relative) {
  std::string data;
  HANDLE f = CreateFileA((Dir() + relative).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return data;
  char buf[4096];
  DWORD got = 0;
  while (ReadFile(f, buf, sizeof buf, &got, nullptr) && got) data.append(buf, got);
  CloseHandle(f);
  return data;
}

void Write(const std::string& relative, const std::string& data) {
  HANDLE f = CreateFileA((Dir() + relative).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD wrote = 0;
  WriteFile(f, data.data(), static_cast<DWORD>(data.size()), &wrote, nullptr);
  CloseHandle(f);
}

HostProcess Start() {
  std::string cmd = "\"" + Dir() + "Lumifold.exe\"";
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessA(nullptr, &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, Dir().c_str(), &si, &pi))
    return HostProcess();
  CloseHandle(pi.hThread);
  return HostProcess(pi.hProcess, pi.dwProcessId);
}

HWND Photo(DWORD pid) {
  HWND found = nullptr;
  WaitFor([&] {
    found = FindProcessWindow(pid, "LmfTestWidget", true);
    return found != nullptr;
  });
  return found;
}

// Where the user leaves the photo on each screen.
constexpr char kOnSmall[] = "1100,800,1228,928";
constexpr char kOnLarge[] = "1700,900,1828,1028";

// The host starts on a screen of `width` x `height`; the photo stands at
// `expected` (once the host has arranged it), then the user moves it to
// `moveTo` (left, top) unless that is empty, and the host records it.
void Phase(int width, int height, const std::string& expected, int left, int top, const std::string& recorded) {
  ASSERT_FALSE(Dir().empty()) << "LMF_DISPLAY_SETS_DIR is not set";
  ASSERT_EQ(GetSystemMetrics(SM_CXSCREEN), width);
  ASSERT_EQ(GetSystemMetrics(SM_CYSCREEN), height);
  HostProcess host = Start();
  ASSERT_NE(host.WaitForMainWindow(), nullptr);
  HWND photo = Photo(host.pid());
  ASSERT_NE(photo, nullptr);
  EXPECT_TRUE(WaitFor([&] { return WindowPlace(photo) == expected; })) << WindowPlace(photo);
  if (left >= 0) {
    SetWindowPos(photo, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_TRUE(WaitFor([&] { return Read(kLayouts).find("0=" + recorded) != std::string::npos; })) << Read(kLayouts);
  }
}

}  // namespace

TEST(DisplaySets, A_ArrangeOnTheSmallScreen) {
  ASSERT_FALSE(Dir().empty());
  Write("Themes\\Default.lmfTheme",
        "[Info]\r\nAuthor=Tester\r\nNumberOfFrimlet=1\r\n\r\n[frimlet-0]\r\nWidgetIniPath=plugins\\Clock\\FRIMLET."
        "ini\r\nName=Clock\r\ndllName=Clock.dll\r\n");
  Write("plugins\\Clock\\FRIMLET.ini", "[Info]\r\nName=Clock\r\nAuthor=Tester\r\ndllName=Clock.dll\r\n");
  Write("config.ini", "[CONFIG]\r\nautostart=0\r\n");
  Phase(1280, 1024, "200,200,328,328", 1100, 800, kOnSmall);
}

// Nothing recorded for this set: the photo keeps the place the widget gave it.
TEST(DisplaySets, B_ArrangeDifferentlyOnTheLargeScreen) { Phase(1920, 1080, "200,200,328,328", 1700, 900, kOnLarge); }

TEST(DisplaySets, C_TheSmallScreensPlaceComesBack) {
  Phase(1280, 1024, kOnSmall, -1, -1, "");
  const std::string layouts = Read(kLayouts);
  EXPECT_NE(layouts.find("0=" + std::string(kOnSmall)), std::string::npos) << layouts;
  EXPECT_NE(layouts.find("0=" + std::string(kOnLarge)), std::string::npos) << layouts;
}

TEST(DisplaySets, D_AndTheLargeScreensToo) { Phase(1920, 1080, kOnLarge, -1, -1, ""); }
