// Prints the page scripts of the services as JSON, for the browser tests of those scripts.
#include <iostream>

#include <nlohmann/json.hpp>

#include "services/services.hpp"

int main() {
  using namespace drovika::platform::gtk;
  nlohmann::json scripts;
  for (const auto& service : {make_url_opener(true), make_notifications(), make_autostart({}),
                              make_process_control(), make_updater()}) {
    scripts[std::string(service->name())] = service->page_script();
  }
  std::cout << scripts.dump() << '\n';
}
