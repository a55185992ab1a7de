// Temporary stand-ins for the OS services and the status icon, until their
// own implementations are on main. Each answers "not supported".

#include "gtk/pending_services.hpp"

#include "core/service_support.hpp"

namespace drovika::platform::gtk {
namespace {

// Rejects every command through reject_unsupported, whatever its name.
class PendingService final : public Service {
 public:
  explicit PendingService(std::string name) : name_(std::move(name)) {}
  std::string_view name() const override { return name_; }
  void handle(std::string_view, Invocation& invocation) override { reject_unsupported(invocation); }

 private:
  std::string name_;
};

// Keeps only its id. Tooltip and icon changes report success and change nothing.
class PendingTray final : public TrayIcon {
 public:
  explicit PendingTray(std::string id) : id_(std::move(id)) {}
  const std::string& id() const override { return id_; }
  Status set_tooltip(const std::string&) override { return Status::ok(); }
  Status set_icon(const RgbaImage&) override { return Status::ok(); }

 private:
  std::string id_;
};

}  // namespace

// The factories ignore their arguments; each returns a service under a fixed name.
ServicePtr make_url_opener(bool) { return std::make_unique<PendingService>("opener"); }
ServicePtr make_notifications() { return std::make_unique<PendingService>("notification"); }
ServicePtr make_autostart(std::vector<std::string>) {
  return std::make_unique<PendingService>("autostart");
}
ServicePtr make_process_control() { return std::make_unique<PendingService>("process"); }
ServicePtr make_updater() { return std::make_unique<PendingService>("updater"); }

// The menu callback is dropped, so no menu item ever reports a choice. The handle shares ownership
// of the tray.
Result<TrayHandle> make_status_icon(TrayIconOptions options,
                                    std::function<void(const std::string&)>) {
  return TrayHandle(std::make_shared<PendingTray>(options.id));
}

}  // namespace drovika::platform::gtk
