#include "service_support.hpp"
#include "services.hpp"

namespace drovika::platform::gtk {
namespace {

// Self-update is not carried out yet: every command says so.
class Updater final : public Service {
 public:
  std::string_view name() const override { return "updater"; }
  void handle(std::string_view, Invocation& invocation) override {
    invocation.reject(std::string(kNotSupported));
  }
};

}  // namespace

ServicePtr make_updater() { return std::make_unique<Updater>(); }

}  // namespace drovika::platform::gtk
