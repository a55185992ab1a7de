#include "update/program_report.hpp"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

namespace drovika::platform::update {
namespace {

// No line a program says is longer.
constexpr std::size_t kLongestLine = 16;
// The longest sleep between two looks at the clock, so that a stop is told within this much of
// when it began.
constexpr std::chrono::milliseconds kLongestSleep = std::chrono::seconds(1);

}  // namespace

Heard ProgramReport::next(Clock::time_point until) {
  for (;;) {
    if (const auto end = pending_.find('\n'); end != std::string::npos) {
      const std::string line = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      return judge(line);
    }
    if (closed_ || pending_.size() > kLongestLine) return close();
    switch (wait(until)) {
      case Woke::Stopped:
        return Heard::Resumed;
      case Woke::Timeout:
        return Heard::Silent;
      case Woke::Readable:
        break;
    }
    std::array<char, 64> buffer{};
    const ssize_t count = ::read(pipe_, buffer.data(), buffer.size());
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return close();
    pending_.append(buffer.data(), static_cast<std::size_t>(count));
  }
}

ProgramReport::Woke ProgramReport::wait(Clock::time_point until) {
  // Stopped while it judged what it had read.
  if (stopped_since(awake_)) return Woke::Stopped;
  for (;;) {
    const auto left = std::max(Clock::duration::zero(), until - now());
    const auto sleep = std::chrono::ceil<std::chrono::milliseconds>(
        std::min<Clock::duration>(left, kLongestSleep));
    const auto due = Clock::now() + sleep;
    pollfd watched{.fd = pipe_, .events = POLLIN, .revents = 0};
    const int ready = ::poll(&watched, 1, static_cast<int>(sleep.count()));
    const int failure = errno;
    const bool stopped = stopped_since(due);
    awake_ = Clock::now();
    // Whatever waits in the pipe is read before any silence is judged.
    if (stopped) return Woke::Stopped;
    if (ready > 0) return Woke::Readable;
    // The read tells what went wrong.
    if (ready < 0 && failure != EINTR) return Woke::Readable;
    if (ready == 0 && left == Clock::duration::zero()) return Woke::Timeout;
  }
}

bool ProgramReport::stopped_since(Clock::time_point due) {
  const auto late = Clock::now() - due;
  if (late <= kStopLateness) return false;
  stopped_ += late;
  return true;
}

Heard ProgramReport::close() {
  closed_ = true;
  return Heard::Closed;
}

Heard ProgramReport::judge(const std::string& line) {
  if (!up_) {
    up_ = line == "up";
    return up_ ? Heard::Up : close();
  }
  if (line == "alive") return Heard::Alive;
  if (line == "end") return Heard::End;
  return close();
}

}  // namespace drovika::platform::update
