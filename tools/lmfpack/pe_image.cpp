/*
 * Walks a PE file from the MZ header through the PE and optional headers and the section table to
 * the export directory, collecting the machine, the DLL flag and the export names. Offsets come
 * from the file itself, so a range check goes before the reads that rely on them. Addresses in the
 * export tables are relative to the loaded image and go through FileOffset, which needs the
 * section list built first. A failure midway leaves in the image what was read by then.
 */
#include "tools/lmfpack/pe_image.h"

#include <cstring>

namespace lmfpack {

namespace {

constexpr std::uint16_t kFileDll = 0x2000;
constexpr std::uint16_t kMagicPe32 = 0x10B;
constexpr std::uint16_t kMagicPe32Plus = 0x20B;
// A real DLL exports a few hundred names at most; this only bounds a damaged table.
constexpr std::uint32_t kMaxExportNames = 1u << 16;

// Little-endian reads by file offset. U16 and U32 check no range, so callers ask Has first. The
// string is held by reference and must outlive this object.
class Bytes {
 public:
  explicit Bytes(const std::string& b) : b_(b) {}
  // Subtracting instead of adding keeps a huge offset from wrapping round: in 100 bytes, 20 at
  // offset 90 are refused because only 10 remain.
  bool Has(std::uint64_t at, std::uint64_t size) const { return at <= b_.size() && size <= b_.size() - at; }
  std::uint16_t U16(std::uint64_t at) const {
    return static_cast<std::uint16_t>(Byte(at) | Byte(at + 1) << 8);
  }
  std::uint32_t U32(std::uint64_t at) const {
    return static_cast<std::uint32_t>(U16(at)) | static_cast<std::uint32_t>(U16(at + 2)) << 16;
  }
  // The zero-terminated text at `at`; false when it runs off the end.
  bool Text(std::uint64_t at, std::string& out) const {
    if (at >= b_.size()) return false;
    const char* start = b_.data() + at;
    const void* end = std::memchr(start, 0, b_.size() - at);
    if (!end) return false;
    out.assign(start, static_cast<const char*>(end));
    return true;
  }

 private:
  // Without the cast to unsigned char, a byte such as 0x86 could turn negative and set the high
  // bits of the combined value.
  std::uint32_t Byte(std::uint64_t at) const { return static_cast<unsigned char>(b_[at]); }
  const std::string& b_;
};

struct Section {
  std::uint32_t address, size, rawOffset, rawSize;
};

// The file offset of a relative virtual address, or false when no section
// holds it in the file.
bool FileOffset(const std::vector<Section>& sections, std::uint32_t rva, std::uint64_t& offset) {
  for (const Section& s : sections) {
    // A section may be larger in memory than in the file, or padded in the file, so the larger
    // size decides which section owns the address.
    std::uint32_t span = s.size > s.rawSize ? s.size : s.rawSize;
    if (rva >= s.address && rva - s.address < span) {
      // The address is in this section but past its stored bytes. With address 0x1000, size 0x500
      // and rawSize 0x200, 0x1100 maps to rawOffset + 0x100, while 0x1300 has no place in the
      // file.
      if (rva - s.address >= s.rawSize) return false;
      offset = static_cast<std::uint64_t>(s.rawOffset) + (rva - s.address);
      return true;
    }
  }
  return false;
}

}  // namespace

bool ReadPeImage(const std::string& bytes, PeImage& image, std::string& problem) {
  image = PeImage();
  Bytes b(bytes);
  if (!b.Has(0, 0x40) || bytes[0] != 'M' || bytes[1] != 'Z') {
    problem = "not a Windows DLL (no MZ header)";
    return false;
  }
  const std::uint64_t pe = b.U32(0x3C);
  // 24 bytes are the 4-byte signature and the 20-byte file header, which covers the fields read
  // below.
  if (!b.Has(pe, 24) || std::memcmp(bytes.data() + pe, "PE\0\0", 4) != 0) {
    problem = "not a Windows DLL (no PE header)";
    return false;
  }
  image.machine = b.U16(pe + 4);
  const std::uint16_t sectionCount = b.U16(pe + 6);
  const std::uint16_t optionalSize = b.U16(pe + 20);
  image.isDll = (b.U16(pe + 22) & kFileDll) != 0;
  const std::uint64_t opt = pe + 24;
  if (!b.Has(opt, optionalSize) || optionalSize < 2) {
    problem = "damaged PE header";
    return false;
  }
  const std::uint16_t magic = b.U16(opt);
  std::uint64_t countAt, dirAt;
  if (magic == kMagicPe32) {
    countAt = opt + 92;
    dirAt = opt + 96;
  } else if (magic == kMagicPe32Plus) {
    countAt = opt + 108;
    dirAt = opt + 112;
  } else {
    problem = "damaged PE header (unknown optional header)";
    return false;
  }
  std::vector<Section> sections;
  // The section table follows the optional header at its declared size, not at a size fixed by the
  // magic.
  const std::uint64_t table = opt + optionalSize;
  if (!b.Has(table, static_cast<std::uint64_t>(sectionCount) * 40)) {
    problem = "damaged PE header (section table)";
    return false;
  }
  for (std::uint16_t i = 0; i < sectionCount; ++i) {
    std::uint64_t s = table + i * 40ull;
    sections.push_back({b.U32(s + 12), b.U32(s + 8), b.U32(s + 20), b.U32(s + 16)});
  }
  // No export directory: a DLL that exports nothing.
  if (dirAt + 8 > opt + optionalSize || b.U32(countAt) < 1) return true;
  const std::uint32_t exportRva = b.U32(dirAt), exportSize = b.U32(dirAt + 4);
  if (exportRva == 0 || exportSize == 0) return true;
  std::uint64_t dir;
  if (!FileOffset(sections, exportRva, dir) || !b.Has(dir, 40)) {
    problem = "damaged export table";
    return false;
  }
  const std::uint32_t nameCount = b.U32(dir + 24);
  const std::uint32_t namesRva = b.U32(dir + 32);
  if (nameCount > kMaxExportNames) {
    problem = "damaged export table";
    return false;
  }
  std::uint64_t names = 0;
  // Without names the table address is not looked up, as it may well be 0. The 64-bit factor keeps
  // the product from overflowing.
  if (nameCount && (!FileOffset(sections, namesRva, names) || !b.Has(names, nameCount * 4ull))) {
    problem = "damaged export table";
    return false;
  }
  for (std::uint32_t i = 0; i < nameCount; ++i) {
    std::uint64_t at;
    std::string name;
    if (!FileOffset(sections, b.U32(names + i * 4ull), at) || !b.Text(at, name)) {
      problem = "damaged export table";
      return false;
    }
    image.exportNames.push_back(name);
  }
  return true;
}

}  // namespace lmfpack
