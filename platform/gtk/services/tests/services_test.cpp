/*
 * Checks each page-facing service on a TestApp. It covers the URL opener's scope refusals and
 * argument errors, the notification permission replies and unsupported commands, and process exit
 * and restart through the application. It also covers the updater's check outside an installed
 * tree and its argument checks, and autostart entries written under a temporary XDG_CONFIG_HOME.
 * call and call_from_page send a named command with JSON arguments and return the recorded Answer,
 * and refusals are compared by their exact text. Six threads enabling autostart at once are raced
 * against a reader to check the entry is replaced whole.
 */
#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "services/services.hpp"
#include "test_app.hpp"

namespace drovika::platform::gtk {
namespace {

using testing::Answer;
using testing::call;
using testing::call_from_page;
using testing::read_text;
using testing::TemporaryDirectory;
using testing::TestApp;

// A file URL and a named application are each refused with a message naming the URL, and the
// application where one was given.
TEST(UrlOpener, RefusesOutOfScopeUrlsAndNamedApplicationsWithTheScopeText) {
  TestApp app;
  auto opener = make_url_opener(true);
  opener->start(app);
  Answer file = call_from_page(*opener, app, "open_url", {{"url", "file:///etc/passwd"}});
  EXPECT_FALSE(file.ok);
  EXPECT_EQ(file.value, "Not allowed to open url file:///etc/passwd");
  Answer with =
      call_from_page(*opener, app, "open_url", {{"url", "https://x.tn"}, {"with", "firefox"}});
  EXPECT_FALSE(with.ok);
  EXPECT_EQ(with.value, "Not allowed to open url https://x.tn with firefox");
}

// The service is never started here; with the scope cleared, the URL is refused all the same.
TEST(UrlOpener, AnEmptyScopeRefusesEveryUrl) {
  TestApp app;
  app.context_.capability.opener_url_scope.clear();
  auto opener = make_url_opener(true);
  Answer answer = call_from_page(*opener, app, "open_url", {{"url", "https://x.tn"}});
  EXPECT_EQ(answer.value, "Not allowed to open url https://x.tn");
}

TEST(UrlOpener, RejectsMalformedArgumentsAndUnsupportedCommands) {
  TestApp app;
  auto opener = make_url_opener(true);
  opener->start(app);
  // An empty object, a non-string url, a non-string "with" and an array are each refused with an
  // error that names open_url.
  for (const nlohmann::json& bad :
       {nlohmann::json::object(), nlohmann::json{{"url", 1}},
        nlohmann::json{{"url", "https://x"}, {"with", true}}, nlohmann::json::array()}) {
    Answer answer = call_from_page(*opener, app, "open_url", bad);
    EXPECT_TRUE(answer.answered);
    EXPECT_FALSE(answer.ok) << bad;
    EXPECT_NE(answer.value.get<std::string>().find("open_url"), std::string::npos);
  }
  Answer reveal = call_from_page(*opener, app, "reveal_item_in_dir", {{"path", "/etc"}});
  EXPECT_FALSE(reveal.ok);
  // reveal_item_in_dir is answered as unsupported rather than carried out.
  EXPECT_EQ(reveal.value, "not supported");
}

TEST(UrlOpener, TheInterceptionScriptIsOnlyGivenWhenAskedFor) {
  // With true, the page script routes through the open_url command; with false, no script is
  // given.
  EXPECT_NE(make_url_opener(true)->page_script().find("plugin:opener|open_url"), std::string::npos);
  EXPECT_TRUE(make_url_opener(false)->page_script().empty());
}

TEST(Notifications, GrantsPermissionAndRefusesWhatItDoesNotCarryOut) {
  TestApp app;
  auto notifications = make_notifications();
  EXPECT_EQ(notifications->name(), "notification");
  // Permission is reported as granted without asking.
  EXPECT_EQ(call(*notifications, app, "is_permission_granted").value, true);
  EXPECT_EQ(call(*notifications, app, "request_permission").value, "granted");
  for (const char* command : {"batch", "cancel", "get_active", "create_channel"}) {
    Answer answer = call(*notifications, app, command);
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.value, "not supported");
  }
  // A notify without a title is answered as a failure, not left unanswered.
  Answer bad = call(*notifications, app, "notify", {{"body", "no title"}});
  EXPECT_TRUE(bad.answered);
  EXPECT_FALSE(bad.ok);
}

TEST(ProcessControl, ExitAndRestartGoThroughTheApplication) {
  TestApp app;
  auto process = make_process_control();
  // The exit code reaches the application, and the restart is counted once.
  EXPECT_TRUE(call(*process, app, "exit", {{"code", 3}}).ok);
  EXPECT_EQ(app.exit_code, 3);
  EXPECT_TRUE(call(*process, app, "restart").ok);
  EXPECT_EQ(app.restarts, 1);
}

TEST(ProcessControl, ARestartThatCannotStartTheProgramIsRefusedAndExitsNothing) {
  TestApp app;
  // When the application cannot restart, its message becomes the answer, and neither a restart nor
  // an exit is recorded.
  app.restart_failure = "cannot start the application again: no such file";
  auto process = make_process_control();
  const Answer answer = call(*process, app, "restart");
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.value, "cannot start the application again: no such file");
  EXPECT_EQ(app.restarts, 0);
  EXPECT_FALSE(app.exit_code.has_value());
}

