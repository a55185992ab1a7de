/*
 * Vets a downloaded program before it may replace this one. check_program_for_this_machine reads
 * its ELF header and compares class, byte order, type and machine with this build. run_self_check
 * then starts the program without a shell. Its standard input is /dev/null and its standard output
 * goes into a pipe. The check requires the exact report line and exit status 0. One deadline
 * covers both the reading and the wait.
 */
#include "candidate_check.hpp"

#include <elf.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "direct_spawn.hpp"

namespace drovika::platform::update {
namespace {

// Appending stops once 4096 bytes are held, but reading goes on, so a chatty child never blocks on
// a full pipe. One last chunk may pass the limit: at 4095 bytes, a 512-byte read still makes 4607.
constexpr std::size_t kMaxReportBytes = 4096;

#if defined(__x86_64__)
constexpr std::uint16_t kThisMachine = EM_X86_64;
#elif defined(__aarch64__)
constexpr std::uint16_t kThisMachine = EM_AARCH64;
#else
#error "the updater knows no ELF machine for this build"
#endif
// Taken from this build, so a 32-bit or big-endian build expects its own ELF class and byte order.
constexpr unsigned char kThisClass = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
constexpr unsigned char kThisByteOrder =
    __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? ELFDATA2LSB : ELFDATA2MSB;

std::string system_error_text(int code) { return std::strerror(code); }

// What the child wrote on its standard output before it closed it, within `deadline`.
struct Reading {
  std::string text;
  bool timed_out = false;
};

// Returns once the child closes its output (end of file or a read error), or once the deadline
// passes. Only the deadline sets timed_out.
Reading read_until_closed(int fd, std::chrono::steady_clock::time_point deadline) {
  Reading reading;
  std::array<char, 512> buffer{};
  for (;;) {
    // Rounded up, so 0.3 ms left still waits 1 ms instead of being taken for an expired deadline.
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      reading.timed_out = true;
      return reading;
    }
    pollfd watched{.fd = fd, .events = POLLIN, .revents = 0};
    const int ready = ::poll(&watched, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    // A poll error other than EINTR ends the reading without marking a timeout.
    if (ready <= 0) {
      reading.timed_out = ready == 0;
      return reading;
    }
    const ssize_t count = ::read(fd, buffer.data(), buffer.size());
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return reading;
    if (reading.text.size() < kMaxReportBytes)
      reading.text.append(buffer.data(), static_cast<std::size_t>(count));
  }
}

}  // namespace

// For version "0.3.0" this is "self-check: drovika-merchant 0.3.0 runs here\n", trailing newline
// included.
std::string self_check_report(std::string_view version) {
  return "self-check: drovika-merchant " + std::string(version) + " runs here\n";
}

// The header is read as Elf64_Ehdr, and the size checks are ordered. First, 20 bytes must be
// present and the magic must match. Next come class and byte order, so a shorter 32-bit file is
// reported as another kind rather than as cut. Only after that must the full header be present
// before e_type and e_machine are read.
Status check_program_for_this_machine(const std::filesystem::path& program) {
  const Descriptor file(::open(program.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0)
    return Error{"cannot read the package's program: " + system_error_text(errno)};
  Elf64_Ehdr header{};
  const ssize_t count = ::read(file.get(), &header, sizeof header);
  const std::string name = "the package's " + program.filename().string();
  if (count < EI_NIDENT + 4 || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0)
    return Error{name + " is not a program (no ELF executable)"};
  if (header.e_ident[EI_CLASS] != kThisClass || header.e_ident[EI_DATA] != kThisByteOrder) {
    return Error{name + " is a program of another kind (ELF class " +
                 std::to_string(header.e_ident[EI_CLASS]) + ", byte order " +
                 std::to_string(header.e_ident[EI_DATA]) + ")"};
  }
  if (static_cast<std::size_t>(count) < sizeof header)
    return Error{name + " is not a program (its ELF header is cut)"};
  // Both fixed-address and position-independent executables are accepted.
  if (header.e_type != ET_EXEC && header.e_type != ET_DYN)
    return Error{name + " is not an executable (ELF type " + std::to_string(header.e_type) + ")"};
  if (header.e_machine != kThisMachine) {
    return Error{name + " is a program for another machine (ELF machine " +
                 std::to_string(header.e_machine) + "; this one runs " +
                 std::to_string(kThisMachine) + ")"};
  }
  return Status::ok();
}

Status run_self_check(const std::filesystem::path& program, std::string_view version,
                      std::chrono::milliseconds deadline) {
  // One end time shared by reading and waiting, so the whole check is bounded by `deadline`.
  const auto until = std::chrono::steady_clock::now() + deadline;
  auto output = make_pipe();
  if (!output) return Error{"cannot check the package's program: " + output.error().message};
  const Descriptor nothing(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  // LD_BIND_NOW=1 makes the loader resolve every symbol at start, so a missing library symbol
  // fails the check instead of a later run.
  const auto child = spawn_directly(
      {.argv = {program.string()},
       .set = {std::string(kSelfCheckVariable) + "=1", "LD_BIND_NOW=1"},
       .unset = {},
       .descriptors = {{nothing.get(), STDIN_FILENO}, {output->write.get(), STDOUT_FILENO}}});
  // Our copy of the write end must be closed; otherwise the read would never see end of file and
  // would run to the deadline.
  output->write.reset();
  if (!child) return Error{"the package's program cannot start here: " + child.error().message};

  const Reading reading = read_until_closed(output->read.get(), until);
  // After a read timeout the deadline becomes now, so the child gets one last check and is then
  // killed.
  const auto status =
      wait_for_end(*child, reading.timed_out ? std::chrono::steady_clock::now() : until);
  if (!status) {
    return Error{"the package's program did not finish its self-check within " +
                 std::to_string(deadline.count()) + " ms"};
  }
  // A non-zero exit or any signal fails the check, described as, for example, "ended by signal 9".
  if (!WIFEXITED(*status) || WEXITSTATUS(*status) != 0)
    return Error{"the package's program " + describe_end(*status) + " in its self-check"};
  // Compared byte for byte, so extra output or a different version fails.
  if (reading.text != self_check_report(version)) {
    return Error{"the package's program did not report " + std::string(version) +
                 " in its self-check"};
  }
  return Status::ok();
}

}  // namespace drovika::platform::update
