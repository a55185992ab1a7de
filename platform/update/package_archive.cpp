/*
 * Unpacks a gzip-compressed tar archive into a folder as a stream. GzipReader inflates the archive
 * on demand, and unpack_package reads one 512-byte header at a time through it. Each header has
 * its checksum checked, its name turned into a relative path by member_path and its entry and byte
 * limits enforced. A folder entry is then created; a file entry hands the same reader to
 * copy_member, which consumes exactly the member's padded data so that the next read lands on the
 * next header. An all-zero block ends the archive.
 */
#include "package_archive.hpp"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace drovika::platform::update {
namespace {

constexpr std::size_t kBlock = 512;

// The archive's bytes after gzip, read on demand.
class GzipReader {
 public:
  explicit GzipReader(const std::filesystem::path& file) : in_(file, std::ios::binary) {
    stream_.zalloc = Z_NULL;
    stream_.zfree = Z_NULL;
    stream_.opaque = Z_NULL;
    // 16 + MAX_WBITS makes zlib expect a gzip wrapper with the largest window. If the file cannot
    // open or zlib cannot start, every read answers an error.
    ready_ = in_ && inflateInit2(&stream_, 16 + MAX_WBITS) == Z_OK;
  }
  ~GzipReader() {
    if (ready_) inflateEnd(&stream_);
  }
  GzipReader(const GzipReader&) = delete;
  GzipReader& operator=(const GzipReader&) = delete;

  // Fills `out` completely; an error when the stream ends or is damaged first.
  Status read(std::uint8_t* out, std::size_t size) {
    if (!ready_) return Error{"the package cannot be read"};
    stream_.next_out = out;
    stream_.avail_out = static_cast<uInt>(size);
    while (stream_.avail_out > 0) {
      // Once the gzip stream has ended, output still owed can never come, so the read fails
      // instead of looping.
      if (ended_) return Error{"the package ends too early"};
      if (stream_.avail_in == 0) {
        in_.read(reinterpret_cast<char*>(input_.data()),
                 static_cast<std::streamsize>(input_.size()));
        stream_.next_in = input_.data();
        stream_.avail_in = static_cast<uInt>(in_.gcount());
        // A read of zero bytes means the file ended inside the compressed stream.
        if (stream_.avail_in == 0) return Error{"the package ends too early"};
      }
      const int code = inflate(&stream_, Z_NO_FLUSH);
      if (code == Z_STREAM_END) {
        ended_ = true;
      } else if (code != Z_OK) {
        return Error{"the package is not a gzip stream"};
      }
    }
    return Status::ok();
  }

 private:
  std::ifstream in_;
  z_stream stream_{};
  std::array<std::uint8_t, 1 << 16> input_{};
  bool ready_ = false;
  bool ended_ = false;
};

// A tar text field that fills its whole width has no terminating NUL, so the copy stops at the
// first NUL or at `length`, whichever comes first.
std::string field(const std::uint8_t* header, std::size_t offset, std::size_t length) {
  const auto* start = reinterpret_cast<const char*>(header + offset);
  std::size_t size = 0;
  while (size < length && start[size] != '\0') ++size;
  return std::string(start, size);
}

// Leading NULs and blanks are skipped, and the first one after a digit ends the number; a field
// with no digits reads as 0. The check before each step keeps value * 8 + 7 within 64 bits.
Result<std::uint64_t> octal(const std::uint8_t* header, std::size_t offset, std::size_t length) {
  std::uint64_t value = 0;
  bool digits = false;
  for (std::size_t i = 0; i < length; ++i) {
    const char c = static_cast<char>(header[offset + i]);
    if (c == '\0' || c == ' ') {
      if (digits) break;
      continue;
    }
    if (c < '0' || c > '7' || value > (UINT64_MAX >> 3))
      return Error{"the package's tar header is damaged"};
    value = value * 8 + static_cast<std::uint64_t>(c - '0');
    digits = true;
  }
  return value;
}

bool checksum_matches(const std::uint8_t* header) {
  const auto stored = octal(header, 148, 8);
  if (!stored) return false;
  std::uint64_t sum = 0;
  // The stored checksum is the byte sum of the whole header, with its own eight-byte field at 148
  // counted as blanks.
  for (std::size_t i = 0; i < kBlock; ++i) sum += (i >= 148 && i < 156) ? ' ' : header[i];
  return sum == *stored;
}

// A member name as a safe relative path, or an error.
Result<std::filesystem::path> member_path(std::string name) {
  while (name.starts_with("./")) name.erase(0, 2);
  while (name.ends_with("/")) name.pop_back();
  // Example: "./bin/" becomes "bin", while "./" becomes the empty path, which stands for `target`
  // itself and is accepted only for a folder.
  if (name.empty() || name == ".") return std::filesystem::path();
  const std::filesystem::path path(name);
  if (path.is_absolute()) return Error{"the package holds an absolute path: " + name};
  // A "." or ".." part anywhere in the name is refused, so "a/./b" fails as well as "../x".
  for (const auto& part : path) {
    if (part == ".." || part == ".")
      return Error{"the package holds a path outside its tree: " + name};
  }
  return path;
}

Status copy_member(GzipReader& reader, const std::filesystem::path& file, std::uint64_t size,
                   bool executable) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  if (!out) return Error{"cannot write " + file.string()};
  std::array<std::uint8_t, kBlock * 128> buffer{};
  // Tar pads each member's data to whole 512-byte blocks. A 700-byte file reads 1024 bytes and
  // writes only the first 700, leaving the reader on the next header.
  for (std::uint64_t left = (size + kBlock - 1) / kBlock * kBlock; left > 0;) {
    const auto step = static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer.size()));
    if (auto status = reader.read(buffer.data(), step); !status) return status;
    const auto keep = static_cast<std::size_t>(std::min<std::uint64_t>(size, step));
    out.write(reinterpret_cast<const char*>(buffer.data()), static_cast<std::streamsize>(keep));
    size -= keep;
    left -= step;
  }
  out.close();
  if (!out) return Error{"cannot write " + file.string()};
  using std::filesystem::perms;
  std::error_code ec;
  // Only the execute bits of the header's mode count: an executable member gets 0755 and any other
  // gets 0644.
  std::filesystem::permissions(
      file,
      executable ? perms::owner_all | perms::group_read | perms::group_exec | perms::others_read |
                       perms::others_exec
                 : perms::owner_read | perms::owner_write | perms::group_read | perms::others_read,
      ec);
  if (ec) return Error{"cannot set the mode of " + file.string()};
  return Status::ok();
}

}  // namespace

