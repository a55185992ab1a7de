#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

#include "drovika/platform/result.hpp"

namespace drovika::platform::update {

// A program started with this variable set to "1" only reports that it runs (its libraries
// load, its configuration and its pages build) and ends: it opens no window and touches no
// data. Every release keeps answering it, so that the release before can check the next.
inline constexpr const char* kSelfCheckVariable = "DROVIKA_SELF_CHECK";

// The one line a program's self-check writes on standard output.
std::string self_check_report(std::string_view version);

// Whether `program` is an executable for this machine: an ELF file of this build's class,
// byte order and machine.
Status check_program_for_this_machine(const std::filesystem::path& program);

// Starts `program` directly (no shell) in its self-check mode, every symbol bound at once, and
// waits for its report of `version` and its end with status 0, at most `deadline`.
Status run_self_check(const std::filesystem::path& program, std::string_view version,
                      std::chrono::milliseconds deadline);

}  // namespace drovika::platform::update
