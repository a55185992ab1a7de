#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace drovika::platform {

class App;

// One call from a page: a command name, its arguments, the sending window and
// a one-shot answer. The first answer wins; later ones are ignored.
class Invocation {
 public:
  using Bytes = std::vector<std::uint8_t>;
  using Arguments = std::variant<nlohmann::json, Bytes>;
  // Receives either the JSON answer or the rejection text, exactly once.
  using Responder = std::function<void(bool ok, const nlohmann::json& value_or_error_text)>;

  Invocation(App& app, std::string command, Arguments arguments, std::string window_label,
             std::string page_url, Responder responder)
      : app_(app),
        command_(std::move(command)),
        arguments_(std::move(arguments)),
        window_label_(std::move(window_label)),
        page_url_(std::move(page_url)),
        responder_(std::move(responder)) {}

  App& app() const { return app_; }
  const std::string& command() const { return command_; }
  const Arguments& arguments() const { return arguments_; }
  // Known from the channel the call came through, never from the page's claim.
  const std::string& window_label() const { return window_label_; }
  const std::string& page_url() const { return page_url_; }

  void resolve(const nlohmann::json& value) { answer(true, value); }
  void reject(const std::string& message) { answer(false, nlohmann::json(message)); }
  bool answered() const { return answered_; }

 private:
  void answer(bool ok, const nlohmann::json& value) {
    if (answered_) return;
    answered_ = true;
    if (responder_) responder_(ok, value);
  }

  App& app_;
  std::string command_;
  Arguments arguments_;
  std::string window_label_;
  std::string page_url_;
  Responder responder_;
  bool answered_ = false;
};

}  // namespace drovika::platform
