#pragma once

#include <string>
#include <vector>

#include "drovika/platform/result.hpp"

namespace drovika::platform::gtk {

// Starts this program again (the process service's restart); the new process waits until
// this one has let go of the data folder. The command line is taken when the process starts:
// an installed update swaps the program's tree, and from then on the same path names the new
// executable while this process's own file is the old one.
class Relaunch {
 public:
  static Relaunch of_this_process();
  Status start() const;

 private:
  explicit Relaunch(std::vector<std::string> command_line)
      : command_line_(std::move(command_line)) {}
  std::vector<std::string> command_line_;
};

}  // namespace drovika::platform::gtk
