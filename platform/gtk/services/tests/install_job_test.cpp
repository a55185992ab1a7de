/*
 * Checks how an InstallJob passes download progress from a worker thread to the windows that join
 * it, and how it answers their waiting calls. Each test holds the default main context and builds
 * a job on a TestApp. It joins windows by label, then drives the job's event sink from a
 * short-lived thread. What that thread hands over reaches pages only when spin_until turns the
 * loop, so the checks read app.emitted after spinning. names_to filters those emissions by window
 * and progress event, and adds up the chunk lengths so byte totals can be compared.
 */
#include <glib.h>
#include <gtest/gtest.h>

#include <memory>
#include <numeric>
#include <thread>

#include "services/install_job.hpp"
#include "test_app.hpp"

namespace drovika::platform::gtk {
namespace {

using testing::Answer;
using testing::kAnswerLimit;
using testing::spin_until;
using testing::TestApp;

// While the test thread owns the main context, what the worker thread hands to it waits for the
// test's own turns of the loop, as it waits for the shell's event loop.
class OwnedMainContext {
 public:
  // The acquire and release are paired in the constructor and destructor, so the context is held
  // for exactly the scope of the object in each test.
  OwnedMainContext() { g_main_context_acquire(g_main_context_default()); }
  ~OwnedMainContext() { g_main_context_release(g_main_context_default()); }
};

// Builds a release that carries only its version text, the one field these tests set; every other
// field keeps its default.
update::Release release_0_3_0() {
  update::Release release;
  release.version_text = "0.3.0";
  return release;
}

// Builds the page's download_and_install call for window `label`. Its reply callback writes into
// `answer` by reference, so `answer` must outlive the invocation and any reply the job gives to
// it.
std::shared_ptr<Invocation> page_call(App& app, const std::string& label, Answer& answer) {
  return std::make_shared<Invocation>(
      app, "plugin:updater|download_and_install", nlohmann::json::object(), label,
      "drovika://app/index.html?window=" + label, [&answer](bool ok, const nlohmann::json& value) {
        answer.answered = true;
        answer.ok = ok;
        answer.value = value;
      });
}

// The events `label` got from the job: their names, and the bytes their progress adds up to.
std::vector<std::string> names_to(const TestApp& app, const std::string& label,
                                  std::uint64_t* bytes = nullptr) {
  std::vector<std::string> names;
  // The counter is reset here, so a caller can reuse one variable across calls without carrying an
  // old total over.
  if (bytes) *bytes = 0;
  for (const auto& sent : app.emitted) {
    // Only progress events sent to this window count; emissions to other labels or under other
    // event names are skipped.
    if (sent.label != label || sent.event != kUpdateProgressEvent) continue;
    names.push_back(sent.payload.at("event").get<std::string>());
    // Only "Progress" payloads add to the total; Started and Finished contribute no chunkLength.
    if (bytes && names.back() == "Progress")
      *bytes += sent.payload.at("data").at("chunkLength").get<std::uint64_t>();
  }
  return names;
}

// Runs `work` on a fresh thread and joins it, so each call into the job happens off the main
// thread but has returned before the test goes on; delivery to pages still waits for the loop.
void on_worker(const std::function<void()>& work) { std::thread(work).join(); }

TEST(InstallJob, APageThatJoinsMidwayGetsTheBytesSoFarOnceThenTheRestAndTheOutcome) {
  OwnedMainContext owned;
  TestApp app;
  auto job = std::make_shared<InstallJob>(app, release_0_3_0());
  // A join without a call: the window only receives events and has nothing to answer.
  job->join("main", nullptr);
  auto events = job->events();
  on_worker([&] {
    events.started(1'000'000);
    events.progress(300'000);
  });
  ASSERT_TRUE(spin_until([&] { return names_to(app, "main").size() == 2; }, kAnswerLimit));

  // Told on the worker but not yet handed to the page when the reloaded page joins.
  on_worker([&] { events.progress(100'000); });
  // Clearing the record leaves only what the rejoining page receives for the checks below.
  app.emitted.clear();
  Answer joined;
  // The rejoin replays at once, with no spinning. There is one Started and one Progress totalling
  // 300,000 + 100,000 = 400,000, and the pending chunk is folded into that summary rather than
  // sent again.
  job->join("main", page_call(app, "main", joined));
  std::uint64_t bytes = 0;
  EXPECT_EQ(names_to(app, "main", &bytes), (std::vector<std::string>{"Started", "Progress"}));
  EXPECT_EQ(bytes, 400'000u);
  // The replayed Started keeps the announced content length of 1,000,000.
  EXPECT_EQ(app.emitted.front().payload.at("data").at("contentLength"), 1'000'000);

  on_worker([&] {
    events.progress(600'000);
    events.finished();
    job->finish(Status::ok());
  });
  ASSERT_TRUE(spin_until([&] { return joined.answered; }, kAnswerLimit));
  EXPECT_TRUE(joined.ok);
  EXPECT_EQ(names_to(app, "main", &bytes),
            (std::vector<std::string>{"Started", "Progress", "Progress", "Finished"}));
  // The total is 400,000 + 600,000 = 1,000,000. Had the pending 100,000 been delivered again after
  // the replay, it would read 1,100,000.
  EXPECT_EQ(bytes, 1'000'000u) << "no byte is counted twice";
}

TEST(InstallJob, APageThatJoinsOnceTheJobEndedGetsItsSummaryAndOutcomeAtOnce) {
  OwnedMainContext owned;
  // The same sequence is run once ending in success and once ending in an error status.
  for (const bool succeeded : {true, false}) {
    TestApp app;
    auto job = std::make_shared<InstallJob>(app, release_0_3_0());
    job->join("main", nullptr);
    auto events = job->events();
    on_worker([&] {
      events.started(std::nullopt);
      events.progress(10);
      events.finished();
      job->finish(succeeded ? Status::ok()
                            : Status(Error{"the package does not match its signature"}));
    });
    // The predicate never holds, so this just turns the loop for 50 ms, letting the worker's
    // handovers be delivered before the late page joins. The result is ignored on purpose.
    spin_until([] { return false; }, std::chrono::milliseconds(50));
    app.emitted.clear();

    Answer late;
    // The job has already finished, so the call is answered inside join itself; the flag is
    // checked straight after, without spinning.
    job->join("main", page_call(app, "main", late));
    EXPECT_TRUE(late.answered);
    EXPECT_EQ(late.ok, succeeded);
    // A failed job answers with its error's text as the value.
    if (!succeeded) EXPECT_EQ(late.value, "the package does not match its signature");
    std::uint64_t bytes = 0;
    EXPECT_EQ(names_to(app, "main", &bytes),
              (std::vector<std::string>{"Started", "Progress", "Finished"}));
    EXPECT_EQ(bytes, 10u);
    EXPECT_FALSE(app.emitted.front().payload.at("data").contains("contentLength"));
  }
}

// One window joins without a call and one with a waiting call; both must get the same events.
TEST(InstallJob, EveryJoinedWindowGetsEachEventOnceAndEveryWaitingCallIsAnswered) {
  OwnedMainContext owned;
  TestApp app;
  auto job = std::make_shared<InstallJob>(app, release_0_3_0());
  job->join("main", nullptr);
  Answer other;
  job->join("details-o1", page_call(app, "details-o1", other));
  auto events = job->events();
  on_worker([&] {
    // Six chunks of 32,768 bytes make 196,608, the announced length. The expected lists below hold
    // only three Progress events carrying all those bytes, so chunks are merged rather than
    // emitted one event each.
    events.started(64 * 1024 * 3);
    for (int chunk = 0; chunk < 6; ++chunk) events.progress(32 * 1024);
    events.finished();
    job->finish(Status::ok());
  });
  // Waiting on the one call's answer is enough for both windows: the checks below expect every
  // event to have been delivered by then.
  ASSERT_TRUE(spin_until([&] { return other.answered; }, kAnswerLimit));
  for (const std::string label : {"main", "details-o1"}) {
    std::uint64_t bytes = 0;
    EXPECT_EQ(names_to(app, label, &bytes),
              (std::vector<std::string>{"Started", "Progress", "Progress", "Progress", "Finished"}))
        << label;
    EXPECT_EQ(bytes, 64u * 1024 * 3) << label;
  }
}

}  // namespace
}  // namespace drovika::platform::gtk
