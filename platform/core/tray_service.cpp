/*
 * Service named "tray" that answers three commands about a tray icon found by the "id" argument:
 * whether it exists, setting its tooltip and setting its icon. Icons pass through the injected
 * image decoder, so set_icon answers later and looks the tray up again once decoding ends.
 */
#include "core/core_services.hpp"
#include "drovika/platform/app.hpp"
#include "drovika/platform/arguments.hpp"

namespace drovika::platform {
namespace {

class TrayService final : public Service {
 public:
  explicit TrayService(ImageDecoder decode) : decode_(std::move(decode)) {}

  std::string_view name() const override { return "tray"; }

  void handle(std::string_view command, Invocation& invocation) override {
    // Other commands are refused before the id is read, so an unknown command without an id still
    // gets the unsupported answer.
    if (command != "get_by_id" && command != "set_tooltip" && command != "set_icon") {
      return reject_unsupported(invocation);
    }
    auto id = Arguments(invocation).text("id");
    if (!id) return invocation.reject(id.error().message);
    const TrayHandle tray = invocation.app().tray_by_id(*id);
    if (command == "get_by_id")
      return invocation.resolve(tray ? nlohmann::json(*id) : nlohmann::json());
    if (!tray) return invocation.reject("tray icon " + *id + " not found");
    if (command == "set_tooltip") return set_tooltip(*tray, invocation);
    set_icon(*id, invocation);
  }

 private:
  static void set_tooltip(TrayIcon& tray, Invocation& invocation) {
    auto tooltip = Arguments(invocation).optional_text("tooltip");
    if (!tooltip) return invocation.reject(tooltip.error().message);
    // An absent tooltip argument is passed on as an empty string.
    answer(invocation, tray.set_tooltip(tooltip->value_or("")));
  }

  void set_icon(const std::string& id, Invocation& invocation) {
    // The id is captured by value rather than the handle. The lambda looks the tray up again and
    // rejects if it is gone by then.
    with_image_argument(invocation, decode_, [id](Invocation& call, const RgbaImage& image) {
      const TrayHandle tray = call.app().tray_by_id(id);
      if (!tray) return call.reject("tray icon " + id + " not found");
      answer(call, tray->set_icon(image));
    });
  }

  ImageDecoder decode_;
};

}  // namespace

ServicePtr make_tray_service(ImageDecoder decode) {
  return std::make_unique<TrayService>(std::move(decode));
}

}  // namespace drovika::platform
