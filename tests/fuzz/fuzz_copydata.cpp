// Any bytes as a WM_COPYDATA payload, with any cbData up to their length: the
// text never reaches past cbData or a zero byte, and a download request either
// parses into values found in the text or is refused with an error.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "ipc/host_messages.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

// The value must be exactly what stands between the tags in the text.
void CheckTag(const std::string& text, const std::string& open, const std::string& close) {
  const std::string value = lmf::ExtractTagValue(text, open, close);
  if (value.empty()) return;
  const std::size_t at = text.find(open);
  Check(at != std::string::npos);
  Check(text.compare(at + open.size(), value.size(), value) == 0);
  Check(text.compare(at + open.size() + value.size(), close.size(), close) == 0);
  Check(value.find(close) == std::string::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte picks how much of the rest the sender claims to send.
  const char* payload = reinterpret_cast<const char*>(data + 1);
  const std::size_t available = size - 1;
  const std::size_t cbData = data[0] == 0xFF ? available : (available * data[0]) / 255;

  const std::string text = lmf::CopyDataText(payload, cbData);
  Check(text.size() <= cbData);
  Check(text.find('\0') == std::string::npos);
  Check(text.compare(0, text.size(), payload, text.size()) == 0);

  for (const char* tag : {"hd", "filepath", "rssurl", "callbackflag"})
    CheckTag(text, std::string("<") + tag + ">", std::string("</") + tag + ">");

  if (!lmf::IsDownloadRequest(text)) return 0;
  try {
    lmf::DownloadRequest r = lmf::ParseDownloadRequest(text);
    Check(r.filePath == lmf::ExtractTagValue(text, "<filepath>", "</filepath>"));
    Check(r.url == lmf::ExtractTagValue(text, "<rssurl>", "</rssurl>"));
  } catch (const std::runtime_error& e) {
    const std::string hd = lmf::ExtractTagValue(text, "<hd>", "</hd>");
    Check(std::string(e.what()) == "'" + hd + "' is not a valid integer value");
  }
  return 0;
}
