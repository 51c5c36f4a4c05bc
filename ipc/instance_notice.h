// What a second copy of the program tells the running host.
#pragma once

namespace lmf {

struct AppValues;
class Windows;

// Sends PackageIniPath, zero-terminated, to the running host's main window
// by WM_COPYDATA (nothing when no such window exists), then clears it.
void SendInstallNotice(Windows& windows, AppValues& app);

}  // namespace lmf
