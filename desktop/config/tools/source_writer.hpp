#pragma once

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>

// Helpers shared by the build-time generators: C++ literals for arbitrary
// bytes, and an output file that only appears once it is complete.
namespace drovika::tools {

// A string literal holding `bytes` exactly, wrapped over several lines.
// Every byte that is not plain printable ASCII becomes a three-digit octal
// escape, which never swallows a following digit.
inline std::string byte_literal(std::string_view bytes) {
  std::string out = "\"";
  std::size_t line = 0;
  for (unsigned char byte : bytes) {
    if (line >= 96) {
      out += "\"\n    \"";
      line = 0;
    }
    if (byte >= 0x20 && byte < 0x7f && byte != '\\' && byte != '"' && byte != '?') {
      out += static_cast<char>(byte);
      line += 1;
    } else {
      constexpr char kDigits[] = "01234567";
      out += '\\';
      out += kDigits[(byte >> 6) & 7];
      out += kDigits[(byte >> 3) & 7];
      out += kDigits[byte & 7];
      line += 4;
    }
  }
  out += '"';
  return out;
}

inline std::string read_binary_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Writes next to the target and renames, so a failed run leaves no half file
// that the build would take as up to date.
inline void write_file_atomically(const std::filesystem::path& path, std::string_view text) {
  std::filesystem::create_directories(path.parent_path());
  auto partial = path;
  partial += ".partial";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    if (!out.flush()) throw std::runtime_error("cannot write " + partial.string());
  }
  std::filesystem::rename(partial, path);
}

}  // namespace drovika::tools
