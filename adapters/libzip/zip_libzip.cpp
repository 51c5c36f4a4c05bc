#include "adapters/libzip/zip_libzip.h"

#include <zip.h>

#include <algorithm>
#include <new>

namespace lmf {

namespace {

struct ArchiveCloser {
  void operator()(zip_t* za) const { zip_discard(za); }
};
struct FileCloser {
  void operator()(zip_file_t* f) const { zip_fclose(f); }
};
struct SourceFreer {
  void operator()(zip_source_t* s) const { zip_source_free(s); }
};
using ArchivePtr = std::unique_ptr<zip_t, ArchiveCloser>;
using FilePtr = std::unique_ptr<zip_file_t, FileCloser>;
using SourcePtr = std::unique_ptr<zip_source_t, SourceFreer>;

// Entries are read whole, so one entry's size bounds the memory an install
// takes; a package of widget files never comes near it.
constexpr zip_uint64_t kMaxEntrySize = 1u << 30;

// The archive's bytes come from a FileReader in pieces: libzip asks for the
// central directory and then for each entry's data, never the whole file.
class ReaderSource {
 public:
  explicit ReaderSource(std::unique_ptr<FileReader> file) : file_(std::move(file)), size_(file_->Size()) {
    zip_error_init(&error_);
  }
  ~ReaderSource() { zip_error_fini(&error_); }

  static zip_int64_t Callback(void* self, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
    return static_cast<ReaderSource*>(self)->Handle(data, len, cmd);
  }

 private:
  zip_int64_t Handle(void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
    switch (cmd) {
      case ZIP_SOURCE_OPEN:
        offset_ = 0;
        return 0;
      case ZIP_SOURCE_READ: {
        std::size_t got = 0;
        if (len > size_ - std::min(offset_, size_)) len = size_ - std::min(offset_, size_);
        if (len && !file_->ReadAt(offset_, data, static_cast<std::size_t>(len), got)) {
          zip_error_set(&error_, ZIP_ER_READ, 0);
          return -1;
        }
        offset_ += got;
        return static_cast<zip_int64_t>(got);
      }
      case ZIP_SOURCE_CLOSE:
      case ZIP_SOURCE_FREE:
        return 0;
      case ZIP_SOURCE_STAT: {
        auto* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, len, &error_);
        if (!st) return -1;
        zip_stat_init(st);
        st->size = size_;
        st->valid |= ZIP_STAT_SIZE;
        return sizeof(*st);
      }
      case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&error_, data, len);
      case ZIP_SOURCE_SEEK: {
        zip_int64_t at = zip_source_seek_compute_offset(offset_, size_, data, len, &error_);
        if (at < 0) return -1;
        offset_ = static_cast<zip_uint64_t>(at);
        return 0;
      }
      case ZIP_SOURCE_TELL:
        return static_cast<zip_int64_t>(offset_);
      case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                              ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE,
                                              ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL, ZIP_SOURCE_SUPPORTS, -1);
      default:
        zip_error_set(&error_, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
  }

  std::unique_ptr<FileReader> file_;
  zip_uint64_t size_;
  zip_uint64_t offset_ = 0;
  zip_error_t error_;
};

class LibZipArchive : public ZipArchive {
 public:
  explicit LibZipArchive(std::unique_ptr<FileReader> file) : source_(std::move(file)) {}

  // Opens the archive on the reader this object holds. No consistency check
  // (ZIP_CHECKCONS): it refuses valid archives that common tools write (data
  // descriptors, zip64 records); every entry is still checked as it is read.
  bool Open() {
    zip_error_t error;
    zip_error_init(&error);
    SourcePtr source(zip_source_function_create(&ReaderSource::Callback, &source_, &error));
    zip_error_fini(&error);
    if (!source) return false;
    zip_error_init(&error);
    za_.reset(zip_open_from_source(source.get(), ZIP_RDONLY, &error));
    zip_error_fini(&error);
    if (!za_) return false;
    source.release();  // the archive owns its source now
    return Load();
  }

