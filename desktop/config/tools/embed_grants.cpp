// Build-time generator: turns the page grants (grants.json, which the web
// bridge reads too) into the constant grant table of the shell.
//
//   embed_grants <grants.json> <output .cpp>

#include <exception>
#include <fstream>
#include <iostream>
#include <regex>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "source_writer.hpp"

using nlohmann::json;

namespace {

struct Grants {
  std::vector<std::string> window_patterns;
  std::vector<std::string> commands;  // "plugin:<service>|<command>"
  std::vector<std::string> opener_scope;
};

// A value that is not an array, or any element that is not text, stops the run. An empty list
// passes here and is rejected in generate.
std::vector<std::string> texts(const json& value, const char* what) {
  if (!value.is_array()) throw std::runtime_error(std::string(what) + " must be a list of texts");
  std::vector<std::string> out;
  for (const auto& item : value) {
    if (!item.is_string()) throw std::runtime_error(std::string(what) + " must be a list of texts");
    out.push_back(item.get<std::string>());
  }
  return out;
}

Grants parse(const json& doc) {
  // A missing "origins" reads as empty and is rejected with the same message as a wrong value.
  if (doc.value("origins", "") != "local") {
    throw std::runtime_error("\"origins\" must be \"local\": no remote page may hold a grant");
  }
  Grants grants;
  // at() throws on a missing key, which main reports like every other error.
  grants.window_patterns = texts(doc.at("windows"), "\"windows\"");
  grants.opener_scope = texts(doc.at("openerScope"), "\"openerScope\"");
  // Service and command names start with a lower-case letter and use only lower-case letters,
  // digits, '_' and '-', so neither can contain the ':' or '|' the key is built with.
  const std::regex name("[a-z][a-z0-9_-]*");
  std::set<std::string> seen;
  // nlohmann::json keeps object keys sorted, so services come out in alphabetical order and each
  // service's commands in file order.
  for (const auto& [service, commands] : doc.at("commands").items()) {
    if (!std::regex_match(service, name)) throw std::runtime_error("bad service name " + service);
    for (const auto& command : texts(commands, "a service's commands")) {
      if (!std::regex_match(command, name)) throw std::runtime_error("bad command name " + command);
      auto key = "plugin:" + service + "|" + command;
      // A command listed twice under one service is an error, not a silent duplicate: ["pay",
      // "pay"] under "billing" fails on "plugin:billing|pay".
      if (!seen.insert(key).second) throw std::runtime_error("granted twice: " + key);
      grants.commands.push_back(std::move(key));
    }
  }
  return grants;
}

std::string list(const char* name, const std::vector<std::string>& items) {
  std::string out = "const std::string_view " + std::string(name) + "[] = {\n";
  for (const auto& item : items) out += "    " + drovika::tools::byte_literal(item) + ",\n";
  return out + "};\n\n";
}

std::string generate(const Grants& grants) {
  // A table with any list empty is refused rather than generated.
  if (grants.window_patterns.empty() || grants.commands.empty() || grants.opener_scope.empty()) {
    throw std::runtime_error("windows, commands and openerScope must not be empty");
  }
  return "// Generated at build time from desktop/config/grants.json by embed_grants; do not "
         "edit.\n#include \"grants.hpp\"\n\nnamespace drovika::desktop {\nnamespace {\n\n" +
         list("kWindowPatterns", grants.window_patterns) + list("kCommands", grants.commands) +
         list("kOpenerScope", grants.opener_scope) +
         "}  // namespace\n\n"
         "GrantTable compiled_grants() { return {kWindowPatterns, kCommands, kOpenerScope}; }\n\n"
         "}  // namespace drovika::desktop\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: embed_grants <grants.json> <output .cpp>\n";
    return 2;
  }
  try {
    std::ifstream in(argv[1]);
    if (!in) throw std::runtime_error(std::string("cannot read ") + argv[1]);
    // A parse error, a failed check or a failed write all end with exit code 1 after naming the
    // input, while wrong arguments give 2.
    drovika::tools::write_file_atomically(argv[2], generate(parse(json::parse(in))));
  } catch (const std::exception& error) {
    std::cerr << "embed_grants: " << argv[1] << ": " << error.what() << "\n";
    return 1;
  }
  return 0;
}
