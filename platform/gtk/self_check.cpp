/*
 * Detects from an environment variable whether this run is an updater's self-check, and runs one.
 * The check requires the bundled index page to serve, then prints the update report for the
 * configured version.
 */
#include "gtk/self_check.hpp"

#include <cstdlib>
#include <iostream>
#include <string_view>

#include "update/candidate_check.hpp"

namespace drovika::platform::gtk {
namespace {

class SelfCheck final : public RunnableApp {
 public:
  explicit SelfCheck(AppContext context) : context_(std::move(context)) {}

  Result<int> run() override {
    if (!pages_build()) {
      std::cerr << "self-check: the page files do not build\n";
      return 1;
    }
    std::cout << update::self_check_report(context_.version) << std::flush;
    // The exit status is 1 if writing the report to standard output failed.
    return std::cout ? 0 : 1;
  }

 private:
  // A development build has no page files of its own.
  bool pages_build() const {
    // A development URL skips the page check. Without one, missing assets fail the check.
    if (context_.dev_url) return true;
    if (!context_.assets) return false;
    const PageResponse page = context_.assets->serve(std::string(kPageOrigin) + "/index.html");
    return page.status == 200 && !page.body.empty();
  }

  AppContext context_;
};

}  // namespace

bool self_check_requested() {
  const char* value = std::getenv(update::kSelfCheckVariable);
  // Only the exact value "1" counts; an unset variable or any other text gives false.
  return value && std::string_view(value) == "1";
}

std::unique_ptr<RunnableApp> make_self_check(AppContext context) {
  return std::make_unique<SelfCheck>(std::move(context));
}

}  // namespace drovika::platform::gtk
