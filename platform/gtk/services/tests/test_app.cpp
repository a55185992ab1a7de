/*
 * Test support for the services: a windowless application with a fixed context, and two helpers
 * that deliver a command to a service, either directly or through the permission router, and
 * collect its answer. Both helpers share answer_call and differ only in how the invocation is
 * delivered. They return once the answer is in, or after spinning the default context for at most
 * wait. spin_until is the polling loop every asynchronous wait in these tests uses.
 */
#include "test_app.hpp"

#include <fstream>
#include <iterator>

#include <glib.h>

#include "core/router.hpp"

namespace drovika::platform::gtk::testing {

// The capability that call_from_page turns into permissions: every window pattern, two opener
// commands, and mailto, tel, http and https URLs.
TestApp::TestApp() {
  context_.product_name = "Drovika Merchant";
  context_.identifier = "tn.drovika.merchant";
  context_.capability.window_patterns = {"*"};
  context_.capability.commands = {"plugin:opener|open_url", "plugin:opener|reveal_item_in_dir"};
  context_.capability.opener_url_scope = {"mailto:*", "tel:*", "http://*", "https://*"};
}

namespace {

template <class Deliver>
Answer answer_call(Service& service, App& app, std::string_view command, nlohmann::json arguments,
                   std::chrono::milliseconds wait, Deliver deliver) {
  // Shared so that a callback the invocation calls later writes to live storage; the caller gets a
  // copy.
  auto answer = std::make_shared<Answer>();
  Invocation invocation(app, "plugin:" + std::string(service.name()) + "|" + std::string(command),
                        std::move(arguments), "main", "drovika://app/index.html?window=main",
                        [answer](bool ok, const nlohmann::json& value) {
                          answer->answered = true;
                          answer->ok = ok;
                          answer->value = value;
                        });
  deliver(invocation);
  // With wait 0, an answer that did not arrive synchronously comes back with answered false.
  if (!answer->answered && wait.count() > 0) spin_until([&] { return answer->answered; }, wait);
  return *answer;
}

}  // namespace

Answer call(Service& service, App& app, std::string_view command, nlohmann::json arguments,
            std::chrono::milliseconds wait) {
  return answer_call(service, app, command, std::move(arguments), wait,
                     [&](Invocation& invocation) { service.handle(command, invocation); });
}

Answer call_from_page(Service& service, App& app, std::string_view command,
                      nlohmann::json arguments, std::chrono::milliseconds wait) {
  CallRouter router(
      std::make_shared<const Permissions>(app.context().capability, std::string(kPageOrigin)));
  router.add_service(service);
  return answer_call(service, app, command, std::move(arguments), wait,
                     [&](Invocation& invocation) {
                       router.route(invocation, {.expected = "view", .presented = "view"});
                     });
}

bool spin_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done() && std::chrono::steady_clock::now() < deadline) {
    // Iterates without blocking and sleeps 2 ms when nothing was dispatched. done() is checked
    // once more after the deadline, so limit 0 amounts to a single check.
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(2000);
  }
  return done();
}

TemporaryDirectory::TemporaryDirectory() {
  std::string pattern = (std::filesystem::temp_directory_path() / "drovika-test-XXXXXX").string();
  // g_mkdtemp rewrites the XXXXXX inside the buffer itself, so the pattern must be a mutable
  // string.
  path_ = g_mkdtemp(pattern.data());
}

TemporaryDirectory::~TemporaryDirectory() {
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(path_, ec);
}

std::string read_text(const std::filesystem::path& path) {
  // An unreadable file yields an empty string.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace drovika::platform::gtk::testing
