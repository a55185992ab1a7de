// Drives the shell's message intake as a page's frames reach it: any text posted to the message
// handler, well-formed envelopes with the view's token or another, any command and any argument
// text (deep nesting included), from our pages and from others. The real intake (size, envelope,
// token and origin, bounded parse) hands what it takes to the real router, the program's grants
// and dispatcher: every message answers exactly once, nothing deeper than the limit is built,
// and nothing non-finite reaches a window.

#include <array>
#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "program_app.hpp"
#include "testing/fake_platform.hpp"

namespace {

using drovika::platform::fake::FakeRunnableApp;

// Argument text: random bytes, or lists and objects nested up to 100,000 deep around a value.
std::string argument_text(FuzzedDataProvider& input) {
  if (input.ConsumeBool()) return input.ConsumeRandomLengthString(2048);
  const auto depth = input.ConsumeIntegralInRange<std::size_t>(0, 100000);
  const std::string inner = input.ConsumeRandomLengthString(64);
  std::string open, close;
  for (std::size_t level = 0; level < depth; ++level) {
    const bool object = input.ConsumeBool();
    open += object ? R"({"label":)" : "[";
    close.insert(close.begin(), object ? '}' : ']');
  }
  return open + inner + close;
}

std::string envelope(FuzzedDataProvider& input, const std::vector<std::string>& names) {
  nlohmann::json message = nlohmann::json::object();
  switch (input.ConsumeIntegralInRange(0, 3)) {
    case 0:
      message["token"] = std::string(FakeRunnableApp::kViewToken);
      break;
    case 1:
      message["token"] = input.ConsumeRandomLengthString(40);
      break;
    case 2:
      message["token"] = input.ConsumeIntegral<int>();
      break;
    default:
      break;
  }
  if (input.ConsumeProbability<float>() < 0.1f) {
    message["lang"] = input.ConsumeRandomLengthString(8);
    message["dir"] = input.ConsumeRandomLengthString(8);
  } else {
    message["cmd"] = input.ConsumeBool()
                         ? names[input.ConsumeIntegralInRange<std::size_t>(0, names.size() - 1)]
                         : input.ConsumeRandomLengthString(48);
  }
  if (input.ConsumeProbability<float>() < 0.1f) {
    message["bytes"] = input.ConsumeRandomLengthString(64);
  } else if (input.ConsumeBool()) {
    message["args"] = argument_text(input);
  }
  // Texts from fuzzer bytes need not be UTF-8: replaced, as the page's JSON.stringify never
  // sends them; raw text covers the rest.
  return message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::vector<std::string> names =
      drovika::desktop::fuzz::command_names({"show_main", "show_details", "place_floating_window",
                                             "nudge_floating_window", "phone_keypad_press", "x"});
  FuzzedDataProvider input(data, size);

  drovika::desktop::fuzz::FuzzedProgram program(input);
  auto& runnable = program.runnable();

  static constexpr std::array<const char*, 5> kPages = {
      "drovika://app/index.html?window=main", "drovika://app/index.html?window=launcher",
      "about:srcdoc", "http://127.0.0.1:47810/", "drovika://app.evil/"};
  static constexpr std::array<const char*, 4> kLabels = {"main", "create", "launcher", "details-1"};
  for (int posts = input.ConsumeIntegralInRange(1, 3); posts > 0; --posts) {
    const std::string text =
        input.ConsumeBool() ? envelope(input, names) : input.ConsumeRandomLengthString(4096);
    const std::string page = input.PickValueInArray(kPages);
    const std::string label = input.PickValueInArray(kLabels);
    int answers = 0;
    runnable.post_from_page(text, label, page, [&](bool, const nlohmann::json&) { ++answers; });
    if (answers != 1) std::abort();
    drovika::desktop::fuzz::require_finite_geometry(runnable.app());
  }
  return 0;
}
