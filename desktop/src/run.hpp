#pragma once

#include <cstddef>
#include <functional>
#include <ostream>

#include "app_context.hpp"
#include "asset_table.hpp"
#include "drovika/platform/builder.hpp"
#include "drovika/platform/result.hpp"

namespace drovika::desktop {

inline constexpr std::size_t kConfigurationThreadStack = 8'388'608;  // 8 MiB
inline constexpr int kStartupFailureStatus = 101;

// Runs `body` on a new thread with a stack of `stack_bytes` and waits for its
// end; the error is the system's reason when the thread cannot be started.
using ThreadRunner =
    std::function<platform::Status(std::size_t stack_bytes, const std::function<void()>& body)>;
platform::Status run_on_thread_with_stack(std::size_t stack_bytes,
                                          const std::function<void()>& body);

using ContextBuilder = std::function<platform::AppContext(AssetTable)>;

// What start-up depends on; tests replace the thread, the context builder and
// the error stream.
struct Startup {
  platform::Platform& platform;
  std::ostream& errors;
  ThreadRunner run_on_thread = run_on_thread_with_stack;
  ContextBuilder build_context = [](AssetTable table) { return build_app_context(table); };
  std::function<AssetTable()> asset_table = embedded_asset_table;
};

// Assembles the application and runs its event loop on the calling thread.
// Returns the loop's exit code, or kStartupFailureStatus after writing the
// failure to `errors`.
int run(const Startup& startup);

// The process entry: `run` on the real thread, standard error and the
// embedded page table; returns the process's exit status.
int entry_point(platform::Platform& platform);

}  // namespace drovika::desktop
