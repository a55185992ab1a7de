/*
 * Validation applied to window options before a window is built, plus the refusal used when a
 * label is already in use.
 */
#include "core/window_check.hpp"

#include <string>

#include "core/geometry_check.hpp"
#include "core/names.hpp"

namespace drovika::platform {

Status check_window_options(const WindowOptions& options) {
  if (!is_valid_label(options.label)) {
    return Error{"window label \"" + options.label +
                 "\" may hold only letters, digits, \"-\", \"/\", \":\" and \"_\""};
  }
  // Checks run in a fixed order: label, inner size, minimum, maximum, position. The first failure
  // is returned. Optional sizes and the position are checked only when present.
  if (auto status = check_size(options.inner_size, "inner size"); !status) return status;
  if (options.min_inner_size) {
    if (auto status = check_size(*options.min_inner_size, "minimum inner size"); !status)
      return status;
  }
  if (options.max_inner_size) {
    if (auto status = check_size(*options.max_inner_size, "maximum inner size"); !status)
      return status;
  }
  if (options.position) return check_position(*options.position);
  return Status::ok();
}

Error label_taken(std::string_view label) {
  return Error{"a window labelled " + std::string(label) + " already exists"};
}

}  // namespace drovika::platform
