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
      invocation.resolve(nullptr);
      invocation.app().request_restart();
    } else {
      invocation.reject(std::string(kNotSupported));
    }
  }

 private:
  static void exit(Invocation& invocation) {
    auto arguments = object_arguments(invocation);
    if (!arguments) return invocation.reject(arguments.error().message);
    const auto code = arguments->find("code");
    int exit_code = 0;
    if (code != arguments->end() && !code->is_null()) {
      if (!code->is_number_integer() || *code < std::numeric_limits<int>::min() ||
          *code > std::numeric_limits<int>::max()) {
        return invocation.reject("invalid args `code` for command `exit`: expected an integer");
      }
      exit_code = code->get<int>();
    }
    invocation.resolve(nullptr);
    invocation.app().request_exit(exit_code);
  }
};

}  // namespace

ServicePtr make_process_control() { return std::make_unique<ProcessControl>(); }

}  // namespace drovika::platform::gtk
