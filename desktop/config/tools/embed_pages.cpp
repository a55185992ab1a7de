// Build-time generator: compresses every file of the built pages into the
// constant page table that the shell serves its web views from.
//
//   embed_pages <dist folder> <output .cpp> <depfile>
//
// The depfile names every file and folder read, so the table is made again
// whenever the pages change, whichever build folder built them.

#include <algorithm>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include <brotli/encode.h>

#include "source_writer.hpp"

namespace fs = std::filesystem;
using drovika::tools::byte_literal;

namespace {

constexpr int kBrotliWindowBits = 22;

struct PageFile {
  std::string key;  // "/" + path inside dist/, "/" between folders
  std::string compressed;
  std::size_t unpacked_size = 0;
};

std::string compress(const std::string& bytes) {
  std::string out(BrotliEncoderMaxCompressedSize(bytes.size()), '\0');
  std::size_t size = out.size();
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, kBrotliWindowBits, BROTLI_MODE_GENERIC,
                             bytes.size(), reinterpret_cast<const std::uint8_t*>(bytes.data()),
                             &size, reinterpret_cast<std::uint8_t*>(out.data()))) {
    throw std::runtime_error("brotli compression failed");
  }
  out.resize(size);
  return out;
}

std::vector<PageFile> collect(const fs::path& dist) {
  if (!fs::is_directory(dist)) {
    throw std::runtime_error(dist.string() + " is missing: build the pages first (npm run build)");
  }
  std::vector<PageFile> files;
  for (const auto& entry : fs::recursive_directory_iterator(dist)) {
    if (!entry.is_regular_file()) continue;
    const auto relative = fs::relative(entry.path(), dist).generic_string();
    const auto bytes = drovika::tools::read_binary_file(entry.path());
    files.push_back({"/" + relative, compress(bytes), bytes.size()});
  }
  // The table is searched by key, in byte order.
  std::sort(files.begin(), files.end(),
            [](const PageFile& a, const PageFile& b) { return a.key < b.key; });
  const bool has_index = std::any_of(files.begin(), files.end(),
                                     [](const PageFile& f) { return f.key == "/index.html"; });
  if (!has_index) {
    throw std::runtime_error(dist.string() +
                             " holds no index.html, the page every request falls back to");
  }
  return files;
}

// Make syntax: the output, then every file and folder of dist/ it came from.
std::string depfile(const fs::path& output, const fs::path& dist) {
  const auto escape = [](const fs::path& path) {
    std::string out;
    for (char c : fs::absolute(path).generic_string()) {
      if (c == ' ' || c == '#') out += '\\';
      if (c == '$') out += '$';
      out += c;
    }
    return out;
  };
  std::string out = escape(output) + ": " + escape(dist);
  for (const auto& entry : fs::recursive_directory_iterator(dist)) {
    out += " \\\n  " + escape(entry.path());
  }
  return out + "\n";
}

std::string generate(const std::vector<PageFile>& files) {
  std::string out =
      "// Generated at build time from dist/ by embed_pages; do not edit.\n"
      "#include \"asset_table.hpp\"\n\n"
      "namespace drovika::desktop {\nnamespace {\n\n";
  for (std::size_t i = 0; i < files.size(); ++i) {
    out += "// " + std::to_string(files[i].compressed.size()) + " bytes\n";
    out += "const unsigned char kStream" + std::to_string(i) + "[] =\n    " +
           byte_literal(files[i].compressed) + ";\n\n";
  }
  out += "const EmbeddedAsset kRows[] = {\n";
  for (std::size_t i = 0; i < files.size(); ++i) {
    const auto stream = "kStream" + std::to_string(i);
    out += "    {std::string_view(" + byte_literal(files[i].key) + ", " +
           std::to_string(files[i].key.size()) + "), {" + stream + ", sizeof " + stream +
           " - 1}},\n";
  }
  out +=
      "};\n\n}  // namespace\n\n"
      "AssetTable embedded_asset_table() { return AssetTable(kRows); }\n\n"
      "}  // namespace drovika::desktop\n";
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: embed_pages <dist folder> <output .cpp> <depfile>\n";
    return 2;
  }
  try {
    const auto files = collect(argv[1]);
    drovika::tools::write_file_atomically(argv[2], generate(files));
    drovika::tools::write_file_atomically(argv[3], depfile(argv[2], argv[1]));
    std::size_t stored = 0, unpacked = 0;
    for (const auto& file : files) {
      stored += file.compressed.size();
      unpacked += file.unpacked_size;
    }
    std::cout << "embedded " << files.size() << " page files: " << stored << " bytes stored for "
              << unpacked << " bytes unpacked\n";
  } catch (const std::exception& error) {
    std::cerr << "embed_pages: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
