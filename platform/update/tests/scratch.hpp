#pragma once

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

namespace drovika::platform::update::testing {

// A temporary folder of the test's own, removed with the object.
class Scratch {
 public:
  Scratch() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "drovika-update-XXXXXX").string();
    root_ = ::mkdtemp(pattern.data());
  }
  ~Scratch() {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path operator/(const std::string& name) const { return root_ / name; }

 private:
  std::filesystem::path root_;
};

inline void write_file(const std::filesystem::path& file, const std::string& text) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

inline std::string read_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// An installed tree of `version` as the updater sees one: its executable and tree.json.
inline void make_tree(const std::filesystem::path& tree, const std::string& version) {
  write_file(tree / "drovika-merchant", "program " + version);
  std::filesystem::permissions(tree / "drovika-merchant", std::filesystem::perms::owner_all);
  write_file(tree / "tree.json", R"({"version": ")" + version + R"("})");
}

// A file system without RENAME_EXCHANGE, as the tests stand in for it.
inline bool no_exchange(const std::filesystem::path&, const std::filesystem::path&) {
  errno = EINVAL;
  return false;
}

// Runs a shell command line made of fixed text and the test's own paths.
inline void run(const std::string& command) {
  ASSERT_EQ(std::system((command + " >/dev/null 2>&1").c_str()), 0) << command;
}

}  // namespace drovika::platform::update::testing
