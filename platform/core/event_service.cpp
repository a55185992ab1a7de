/*
 * Serves the page's event commands. listen and unlisten record listeners for the calling window in
 * the shared EventRegistry, and emit and emit_to pass a payload to the app. Every command, even an
 * unknown one, first needs a valid "event" argument, so a call without one is rejected for that
 * reason rather than as unsupported.
 */
#include "core/core_services.hpp"
#include "core/names.hpp"
#include "drovika/platform/app.hpp"
#include "drovika/platform/arguments.hpp"

namespace drovika::platform {
namespace {

Result<std::string> event_name(const Invocation& invocation) {
  const Arguments arguments(invocation);
  auto event = arguments.text("event");
  if (!event) return event.error();
  if (!is_valid_event_name(*event)) {
    return arguments.invalid("event", invalid_event_name_reason(*event));
  }
  return event;
}

// The target of emit_to: a label, or an object carrying one.
Result<std::string> target_label(const Invocation& invocation) {
  const Arguments arguments(invocation);
  const auto target = arguments.value("target");
  // The target may be a bare label or {"label": "..."}. Any other kind of target, or an object
  // whose label is not text, is refused.
  if (target.is_string()) return target.get<std::string>();
  if (target.is_object() && target.contains("label") && target["label"].is_string()) {
    return target["label"].get<std::string>();
  }
  return arguments.invalid("target", "expected a window label");
}

class EventService final : public Service {
 public:
  explicit EventService(EventRegistry& registry) : registry_(registry) {}

  std::string_view name() const override { return "event"; }

  void handle(std::string_view command, Invocation& invocation) override {
    auto event = event_name(invocation);
    if (!event) return invocation.reject(event.error().message);
    if (command == "listen")
      return invocation.resolve(registry_.listen(invocation.window_label(), *event));
    if (command == "unlisten") return unlisten(*event, invocation);
    // The payload is read only after the listener commands have returned, so only emit and emit_to
    // use it.
    const auto payload = Arguments(invocation).value("payload");
    if (command == "emit") return answer(invocation, invocation.app().emit_all(*event, payload));
    if (command == "emit_to") {
      auto target = target_label(invocation);
      if (!target) return invocation.reject(target.error().message);
      return answer(invocation, invocation.app().emit_to(*target, *event, payload));
    }
    reject_unsupported(invocation);
  }

 private:
  void unlisten(const std::string& event, Invocation& invocation) {
    auto id = Arguments(invocation).unsigned_integer("id");
    if (!id) return invocation.reject(id.error().message);
    // Stopping a listener twice is harmless: the page's unlisten may race a reload.
    registry_.unlisten(invocation.window_label(), event, *id);
    invocation.resolve(nullptr);
  }

  EventRegistry& registry_;
};

}  // namespace

ServicePtr make_event_service(EventRegistry& registry) {
  return std::make_unique<EventService>(registry);
}

}  // namespace drovika::platform
