#include "sculpt/sculpture_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>

// Records are copied between memory and file as they are, which is the file's little-endian layout.
static_assert(std::endian::native == std::endian::little);

namespace {

template <class... Args>
std::string Format(const char* format, Args... args) {
  char buffer[512];
  snprintf(buffer, sizeof(buffer), format, args...);
  return buffer;
}

void AddWarning(std::string& warnings, const std::string& warning) {
  if (!warnings.empty()) warnings += "; ";
  warnings += warning;
}

// The magic as text for messages, with bytes that are not printable shown as '?'.
std::string MagicText(uint32_t magic) {
  std::string text(4, '?');
  for (int i = 0; i < 4; ++i) {
    const char c = char((magic >> (8 * i)) & 0xFF);
    if (c >= 0x20 && c < 0x7F) text[i] = c;
  }
  return text;
}

// Checks the header at `head` of a file of `fileSize` bytes of which `size` were read, and keeps
// the records it promises: `records` holds them in the file's order, from the first of the bytes
// read, perhaps with more after them. Records past the header's count or the whole records read
// are dropped, and so are those holding numbers that are not finite. Cleared on failure.
bool CheckSculpture(const uint8_t* head, size_t size, uint64_t fileSize, const std::string& name,
                    SculptureHeader& header, std::vector<SculptOp>& records, std::string& error,
                    std::string& warning) {
  warning.clear();
  if (size < kSculptureHeaderSize) {
    records.clear();
    error = Format("'%s' is too short for a sculpture file (%zu bytes)", name.c_str(), size);
    return false;
  }
  std::memcpy(&header, head, sizeof(header));
  if (header.magic != kSculptureMagic) {
    records.clear();
    error = Format("'%s' is not a sculpture file: bad magic \"%s\" (expected \"RDLM\")",
                   name.c_str(), MagicText(header.magic).c_str());
    return false;
  }
  if (header.version != kSculptureVersion) {
    records.clear();
    error = Format("'%s' has version %u; only version %u sculpture files can be read",
                   name.c_str(), header.version, kSculptureVersion);
    return false;
  }
  // Never trust the count for sizes: only the whole records the file holds are read.
  const uint64_t present = (fileSize - kSculptureHeaderSize) / sizeof(SculptOp);
  const size_t whole = size_t(std::min<uint64_t>(
      std::min<uint64_t>(header.count, present), (size - kSculptureHeaderSize) / sizeof(SculptOp)));
  if (header.count > present) {
    AddWarning(warning, Format("'%s' is cut short: it holds %zu of the %u records it promises; "
                               "the %zu whole records are loaded",
                               name.c_str(), size_t(present), header.count, size_t(present)));
  }
  records.resize(std::min(records.size(), whole));
  size_t kept = 0, skipped = 0, firstSkipped = 0;
  for (size_t i = 0; i < records.size(); ++i) {
    if (!HoldsOnlyFiniteNumbers(records[i])) {
      if (skipped++ == 0) firstSkipped = i;
      continue;
    }
    if (kept != i) records[kept] = records[i];
    ++kept;
  }
  records.resize(kept);
  if (skipped) {
    AddWarning(warning, Format("'%s': %zu record%s holding numbers that are not finite %s "
                               "skipped (the first is record %zu)",
                               name.c_str(), skipped, skipped == 1 ? "" : "s",
                               skipped == 1 ? "was" : "were", firstSkipped));
  }
  const uint64_t extra = fileSize - kSculptureHeaderSize - whole * sizeof(SculptOp);
  if (header.count <= present && extra) {
    AddWarning(warning, Format("'%s' has %llu bytes after its last record; they are ignored",
                               name.c_str(), static_cast<unsigned long long>(extra)));
  }
  return true;
}

// How many records to read after the header at `head`, of the `held` whole ones there are: those
// it promises, and none unless it really is a sculpture's header.
uint64_t RecordsToRead(const uint8_t* head, uint64_t held) {
  SculptureHeader promised;
  std::memcpy(&promised, head, sizeof promised);
  if (promised.magic != kSculptureMagic || promised.version != kSculptureVersion) return 0;
  return std::min<uint64_t>(promised.count, held);
}

// Sizes `records` for `count` records, or says there is not memory for them.
bool SizeRecords(std::vector<SculptOp>& records, uint64_t count, const std::string& name,
                 std::string& error) {
  try {
    records.resize(size_t(count));
  } catch (const std::exception&) {  // bad_alloc, or length_error on a narrow size_t
    records.clear();
    error = Format("'%s' holds %llu records, more than there is memory for", name.c_str(),
                   static_cast<unsigned long long>(count));
    return false;
  }
  return true;
}

}  // namespace

bool ParseSculpture(const uint8_t* data, size_t size, const std::string& name,
                    SculptureHeader& header, std::vector<SculptOp>& records, std::string& error,
                    std::string& warning) {
  records.clear();
  if (size >= kSculptureHeaderSize) {
    const uint64_t held = (size - kSculptureHeaderSize) / sizeof(SculptOp);
    if (!SizeRecords(records, RecordsToRead(data, held), name, error)) return false;
    if (!records.empty())
      std::memcpy(records.data(), data + kSculptureHeaderSize, records.size() * sizeof(SculptOp));
  }
  return CheckSculpture(data, size, size, name, header, records, error, warning);
}

bool ReadSculpture(FILE* file, const std::string& name, SculptureHeader& header,
                   std::vector<SculptOp>& records, std::string& error, std::string& warning,
                   uint64_t* fileSize) {
  records.clear();
  warning.clear();
  struct stat info;
  if (fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode)) {
    error = Format("'%s' is not a regular file", name.c_str());
    return false;
  }
  const uint64_t size = uint64_t(info.st_size);
  if (fileSize) *fileSize = size;
  uint8_t head[kSculptureHeaderSize];
  const size_t headRead = fread(head, 1, sizeof head, file);
  if (headRead < sizeof head) {
    if (ferror(file)) {
      error = Format("cannot read '%s'", name.c_str());
      return false;
    }
    return CheckSculpture(head, headRead, headRead, name, header, records, error, warning);
  }
  const uint64_t present = size >= kSculptureHeaderSize
                               ? (size - kSculptureHeaderSize) / sizeof(SculptOp) : 0;
  // The records are read straight into their list, which a long file makes megabytes of fresh
  // pages: a second copy would cost as much again.
  if (!SizeRecords(records, RecordsToRead(head, present), name, error)) return false;
  const size_t body = records.size() * sizeof(SculptOp);
  const size_t bodyRead = body ? fread(records.data(), 1, body, file) : 0;
  if (bodyRead < body && ferror(file)) {
    records.clear();
    error = Format("cannot read '%s'", name.c_str());
    return false;
  }
  // A file that shrank while being read is cut short at what was read; one that grew is taken
  // at the size it had.
  const uint64_t seen = bodyRead < body ? kSculptureHeaderSize + bodyRead
                                        : std::max<uint64_t>(size, kSculptureHeaderSize);
  return CheckSculpture(head, kSculptureHeaderSize + bodyRead, seen, name, header, records, error,
                        warning);
}

std::vector<uint8_t> SerializeSculpture(const std::vector<SculptOp>& records) {
  std::vector<uint8_t> bytes(kSculptureHeaderSize + records.size() * sizeof(SculptOp));
  SculptureHeader header{kSculptureMagic, kSculptureVersion, uint32_t(records.size())};
  std::memcpy(bytes.data(), &header, sizeof(header));
  if (!records.empty())
    std::memcpy(bytes.data() + kSculptureHeaderSize, records.data(), records.size() * sizeof(SculptOp));
  return bytes;
}
