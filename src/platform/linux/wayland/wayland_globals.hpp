#pragma once

// The compositor globals the program looks for by name, spelled here alone: in its
// checks of what a session offers and in what it says when one is missing. Header only,
// and free of Wayland's own headers, so a build without the Wayland backends can name them.
namespace velmora::linux_platform::wayland_globals {

inline constexpr char kWlrVirtualPointerManager[] = "zwlr_virtual_pointer_manager_v1";
inline constexpr char kKwinFakeInput[] = "org_kde_kwin_fake_input";
// KWin's own shell: offered to every client, unlike its fake input.
inline constexpr char kPlasmaShell[] = "org_kde_plasma_shell";

}  // namespace velmora::linux_platform::wayland_globals