TEST(ProcessControl, ExitRefusesACodeThatIsNotAnInteger) {
  TestApp app;
  auto process = make_process_control();
  for (const nlohmann::json& code :
       {nlohmann::json("0"), nlohmann::json(1.5), nlohmann::json(4294967296LL)}) {
    EXPECT_FALSE(call(*process, app, "exit", {{"code", code}}).ok) << code;
  }
  EXPECT_FALSE(app.exit_code.has_value());
}

TEST(ProcessControl, ExitRefusesArgumentsThatAreNoObject) {
  TestApp app;
  auto process = make_process_control();
  // Array arguments are refused with a message that names the code argument and says a map was
  // expected.
  const Answer answer = call(*process, app, "exit", nlohmann::json::array({1}));
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.value,
            "invalid args `code` for command `plugin:process|exit`: invalid type: sequence, "
            "expected a map of named arguments");
  EXPECT_FALSE(app.exit_code.has_value());
}

// The test executable runs from a build folder, not an installed tree: nothing to update, and
// nothing is fetched (the feed's host does not exist).
TEST(Updater, OutsideAnInstalledTreeTheCheckFindsNoUpdate) {
  TestApp app;
  app.context_.version = "0.2.1";
  app.context_.plugin_settings["updater"] = {
      {"endpoints", {"https://updates.invalid/latest.json"}},
      {"pubkey", "RWTHxp/2mTvSjW4RWmcgsdp1FIUQZ61GPAoOSkGQJnOvVuW+pDpy6GkL"}};
  auto updater = make_updater();
  updater->start(app);
  // A valid check answers successfully with null, meaning no update.
  const Answer answer = call(*updater, app, "check", {{"timeout", 30000}}, testing::kAnswerLimit);
  ASSERT_TRUE(answer.ok) << answer.value;
  EXPECT_TRUE(answer.value.is_null());

  // Asking to install before any check found an update is refused.
  const Answer install = call(*updater, app, "download_and_install", {}, testing::kAnswerLimit);
  EXPECT_EQ(install.value, "no update is on offer: check first");
  for (const nlohmann::json& timeout :
       {nlohmann::json("30000"), nlohmann::json(0), nlohmann::json(-5)}) {
    EXPECT_FALSE(call(*updater, app, "check", {{"timeout", timeout}}).ok) << timeout;
  }
  for (const char* command : {"download", "install"}) {
    EXPECT_EQ(call(*updater, app, command).value, "not supported");
  }
}

TEST(Updater, AnUnreadableKeyFailsTheCheck) {
  TestApp app;
  app.context_.version = "0.2.1";
  // The key is read during the check, so a key that cannot be read fails it even where a readable
  // key gives "no update".
  app.context_.plugin_settings["updater"] = {{"endpoints", {"https://updates.invalid/latest.json"}},
                                             {"pubkey", "not a key"}};
  auto updater = make_updater();
  updater->start(app);
  const Answer answer = call(*updater, app, "check", {{"timeout", 30000}}, testing::kAnswerLimit);
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.value, "the update key is not a minisign public key");
}

class Autostart : public ::testing::Test {
 protected:
  void SetUp() override {
    // The config directory is pointed at the temporary folder before start, so every entry lands
    // under it.
    g_setenv("XDG_CONFIG_HOME", config_.path().c_str(), TRUE);
    autostart_->start(app_);
  }
  std::filesystem::path entry() const {
    // The entry's file name is built from the application identifier.
    return config_.path() / "autostart" / "tn.drovika.merchant.desktop";
  }

