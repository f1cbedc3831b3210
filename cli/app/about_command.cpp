// vek about: the control's About box, or its text without a display.
#include "cli/app/commands.h"

#include <glib-unix.h>
#include <glib.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>

#include <vek/VekEncode.h>
#include <vek/messages.h>

#include "cli/app/command_line.h"
#include "cli/core/exit_codes.h"
#include "cli/io/stop_signals.h"
#include "vek_build_settings.h"

namespace vek::cli {

namespace {

// True when GTK can open a display. A variable that names a display is not
// enough: the server may be gone or refuse us, and the control's About then
// returns at once without a box.
bool haveDisplay() {
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if (!(x11 && *x11) && !(wayland && *wayland)) return false;
  return gtk_init_check(nullptr, nullptr);
}

// A stop while the About box is open closes it, as its Close button does
// (the box runs the default main context while it is shown).
gboolean closeWindowsOnStop(gint, GIOCondition, gpointer) {
  GList* windows = gtk_window_list_toplevels();
  for (GList* w = windows; w != nullptr; w = w->next) gtk_window_close(GTK_WINDOW(w->data));
  g_list_free(windows);
  return G_SOURCE_CONTINUE;  // until the box is gone
}

}  // namespace

int runAbout(const AboutRequest& r) {
  if (!r.text && haveDisplay()) {
    vek::VekEncode control;
    const int stop = stopDescriptor();
    const unsigned stopWatch = stop >= 0 ? g_unix_fd_add(stop, G_IO_IN, &closeWindowsOnStop, nullptr) : 0;
    control.About();
    if (stopWatch != 0) g_source_remove(stopWatch);
    return kExitSuccess;
  }
  // The box's text ends in CR LF, as the box shows it; a terminal's lines end
  // in LF.
  const std::string about = vek::aboutText();
  std::string_view text = about;
  if (text.ends_with("\r\n")) text.remove_suffix(2);
  std::cout << vek::controlTitle() << "\n"
            << vek::settings::kVendorName << "\n"
            << vek::settings::kVendorUrl << "\n"
            << vek::settings::kSupportAddress << "\n\n"
            << text << "\n\n"
            << vek::settings::kRightsNotice << "\n";
  return kExitSuccess;
}

}  // namespace vek::cli
