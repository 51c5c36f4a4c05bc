#include "widgets/safe_start.h"

#include <algorithm>
#include <cstdlib>

#include "settings/ini_file.h"
#include "settings/message_boxes.h"
#include "settings/text.h"
#include "widgets/running_photos.h"

namespace lmf {

namespace {

// The record's one section, whatever its name.
std::string RecordValue(const IniFile& record, const char* key) {
  const auto sections = record.SectionNames();
  return sections.empty() ? std::string() : record.ReadString(sections.front(), key, "");
}

std::string ExtractFileName(const std::string& path) {
  const size_t slash = path.find_last_of("\\/:");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A whole decimal number; false for anything else.
bool ParseSeconds(const std::string& text, std::int64_t& value) {
  const std::string t = Trim(text);
  if (t.empty()) return false;
  char* end = nullptr;
  value = std::strtoll(t.c_str(), &end, 10);
  return end && *end == '\0';
}

}  // namespace

std::string CallRecordLines(const RunningPhotos& photos, const TPluginDllInfo& photo, Export e) {
  return std::string("Export=") + ExportName(e) + "\r\nTheme=" + photos.themeFile().Current() +
         "\r\nIndex=" + std::to_string(photos.PositionOf(&photo)) + "\r\nIniPath=" + photo.IniPath +
         "\r\nName=" + photo.Name + "\r\n";
}

TPluginDllInfo* PhotoNamedBy(RunningPhotos& photos, const std::string& recordText) {
  const IniFile record(recordText);
  System& system = *photos.ports().system;
  // Names compared as the file system compares them.
  if (system.UpperCase(RecordValue(record, "Theme")) != system.UpperCase(photos.themeFile().Current())) return nullptr;
  auto& list = photos.List();
  TPluginDllInfo* called = nullptr;
  std::int64_t index = -1;
  if (ParseSeconds(RecordValue(record, "Index"), index) && index >= 0 &&
      static_cast<std::uint64_t>(index) < list.size()) {
    TPluginDllInfo* photo = list[static_cast<size_t>(index)].get();
    if (system.UpperCase(RecordValue(record, "IniPath")) == system.UpperCase(photo->IniPath)) called = photo;
  }
  // The widget whose DLL held the faulting code (or, for an abort, the
  // nearest frame of the dying thread) is the one to blame, whatever call was
  // made last: a thread of its own may fault long after its calls.
  const std::string module = system.UpperCase(RecordValue(record, "Module"));
  if (!module.empty())
    for (const auto& rec : list)
      if (system.UpperCase(ExtractFileName(rec->DllPath)) == module) return rec.get();
  // Otherwise only a call into a photo that had not returned names it: the
  // host died in its own code or a system DLL's after the photo's calls had
  // ended. The start record is written only while a photo's start is under
  // way, so it has no InCall line.
  const std::string inCall = Trim(RecordValue(record, "InCall"));
  return inCall.empty() || inCall == "1" ? called : nullptr;
}

bool DiedTwiceInARow(const std::string& crashRecordText) {
  const IniFile record(crashRecordText);
  std::int64_t time = 0, previous = 0;
  if (!ParseSeconds(RecordValue(record, "Time"), time) || !ParseSeconds(RecordValue(record, "Previous"), previous))
    return false;
  return previous > 0 && time >= previous && time - previous <= kCrashRepeatSeconds;
}

TPluginDllInfo* StartThemeAtStartUp(RunningPhotos& photos) {
  const Ports& ports = photos.ports();
  Files& files = *ports.files;
  const std::string startPath = photos.app().AppDir + kStartRecordFile;
  const std::string crashPath = photos.app().AppDir + kCrashRecordFile;
  std::string startRecord, crashRecord;
  const bool diedStarting = files.Read(startPath, startRecord);
  const bool crashed = files.Read(crashPath, crashRecord);

  TPluginDllInfo* leftOut = nullptr;
  std::string carried;
  if (diedStarting) {
    leftOut = PhotoNamedBy(photos, startRecord);
  } else if (crashed && DiedTwiceInARow(crashRecord)) {
    leftOut = PhotoNamedBy(photos, crashRecord);
  } else if (crashed) {
    // The first crash: should this run crash too within five minutes, its
    // record says when this one was.
    std::int64_t time = 0;
    if (ParseSeconds(RecordValue(IniFile(crashRecord), "Time"), time)) carried = "Previous=" + std::to_string(time) + "\r\n";
  }
  if (crashed) files.RemoveFile(crashPath);
  if (ports.crash) ports.crash->Arm(crashPath, "[Crash]\r\n" + carried);

  photos.StartAll(leftOut, [&](const TPluginDllInfo& photo) {
    std::string error;
    if (!files.Write(startPath, "[Start]\r\n" + CallRecordLines(photos, photo, Export::InitPlugin), error))
      ports.process->Trace("Lumifold: the start record could not be written: " + error);
  });
  if (!files.RemoveFile(startPath) && files.Exists(startPath))
    ports.process->Trace("Lumifold: the start record could not be removed");
  return leftOut;
}

void AskAboutLeftOutPhoto(RunningPhotos& photos, const TPluginDllInfo* leftOut) {
  if (!leftOut || photos.PositionOf(leftOut) < 0) return;
  const int answer = photos.ports().prompts->Show(BoxOwner::Application, leftOut->Name + kLeftOutQuestion,
                                                  photos.app().Title, win::kMbIconQuestion | win::kMbYesNo);
  if (answer != win::kIdYes) return;
  // The box lets other messages run: the photo is found again, if still there.
  const int position = photos.PositionOf(leftOut);
  if (position < 0) return;
  try {
    photos.Remove(position);
  } catch (...) {
    // The photo is gone; only a photo told its new number faulted.
    photos.TraceIgnored("Renumbering the photos after a removal");
  }
  photos.Changed();
}

}  // namespace lmf
