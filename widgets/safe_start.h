// Safe start: a photo that took the host down with it is left out of the
// next start, and the user is asked whether it should go.
//
// Two small INI files beside config.ini say what happened; neither is part
// of the settings or of the theme:
//  - the start record names the photo whose InitPlugin runs while the host
//    starts. It is written whole before each photo starts and removed once
//    all have started, so finding it at start means the last start died
//    inside that photo (ExitProcess in the widget, heap corruption, a fault
//    on a thread of its own: nothing a guard can catch).
//  - the crash record names the photo of the widget call last made. The host
//    keeps it in memory (CrashNotes) and only the handler that runs as the
//    process dies of an uncaught fault or an abort writes it. One crash may
//    be bad luck: the photo is left out when the host died twice within five
//    minutes, the time of the first carried into the record of the second.
#pragma once

#include <cstdint>
#include <string>

namespace lmf {

class RunningPhotos;
struct TPluginDllInfo;
enum class Export;

inline constexpr const char* kStartRecordFile = "start-record.ini";
inline constexpr const char* kCrashRecordFile = "crash-record.ini";
inline constexpr std::int64_t kCrashRepeatSeconds = 5 * 60;
// Follows the photo's Name in the question after a start it was left out of.
inline constexpr const char* kLeftOutQuestion =
    " stopped Lumifold while starting and was not started this time. Remove it from the theme?";

// The lines that name a call of `e` to `photo`: the export, the theme, the
// photo's position in it, its FRIMLET.ini and its Name.
std::string CallRecordLines(const RunningPhotos& photos, const TPluginDllInfo& photo, Export e);

// The running photo a record names: the photo whose widget DLL holds the
// code the host died in (Module); else, when the call the record names was
// still under way (InCall, and every start record), the photo at that
// position with the same FRIMLET.ini in the same theme. nullptr when the host
// died in code of its own or of the system after the calls had returned, or
// for no record.
TPluginDllInfo* PhotoNamedBy(RunningPhotos& photos, const std::string& recordText);

// Whether a crash record tells of the second crash within five minutes.
bool DiedTwiceInARow(const std::string& crashRecordText);

// Starts the photos of the theme just loaded, as StartAll does,
// keeping the start record, and arms the crash notes. A photo named by the
// records of the last run is left out (it stays listed, not running) and
// returned; nullptr when every photo was started.
TPluginDllInfo* StartThemeAtStartUp(RunningPhotos& photos);

// Once the other photos run: asks whether the photo left out should be
// removed from the theme. Yes removes it as Delete does; No leaves its
// section as it is, and the next start tries it again.
void AskAboutLeftOutPhoto(RunningPhotos& photos, const TPluginDllInfo* leftOut);

}  // namespace lmf
