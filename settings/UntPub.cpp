#include "settings/UntPub.h"

#include <algorithm>

#include "settings/text.h"

namespace lmf {

void SetAppPaths(AppValues& app, const std::string& exePath) {
  size_t slash = exePath.find_last_of("\\/");
  std::string folder = slash == std::string::npos ? std::string() : exePath.substr(0, slash + 1);
  app.AppDir = UpperAscii(folder);
  app.DllDir = app.AppDir + "Res\\Dll\\";
}

std::string ThemesDir(const AppValues& app) { return app.AppDir + "Themes\\"; }

std::string ThemeBaseName(const std::string& themeFileName) {
  const std::size_t extension = std::char_traits<char>::length(kThemeExtension);
  return themeFileName.size() > extension ? themeFileName.substr(0, themeFileName.size() - extension) : std::string();
}

void TraceIgnored(Program& p, const char* step) {
  if (p.ports.process) p.ports.process->Trace(PassedOverText(step));
}

std::string PassedOverText(const char* step) {
  return std::string("Lumifold: ") + step + " failed and was passed over: " + CaughtErrorText();
}

std::string NotesToLines(const std::string& text, const std::string& separator) {
  if (separator.empty() || text.find(separator) == std::string::npos) return text;
  std::string joined;
  joined.reserve(text.size() + 16);
  size_t pos = 0;
  while (pos < text.size()) {
    size_t next = text.find(separator, pos);
    if (next == std::string::npos) next = text.size();
    joined.append(text, pos, next - pos);
    joined += "\r\n";
    pos = next + separator.size();
  }
  return Trim(joined);
}

std::vector<std::string> ListFilesByExt(Files& files, const std::string& folder, const std::string& ext) {
  return files.List(folder, "*." + ext);
}

std::string CurrentUserName(System& system) { return system.UserName(); }

namespace {

void FillPhotoTips(Program& p) {
  p.photoListTips.clear();
  for (const auto& rec : p.lists.RunningPluginList) p.photoListTips.push_back(PhotoFaultTip(*rec));
}

// The kind of a fault from its text when the port did not name it:
// "Access violation at address ..." -> "access violation".
std::string FaultKindFromText(const std::string& text) {
  std::string kind = text.substr(0, text.find(" at address "));
  if (kind.empty()) return "fault";
  if (kind.size() > 1 && kind[0] >= 'A' && kind[0] <= 'Z' && !(kind[1] >= 'A' && kind[1] <= 'Z'))
    kind[0] = static_cast<char>(kind[0] - 'A' + 'a');
  return kind;
}

}  // namespace

void RunningListChanged(Program& p) {
  // A photo removed some other way is no longer waiting to close, and its
  // record's address may be taken by the next photo's.
  auto& pending = p.pendingCloses;
  const auto& running = p.lists.RunningPluginList;
  pending.erase(std::remove_if(pending.begin(), pending.end(),
                               [&](const TPluginDllInfo* photo) {
                                 return std::none_of(running.begin(), running.end(),
                                                     [&](const auto& rec) { return rec.get() == photo; });
                               }),
                pending.end());
  p.photoListRows.clear();
  for (const auto& rec : p.lists.RunningPluginList) p.photoListRows.push_back(rec->Name);
  FillPhotoTips(p);
  if (p.runningListView) p.runningListView->RunningListChanged();
}

std::string PhotoFaultTip(const TPluginDllInfo& photo) {
  if (photo.Faults <= 0) return std::string();
  return std::to_string(photo.Faults) + (photo.Faults == 1 ? " fault" : " faults") + " since start; last: " +
         photo.LastFault;
}

void NoteWidgetFault(Program& p, TPluginDllInfo& photo, Export e, const CallResult& r) {
  if (r.kind != CallResult::Fault) return;
  // A request handled inside the call may have removed the photo already.
  const auto& list = p.lists.RunningPluginList;
  if (std::none_of(list.begin(), list.end(), [&photo](const auto& rec) { return rec.get() == &photo; })) return;
  ++photo.Faults;
  photo.LastFault = (r.what.empty() ? FaultKindFromText(r.fault) : r.what) + " in " + ExportName(e);
  FillPhotoTips(p);
  if (p.runningListView) p.runningListView->PhotoTipsChanged();
}

}  // namespace lmf
