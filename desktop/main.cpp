/*
 * Starts the shell on the GTK platform and returns entry_point's exit code.
 */
#include "gtk/gtk_platform.hpp"
#include "run.hpp"

int main() {
  auto platform = drovika::platform::make_gtk_platform();
  return drovika::desktop::entry_point(*platform);
}
