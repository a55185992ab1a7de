// A release whose program passes the updater's self-check but never comes up: started for real,
// it ends at once, or with a file "hangs" in its tree it waits forever without a window. The
// update tests publish it to see the restart put the previous tree back.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include <nlohmann/json.hpp>

#include "update/candidate_check.hpp"

int main() {
  const auto tree = std::filesystem::read_symlink("/proc/self/exe").parent_path();
  const char* self_check = std::getenv(drovika::platform::update::kSelfCheckVariable);
  if (self_check && std::string(self_check) == "1") {
    std::ifstream in(tree / "tree.json");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto marker = nlohmann::json::parse(text, nullptr, false);
    if (!marker.is_object() || !marker.value("version", nlohmann::json()).is_string()) return 2;
    std::cout << drovika::platform::update::self_check_report(marker["version"].get<std::string>());
    return 0;
  }
  std::cerr << "release fixture: started, and it will not come up\n";
  if (std::filesystem::exists(tree / "hangs")) {
    for (;;) ::pause();
  }
  return 1;
}
