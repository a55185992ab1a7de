/*
 * Runs open_url end to end. Once per suite, a shell script is registered in the session's XDG
 * folders as the default http and https handler; it writes each argument it gets, ended by a NUL,
 * to a record file. Each test clears the record, starts the opener and checks what reached the
 * handler.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "desktop_session.hpp"
#include "services/services.hpp"
#include "test_app.hpp"

namespace drovika::platform::gtk {
namespace {

using testing::Answer;
using testing::call;
using testing::call_from_page;
using testing::DesktopSession;
using testing::kAnswerLimit;
using testing::read_text;
using testing::spin_until;
using testing::TestApp;
using namespace std::chrono_literals;

// A web-browser stand-in registered through the test's own XDG folders: GIO finds it as the
// default handler of http and https and it records the arguments it was started with.
class UrlLaunch : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const auto& session = DesktopSession::get();
    const auto program = session.root() / "bin" / "record-url";
    std::filesystem::create_directories(program.parent_path());
    // The script writes to a .part file and then renames it, so opened() never reads a
    // half-written record.
    std::ofstream(program) << "#!/bin/sh\nprintf '%s\\0' \"$@\" > \"" << record().string()
                           << ".part\"\nmv \"" << record().string() << ".part\" \""
                           << record().string() << "\"\n";
    ::chmod(program.c_str(), 0755);
    const auto applications = session.data_home() / "applications";
    std::filesystem::create_directories(applications);
    std::ofstream(applications / "drovika-test-browser.desktop")
        << "[Desktop Entry]\nType=Application\nName=Test browser\nExec=" << program.string()
        << " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n";
    std::ofstream(session.config_home() / "mimeapps.list")
        << "[Default Applications]\nx-scheme-handler/http=drovika-test-browser.desktop\n"
           "x-scheme-handler/https=drovika-test-browser.desktop\n";
  }

  static std::filesystem::path record() { return DesktopSession::get().root() / "opened-url"; }

  void SetUp() override {
    // Without this, a record left by an earlier test would satisfy opened() at once.
    std::filesystem::remove(record());
    opener_->start(app_);
  }

  // The arguments the handler received, once it has run.
  std::string opened() {
    spin_until([] { return std::filesystem::exists(record()); }, kAnswerLimit);
    return read_text(record());
  }

  TestApp app_;
  ServicePtr opener_ = make_url_opener(true);
};

TEST_F(UrlLaunch, AnAllowedUrlReachesTheDefaultHandlerAsOneArgument) {
  const std::string url = "https://127.0.0.1:9/track?id=1&next=$(touch pwned);'q'`id`";
  Answer answer = call_from_page(*opener_, app_, "open_url", {{"url", url}});
  EXPECT_TRUE(answer.ok) << answer.value;
  // The whole URL followed by one NUL means the handler got exactly one argument, with the quotes,
  // $( ) and backticks left as text; no file named in the touch command appears.
  EXPECT_EQ(opened(), url + '\0');
  EXPECT_FALSE(std::filesystem::exists("pwned"));
}

TEST_F(UrlLaunch, PlainHttpIsOpenedToo) {
  Answer answer = call_from_page(*opener_, app_, "open_url", {{"url", "http://127.0.0.1:9/a b"}});
  EXPECT_TRUE(answer.ok) << answer.value;
  // Only the text before the space is checked, so the test holds however the space reaches the
  // handler.
  EXPECT_NE(opened().find("127.0.0.1:9/a"), std::string::npos);
}

TEST_F(UrlLaunch, AnAllowedSchemeWithoutAHandlerFailsWithGiosError) {
  Answer answer =
      call_from_page(*opener_, app_, "open_url", {{"url", "mailto:support@drovika.tn"}});
  // The test folders register no handler for mailto, so GIO's launch fails and its error text
  // becomes the rejection.
  EXPECT_FALSE(answer.ok);
  EXPECT_FALSE(answer.value.get<std::string>().empty());
  // The condition is always false, so this waits the full 200 ms, giving any wrongly started
  // handler time to write its record.
  spin_until([] { return false; }, 200ms);
  EXPECT_FALSE(std::filesystem::exists(record()));
}

TEST_F(UrlLaunch, AUrlOutsideTheScopeStartsNothing) {
  Answer answer = call_from_page(*opener_, app_, "open_url", {{"url", "file:///etc/passwd"}});
  EXPECT_EQ(answer.value, "Not allowed to open url file:///etc/passwd");
  spin_until([] { return false; }, 200ms);
  EXPECT_FALSE(std::filesystem::exists(record()));
}

}  // namespace
}  // namespace drovika::platform::gtk
