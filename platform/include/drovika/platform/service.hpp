#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "drovika/platform/invocation.hpp"

namespace drovika::platform {

// A service that pages reach as "plugin:<name>|<command>" once the grant
// check has passed. Answers every invocation it is given exactly once.
class Service {
 public:
  virtual ~Service() = default;
  virtual std::string_view name() const = 0;
  // Script run at document start in every page of our origin (may be empty).
  virtual std::string page_script() const { return {}; }
  // Called once on the main thread when the application is built.
  virtual void start(App& /*app*/) {}
  virtual void handle(std::string_view command, Invocation& invocation) = 0;
};

using ServicePtr = std::unique_ptr<Service>;

}  // namespace drovika::platform
