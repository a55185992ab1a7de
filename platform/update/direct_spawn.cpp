/*
 * Starts a program through posix_spawn with an explicit path, so nothing is searched for and no
 * shell is involved. The child's environment is ours, minus every name that the request sets or
 * unsets, plus the set entries. The request's descriptors are dup2'd to their numbers in the
 * child, and all others above the highest of those numbers are closed. wait_for_end polls until
 * the deadline, then kills and reaps the child. Descriptor owns one file descriptor.
 */
#include "direct_spawn.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <thread>

extern char** environ;

namespace drovika::platform::update {
namespace {

// An entry is dropped when it starts with "NAME=" for a name that is set or unset, and the set
// entries are appended at the end. If ours holds LD_BIND_NOW=0 and the request sets LD_BIND_NOW=1,
// only the new one remains. Matching on "NAME=" keeps LD_BIND from removing LD_BIND_NOW.
std::vector<std::string> child_environment(const SpawnRequest& request) {
  const auto named = [](std::string_view entry, const std::string& name) {
    return entry.starts_with(name + "=");
  };
  std::vector<std::string> entries;
  for (char** entry = environ; *entry; ++entry) {
    const std::string_view text(*entry);
    const bool replaced = std::any_of(request.set.begin(), request.set.end(),
                                      [&](const std::string& set) {
                                        // A set entry with no "=" counts as a name in full.
                                        return named(text, set.substr(0, set.find('=')));
                                      }) ||
                          std::any_of(request.unset.begin(), request.unset.end(),
                                      [&](const std::string& name) { return named(text, name); });
    if (!replaced) entries.emplace_back(text);
  }
  entries.insert(entries.end(), request.set.begin(), request.set.end());
  return entries;
}

// The pointers point into `texts`, which must stay alive and unresized until the spawn returns.
// This is why argv is copied to a mutable vector first.
std::vector<char*> pointers_to(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (auto& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

void Descriptor::reset() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

Result<Pipe> make_pipe() {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0)
    return Error{std::string("cannot make a pipe: ") + std::strerror(errno)};
  return Pipe{Descriptor(ends[0]), Descriptor(ends[1])};
}

Result<pid_t> spawn_directly(const SpawnRequest& request) {
  if (request.argv.empty()) return Error{"no program to start"};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  std::vector<Descriptor> copies;
  // Starting at 2 keeps standard input, output and error open in the child even when no mapping
  // names them.
  int highest = 2;
  for (auto [ours, theirs] : request.descriptors) {
    // dup2 onto the same number would keep close-on-exec: hand over a copy under another.
    if (ours == theirs) {
      // The lowest free number from 3 up, closed on exec here; dup2 onto `theirs` clears that flag
      // in the child. The copy lives in `copies` until the spawn is done.
      copies.emplace_back(::fcntl(ours, F_DUPFD_CLOEXEC, 3));
      ours = copies.back().get();
    }
    posix_spawn_file_actions_adddup2(&actions, ours, theirs);
    highest = std::max(highest, theirs);
  }
  // With mappings to 0 and 1 only, this closes 3 and above.
  posix_spawn_file_actions_addclosefrom_np(&actions, highest + 1);
  auto environment = child_environment(request);
  auto envp = pointers_to(environment);
  auto arguments = request.argv;
  auto argv = pointers_to(arguments);
  pid_t child = 0;
  // posix_spawn returns its error number rather than setting errno, hence strerror(failure).
  const int failure =
      ::posix_spawn(&child, arguments[0].c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (failure != 0) return Error{std::strerror(failure)};
  return child;
}

// Checks every 10 ms without blocking. A waitpid error other than EINTR gives up at once, without
// killing.
std::optional<int> wait_for_end(pid_t child, std::chrono::steady_clock::time_point deadline) {
  int status = 0;
  for (;;) {
    const pid_t ended = ::waitpid(child, &status, WNOHANG);
    if (ended == child) return status;
    if (ended < 0 && errno != EINTR) return std::nullopt;
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(child, SIGKILL);
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return std::nullopt;
}

std::string describe_end(int status) {
  if (WIFEXITED(status)) return "ended with status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "ended by signal " + std::to_string(WTERMSIG(status));
  // Neither an exit nor a signal, such as a stopped child.
  return "ended";
}

}  // namespace drovika::platform::update
