#include "gtk/main_thread.hpp"

#include <glib.h>

namespace drovika::platform::gtk {

bool on_main_thread() { return g_main_context_is_owner(g_main_context_default()) != FALSE; }

void run_on_main(std::function<void()> task) {
  // Runs at once when this thread owns the main context, else is queued to it.
  g_main_context_invoke_full(
      g_main_context_default(), G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(task)),
      [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

void MainLoopTimer::start(std::chrono::milliseconds delay, std::function<void()> task) {
  cancel();
  task_ = std::move(task);
  source_ = g_timeout_add(static_cast<guint>(delay.count()), fire, this);
}

void MainLoopTimer::cancel() {
  if (source_ != 0) g_source_remove(source_);
  source_ = 0;
  task_ = nullptr;
}

gboolean MainLoopTimer::fire(gpointer data) {
  auto* self = static_cast<MainLoopTimer*>(data);
  self->source_ = 0;
  // The task may end the timer's owner: nothing of the timer is touched after it.
  const auto task = std::move(self->task_);
  self->task_ = nullptr;
  task();
  return G_SOURCE_REMOVE;
}

}  // namespace drovika::platform::gtk
