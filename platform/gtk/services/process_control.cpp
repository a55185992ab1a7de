#include <limits>

#include "drovika/platform/app.hpp"
#include "service_support.hpp"
#include "services.hpp"

namespace drovika::platform::gtk {
namespace {

// Both commands end the process through the event loop, so the web engine's helpers finish
// their writes (local storage) before it goes.
class ProcessControl final : public Service {
 public:
  std::string_view name() const override { return "process"; }

  void handle(std::string_view command, Invocation& invocation) override {
    if (command == "exit") {
      exit(invocation);
    } else if (command == "restart") {
      // A program that cannot start again keeps this one running, so the page can say so.
      if (Status started = invocation.app().request_restart(); !started) {
        return invocation.reject(started.error().message);
      }
      invocation.resolve(nullptr);
    } else {
      invocation.reject(std::string(kNotSupported));
    }
  }

 private:
  static void exit(Invocation& invocation) {
    const auto code = Arguments(invocation)
                          .optional_integer("code", std::numeric_limits<int>::min(),
                                            std::numeric_limits<int>::max());
    if (!code) return invocation.reject(code.error().message);
    invocation.resolve(nullptr);
    invocation.app().request_exit(static_cast<int>(code->value_or(0)));
  }
};

}  // namespace

ServicePtr make_process_control() { return std::make_unique<ProcessControl>(); }

}  // namespace drovika::platform::gtk
