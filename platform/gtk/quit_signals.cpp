/*
 * Routes SIGTERM, SIGHUP and SIGINT through GLib main-loop signal sources to the quit callback,
 * and removes the sources on destruction.
 */
#include "gtk/quit_signals.hpp"

#include <glib-unix.h>
#include <signal.h>

namespace drovika::platform::gtk {

QuitSignals::QuitSignals(std::function<void()> quit) : quit_(std::move(quit)) {
  for (const int signal : {SIGTERM, SIGHUP, SIGINT})
    sources_.push_back(g_unix_signal_add(signal, on_signal, this));
}

QuitSignals::~QuitSignals() {
  for (const guint source : sources_) g_source_remove(source);
}

gboolean QuitSignals::on_signal(gpointer self) {
  static_cast<QuitSignals*>(self)->quit_();
  // The source stays installed, so a repeated signal calls quit again.
  return G_SOURCE_CONTINUE;
}

}  // namespace drovika::platform::gtk
