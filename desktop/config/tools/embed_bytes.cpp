// Build-time generator: one file as constant bytes behind a function.
//
//   embed_bytes <input> <function name> <output .cpp>

#include <exception>
#include <iostream>
#include <regex>
#include <stdexcept>
#include <string>

#include "source_writer.hpp"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: embed_bytes <input> <function name> <output .cpp>\n";
    return 2;
  }
  try {
    const std::string function = argv[2];
    if (!std::regex_match(function, std::regex("[a-z_][a-z0-9_]*"))) {
      throw std::runtime_error("bad function name " + function);
    }
    const auto bytes = drovika::tools::read_binary_file(argv[1]);
    const std::string text =
        "// Generated at build time by embed_bytes; do not edit.\n"
        "#include <cstdint>\n#include <span>\n\n"
        "namespace drovika::desktop {\nnamespace {\n\nconst unsigned char kBytes[] =\n    " +
        drovika::tools::byte_literal(bytes) +
        ";\n\n}  // namespace\n\n"
        "std::span<const std::uint8_t> " +
        function +
        "() { return {kBytes, sizeof kBytes - 1}; }\n\n"
        "}  // namespace drovika::desktop\n";
    drovika::tools::write_file_atomically(argv[3], text);
  } catch (const std::exception& error) {
    std::cerr << "embed_bytes: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
