#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

#include <gtest/gtest.h>

#include "scratch.hpp"
#include "update/trial.hpp"
#include "update/updater.hpp"

namespace drovika::platform::update {
namespace {

using testing::Scratch;
using testing::write_file;

constexpr std::string_view kKey = "RWTHxp/2mTvSjW4RWmcgsdp1FIUQZ61GPAoOSkGQJnOvVuW+pDpy6GkL";

// A loopback port that takes connections and never says a word.
class SilentServer {
 public:
  SilentServer() {
    socket_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(socket_, 4);
    ::fcntl(socket_, F_SETFL, O_NONBLOCK);
    socklen_t length = sizeof address;
    ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
  }
  ~SilentServer() { ::close(socket_); }
  int port() const { return port_; }
  // Whether anyone has connected so far.
  bool asked() const {
    const int connection = ::accept4(socket_, nullptr, nullptr, SOCK_NONBLOCK);
    if (connection < 0) return false;
    ::close(connection);
    return true;
  }

 private:
  int socket_ = -1;
  int port_ = 0;
};

// An updater of `executable` at `version` whose one feed is `server`, logging into `logged`.
UpdaterSettings settings_for(const SilentServer& server, const std::filesystem::path& executable,
                             const std::string& version, std::vector<std::string>& logged) {
  return {.endpoints = {"https://127.0.0.1:" + std::to_string(server.port()) + "/latest.json"},
          .public_key = std::string(kKey),
          .ca_file = std::nullopt,
          .current_version = version,
          .executable = executable,
          .log = [&logged](std::string_view text) { logged.emplace_back(text); }};
}

// The page's time-out bounds the whole check, also when it falls back to a second feed.
TEST(Updater, ACheckThatGetsNoAnswerEndsAtItsTimeOut) {
  Scratch scratch;
  const auto tree = scratch / "lib/drovika-merchant";
  write_file(tree / "drovika-merchant", "program");
  write_file(tree / "tree.json", R"({"version": "0.2.1"})");
  SilentServer first, second;
  std::vector<std::string> logged;
  const Updater updater(
      {.endpoints = {"https://127.0.0.1:" + std::to_string(first.port()) + "/latest.json",
                     "https://127.0.0.1:" + std::to_string(second.port()) + "/latest.json"},
       .public_key = std::string(kKey),
       .ca_file = std::nullopt,
       .current_version = "0.2.1",
       .executable = tree / "drovika-merchant",
       .log = [&](std::string_view text) { logged.emplace_back(text); }});
  // A check that gave each feed the whole time-out would take twice as long; the time-out is
  // long enough that a loaded machine's lateness stays well below it.
  constexpr std::chrono::milliseconds timeout = std::chrono::seconds(4);
  const auto started = std::chrono::steady_clock::now();
  const auto checked = updater.check(timeout);
  const auto took = std::chrono::steady_clock::now() - started;
  ASSERT_FALSE(checked);
  EXPECT_TRUE(checked.error().message.starts_with("cannot fetch https://127.0.0.1:"))
      << checked.error().message;
  EXPECT_GE(took, timeout - std::chrono::milliseconds(50));
  EXPECT_LT(took, timeout * 7 / 4);
  EXPECT_TRUE(logged.empty());

  // No time at all would mean none to the HTTP library: refused.
  EXPECT_EQ(updater.check(std::chrono::milliseconds(0)).error().message,
            "the update check needs a positive time-out");
}

// Where this program may not replace its tree, the check fetches nothing and the log says why.
TEST(Updater, ATreeNotOursToUpdateFetchesNothingAndTheLogSaysWhy) {
  struct Case {
    std::string name;
    std::string program;              // the executable, relative to the scratch folder
    std::vector<std::string> beside;  // files written beside it
    std::string log;                  // what the one logged line says
  };
  const std::vector<Case> cases = {
      {"a build folder",
       "build/drovika-merchant",
       {},
       "no update: this program does not run from an installed tree"},
      {"the Debian package's tree",
       "usr/lib/drovika-merchant/drovika-merchant",
       {"tree.json", "package-managed"},
       "belongs to a system package: its package manager updates it"},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.name);
    Scratch scratch;
    const auto program = scratch / each.program;
    write_file(program, "program");
    for (const auto& name : each.beside)
      write_file(program.parent_path() / name, R"({"version": "0.2.1"})");
    SilentServer server;
    std::vector<std::string> logged;
    const Updater updater(settings_for(server, program, "0.2.1", logged));
    const auto started = std::chrono::steady_clock::now();
    const auto checked = updater.check(std::chrono::seconds(20));
    ASSERT_TRUE(checked) << checked.error().message;
    EXPECT_FALSE(*checked);
    // A check that asked the silent feed would wait out its 20 s.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_TRUE(logged[0].starts_with("no update: ")) << logged[0];
    EXPECT_NE(logged[0].find(each.log), std::string::npos) << logged[0];
  }
}

// While the release this program runs is on trial (the tree before it stands beside it), the
// check asks the feed at once, with the page's time-out: only an install waits for the trial.
TEST(Updater, ACheckDuringATrialAsksTheFeedAtOnce) {
  Scratch scratch;
  const auto tree = scratch / "lib/drovika-merchant";
  testing::make_tree(tree, "0.3.0");
  testing::make_tree(scratch / "lib/drovika-merchant.previous", "0.2.1");
  ASSERT_TRUE(on_trial(tree));
  SilentServer server;
  std::vector<std::string> logged;
  const Updater updater(settings_for(server, tree / "drovika-merchant", "0.3.0", logged));
  const auto checked = updater.check(std::chrono::seconds(2));
  ASSERT_FALSE(checked);
  EXPECT_TRUE(checked.error().message.starts_with("cannot fetch https://127.0.0.1:"))
      << checked.error().message;
  EXPECT_TRUE(server.asked());
  EXPECT_TRUE(logged.empty());
}

}  // namespace
}  // namespace drovika::platform::update