  bool Load() {
    zip_int64_t n = zip_get_num_entries(za_.get(), 0);
    if (n < 0) return false;
    entries_.reserve(static_cast<std::size_t>(std::min<zip_int64_t>(n, 1 << 16)));
    for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(n); ++i) {
      ZipEntryInfo e;
      // Raw bytes: names are in the system's code page, as the host speaks.
      const char* name = zip_get_name(za_.get(), i, ZIP_FL_ENC_RAW);
      if (!name) return false;
      e.name = name;
      zip_uint8_t opsys = 0;
      zip_uint32_t attributes = 0;
      if (zip_file_get_external_attributes(za_.get(), i, 0, &opsys, &attributes) == 0) {
        e.hostSystem = opsys;
        e.externalAttributes = attributes;
      }
      zip_stat_t st;
      zip_stat_init(&st);
      if (zip_stat_index(za_.get(), i, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE) ||
          !(st.valid & ZIP_STAT_COMP_SIZE))
        return false;
      e.size = st.size;
      compressedSizes_.push_back(st.comp_size);
      entries_.push_back(std::move(e));
    }
    return true;
  }

  const std::vector<ZipEntryInfo>& Entries() const override { return entries_; }

  bool Extract(std::size_t index, std::string& data) override {
    data.clear();
    if (index >= entries_.size() || entries_[index].size > kMaxEntrySize) return false;
    // Deflate expands at most about 1032 to 1: a larger stated size is a lie,
    // and the memory taken stays in proportion to the package.
    if (entries_[index].size > compressedSizes_[index] * 1040 + 1024) return false;
    FilePtr f(zip_fopen_index(za_.get(), index, 0));
    if (!f) return false;
    try {
      // Straight into the result, then one more read that must find the end:
      // libzip checks the CRC there and reports a damaged entry as a failed
      // read; data past the stated size is damage too.
      data.resize(static_cast<std::size_t>(entries_[index].size));
      std::size_t done = 0;
      while (done < data.size()) {
        zip_int64_t got = zip_fread(f.get(), &data[done], data.size() - done);
        if (got <= 0) return false;
        done += static_cast<std::size_t>(got);
      }
      char extra;
      if (zip_fread(f.get(), &extra, 1) != 0) return false;
    } catch (const std::bad_alloc&) {
      return false;
    }
    return true;
  }

 private:
  ReaderSource source_;
  ArchivePtr za_;  // reads through source_: declared after it, closed before it
  std::vector<ZipEntryInfo> entries_;
  std::vector<zip_uint64_t> compressedSizes_;
};

}  // namespace

std::unique_ptr<ZipArchive> LibZip::Open(std::unique_ptr<FileReader> file) {
  // libzip takes an empty file for an empty archive; a package it is not.
  if (!file || file->Size() == 0) return nullptr;
  auto archive = std::make_unique<LibZipArchive>(std::move(file));
  if (!archive->Open()) return nullptr;
  return archive;
}

bool LibZip::Make(const std::vector<ZipSource>& entries, int level, std::string& bytes) {
  zip_error_t error;
  zip_error_init(&error);
  SourcePtr target(zip_source_buffer_create(nullptr, 0, 0, &error));
  zip_error_fini(&error);
  if (!target) return false;
  zip_error_init(&error);
  ArchivePtr za(zip_open_from_source(target.get(), ZIP_TRUNCATE, &error));
  zip_error_fini(&error);
  if (!za) return false;
  zip_source_keep(target.get());  // the archive takes a reference; ours reads the result

  for (const ZipSource& e : entries) {
    zip_source_t* s = zip_source_buffer(za.get(), e.data.data(), e.data.size(), 0);
    if (!s) return false;
    zip_int64_t index = zip_file_add(za.get(), e.name.c_str(), s, ZIP_FL_ENC_CP437);
    if (index < 0) {
      zip_source_free(s);
      return false;
    }
    if (zip_set_file_compression(za.get(), static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE,
                                 static_cast<zip_uint32_t>(level)) != 0)
      return false;
  }
  if (zip_close(za.get()) != 0) return false;
  za.release();  // zip_close freed it

  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_source_stat(target.get(), &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) return false;
  if (zip_source_open(target.get()) != 0) return false;
  bytes.resize(static_cast<std::size_t>(st.size));
  zip_int64_t got = zip_source_read(target.get(), &bytes[0], st.size);
  zip_source_close(target.get());
  return got >= 0 && static_cast<zip_uint64_t>(got) == st.size;
}

}  // namespace lmf
