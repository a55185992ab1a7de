#include "service_support.hpp"

#include <exception>
#include <utility>

#include <gio/gio.h>

namespace drovika::platform::gtk {
namespace {

Error invalid_member(std::string_view command, std::string_view key, std::string_view expected) {
  return Error{"invalid args `" + std::string(key) + "` for command `" + std::string(command) +
               "`: expected " + std::string(expected)};
}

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

Result<nlohmann::json> object_arguments(const Invocation& invocation) {
  const auto* json = std::get_if<nlohmann::json>(&invocation.arguments());
  if (json == nullptr) {
    return Error{"invalid args for command `" + invocation.command() + "`: expected an object"};
  }
  if (json->is_null()) return nlohmann::json::object();
  if (!json->is_object()) {
    return Error{"invalid args for command `" + invocation.command() + "`: expected an object"};
  }
  return *json;
}

Result<std::optional<std::string>> optional_text(const nlohmann::json& arguments,
                                                 std::string_view command, std::string_view key) {
  const auto member = arguments.find(key);
  if (member == arguments.end() || member->is_null()) return std::optional<std::string>{};
  if (!member->is_string()) return invalid_member(command, key, "a string");
  return std::optional<std::string>{member->get<std::string>()};
}

Result<std::string> required_text(const nlohmann::json& arguments, std::string_view command,
                                  std::string_view key) {
  auto text = optional_text(arguments, command, key);
  if (!text) return text.error();
  if (!text.value()) return invalid_member(command, key, "a string");
  return std::move(*text.value());
}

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
