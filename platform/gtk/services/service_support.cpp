#include "service_support.hpp"

#include <exception>
#include <utility>

#include <gio/gio.h>

namespace drovika::platform::gtk {
namespace {

// One job handed to a worker thread; the invocation is a copy that outlives the call.
struct WorkerJob {
  std::shared_ptr<Invocation> invocation;
  std::function<Result<nlohmann::json>()> work;
  std::optional<Result<nlohmann::json>> outcome;
};

void run_job(GTask* task, gpointer, gpointer task_data, GCancellable*) {
  auto& job = *static_cast<WorkerJob*>(task_data);
  try {
    job.outcome = job.work();
  } catch (const std::exception& e) {
    job.outcome = Error{e.what()};
  }
  g_task_return_boolean(task, TRUE);
}

void finish_job(GObject*, GAsyncResult* result, gpointer) {
  auto& job = *static_cast<WorkerJob*>(g_task_get_task_data(G_TASK(result)));
  if (job.outcome && job.outcome->is_ok()) {
    job.invocation->resolve(job.outcome->value());
  } else {
    job.invocation->reject(job.outcome ? job.outcome->error().message : "the work was not run");
  }
}

}  // namespace

void answer_from_worker(Invocation& invocation, std::function<Result<nlohmann::json>()> work) {
  auto job = std::make_unique<WorkerJob>(
      WorkerJob{std::make_shared<Invocation>(invocation), std::move(work), {}});
  GTask* task = g_task_new(nullptr, nullptr, finish_job, nullptr);
  // The task owns the job from here on and frees it with itself.
  g_task_set_task_data(task, job.release(),
                       [](gpointer data) { delete static_cast<WorkerJob*>(data); });
  g_task_run_in_thread(task, run_job);
  g_object_unref(task);
}

}  // namespace drovika::platform::gtk
