/*
 * Tests Permissions::check, which decides each call from a page by its page URL, view token,
 * window label, command key and arguments. It returns a Verdict holding allowed and the exact
 * refusal text. A table of rows, most of them the defaults with one field changed, covers program
 * commands, granted plugin keys, token and label checks, the own-window rule, the opener's URL
 * scope and the local origin. Further tests cover window patterns, empty grants, the development
 * origin taken from the app context, where a view may navigate, and the pattern used for page
 * scripts.
 */
#include "core/permission.hpp"

#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace drovika::platform {
namespace {

using nlohmann::json;

constexpr std::string_view kToken = "0123456789abcdef0123456789abcdef";
const std::string kMainPage = "drovika://app/index.html?window=main";

Capability page_grants() {
  // Grants nine plugin keys to every window, and lets the opener open only mailto, tel, http and
  // https URLs.
  Capability grants;
  grants.window_patterns = {"*"};
  grants.commands = {
      "plugin:window|close",    "plugin:window|hide",           "plugin:window|set_title",
      "plugin:window|set_icon", "plugin:window|start_dragging", "plugin:window|get_all_windows",
      "plugin:event|listen",    "plugin:opener|open_url",       "plugin:tray|set_icon"};
  grants.opener_url_scope = {"mailto:*", "tel:*", "http://*", "https://*"};
  return grants;
}

// One call and what the permissions must answer: nothing when allowed,
// else the exact refusal text.
struct Row {
  // The defaults describe an allowed call: the main window on the local main page with matching
  // tokens. Each row then changes only what it tests.
  std::string command;
  // Either parsed JSON or raw bytes, an empty object by default.
  Invocation::Arguments arguments = json::object();
  std::string label = "main";
  std::string page_url = kMainPage;
  std::string presented = std::string(kToken);
  std::string expected = std::string(kToken);
  // Empty means the call must be allowed, with an empty refusal text.
  std::optional<std::string> refusal = std::nullopt;
};

// The refusal text for an ungranted key, a bad token, a bad label or a non-local page.
std::string acl(const std::string& command) { return "Command " + command + " not allowed by ACL"; }
const std::string kOwnWindow = "a page may only use the window commands on its own window";
std::string not_allowed(const std::string& url) { return "Not allowed to open url " + url; }
// The common start of every argument error for open_url.
const std::string kOpenUrlArgs = "invalid args `url` for command `plugin:opener|open_url`: ";
const std::string kMissingUrl =
    kOpenUrlArgs + "command plugin:opener|open_url missing required key url";

// Names without the "plugin:" prefix are program commands. They need no grant, pass even when
// unknown or miscased, and may name any window. A prefixed key must equal a grant exactly, so a
// change of case, a trailing space, an extra segment or an unknown service is refused. The
// presented token must equal the expected one exactly, and an empty expected token refuses even an
// empty presented one.
std::vector<Row> table() {
  // A label that is empty, holds a space or holds malformed UTF-8 is refused with the ACL text.
  // For window commands the label argument may only be absent, null or the caller's own label; a
  // number, an object or another name is refused, and only after the grant check. For open_url,
  // "with" may be null, but naming any program is refused. A missing url, array arguments or null
  // arguments all report the missing key, and bytes get their own message.
  std::vector<Row> rows = {
      // The program's own commands need no grant; the handler answers names it does not take.
      {.command = "show_main"},
      {.command = "x"},
      {.command = "Show_main"},
      {.command = "show_details", .arguments = json{{"orderId", "42"}}, .label = "details-7"},
      // Program commands may name any window: they are the program's, not the page's.
      {.command = "place_floating_window",
       .arguments = json{{"label", "create"}, {"preset", "left"}},
       .label = "launcher"},

      // Granted service keys, from every window, also those built after start-up.
      {.command = "plugin:window|close"},
      {.command = "plugin:window|start_dragging", .label = "details-42"},
      {.command = "plugin:window|start_dragging", .label = "launcher"},
      {.command = "plugin:window|start_dragging", .label = "phone-keypad"},
      {.command = "plugin:event|listen", .arguments = json{{"event", "floating-layout-reset"}}},
      {.command = "plugin:tray|set_icon", .arguments = json{{"id", "drovika-merchant"}}},
      {.command = "plugin:window|set_icon", .arguments = Invocation::Bytes{1, 2, 3}},

      // Keys outside the grants, however close to one.
      {.command = "plugin:window|maximize", .refusal = acl("plugin:window|maximize")},
      {.command = "plugin:window|Close", .refusal = acl("plugin:window|Close")},
      {.command = "plugin:window|close ", .refusal = acl("plugin:window|close ")},
      {.command = "plugin:window|close|x", .refusal = acl("plugin:window|close|x")},
      {.command = "plugin:window", .refusal = acl("plugin:window")},
      {.command = "plugin:", .refusal = acl("plugin:")},
      {.command = "plugin:nothing|close", .refusal = acl("plugin:nothing|close")},
      {.command = "Plugin:window|close"},  // no service prefix: a program command name

      // The view token: the call must carry exactly the sending view's.
      {.command = "show_main", .presented = "", .refusal = acl("show_main")},
      {.command = "show_main", .presented = "0123456789abcdef", .refusal = acl("show_main")},
      {.command = "show_main", .presented = std::string(kToken) + "0", .refusal = acl("show_main")},
      {.command = "plugin:window|close",
       .presented = "ffffffffffffffffffffffffffffffff",
       .refusal = acl("plugin:window|close")},
      {.command = "show_main", .presented = "", .expected = "", .refusal = acl("show_main")},

      // The sending window's label, as the channel tells it.
      {.command = "show_main", .label = "", .refusal = acl("show_main")},
      {.command = "plugin:window|close",
       .label = "main window",
       .refusal = acl("plugin:window|close")},
      {.command = "plugin:window|close",
       .label = "main\xff",
       .refusal = acl("plugin:window|close")},
      {.command = "plugin:window|close", .label = "details-ordre_7:x/y"},

      // Window commands act on the caller's own window only.
      {.command = "plugin:window|hide", .arguments = json{{"label", "create"}}, .label = "create"},
      {.command = "plugin:window|hide", .arguments = json{{"label", nullptr}}, .label = "create"},
      {.command = "plugin:window|hide",
       .arguments = json{{"label", "main"}},
       .label = "create",
       .refusal = kOwnWindow},
      {.command = "plugin:window|set_title",
       .arguments = json{{"label", "main"}, {"title", "taken"}},
       .label = "active",
       .refusal = kOwnWindow},
      {.command = "plugin:window|close",
       .arguments = json{{"label", 7}},
       .label = "create",
       .refusal = kOwnWindow},
      {.command = "plugin:window|close",
       .arguments = json{{"label", json{{"label", "create"}}}},
       .label = "create",
       .refusal = kOwnWindow},
      {.command = "plugin:window|get_all_windows",
       .arguments = json{{"label", "Main"}},
       .refusal = kOwnWindow},
      // Ungranted first: a refused key never reaches the own-window rule.
      {.command = "plugin:window|maximize",
       .arguments = json{{"label", "create"}},
       .refusal = acl("plugin:window|maximize")},

      // The opener's scope, matched against the whole text, case-sensitively.
      {.command = "plugin:opener|open_url",
       .arguments = json{{"url", "https://drovika.tn/track/abc?x=1#y"}}},
      {.command = "plugin:opener|open_url",
       .arguments = json{{"url", "http://127.0.0.1:47810/a/b/c"}}},
      {.command = "plugin:opener|open_url", .arguments = json{{"url", "https://"}}},
      {.command = "plugin:opener|open_url",
       .arguments = json{{"url", "mailto:support@drovika.tn"}}},
      {.command = "plugin:opener|open_url", .arguments = json{{"url", "tel:+21671000000"}}},
      {.command = "plugin:opener|open_url",
       .arguments = json{{"url", "https://wa.me/21612345678?text=a%20b"}}},
      {.command = "plugin:opener|open_url",
       .arguments = json{{"url", "https://x.tn"}, {"with", nullptr}}},
      {.command = "plugin:opener|open_url",
       .arguments = json{{"url", "https://drovika.tn"}, {"with", "firefox"}},
       .refusal = "Not allowed to open url https://drovika.tn with firefox"},
      {.command = "plugin:opener|open_url",
       .arguments = json{{"url", "file:///x"}, {"with", "sh"}},
       .refusal = "Not allowed to open url file:///x with sh"},
      {.command = "plugin:opener|open_url", .arguments = json::object(), .refusal = kMissingUrl},
      {.command = "plugin:opener|open_url",
       .arguments = json{{"url", 1}},
       .refusal = kOpenUrlArgs + "invalid type: integer `1`, expected a string"},
      {.command = "plugin:opener|open_url",
       .arguments = json{{"url", "https://x"}, {"with", true}},
       .refusal = "invalid args `with` for command `plugin:opener|open_url`: invalid type: "
                  "boolean `true`, expected a string"},
      {.command = "plugin:opener|open_url",
       .arguments = json::array({"https://x"}),
       .refusal = kMissingUrl},
      {.command = "plugin:opener|open_url",
       .arguments = Invocation::Bytes{'h', 't', 't', 'p'},
       .refusal = kOpenUrlArgs +
                  "command plugin:opener|open_url expected a value for key url but the IPC call "
                  "used a bytes payload"},
      {.command = "plugin:opener|open_url", .arguments = json(nullptr), .refusal = kMissingUrl},
  };
  // Each URL outside the four scope patterns is refused with its own text quoted. This includes
  // uppercase schemes, a leading space, a malformed scheme, the empty text and the shell's own
  // origin.
  for (const std::string url :
       {"HTTPS://drovika.tn", "Tel:123", "file:///etc/passwd", "javascript:alert(1)",
        "ftp://host/file", " https://x", "xhttps://x", "https:/x", "http:x", "", "smb://host/share",
        "drovika://app/index.html"}) {
    rows.push_back({.command = "plugin:opener|open_url",
                    .arguments = json{{"url", url}},
                    .refusal = not_allowed(url)});
  }
  // Any URL of our origin is local...
  for (const std::string url : {"drovika://app", "drovika://app/", "drovika://app?window=create",
                                "drovika://app/index.html#top", "DROVIKA://APP/index.html",
                                "drovika://app/index.html?next=https://elsewhere.example/"}) {
    rows.push_back({.command = "show_main", .page_url = url});
    rows.push_back({.command = "plugin:window|close", .page_url = url});
  }
  // ...and a page of any other gets nothing, program commands included.
  for (const std::string url :
       {"http://127.0.0.1:8080/index.html", "https://app/", "drovika://app.example/",
        "drovika://appx/", "drovika://ap/", "drovika://app@127.0.0.1/", "drovika://user@app/",
        "drovika://app:80/", "drovika://app:/", "file:///index.html", "about:blank", "",
        "drovika:app/index.html", "drovika:///app", "http://localhost:5174/index.html",
        "https://elsewhere.example/drovika://app/"}) {
    // A non-local page is refused every command with the ACL text, including program commands and
    // open_url with a URL its scope would accept.
    for (const std::string command :
         {"show_main", "plugin:window|close", "plugin:opener|open_url"}) {
      rows.push_back({.command = command,
                      .arguments = json{{"url", "https://x.tn"}},
                      .page_url = url,
                      .refusal = acl(command)});
    }
  }
  return rows;
}

// Renders a row for failure output; byte arguments print as <bytes>.
std::string describe(const Row& row) {
  const auto* arguments = std::get_if<json>(&row.arguments);
  return row.command + " " + (arguments ? arguments->dump() : "<bytes>") + " from " + row.label +
         " at \"" + row.page_url + "\" with token \"" + row.presented + "\"";
}

TEST(Permissions, DecideEveryCallOfTheTable) {
  const Permissions permissions(page_grants(), std::string(kPageOrigin));
  for (const Row& row : table()) {
    const Verdict verdict =
        permissions.check({.page_url = row.page_url,
                           .token = {.expected = row.expected, .presented = row.presented},
                           .label = row.label,
                           .command = row.command,
                           .arguments = row.arguments});
    // Both fields are checked, so an allowed verdict must also carry an empty refusal.
    EXPECT_EQ(verdict.allowed, !row.refusal) << describe(row);
    EXPECT_EQ(verdict.refusal, row.refusal.value_or("")) << describe(row);
  }
}

// Checks a call with empty-object arguments and matching tokens, so only the command, label and
// page URL decide the outcome.
Verdict check(const Permissions& permissions, std::string_view command, std::string_view label,
              std::string_view page_url = kMainPage) {
  static const Invocation::Arguments arguments = json::object();
  return permissions.check({.page_url = page_url,
                            .token = {.expected = kToken, .presented = kToken},
                            .label = label,
                            .command = command,
                            .arguments = arguments});
}

TEST(Permissions, GrantsHoldOnlyForMatchingWindowLabels) {
  Capability grants = page_grants();
  // Only labels starting with "details-" match, including the bare prefix; "xdetails-1" and main
  // do not.
  grants.window_patterns = {"details-*"};
  const Permissions permissions(grants, std::string(kPageOrigin));
  for (const auto& [label, allowed] : std::vector<std::pair<std::string, bool>>{
           {"details-42", true}, {"details-", true}, {"main", false}, {"xdetails-1", false}}) {
    EXPECT_EQ(check(permissions, "plugin:window|close", label).allowed, allowed) << label;
  }
  // The program's commands hold for every window whatever the patterns.
  EXPECT_TRUE(check(permissions, "show_main", "main").allowed);
}

TEST(Permissions, NoWindowPatternGrantsNothing) {
  Capability grants = page_grants();
  grants.window_patterns.clear();
  const Permissions permissions(grants, std::string(kPageOrigin));
  // With no window patterns, every plugin key is refused with the ACL text.
  EXPECT_EQ(check(permissions, "plugin:window|close", "main").refusal,
            "Command plugin:window|close not allowed by ACL");
}

TEST(Permissions, AnUngrantedOpenerRefusesWithTheAclTextBeforeItsScope) {
  Capability grants = page_grants();
  // Without the opener grant the ACL refusal comes first, before the URL scope is consulted.
  std::erase(grants.commands, "plugin:opener|open_url");
  const Permissions permissions(grants, std::string(kPageOrigin));
  EXPECT_EQ(check(permissions, "plugin:opener|open_url", "main").refusal,
            "Command plugin:opener|open_url not allowed by ACL");
}

TEST(Permissions, AnEmptyOpenerScopeOpensNothing) {
  Capability grants = page_grants();
  // An empty scope refuses every URL with the not-allowed text.
  grants.opener_url_scope.clear();
  const Permissions permissions(grants, std::string(kPageOrigin));
  const Invocation::Arguments arguments = json{{"url", "https://drovika.tn"}};
  const Verdict verdict = permissions.check({.page_url = kMainPage,
                                             .token = {.expected = kToken, .presented = kToken},
                                             .label = "main",
                                             .command = "plugin:opener|open_url",
                                             .arguments = arguments});
  EXPECT_EQ(verdict.refusal, "Not allowed to open url https://drovika.tn");
}

TEST(Permissions, OnlyTheDevelopmentServersOriginIsLocalInADevelopmentBuild) {
  AppContext context;
  context.capability = page_grants();
  context.dev_url = "http://LocalHost:5174/index.html";
  const auto permissions = Permissions::for_context(context);
  ASSERT_TRUE(permissions);
  EXPECT_EQ(permissions->local_origin(), "http://localhost:5174");
  // Port and scheme must match exactly, and the shell's own origin is no longer local in a
  // development build.
  for (const auto& [url, local] : std::vector<std::pair<std::string, bool>>{
           {"http://localhost:5174/index.html?window=main", true},
           {"http://localhost:5175/", false},
           {"https://localhost:5174/", false},
           {"drovika://app/index.html", false}}) {
    EXPECT_EQ(check(*permissions, "show_main", "main", url).allowed, local) << url;
    // is_local_page gives the same answer check uses for each URL.
    EXPECT_EQ(permissions->is_local_page(url), local) << url;
  }
}

TEST(Permissions, ADevelopmentUrlWithoutAnOriginIsAnError) {
  AppContext context;
  // Without a scheme the URL has no origin, so for_context fails with this message.
  context.dev_url = "localhost:5174";
  const auto permissions = Permissions::for_context(context);
  ASSERT_FALSE(permissions);
  EXPECT_EQ(permissions.error().message, "the development URL localhost:5174 has no origin");
}

TEST(Permissions, WithoutAUsableOriginNoPageIsLocal) {
  // A text without a scheme gives an empty local origin. No page is then local, neither the same
  // text nor the empty one, and no page script pattern is made.
  const Permissions permissions(page_grants(), "app");
  EXPECT_EQ(permissions.local_origin(), "");
  EXPECT_FALSE(permissions.is_local_page("app"));
  EXPECT_FALSE(permissions.is_local_page(""));
  EXPECT_EQ(check(permissions, "show_main", "main", "").refusal,
            "Command show_main not allowed by ACL");
  EXPECT_EQ(permissions.page_script_pattern(), "");
}

TEST(Permissions, AViewNavigatesOnlyToOurPagesAndToDocumentsItMakesItself) {
  const Permissions shell(page_grants(), std::string(kPageOrigin));
  const Permissions development(page_grants(), "http://localhost:5174");
  // A view may go to the local origin and to exactly about:blank or about:srcdoc. A fragment on
  // about:blank, data, file, tel, other hosts or ports, and the empty URL are refused.
  for (const auto& [url, in_shell, in_development] :
       std::vector<std::tuple<std::string, bool, bool>>{
           {"drovika://app/index.html?window=main", true, false},
           {"drovika://APP/index.html", true, false},
           {"drovika://app.evil/", false, false},
           {"drovika://app@127.0.0.1:47810/", false, false},
           {"http://127.0.0.1:47810/index.html", false, false},
           {"http://localhost:5174/index.html?window=main", false, true},
           {"http://localhost:5175/", false, false},
           {"https://drovika.tn/track/x", false, false},
           {"about:blank", true, true},
           {"about:srcdoc", true, true},
           {"about:blank#x", false, false},
           {"data:text/html,<p>", false, false},
           {"file:///etc/passwd", false, false},
           {"tel:+21670000000", false, false},
           {"", false, false}}) {
    EXPECT_EQ(shell.may_navigate_to(url), in_shell) << url;
    EXPECT_EQ(development.may_navigate_to(url), in_development) << url;
  }
}

TEST(Permissions, PageScriptsGoToOurHostUnderAnyPort) {
  EXPECT_EQ(Permissions(page_grants(), std::string(kPageOrigin)).page_script_pattern(),
            "drovika://app/*");
  EXPECT_EQ(Permissions(page_grants(), "http://localhost:5174").page_script_pattern(),
            "http://localhost/*");
  // An IPv6 host keeps its brackets in the pattern.
  EXPECT_EQ(Permissions(page_grants(), "http://[::1]:5174").page_script_pattern(),
            "http://[::1]/*");
}

TEST(MatchesPattern, StarStandsForAnyRunAndTheRestComparesExactly) {
  struct Case {
    const char* pattern;
    const char* text;
    bool matches;
  };
  // Each case gives a pattern, a text, and whether the pattern covers the whole text.
  const Case cases[] = {
      {"*", "", true},
      {"*", "main", true},
      {"https://*", "https://example.test/a/b?c", true},
      {"https://*", "HTTPS://example.test", false},
      {"https://*", "http://example.test", false},
      {"mailto:*", "mailto:a@b.c", true},
      {"tel:*", "tel:+21612345678", true},
      {"tel:*", " tel:1", false},
      {"http://*", "file:///etc/passwd", false},
      {"a*b*c", "axxbyyc", true},
      {"a*b*c", "axxbyy", false},
      {"a*c", "ac", true},
      {"details-*", "details-", true},
      {"main", "main", true},
      {"main", "mains", false},
      {"", "", true},
      {"", "x", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(matches_pattern(c.pattern, c.text), c.matches) << c.pattern << " ~ " << c.text;
  }
}

TEST(MatchesPattern, StarsMatchAnyRunIncludingSlashes) {
  EXPECT_TRUE(matches_pattern("*", ""));
  // A star spans slashes; they get no special treatment.
  EXPECT_TRUE(matches_pattern("a*b*c", "a/x/b//c"));
  EXPECT_TRUE(matches_pattern("a**c", "ac"));
  // The trailing d after the last c leaves part of the text uncovered, so the match fails.
  EXPECT_FALSE(matches_pattern("a*b*c", "a/x/b//cd"));
  EXPECT_FALSE(matches_pattern("abc", "ab"));
  EXPECT_FALSE(matches_pattern("", "a"));
  // Backtracking stays linear enough for long hostile text.
  EXPECT_FALSE(matches_pattern("*a*a*a*a*a*b", std::string(20000, 'a')));
}

}  // namespace
}  // namespace drovika::platform
