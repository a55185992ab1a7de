#pragma once

namespace drovika::platform::gtk::testing {

// The display number of the test desktop's X server, chosen as scripts/own-display.sh chooses
// one (and the end-to-end rig, tests/e2e/shell/displays.mjs). A display is taken while its lock
// or its file socket is there, or a server of this network namespace listens on its abstract
// socket: an X server in a network namespace of its own sees none of the machine's abstract
// sockets, and would replace the file socket of a display held outside (and remove it when it
// ends). The claim holds the display's lock, in an X server's form with this process's pid, and
// removes it when it ends if it is still this process's; the server removes its own socket.
class DisplayClaim {
 public:
  // The first free display from DROVIKA_TEST_DISPLAY_FROM (100: above a desktop's :0 and the :77
  // of scripts/run.sh); throws when there is none.
  static DisplayClaim first_free();

  DisplayClaim(DisplayClaim&& other) noexcept;
  DisplayClaim& operator=(DisplayClaim&&) = delete;
  ~DisplayClaim();

  int number() const { return number_; }

 private:
  explicit DisplayClaim(int number) : number_(number) {}

  int number_ = -1;
};

}  // namespace drovika::platform::gtk::testing
