#include "test_app.hpp"

#include <fstream>
#include <iterator>

#include <glib.h>

namespace drovika::platform::gtk::testing {

TestApp::TestApp() {
  context_.product_name = "Drovika Merchant";
  context_.identifier = "tn.drovika.merchant";
  context_.capability.opener_url_scope = {"mailto:*", "tel:*", "http://*", "https://*"};
}

Answer call(Service& service, App& app, std::string_view command, nlohmann::json arguments,
            std::chrono::milliseconds wait) {
  auto answer = std::make_shared<Answer>();
  Invocation invocation(app, "plugin:" + std::string(service.name()) + "|" + std::string(command),
                        std::move(arguments), "main", "drovika://app/index.html?window=main",
                        [answer](bool ok, const nlohmann::json& value) {
                          answer->answered = true;
                          answer->ok = ok;
                          answer->value = value;
                        });
  service.handle(command, invocation);
  if (!answer->answered && wait.count() > 0) spin_until([&] { return answer->answered; }, wait);
  return *answer;
}

bool spin_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done() && std::chrono::steady_clock::now() < deadline) {
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(2000);
  }
  return done();
}

TemporaryDirectory::TemporaryDirectory() {
  std::string pattern = (std::filesystem::temp_directory_path() / "drovika-test-XXXXXX").string();
  path_ = g_mkdtemp(pattern.data());
}

TemporaryDirectory::~TemporaryDirectory() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace drovika::platform::gtk::testing
