/*
 * Parses JSON under a byte limit and a nesting limit, and checks the depth of values sent to
 * pages. parse_bounded refuses oversized text before parsing, then feeds nlohmann's SAX events to
 * BoundedBuilder. BoundedBuilder keeps pointers to the containers still open and stops the parse
 * at the first one that is too deep. depth_within counts depth the same way over a value that is
 * already built, and page_json_text relies on it before dumping.
 */
#include "core/bounded_json.hpp"

#include <utility>
#include <vector>

namespace drovika::platform {
namespace {

using nlohmann::json;

// Builds the value from the parser's events with a stack of its own, and
// stops the parser at the first container beyond the depth limit.
class BoundedBuilder {
 public:
  explicit BoundedBuilder(std::size_t max_depth) : max_depth_(max_depth) {}

  bool null() { return place(json(nullptr)); }
  bool boolean(bool value) { return place(json(value)); }
  bool number_integer(json::number_integer_t value) { return place(json(value)); }
  bool number_unsigned(json::number_unsigned_t value) { return place(json(value)); }
  bool number_float(json::number_float_t value, const json::string_t&) {
    return place(json(value));
  }
  bool string(json::string_t& value) { return place(json(std::move(value))); }
  bool binary(json::binary_t& value) { return place(json::binary(std::move(value))); }
  bool key(json::string_t& name) {
    key_ = std::move(name);
    return true;
  }
  bool start_object(std::size_t) { return open(json::object()); }
  bool start_array(std::size_t) { return open(json::array()); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }
  bool parse_error(std::size_t, const std::string&, const json::exception&) { return false; }

  bool too_deep() const { return too_deep_; }
  json take() { return std::move(root_); }

 private:
  // Puts `value` where the parser stands; the slot it landed in.
  json* put(json value) {
    if (open_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    json& parent = *open_.back();
    if (parent.is_array()) {
      parent.push_back(std::move(value));
      return &parent.back();
    }
    // A key event always comes just before that member's value. A repeated key overwrites the
    // earlier one, so the last value wins.
    json& slot = parent[key_];
    slot = std::move(value);
    return &slot;
  }

  bool place(json value) {
    put(std::move(value));
    return true;
  }

  bool open(json container) {
    // The stack size is the new container's depth. With max_depth 1 the outer object opens at size
    // 0, and an array inside it meets size 1 and stops the parse.
    if (open_.size() >= max_depth_) {
      too_deep_ = true;
      return false;
    }
    // The pointer stays valid because a parent gets no new element while its child is open.
    open_.push_back(put(std::move(container)));
    return true;
  }

  bool close() {
    open_.pop_back();
    return true;
  }

  std::size_t max_depth_;
  json root_;
  std::vector<json*> open_;
  std::string key_;
  bool too_deep_ = false;
};

}  // namespace

Result<json> parse_bounded(std::string_view text, JsonLimits limits) {
  if (text.size() > limits.max_bytes) {
    return Error{"larger than " + std::to_string(limits.max_bytes) + " bytes"};
  }
  BoundedBuilder builder(limits.max_depth);
  if (json::sax_parse(text.begin(), text.end(), &builder)) return builder.take();
  if (builder.too_deep()) {
    return Error{"nested deeper than " + std::to_string(limits.max_depth) + " levels"};
  }
  return Error{"not JSON"};
}

bool depth_within(const json& value, std::size_t max_depth) {
  std::vector<std::pair<const json*, std::size_t>> pending = {{&value, 0}};
  while (!pending.empty()) {
    const auto [current, depth] = pending.back();
    pending.pop_back();
    if (!current->is_structured()) continue;
    // Scalars were skipped above, so only containers count, as in BoundedBuilder. With max_depth 1
    // a top-level object passes, and any container inside it fails.
    if (depth >= max_depth) return false;
    for (const json& child : *current) pending.emplace_back(&child, depth + 1);
  }
  return true;
}

Result<std::string> page_json_text(const json& value) {
  if (!depth_within(value, kMaxJsonDepth)) {
    return Error{"the value is nested deeper than " + std::to_string(kMaxJsonDepth) + " levels"};
  }
  return value.dump(-1, ' ', true, json::error_handler_t::replace);
}

}  // namespace drovika::platform
