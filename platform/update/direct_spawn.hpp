#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "drovika/platform/result.hpp"

namespace drovika::platform::update {

// A file descriptor closed with the object.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() { reset(); }
  Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  // Lets the descriptor go without closing it.
  int release() { return std::exchange(fd_, -1); }
  void reset();

 private:
  int fd_;
};

// Both ends of a new pipe, closed on exec.
struct Pipe {
  Descriptor read;
  Descriptor write;
};
Result<Pipe> make_pipe();

struct SpawnRequest {
  std::vector<std::string> argv;  // argv[0] is the program's path
  // "NAME=value" set in the child's environment (ours otherwise), and names taken out of it.
  std::vector<std::string> set;
  std::vector<std::string> unset;
  // Our descriptor, and the number the child gets it under. Every other descriptor above 2 is
  // closed in the child.
  std::vector<std::pair<int, int>> descriptors;
};

// Starts the program itself: a file the kernel cannot run is an error, never a script for
// /bin/sh (which GLib's spawn would retry it as).
Result<pid_t> spawn_directly(const SpawnRequest& request);

// The child's wait status once it ended, if it ended by `deadline`; past it the child is
// killed and none is answered.
std::optional<int> wait_for_end(pid_t child, std::chrono::steady_clock::time_point deadline);

// "ended with status 1", "ended by signal 9".
std::string describe_end(int status);

}  // namespace drovika::platform::update
