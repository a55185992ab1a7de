/*
 * Tests the autostart helpers. They check how exec_value turns an executable path and its
 * arguments into a desktop entry's Exec value, and that GIO, launching a rendered entry, hands a
 * hostile path to the program as one argument. They also check that the Name field cannot inject
 * keys, that identifiers and the autostart folder follow the XDG rules, and that
 * write_file_atomically replaces a file whole. The launch test stands in a shell script for the
 * program; it records its own argv into the file named by DROVIKA_RECORD, and the test polls for
 * that file.
 */
#include "autostart_entry.hpp"

#include <gio/gdesktopappinfo.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "test_app.hpp"

namespace drovika::platform::gtk {
namespace {

using testing::kAnswerLimit;
using testing::read_text;
using testing::spin_until;
using testing::TemporaryDirectory;

struct ExecCase {
  std::string path;
  std::string exec;  // the Exec value as written to the file
};

class ExecQuoting : public ::testing::TestWithParam<ExecCase> {};

TEST_P(ExecQuoting, WritesTheDesktopEntryForm) {
  auto exec = exec_value({GetParam().path, "--autostart"});
  ASSERT_TRUE(exec.is_ok()) << exec.error().message;
  EXPECT_EQ(*exec, GetParam().exec);
}

// The expected strings are C++ literals, so each doubled backslash is one backslash in the file. A
// space forces double quotes, and "%" is doubled whether or not the value is quoted. Inside
// quotes, a quote, backslash, "$" or backtick gains a backslash, which string escaping then
// doubles: `say"hi"` is written as `say\\"hi\\"`. A newline or tab is written as the two-character
// escape. Non-ASCII letters pass unquoted.
INSTANTIATE_TEST_SUITE_P(
    Paths, ExecQuoting,
    ::testing::Values(ExecCase{"/opt/drovika/drovika", "/opt/drovika/drovika --autostart"},
                      ExecCase{"/opt/My Apps/drovika", "\"/opt/My Apps/drovika\" --autostart"},
                      ExecCase{"/opt/100%/drovika", "/opt/100%%/drovika --autostart"},
                      ExecCase{"/opt/%u/drovika", "/opt/%%u/drovika --autostart"},
                      ExecCase{"/opt/a b%f", "\"/opt/a b%%f\" --autostart"},
                      ExecCase{"/opt/say\"hi\"/d", "\"/opt/say\\\\\"hi\\\\\"/d\" --autostart"},
                      ExecCase{"/opt/back\\slash", "\"/opt/back\\\\\\\\slash\" --autostart"},
                      ExecCase{"/opt/$HOME/d", "\"/opt/\\\\$HOME/d\" --autostart"},
                      ExecCase{"/opt/`id`/d", "\"/opt/\\\\`id\\\\`/d\" --autostart"},
                      ExecCase{"/opt/it's/d", "\"/opt/it's/d\" --autostart"},
                      ExecCase{"/opt/new\nline", "\"/opt/new\\nline\" --autostart"},
                      ExecCase{"/opt/tab\there", "\"/opt/tab\\there\" --autostart"},
                      ExecCase{"/opt/a;b&c|d", "\"/opt/a;b&c|d\" --autostart"},
                      ExecCase{"/opt/العربية/d", "/opt/العربية/d --autostart"}));

// A control character and bytes that are not valid UTF-8 are refused outright rather than escaped.
TEST(ExecQuoting, RefusesTextThatNoEntryCanCarry) {
  EXPECT_FALSE(exec_value({"/opt/bell\x07/d"}).is_ok());
  EXPECT_FALSE(exec_value({"/opt/\xff\xfe/d"}).is_ok());
}

// Hostile folder names for the executable; each must reach the program as one argument.
// GIO checks that the program exists before it expands "%%", so folders with "%" cannot be
// started through GIO at all; their written form is pinned by the table above.
const char* const kHostileFolders[] = {
    "My Apps",         "say \"hi\"",  "it's",      "back\\slash", "$HOME and $(id)",
    "`touch pwned`",   "a;b&c|d>e<f", "tab\there", "new\nline",   "~#*?()[]{}",
    "العربية drovika", "=equals= ",   " leading",
};

// Each folder gets its own numbered record and entry file, so a record left by an earlier launch
// can never satisfy a later wait.
TEST(AutostartEntry, GioStartsAHostilePathAsOneArgument) {
  TemporaryDirectory root;
  int index = 0;
  for (const char* folder : kHostileFolders) {
    SCOPED_TRACE(folder);
    const auto program_dir = root.path() / folder;
    std::filesystem::create_directories(program_dir);
    const auto program = program_dir / "drovika";
    {
      std::ofstream script(program);
      // The script writes a ".part" file and renames it, so the existence check below only ever
      // sees a complete record; NUL separators keep arguments that contain newlines or spaces
      // distinct.
      script << "#!/bin/sh\nprintf '%s\\0' \"$0\" \"$@\" > \"$DROVIKA_RECORD.part\"\n"
                "mv \"$DROVIKA_RECORD.part\" \"$DROVIKA_RECORD\"\n";
    }
    ::chmod(program.c_str(), 0755);
    const auto record = root.path() / ("record-" + std::to_string(index));
    const auto entry_file = root.path() / ("entry-" + std::to_string(index++) + ".desktop");
    auto entry = render_autostart_entry("Drovika Merchant", {program.string(), "--autostart"});
    ASSERT_TRUE(entry.is_ok()) << entry.error().message;
    ASSERT_TRUE(write_file_atomically(entry_file, *entry).is_ok());

    // The launched script inherits this variable through the environment, which is how it learns
    // where to write.
    g_setenv("DROVIKA_RECORD", record.c_str(), TRUE);
    GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(entry_file.c_str());
    ASSERT_NE(info, nullptr) << *entry;
    GError* error = nullptr;
    EXPECT_TRUE(g_app_info_launch(G_APP_INFO(info), nullptr, nullptr, &error))
        << (error ? error->message : "");
    g_clear_error(&error);
    g_object_unref(info);
    ASSERT_TRUE(spin_until([&] { return std::filesystem::exists(record); }, kAnswerLimit));
    // $0 is the path GIO ran, so the record must be exactly the program path and "--autostart",
    // each ending in NUL.
    EXPECT_EQ(read_text(record), program.string() + '\0' + "--autostart" + '\0');
  }
}

// A raw newline in the name would begin a new key line; the name must appear as backslash-n, and
// "\nX-Evil" must appear nowhere.
TEST(AutostartEntry, TheNameIsEscapedAsAString) {
  auto entry = render_autostart_entry("Drovika\nX-Evil=1", {"/opt/d"});
  ASSERT_TRUE(entry.is_ok());
  EXPECT_NE(entry->find("Name=Drovika\\nX-Evil=1\n"), std::string::npos);
  EXPECT_EQ(entry->find("\nX-Evil"), std::string::npos);
}

TEST(AutostartEntry, IdentifiersMustBePlainFileNames) {
  g_setenv("XDG_CONFIG_HOME", "/tmp/drovika-config", TRUE);
  EXPECT_EQ(autostart_entry_path("tn.drovika.merchant")->string(),
            "/tmp/drovika-config/autostart/tn.drovika.merchant.desktop");
  // Refused: empty, "..", any slash, a leading dot and a space; only a plain, visible file name is
  // accepted.
  for (const char* bad : {"", "..", "../x", "a/b", ".hidden", "a b"}) {
    EXPECT_FALSE(autostart_entry_path(bad).is_ok()) << bad;
  }
}

// A relative XDG_CONFIG_HOME is treated as if unset, falling back to HOME's ".config".
TEST(AutostartEntry, DirectoryFollowsXdgConfigHomeOnlyWhenAbsolute) {
  g_setenv("HOME", "/home/merchant", TRUE);
  g_setenv("XDG_CONFIG_HOME", "/srv/config", TRUE);
  EXPECT_EQ(autostart_directory(), "/srv/config/autostart");
  g_setenv("XDG_CONFIG_HOME", "relative/config", TRUE);
  EXPECT_EQ(autostart_directory(), "/home/merchant/.config/autostart");
  g_unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(autostart_directory(), "/home/merchant/.config/autostart");
}

// Both parent folders are missing at first, so the write must create them.
TEST(AtomicWrite, ReplacesContentAndLeavesNoTemporaryFile) {
  TemporaryDirectory root;
  const auto file = root.path() / "deep" / "autostart" / "a.desktop";
  ASSERT_TRUE(write_file_atomically(file, "one").is_ok());
  ASSERT_TRUE(write_file_atomically(file, "two").is_ok());
  EXPECT_EQ(read_text(file), "two");
  // Exactly one entry in the folder means no temporary file survived either write.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(file.parent_path()), {}), 1);
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0644u);
}

// A regular file named "blocker" stands where a folder is needed, so creating the folder fails;
// the message must name that path.
TEST(AtomicWrite, FailsClearlyWhenTheFolderCannotBeMade) {
  TemporaryDirectory root;
  std::ofstream(root.path() / "blocker") << "a file where a folder should be";
  const Status status = write_file_atomically(root.path() / "blocker" / "a.desktop", "x");
  ASSERT_FALSE(status.is_ok());
  EXPECT_NE(status.error().message.find("blocker"), std::string::npos);
}

}  // namespace
}  // namespace drovika::platform::gtk
