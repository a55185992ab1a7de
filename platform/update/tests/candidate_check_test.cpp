/*
 * Tests the two checks run on a package's program before it is installed.
 * check_program_for_this_machine reads the ELF header and refuses another machine, class, byte
 * order or file type. run_self_check runs the program and wants its report line within a deadline.
 * The ELF rows patch copies of this test's own binary, which is an executable for this machine.
 * The self-check rows run small shell scripts whose behaviour each row's name gives.
 */
#include <elf.h>

#include <chrono>
#include <fstream>

#include <gtest/gtest.h>

#include "scratch.hpp"
#include "update/candidate_check.hpp"
#include "update/updater.hpp"

namespace drovika::platform::update {
namespace {

using namespace std::chrono_literals;
using testing::read_file;
using testing::Scratch;
using testing::write_file;

// The file gets owner read, write and execute, so both scripts and patched copies can be run. The
// path is returned so a table row can build its file inline.
std::filesystem::path executable(const std::filesystem::path& file, const std::string& content) {
  write_file(file, content);
  std::filesystem::permissions(file, std::filesystem::perms::owner_all);
  return file;
}

// This test's own program, with some of its ELF header changed.
std::filesystem::path patched_copy(const Scratch& scratch, const std::string& name,
                                   std::size_t offset, std::string bytes) {
  // The replacement is the same length as the bytes it overwrites, so only the chosen header field
  // changes. With empty bytes the copy is left unchanged; this is the "same" row.
  std::string program = read_file("/proc/self/exe");
  program.replace(offset, bytes.size(), bytes);
  return executable(scratch / name, program);
}

TEST(CandidateCheck, OnlyAnElfExecutableForThisMachinePasses) {
  Scratch scratch;
  // The two-byte e_machine field, written low byte first.
  const std::string aarch64 = {static_cast<char>(EM_AARCH64), 0};
  struct Row {
    std::string name;
    std::filesystem::path program;
    std::string refusal;  // empty: it passes
  };
  const std::vector<Row> rows = {
      {"this build's own kind", patched_copy(scratch, "same", 0, ""), ""},
      {"another machine's",
       patched_copy(scratch, "aarch64", offsetof(Elf64_Ehdr, e_machine), aarch64),
       "is a program for another machine (ELF machine 183; this one runs 62)"},
      {"32-bit", patched_copy(scratch, "class32", EI_CLASS, {ELFCLASS32}),
       "is a program of another kind (ELF class 1, byte order 1)"},
      {"big-endian", patched_copy(scratch, "msb", EI_DATA, {ELFDATA2MSB}),
       "is a program of another kind (ELF class 2, byte order 2)"},
      {"a relocatable object",
       patched_copy(scratch, "object", offsetof(Elf64_Ehdr, e_type), {ET_REL, 0}),
       "is not an executable (ELF type 1)"},
      {"a script", executable(scratch / "script", "#!/bin/sh\nexit 1\n"),
       "is not a program (no ELF executable)"},
      {"a cut header", executable(scratch / "cut", std::string(ELFMAG) + "\x02\x01\x01"),
       "is not a program (no ELF executable)"},
      {"an empty file", executable(scratch / "empty", ""), "is not a program (no ELF executable)"},
  };
  // Each refusal is the row's text after "the package's " and the file's name.
  for (const Row& row : rows) {
    const Status checked = check_program_for_this_machine(row.program);
    if (row.refusal.empty()) {
      EXPECT_TRUE(checked) << row.name << ": " << checked.error().message;
    } else {
      ASSERT_FALSE(checked) << row.name;
      EXPECT_EQ(checked.error().message,
                "the package's " + row.program.filename().string() + " " + row.refusal)
          << row.name;
    }
  }
  // A missing file is refused as well; its message is not checked here.
  EXPECT_FALSE(check_program_for_this_machine(scratch / "missing"));
}

TEST(CandidateCheck, TheSelfCheckRunsTheProgramItselfAndWantsItsReport) {
  Scratch scratch;
  // self_check_report gives the exact line a program of that version must print.
  const std::string report = self_check_report("0.3.0");
  EXPECT_EQ(report, "self-check: drovika-merchant 0.3.0 runs here\n");
  // The updater's own deadline for the rows that end by themselves; a short one only for those
  // that must hang, which would otherwise sleep for 30 s.
  const std::chrono::milliseconds own_deadline = UpdaterSettings{}.self_check_deadline;
  constexpr std::chrono::milliseconds hang_deadline = 700ms;
  // The script answers only in self-check mode, with every symbol bound at once.
  const auto answering = executable(
      scratch / "answering",
      "#!/bin/sh\n[ \"$DROVIKA_SELF_CHECK\" = 1 ] && [ \"$LD_BIND_NOW\" = 1 ] || exit 3\n"
      "read nothing && exit 4\nprintf 'self-check: drovika-merchant 0.3.0 runs here\\n'\n");
  struct Row {
    std::string name;
    std::filesystem::path program;
    std::string version;
    std::chrono::milliseconds deadline;
    std::string refusal;  // empty: it passes
  };
  // Beyond the variables it checks, the answering script exits with 4 if it can read a line from
  // its standard input. The passing row therefore also needs the check to give the program no
  // input line.
  const std::vector<Row> rows = {
      {"a program that answers", answering, "0.3.0", own_deadline, ""},
      {"another version", answering, "0.4.0", own_deadline,
       "the package's program did not report 0.4.0 in its self-check"},
      {"a program that ends at once", executable(scratch / "false", "#!/bin/sh\nexit 1\n"), "0.3.0",
       own_deadline, "the package's program ended with status 1 in its self-check"},
      {"a program that knows no self-check",
       executable(scratch / "silent", "#!/bin/sh\necho starting the windows >&2\nexit 0\n"),
       "0.3.0", own_deadline, "the package's program did not report 0.3.0 in its self-check"},
      {"a program that never ends", executable(scratch / "hangs", "#!/bin/sh\nexec sleep 30\n"),
       "0.3.0", hang_deadline, "the package's program did not finish its self-check within 700 ms"},
      {"a program that closes its output and goes on",
       executable(scratch / "lingers",
                  "#!/bin/sh\nprintf 'self-check: drovika-merchant 0.3.0 runs here\\n'\nexec sleep "
                  "30 >&-\n"),
       "0.3.0", hang_deadline, "the package's program did not finish its self-check within 700 ms"},
      // GLib's spawn would hand this to /bin/sh and report a start.
      {"a file the kernel cannot run", executable(scratch / "noexec", "exit 0\n"), "0.3.0",
       own_deadline, "the package's program cannot start here: Exec format error"},
      {"a file that is not there", scratch / "missing", "0.3.0", own_deadline,
       "the package's program cannot start here: No such file or directory"},
  };
  for (const Row& row : rows) {
    const auto started = std::chrono::steady_clock::now();
    // In the "lingers" row the report is printed and the output closed, yet the row must be
    // refused at the deadline. So run_self_check waits for the process to end, not just for the
    // end of its output.
    const Status checked = run_self_check(row.program, row.version, row.deadline);
    // The check ends at its deadline, never waiting for a program that goes on for 30 s.
    EXPECT_LT(std::chrono::steady_clock::now() - started, row.deadline + 10s) << row.name;
    if (row.refusal.empty()) {
      EXPECT_TRUE(checked) << row.name << ": " << checked.error().message;
    } else {
      ASSERT_FALSE(checked) << row.name;
      EXPECT_EQ(checked.error().message, row.refusal) << row.name;
    }
  }
}

}  // namespace
}  // namespace drovika::platform::update
