// The files port on Win32.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ports.h"

namespace lmf::win32 {

// Implements the Files interface for Windows, so that code written against the interface can read,
// write, list, rename and remove without calling the system itself. It declares no data members,
// which lets the gallery's download and preview threads construct one on their own stack instead
// of sharing an instance. Paths are byte strings, and only Write also reports an error text.
class Win32Files : public Files {
 public:
  bool Read(const std::string& path, std::string& data) override;
  bool Write(const std::string& path, const std::string& data, std::string& error) override;
  bool Exists(const std::string& path) override;
  std::vector<std::string> List(const std::string& folder, const std::string& pattern) override;
  bool MakeFolder(const std::string& path) override;
  std::uint32_t Attributes(const std::string& path) override;
  bool SetAttributes(const std::string& path, std::uint32_t attributes) override;
  std::unique_ptr<FileReader> OpenRead(const std::string& path) override;
  bool Rename(const std::string& from, const std::string& to) override;
  bool Duplicate(const std::string& from, const std::string& to) override;
  bool RemoveFile(const std::string& path) override;
  bool RemoveFolder(const std::string& path) override;
  void RemoveLeftovers(const std::string& folder) override;
  std::uint64_t FreeSpace(const std::string& folder) override;
};

}  // namespace lmf::win32
