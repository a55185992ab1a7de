/*
 * Implements the fake's builder side. FakePlatform hands out FakeBuilders that write each
 * registration into a BuilderRecord shared with the test, and build moves the collected hooks and
 * services into a FakeRunnableApp. That runnable owns a FakeApp and a CallRouter whose permissions
 * come from the app context's capability and kPageOrigin, and page calls and posted messages both
 * pass through that router. run starts each service, builds the windows marked for creation, then
 * runs the setup hook. The services FakePlatform makes are FakeServices that log and reject every
 * command.
 */
#include "testing/fake_platform.hpp"

#include "core/intake.hpp"

namespace drovika::platform::fake {

// The command is recorded before the rejection, so tests can see which calls reached a service
// even though every one fails, e.g. "plugin:opener|open not supported".
void FakeService::handle(std::string_view command, Invocation& invocation) {
  handled_.emplace_back(command);
  invocation.reject("plugin:" + name_ + "|" + std::string(command) + " not supported");
}

// app_ is declared before router_, so app_->context() is already built when the router's
// permissions read its capability.
FakeRunnableApp::FakeRunnableApp(AppContext context, SetupHook setup,
                                 std::vector<MenuEventHandler> menu_handlers,
                                 CommandHandler command_handler, std::vector<ServicePtr> services)
    : app_(std::make_unique<FakeApp>(std::move(context))),
      setup_(std::move(setup)),
      services_(std::move(services)),
      router_(std::make_unique<CallRouter>(std::make_shared<const Permissions>(
          app_->context().capability, std::string(kPageOrigin)))) {
  app_->menu_handlers = std::move(menu_handlers);
  // The handler is copied to the app before it is moved into the router below; swapping the two
  // lines would leave the app an empty handler.
  app_->command_handler = command_handler;
  // The router gets references; router_ is declared after services_, so it is destroyed first and
  // never outlives them.
  for (auto& service : services_) router_->add_service(*service);
  router_->set_command_handler(std::move(command_handler));
}

void FakeRunnableApp::call_from_page(const std::string& command, Invocation::Arguments arguments,
                                     const std::string& window_label, const std::string& page_url,
                                     Invocation::Responder responder) {
  Invocation invocation(*app_, command, std::move(arguments), window_label, page_url,
                        std::move(responder));
  // The fake's channel stands for the real one: the call carries its view's token.
  router_->route(invocation, {.expected = kViewToken, .presented = kViewToken});
}

void FakeRunnableApp::post_from_page(std::string_view text, const std::string& window_label,
                                     const std::string& page_url, Invocation::Responder responder) {
  // Whether the page is local comes from the same permissions the router checks, and the intake
  // uses it.
  const bool local = router_->permissions().is_local_page(page_url);
  auto message = take_page_message(text, {.token = kViewToken, .local_page = local});
  // An intake refusal answers false with the error text as a JSON string, and nothing is routed.
  if (!message) return responder(false, nlohmann::json(message.error().message));
  // A document report is acknowledged with true and null and never reaches the router.
  if (message->kind == PageMessage::Kind::DocumentReport) return responder(true, nullptr);
  Invocation invocation(*app_, message->command, std::move(message->arguments), window_label,
                        page_url, std::move(responder));
  // Unlike call_from_page, the presented token is the one the message carried, so it can differ
  // from kViewToken.
  router_->route(invocation, {.expected = kViewToken, .presented = message->token});
}

Result<int> FakeRunnableApp::run() {
  // Set before anything can fail, so ran() is true even when run returns an error.
  ran_ = true;
  for (auto& service : services_) service->start(*app_);
  for (const ConfiguredWindow& configured : app_->context().windows) {
    if (!configured.create) continue;
    auto built = app_->build_window(configured.options);
    // The first failed window build ends run: later windows and the setup hook are skipped.
    if (!built) return built.error();
  }
  if (setup_) {
    if (Status status = setup_(*app_); !status)
      return Error{"error encountered during setup hook: " + status.error().message};
  }
  const auto& exits = app_->exit_requests();
  // The first exit request wins: request_exit(3) then request_exit(0) during setup answers 3.
  return exits.empty() ? 0 : exits.front();
}

void FakeBuilder::register_service(ServicePtr service) {
  std::string entry(service->name());
  // Settings are appended only for a FakeService with non-empty settings: "autostart
  // launch_arguments=--autostart", but plain "notification".
  if (auto* fake = dynamic_cast<FakeService*>(service.get()); fake && !fake->settings().empty())
    entry += " " + fake->settings();
  record_->services.push_back(entry);
  record_->steps.push_back("register_service " + entry);
  services_.push_back(std::move(service));
}

void FakeBuilder::set_setup_hook(SetupHook hook) {
  // An empty std::function counts as no hook here.
  record_->setup_hook = static_cast<bool>(hook);
  record_->steps.push_back("set_setup_hook");
  setup_ = std::move(hook);
}

void FakeBuilder::add_menu_event_handler(MenuEventHandler handler) {
  ++record_->menu_handlers;
  record_->steps.push_back("add_menu_event_handler");
  menu_handlers_.push_back(std::move(handler));
}

void FakeBuilder::set_command_handler(CommandHandler handler) {
  record_->command_handler = static_cast<bool>(handler);
  record_->steps.push_back("set_command_handler");
  command_handler_ = std::move(handler);
}

void FakeBuilder::set_second_start_handler(SecondStartHandler handler) {
  record_->steps.push_back("set_second_start_handler");
  second_start_handler_ = std::move(handler);
}

Result<std::unique_ptr<RunnableApp>> FakeBuilder::build(AppContext context) {
  // Logged before the error check, so a failed build still shows the "build" step.
  record_->steps.push_back("build");
  if (build_error_) return Error{*build_error_};
  auto runnable = std::make_unique<FakeRunnableApp>(
      std::move(context), std::move(setup_), std::move(menu_handlers_), std::move(command_handler_),
      std::move(services_));
  // The builder's members are moved out, so one builder is meant to build once.
  runnable->app().second_start_handler = std::move(second_start_handler_);
  // prepare runs after the handlers are in place and before run(), and it is what sets last_app_.
  if (prepare_) prepare_(runnable->app());
  return std::unique_ptr<RunnableApp>(std::move(runnable));
}

std::unique_ptr<AppBuilder> FakePlatform::create_builder() {
  auto record = std::make_shared<BuilderRecord>();
  builders.push_back(record);
  // The builder reports its app back so tests can reach it after run().
  auto prepare = [this](FakeApp& app) {
    last_app_ = &app;
    if (prepare_app) prepare_app(app);
  };
  return std::make_unique<FakeBuilder>(record, build_error, prepare);
}

ServicePtr FakePlatform::url_opener(bool intercept_links) {
  return std::make_unique<FakeService>(
      "opener", intercept_links ? "intercept_links=true" : "intercept_links=false");
}

ServicePtr FakePlatform::notifications() {
  return std::make_unique<FakeService>("notification", "");
}

ServicePtr FakePlatform::autostart(std::vector<std::string> launch_arguments) {
  std::string settings = "launch_arguments=";
  for (std::size_t i = 0; i < launch_arguments.size(); ++i)
    settings += (i ? "," : "") + launch_arguments[i];
  return std::make_unique<FakeService>("autostart", settings);
}

ServicePtr FakePlatform::process_control() { return std::make_unique<FakeService>("process", ""); }

ServicePtr FakePlatform::updater() { return std::make_unique<FakeService>("updater", ""); }

}  // namespace drovika::platform::fake
