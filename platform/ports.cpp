/*
 * Serves in-memory bytes through the same reader interface as an opened file, turns the exception
 * being handled into text for the form, and maps each widget export to its exact name.
 */
#include "platform/ports.h"

#include <algorithm>
#include <cstring>
#include <exception>

namespace lmf {

namespace {
class MemoryReader : public FileReader {
 public:
  explicit MemoryReader(std::string bytes) : bytes_(std::move(bytes)) {}
  std::uint64_t Size() override { return bytes_.size(); }
  bool ReadAt(std::uint64_t offset, void* buffer, std::size_t size, std::size_t& got) override {
    got = 0;
    // An offset equal to the size is the end and succeeds with `got` 0; one beyond it fails, which
    // also keeps the subtraction below from wrapping. With 10 bytes held, offset 8 and size 4 give
    // 2.
    if (offset > bytes_.size()) return false;
    got = std::min<std::size_t>(size, bytes_.size() - static_cast<std::size_t>(offset));
    if (got) std::memcpy(buffer, bytes_.data() + offset, got);
    return true;
  }

 private:
  std::string bytes_;
};
}  // namespace

std::unique_ptr<FileReader> BytesReader(std::string bytes) { return std::make_unique<MemoryReader>(std::move(bytes)); }

void HandleEscapedError(MainForm& form) { form.HandleException(CaughtErrorText("An unknown error occurred.")); }

std::string CaughtErrorText(const char* otherwise) {
  try {
    // Rethrows the exception being handled to sort it by type; with none active this ends in
    // std::terminate.
    throw;
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return otherwise;
  }
}

const char* ExportName(Export e) {
  switch (e) {
    case Export::InitPlugin: return "InitPlugin";
    case Export::ExitPlugin: return "ExitPlugin";
    case Export::ConfigPlugin: return "ConfigPlugin";
    case Export::MaskPlugin: return "MaskPlugin";
    case Export::AlphaOutPlugin: return "AlphaOutPlugin";
    case Export::ChangePluginListNum: return "ChangePluginListNum";
    case Export::SetPluginAppActive: return "SetPluginAppActive";
    case Export::SetPluginAppDeActive: return "SetPluginAppDeActive";
    case Export::GetPluginWindow: return "GetPluginWindow";
  }
  // Reached only by a value that is no enumerator.
  return "";
}

}  // namespace lmf
