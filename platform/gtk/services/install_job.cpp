/*
 * Relays one download's events from the updater's worker thread to every joined page on the main
 * thread. Each event is first recorded in the shared summary and numbered under the mutex, then
 * posted to the main thread for delivery. A page's label maps to the last event number it was
 * given, so a page that joins mid-download gets the summary once and only the events numbered
 * after it. finish stores the outcome and answers the queued invocations the same way.
 */
#include "install_job.hpp"

#include <functional>
#include <utility>

#include "gtk/main_thread.hpp"

namespace drovika::platform::gtk {
namespace {

// Progress goes to the pages in steps of at least this much (or at the end).
constexpr std::uint64_t kProgressStep = 64 * 1024;

// An unknown length leaves "data" as an empty object, with no contentLength member.
nlohmann::json started_event(const std::optional<std::uint64_t>& length) {
  nlohmann::json data = nlohmann::json::object();
  if (length) data["contentLength"] = *length;
  return {{"event", "Started"}, {"data", data}};
}

nlohmann::json progress_event(std::uint64_t chunk) {
  return {{"event", "Progress"}, {"data", {{"chunkLength", chunk}}}};
}

nlohmann::json finished_event() { return {{"event", "Finished"}}; }

void answer(Invocation& invocation, const Status& outcome) {
  if (outcome) {
    invocation.resolve(nullptr);
  } else {
    invocation.reject(outcome.error().message);
  }
}

}  // namespace

std::vector<nlohmann::json> InstallJob::summary(const Told& told) {
  std::vector<nlohmann::json> events;
  if (told.started) events.push_back(started_event(told.content_length));
  // All progress so far goes out as one event: chunks of 65536, 65536 and 10240 bytes become a
  // single chunkLength of 141312.
  if (told.received > 0) events.push_back(progress_event(told.received));
  if (told.finished) events.push_back(finished_event());
  return events;
}

void InstallJob::join(const std::string& label, std::shared_ptr<Invocation> waiting) {
  std::vector<nlohmann::json> so_far;
  std::optional<Status> ended;
  {
    std::scoped_lock lock(mutex_);
    // Whatever was told before now reaches this page in the summary, never a second time.
    pages_[label] = sequence_;
    so_far = summary(told_);
    ended = outcome_;
    // An invocation is queued only while the job runs; otherwise it is answered after the summary,
    // outside the lock.
    if (waiting && !ended) waiting_.push_back(std::move(waiting));
  }
  for (const auto& event : so_far) (void)app_.emit_to(label, kUpdateProgressEvent, event);
  if (waiting && ended) answer(*waiting, *ended);
}

update::DownloadEvents InstallJob::events() {
  auto self = shared_from_this();
  return {.started =
              [self](std::optional<std::uint64_t> length) {
                self->tell(started_event(length), [&](Told& told) {
                  told.started = true;
                  told.content_length = length;
                });
              },
          .progress =
              [self](std::uint64_t chunk) {
                // Batches chunks: four 16 KiB chunks reach 65536 on the fourth, which sends one
                // Progress event.
                self->unsent_ += chunk;
                if (self->unsent_ >= kProgressStep) self->tell_progress();
              },
          .finished =
              [self] {
                // Flushes the bytes still under the step first, so the total received is complete
                // before Finished.
                self->tell_progress();
                self->tell(finished_event(), [](Told& told) { told.finished = true; });
              }};
}

void InstallJob::tell_progress() {
  if (unsent_ == 0) return;
  const std::uint64_t chunk = std::exchange(unsent_, 0);
  tell(progress_event(chunk), [chunk](Told& told) { told.received += chunk; });
}

// The summary and the event's number change together: a page that joins gets the event either
// in its summary or afterwards, never both.
void InstallJob::tell(nlohmann::json payload, const std::function<void(Told&)>& record) {
  std::uint64_t sequence = 0;
  {
    std::scoped_lock lock(mutex_);
    record(told_);
    sequence = ++sequence_;
  }
  run_on_main([self = shared_from_this(), sequence, payload = std::move(payload)] {
    self->deliver(sequence, payload);
  });
}

void InstallJob::deliver(std::uint64_t sequence, const nlohmann::json& payload) {
  std::vector<std::string> labels;
  {
    std::scoped_lock lock(mutex_);
    for (auto& [label, given] : pages_) {
      // A page that joined after this event was numbered already had it in its summary.
      if (given >= sequence) continue;
      given = sequence;
      labels.push_back(label);
    }
  }
  // Emits outside the lock, so a page's handlers never run while the mutex is held.
  for (const auto& label : labels) (void)app_.emit_to(label, kUpdateProgressEvent, payload);
}

void InstallJob::finish(const Status& outcome) {
  std::vector<std::shared_ptr<Invocation>> waiting;
  {
    std::scoped_lock lock(mutex_);
    // Kept so that a page joining later is answered at once by join.
    outcome_ = outcome;
    waiting = std::move(waiting_);
  }
  // Queued behind the events already told, so every page hears "Finished" before the answer.
  run_on_main([waiting = std::move(waiting), outcome] {
    for (const auto& invocation : waiting) answer(*invocation, outcome);
  });
}

}  // namespace drovika::platform::gtk