  TemporaryDirectory config_;
  TestApp app_;
  // These arguments end up after the executable on the entry's Exec line.
  ServicePtr autostart_ = make_autostart({"--autostart"});
};

TEST_F(Autostart, EnableWritesAnEntryStartingThisExecutableWithItsArguments) {
  EXPECT_EQ(call(*autostart_, app_, "is_enabled").value, false);
  ASSERT_TRUE(call(*autostart_, app_, "enable").ok);
  EXPECT_EQ(call(*autostart_, app_, "is_enabled").value, true);

  GKeyFile* file = g_key_file_new();
  ASSERT_TRUE(g_key_file_load_from_file(file, entry().c_str(), G_KEY_FILE_NONE, nullptr));
  gchar* exec = g_key_file_get_string(file, "Desktop Entry", "Exec", nullptr);
  gchar* name = g_key_file_get_string(file, "Desktop Entry", "Name", nullptr);
  // Exec holds the running executable's path, read from /proc/self/exe, followed by the configured
  // arguments.
  EXPECT_EQ(std::string(exec),
            std::filesystem::read_symlink("/proc/self/exe").string() + " --autostart");
  EXPECT_STREQ(name, "Drovika Merchant");
  g_free(exec);
  g_free(name);
  g_key_file_free(file);
}

TEST_F(Autostart, DisableRemovesTheEntryAndIsIdempotent) {
  ASSERT_TRUE(call(*autostart_, app_, "enable").ok);
  EXPECT_TRUE(call(*autostart_, app_, "disable").ok);
  EXPECT_FALSE(std::filesystem::exists(entry()));
  // A second disable, with no entry left to remove, still succeeds.
  EXPECT_TRUE(call(*autostart_, app_, "disable").ok);
  EXPECT_EQ(call(*autostart_, app_, "is_enabled").value, false);
}

TEST_F(Autostart, EnableRestoresAnEntryThatWasChangedOutside) {
  std::filesystem::create_directories(entry().parent_path());
  // An entry pointing elsewhere, written outside the service, is overwritten by enable.
  std::ofstream(entry()) << "[Desktop Entry]\nExec=/old/place/drovika\n";
  ASSERT_TRUE(call(*autostart_, app_, "enable").ok);
  EXPECT_NE(read_text(entry()).find("--autostart"), std::string::npos);
}

TEST_F(Autostart, SixWindowsEnablingAtOnceLeaveOneWholeEntry) {
  ASSERT_TRUE(call(*autostart_, app_, "enable").ok);
  const std::string expected = read_text(entry());
  // Set when the reader sees content that is neither empty nor the full entry. Empty reads are
  // allowed, since the entry is absent just after a disable.
  std::atomic<bool> torn{false};
  // Each of 30 rounds removes the entry, then six threads enable at once while the reader polls
  // the file.
  for (int round = 0; round < 30; ++round) {
    ASSERT_TRUE(call(*autostart_, app_, "disable").ok);
    std::atomic<bool> writing{true};
    std::thread reader([&] {
      while (writing) {
        const std::string seen = read_text(entry());
        if (!seen.empty() && seen != expected) torn = true;
      }
    });
    std::vector<std::thread> windows;
    std::atomic<int> succeeded{0};
    for (int window = 0; window < 6; ++window) {
      windows.emplace_back([&] {
        if (call(*autostart_, app_, "enable").ok) ++succeeded;
      });
    }
    for (auto& window : windows) window.join();
    writing = false;
    reader.join();
    EXPECT_EQ(succeeded, 6);
  }
  EXPECT_FALSE(torn) << "a reader saw a partial entry";
  EXPECT_EQ(read_text(entry()), expected);
  // One file left in the autostart folder means no temporary files were left behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(entry().parent_path()), {}), 1)
      << "temporary files were left behind";
}

TEST_F(Autostart, FailsClearlyWithoutAUsableIdentifier) {
  TestApp app;
  // An identifier with a path component is refused: the message mentions the identifier, and
  // nothing is written where "../" would lead.
  app.context_.identifier = "../escape";
  auto autostart = make_autostart({"--autostart"});
  autostart->start(app);
  Answer answer = call(*autostart, app, "enable");
  EXPECT_FALSE(answer.ok);
  EXPECT_NE(answer.value.get<std::string>().find("identifier"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(config_.path() / "escape.desktop"));
}

}  // namespace
}  // namespace drovika::platform::gtk
