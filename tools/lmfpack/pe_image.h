// What the package maker reads from a widget DLL: the machine it was built
// for, whether it is a DLL at all, and the names of its exports.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lmfpack {

inline constexpr std::uint16_t kMachineI386 = 0x014C;
inline constexpr std::uint16_t kMachineAmd64 = 0x8664;

struct PeImage {
  std::uint16_t machine = 0;
  bool isDll = false;
  std::vector<std::string> exportNames;
};

// Reads the headers and the export table of a PE file held in `bytes`. False
// with `problem` set when the bytes are no PE file or a table lies outside
// the file.
bool ReadPeImage(const std::string& bytes, PeImage& image, std::string& problem);

}  // namespace lmfpack
