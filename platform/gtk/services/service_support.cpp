#include "service_support.hpp"

#include <exception>
#include <utility>

#include "gtk/main_thread.hpp"

namespace drovika::platform::gtk {
namespace {

// One job handed to a worker thread; the invocation is a copy that outlives the call.
struct WorkerJob {
  std::shared_ptr<Invocation> invocation;
  std::function<Result<nlohmann::json>()> work;
};

void run_job(gpointer data, gpointer) {
  std::unique_ptr<WorkerJob> job(static_cast<WorkerJob*>(data));
  std::optional<Result<nlohmann::json>> outcome;
  try {
    outcome = job->work();
  } catch (const std::exception& e) {
    outcome = Error{e.what()};
  }
  run_on_main([invocation = std::move(job->invocation), outcome = std::move(outcome)] {
    if (outcome && outcome->is_ok()) {
      invocation->resolve(outcome->value());
    } else {
      invocation->reject(outcome ? outcome->error().message : "the work was not run");
    }
  });
}

}  // namespace

ServiceWorkers::ServiceWorkers(int threads, unsigned max_waiting, std::string busy)
    : pool_(g_thread_pool_new(run_job, nullptr, threads, FALSE, nullptr)),
      max_waiting_(max_waiting),
      busy_(std::move(busy)) {}

ServiceWorkers::~ServiceWorkers() {
  // Jobs still waiting on a peer are not waited for: the process may end meanwhile.
  if (pool_) g_thread_pool_free(pool_, TRUE, FALSE);
}

void ServiceWorkers::answer(Invocation& invocation, std::function<Result<nlohmann::json>()> work) {
  if (!pool_) return invocation.reject("the service cannot start its work");
  if (g_thread_pool_unprocessed(pool_) >= max_waiting_) return invocation.reject(busy_);
  auto* job = new WorkerJob{std::make_shared<Invocation>(invocation), std::move(work)};
  // The job is queued even when no new thread could start; the worker owns it from here on.
  g_thread_pool_push(pool_, job, nullptr);
}

}  // namespace drovika::platform::gtk
