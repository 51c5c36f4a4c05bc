// Any bytes as the WM_COPYDATA payload the host's main window gets: a
// download request starts exactly one download with the values found between
// its tags (the "<hd>" value as a sign-extended 32-bit window number) and the
// download thread works on just those, or the request is refused with the
// error naming the "<hd>" value and nothing starts; any other payload starts
// nothing and is taken as an install notice only when it names a file.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "ipc/UntGetNetFileThread.h"
#include "ipc/host_messages.h"
#include "settings/text.h"
#include "tests/fakes/fakes.h"
#include "tests/fuzz/fuzz_check.h"


namespace {

// What stands between the first `open` and the first `close` after it.
std::string Between(const std::string& text, const std::string& open, const std::string& close) {
  const std::size_t at = text.find(open);
  if (at == std::string::npos) return "";
  const std::size_t end = text.find(close, at + open.size());
  return end == std::string::npos ? "" : text.substr(at + open.size(), end - at - open.size());
}

// A transfer that records what it was asked for and gets an empty body.
class RecordingNet : public lmf::NetTransfer {
 public:
  bool OpenSession(const std::string& a) override { return agent = a, true; }
  bool OpenAddress(const std::string& u) override { return url = u, true; }
  int StatusCode() override { return 200; }
  // As the system does, no file is made without a name.
  bool CreateLocalFile(const std::string& p) override { return path = p, !p.empty(); }
  bool Read(char*, std::size_t, std::size_t& got) override { return got = 0, true; }
  bool Write(const char*, std::size_t) override { return false; }
  bool LocalVolumeSpace(std::uint64_t&, std::uint64_t&) override { return false; }
  bool Close() override { return true; }
  std::string agent, url, path;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lmf;
  if (size == 0) return 0;
  // The first byte picks how much of the rest the sender claims to send; the
  // payload lies in a buffer of exactly that size.
  const std::size_t available = size - 1;
  const std::size_t cbData = data[0] == 0xFF ? available : (available * data[0]) / 255;
  std::vector<char> payload(data + 1, data + 1 + cbData);
  const char* bytes = payload.empty() ? nullptr : payload.data();
  const void* zero = cbData ? std::memchr(bytes, '\0', cbData) : nullptr;
  const std::string text(bytes ? bytes : "", zero ? static_cast<const char*>(zero) - bytes : cbData);

  test::FakeHost h;
  h.files.Put("C:\\APP\\plugins\\New\\FRIMLET.ini", "[Info]\r\nName=New\r\ndllName=new.dll\r\n");
  h.widgets.Add("C:\\APP\\Res\\Dll\\new.dll");
  bool refused = false;
  try {
    h.p.messages.HostCopyData(bytes, cbData);
  } catch (const std::runtime_error& e) {
    refused = true;
    CHECK(std::string(e.what()) == "'" + Between(text, "<hd>", "</hd>") + "' is not a valid integer value");
  }

  if (text.find("<hd>") == std::string::npos) {
    CHECK(!refused && h.downloads.started.empty());
    const bool names = !text.empty() && h.files.Has(text);
    CHECK(h.prompts.Texts() == (names ? std::vector<std::string>{"Photo skin install succeed."}
                                      : std::vector<std::string>{}));
    CHECK(h.p.lists.InstalledPluginList.size() == (names ? 1u : 0u));
    return 0;
  }
  CHECK(h.prompts.boxes.empty() && h.p.lists.InstalledPluginList.empty());
  std::int32_t hd = 0;
  CHECK(refused != ParseInt(Between(text, "<hd>", "</hd>"), hd));
  if (refused) {
    CHECK(h.downloads.started.empty());
    return 0;
  }
  CHECK(h.downloads.started.size() == 1);
  const DownloadRequest& r = h.downloads.started[0];
  CHECK(r.notifyWnd == static_cast<WindowHandle>(static_cast<std::intptr_t>(hd)));
  CHECK(r.filePath == Between(text, "<filepath>", "</filepath>"));
  CHECK(r.url == Between(text, "<rssurl>", "</rssurl>"));
  CHECK(r.callbackFlag == StrToIntDef(Between(text, "<callbackflag>", "</callbackflag>"), 0));

  // The thread fetches that address into that file and reports to that window.
  TGetNetFileThread thread(r);
  RecordingNet net;
  WindowHandle reportedTo = 0;
  std::uintptr_t reported = 0;
  int reports = 0;
  thread.Execute(net, [&](WindowHandle wnd, std::uintptr_t wParam) {
    reportedTo = wnd;
    reported = wParam;
    ++reports;
  });
  CHECK(net.agent == "Agent" && net.url == r.url);
  CHECK(reports == 1 && reportedTo == r.notifyWnd);
  CHECK(net.path == r.filePath);
  const auto flag = static_cast<std::uintptr_t>(static_cast<std::intptr_t>(r.callbackFlag));
  CHECK(reported == (r.filePath.empty() ? kDownloadFailed : flag));
  return 0;
}
