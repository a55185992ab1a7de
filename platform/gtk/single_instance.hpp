#pragma once

#include <gio/gio.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "drovika/platform/result.hpp"

namespace drovika::platform::gtk {

struct InstanceWaits {
  // How long a start waits for a process that holds the lock but takes no
  // hand-over (one that is ending, say for a restart).
  std::chrono::milliseconds with_bus{10000};
  std::chrono::milliseconds without_bus{3000};
};

// One process per user and web data folder: two processes on one folder lose
// the second one's local-storage writes. The first start holds a lock in the
// data folder for its whole life and, where there is a session bus, a unique
// name on it through which later starts hand over their arguments and end.
class SingleInstance {
 public:
  using HandOver = std::function<void(std::vector<std::string> arguments)>;

  // Claims the data folder for this process. The result is null when another
  // process runs on it and took this start's `arguments`: this start must end
  // without touching the folder. Without a session bus nothing can be handed
  // over; the start then writes why to standard error and ends all the same.
  static Result<std::unique_ptr<SingleInstance>> claim(const std::string& identifier,
                                                       const std::string& data_folder,
                                                       const std::vector<std::string>& arguments,
                                                       InstanceWaits waits = {});
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // Hand-overs go to `handler` (main thread); those that came before it are
  // handed to it now, in order.
  void on_hand_over(HandOver handler);
  // Gives the bus name up, so that a later start waits for the lock instead of
  // handing over to a process that is ending. The lock stays until the end.
  void stop_hand_overs();
  // Takes the bus name again after stop_hand_overs (a restart that could not
  // start the program): later starts hand over to this process again.
  void resume_hand_overs();

  bool on_session_bus() const { return registration_ != 0; }

 private:
  explicit SingleInstance(int lock_fd) : lock_fd_(lock_fd) {}
  void take_bus_name(GDBusConnection* bus, const std::string& name);
  void received(std::vector<std::string> arguments);
  static void on_method_call(GDBusConnection*, const gchar* sender, const gchar* path,
                             const gchar* interface, const gchar* method, GVariant* parameters,
                             GDBusMethodInvocation* invocation, gpointer self);

  int lock_fd_;
  GDBusConnection* bus_ = nullptr;
  guint registration_ = 0;
  std::string bus_name_;
  HandOver handler_;
  std::vector<std::vector<std::string>> waiting_;
};

// The bus name of the instance on `data_folder`: the identifier, then a digest
// of the folder, so that starts on other folders stay apart.
std::string instance_bus_name(const std::string& identifier, const std::string& data_folder);

}  // namespace drovika::platform::gtk
