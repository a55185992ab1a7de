#include "display_claim.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <utility>

namespace drovika::platform::gtk::testing {
namespace {

std::string lock_of(int n) { return "/tmp/.X" + std::to_string(n) + "-lock"; }
std::string socket_of(int n) { return "/tmp/.X11-unix/X" + std::to_string(n); }

bool present(const std::string& file) {
  std::error_code error;
  return std::filesystem::symlink_status(file, error).type() !=
         std::filesystem::file_type::not_found;
}

bool listens_here(int n) {
  std::ifstream table("/proc/net/unix");
  const std::string sockets{std::istreambuf_iterator<char>(table), {}};
  return sockets.find(" @" + socket_of(n) + "\n") != std::string::npos;
}

bool has_server(int n) { return present(socket_of(n)) || listens_here(n); }

// An X server's lock: its pid in eleven characters. Written beside and linked into place, so that
// the lock is there whole or not at all, and only if no one else's is.
bool take_lock(int n) {
  std::string beside = "/tmp/.tX" + std::to_string(n) + "-lock.XXXXXX";
  const int fd = ::mkstemp(beside.data());
  if (fd < 0) return false;
  char pid[16];
  const int length = std::snprintf(pid, sizeof pid, "%10d\n", static_cast<int>(::getpid()));
  const bool written = ::write(fd, pid, length) == length;
  ::close(fd);
  const bool taken = written && ::link(beside.c_str(), lock_of(n).c_str()) == 0;
  ::unlink(beside.c_str());
  return taken;
}

void release_lock(int n) {
  std::ifstream lock(lock_of(n));
  long pid = 0;
  if (lock >> pid && pid == ::getpid()) ::unlink(lock_of(n).c_str());
}

}  // namespace

DisplayClaim DisplayClaim::first_free() {
  const char* setting = std::getenv("DROVIKA_TEST_DISPLAY_FROM");
  const int from = setting ? std::atoi(setting) : 100;
  for (int n = from; n < from + 1000; ++n) {
    if (present(lock_of(n)) || has_server(n) || !take_lock(n)) continue;
    DisplayClaim claim(n);
    // A server without a lock may have come between the look and the lock: the number is its.
    if (!has_server(n)) return claim;
  }
  throw std::runtime_error("no free X display from :" + std::to_string(from));
}

DisplayClaim::DisplayClaim(DisplayClaim&& other) noexcept
    : number_(std::exchange(other.number_, -1)) {}

DisplayClaim::~DisplayClaim() {
  if (number_ >= 0) release_lock(number_);
}

}  // namespace drovika::platform::gtk::testing
