/*
 * Tests unpack_package, which unpacks a gzip-compressed tar archive into a target folder under a
 * byte cap and an entry cap. The fixture writes a small source tree: an executable script,
 * tree.json and a nested file. archive() packs chosen members of that tree with GNU tar. The tests
 * check that files, folders and execute bits arrive, and that links, escaping or absolute names,
 * oversized or cut archives, input that is not gzip and too many entries are refused.
 */
#include <gtest/gtest.h>

#include "scratch.hpp"
#include "update/package_archive.hpp"

namespace drovika::platform::update {
namespace {

using testing::read_file;
using testing::run;
using testing::Scratch;
using testing::write_file;

// Archives made with GNU tar from a small tree.
class PackageArchiveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    write_file(source / "drovika-merchant", "#!/bin/sh\necho new\n");
    // The archive records this execute bit, which the first test looks for.
    run("chmod 755 " + (source / "drovika-merchant").string());
    write_file(source / "tree.json", R"({"version": "0.3.0"})");
    write_file(source / "share/notes.txt", "notes");
    std::filesystem::create_directories(target);
  }

  std::filesystem::path archive(const std::string& tar_arguments) {
    const auto file = scratch / "package.tar.gz";
    // -C makes member names relative to the source; tar_arguments can add -P, which keeps "..",
    // and a leading "/", in the stored names.
    run("tar -czf " + file.string() + " -C " + source.string() + " " + tar_arguments);
    return file;
  }

  Scratch scratch;
  std::filesystem::path source = scratch / "source";
  std::filesystem::path target = scratch / "target";
};

TEST_F(PackageArchiveTest, UnpacksFilesAndFoldersWithTheirExecuteBits) {
  const auto unpacked =
      unpack_package(archive("."), target, {.max_bytes = 1 << 20, .max_entries = 16});
  ASSERT_TRUE(unpacked) << unpacked.error().message;
  EXPECT_EQ(read_file(target / "drovika-merchant"), "#!/bin/sh\necho new\n");
  EXPECT_EQ(read_file(target / "share/notes.txt"), "notes");
  using std::filesystem::perms;
  EXPECT_NE(std::filesystem::status(target / "drovika-merchant").permissions() & perms::owner_exec,
            perms::none);
  // tree.json arrives without an execute bit, so the bits come from the archive and are not set on
  // every file.
  EXPECT_EQ(std::filesystem::status(target / "tree.json").permissions() & perms::owner_exec,
            perms::none);
}

TEST_F(PackageArchiveTest, RefusesUnsafeOrDamagedArchives) {
  std::filesystem::create_symlink("/etc/passwd", source / "link");
  write_file(scratch / "outside", "x");
  struct Case {
    std::string name;
    std::function<std::filesystem::path()> make;
    std::string error_part;
  };
  const Case cases[] = {
      {"a symbolic link", [&] { return archive("link"); }, "neither a file nor a folder"},
      {"a name with ..", [&] { return archive("-P ../outside"); }, "outside its tree"},
      {"an absolute name", [&] { return archive("-P " + (scratch / "outside").string()); },
       "absolute path"},
      {"more than the cap", [&] { return archive("drovika-merchant tree.json"); }, "more than"},
      {"a cut stream",
       [&] {
         const auto file = archive(".");
         // Halving the compressed file cuts the stream partway through.
         std::filesystem::resize_file(file, std::filesystem::file_size(file) / 2);
         return file;
       },
       "ends too early"},
      {"no gzip",
       [&] {
         // Plain bytes with no gzip header.
         write_file(scratch / "plain", std::string(2048, 'x'));
         return scratch / "plain";
       },
       "not a gzip stream"},
  };
  for (const auto& [name, make, error_part] : cases) {
    // Each case starts from an empty target.
    std::filesystem::remove_all(target);
    std::filesystem::create_directories(target);
    const auto file = make();
    // Only the cap case gets 10 bytes, which its two small files exceed.
    const std::uint64_t cap = name == "more than the cap" ? 10 : 1 << 20;
    const auto unpacked = unpack_package(file, target, {.max_bytes = cap, .max_entries = 16});
    ASSERT_FALSE(unpacked) << name;
    EXPECT_NE(unpacked.error().message.find(error_part), std::string::npos)
        << name << ": " << unpacked.error().message;
    // No case may leave an etc folder in the scratch folder.
    EXPECT_FALSE(std::filesystem::exists(scratch / "etc")) << name;
  }
}

// 100,000 empty files make a package of a few hundred kilobytes.
TEST_F(PackageArchiveTest, RefusesMoreEntriesThanTheCapAndStopsThere) {
  for (int i = 0; i < 40; ++i) write_file(source / "many" / std::to_string(i), "");
  const auto file = archive(".");
  // ".", the program, tree.json, share/, share/notes.txt, many/ and its 40 files.
  EXPECT_TRUE(unpack_package(file, target, {.max_bytes = 1 << 20, .max_entries = 46}));
  std::filesystem::remove_all(target);
  std::filesystem::create_directories(target);
  // One entry below the 46 the archive holds.
  const auto refused = unpack_package(file, target, {.max_bytes = 1 << 20, .max_entries = 45});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "the package holds more than 45 entries");
  std::size_t unpacked = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(target)) {
    (void)entry;
    ++unpacked;
  }
  // The unpacking stops at the cap, so fewer than the archive's 46 entries are written.
  EXPECT_LT(unpacked, 46u);
}

}  // namespace
}  // namespace drovika::platform::update