Status unpack_package(const std::filesystem::path& archive, const std::filesystem::path& target,
                      UnpackLimits limits) {
  GzipReader reader(archive);
  std::uint64_t total = 0;
  std::uint64_t entries = 0;
  std::array<std::uint8_t, kBlock> header{};
  for (;;) {
    if (auto status = reader.read(header.data(), header.size()); !status) return status;
    // Only the first zero block is read; whatever follows it is left unread.
    if (std::all_of(header.begin(), header.end(), [](std::uint8_t b) { return b == 0; })) {
      return Status::ok();  // the end-of-archive block
    }
    if (!checksum_matches(header.data())) return Error{"the package's tar header is damaged"};
    // Empty files cost 512 bytes each, compressed to almost nothing.
    if (++entries > limits.max_entries) {
      return Error{"the package holds more than " + std::to_string(limits.max_entries) +
                   " entries"};
    }
    std::string name = field(header.data(), 0, 100);
    // In a ustar header the prefix field at 345 holds the leading part of a long name, joined to
    // the name with a slash.
    if (field(header.data(), 257, 5) == "ustar") {
      if (const auto prefix = field(header.data(), 345, 155); !prefix.empty())
        name = prefix + "/" + name;
    }
    const auto size = octal(header.data(), 124, 12);
    const auto mode = octal(header.data(), 100, 8);
    if (!size || !mode) return Error{"the package's tar header is damaged"};
    auto relative = member_path(name);
    if (!relative) return relative.error();
    const char type = static_cast<char>(header[156]);
    const auto destination = target / *relative;
    std::error_code ec;
    if (type == '5') {
      if (!relative->empty()) std::filesystem::create_directories(destination, ec);
      if (ec) return Error{"cannot create " + destination.string()};
    } else if (type == '0' || type == '\0') {
      if (relative->empty()) return Error{"the package holds a file without a name"};
      // The limit adds up declared sizes before any byte is written, so a member that would pass
      // max_bytes is refused unwritten. Folders add nothing to `total`.
      total += *size;
      if (total > limits.max_bytes) {
        return Error{"the package unpacks to more than " + std::to_string(limits.max_bytes) +
                     " bytes"};
      }
      // Parent folders are created here, so a file may come before its folder's own entry, or
      // without one.
      std::filesystem::create_directories(destination.parent_path(), ec);
      if (ec) return Error{"cannot create " + destination.parent_path().string()};
      if (auto status = copy_member(reader, destination, *size, (*mode & 0111) != 0); !status)
        return status;
    } else {
      // Links, devices and every other type are refused before any of their data blocks are read.
      return Error{"the package holds an entry that is neither a file nor a folder: " + name};
    }
  }
}

}  // namespace drovika::platform::update
