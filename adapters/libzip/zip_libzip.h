// The ZIP port on libzip. Portable: the native and the Windows builds share it.
#pragma once

#include "platform/ports.h"

namespace lmf {

class LibZip : public Zip {
 public:
  using Zip::Open;
  std::unique_ptr<ZipArchive> Open(std::unique_ptr<FileReader> file) override;
  bool Make(const std::vector<ZipSource>& entries, int level, std::string& bytes) override;
};

}  // namespace lmf
