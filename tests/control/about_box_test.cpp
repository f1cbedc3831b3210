// The About box on a real X server (Xvfb started for this test program): the
// window is found by its caption and closed with a click on Exit through
// xdotool, as a person would, while the control's timer keeps ticking.
// Single-threaded on purpose: GTK cannot run under ThreadSanitizer.
#include <fcntl.h>
#include <glib-unix.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <ostream>
#include <set>
#include <string>

#include "control/encode_control.h"
#include "tests/control/recording_link.h"
#include "tests/support/file_bytes.h"
#include "tests/support/main_context.h"
#include "tests/support/temp_dir.h"
#include "vek_build_settings.h"

namespace vek::control {
namespace {

const char* const kCaption = "Vek MP3 Encoder OCX 1.0.0";

// Runs a shell command and returns what it printed, without the last newline.
std::string run(const std::string& command) {
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buffer[256];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, p)) out.append(buffer, n);
    ::pclose(p);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

std::string findAboutWindow() {
  return run("xdotool search --onlyvisible --name '^Vek MP3 Encoder OCX 1\\.0\\.0$' 2>/dev/null | head -n 1");
}

// A private X server for this process, and a desktop without any handler for
// web or mail links.
class XvfbEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    pid_ = ::fork();
    ASSERT_GE(pid_, 0);
    if (pid_ == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGTERM);  // never outlive the tests
      ::close(fds[0]);
      const std::string fd = std::to_string(fds[1]);
      ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "800x600x24", "-nolisten", "tcp",
               static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(fds[1]);
    std::string number;
    char c;
    while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    ASSERT_FALSE(number.empty()) << "Xvfb did not start";
    ::setenv("DISPLAY", (":" + number).c_str(), 1);
    ::unsetenv("WAYLAND_DISPLAY");
    ::setenv("GDK_BACKEND", "x11", 1);
    ::setenv("NO_AT_BRIDGE", "1", 1);
    for (const char* name : {"XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS"}) {
      ::setenv(name, desktop_.path().c_str(), 1);
    }
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  }

  void TearDown() override {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }

 private:
  pid_t pid_ = -1;
  vek::test::TempDir desktop_;
};

testing::Environment* const kXvfb = testing::AddGlobalTestEnvironment(new XvfbEnvironment);

GtkWindow* aboutWindow() {
  GtkWindow* found = nullptr;
  GList* windows = gtk_window_list_toplevels();
  for (GList* w = windows; w != nullptr; w = w->next) {
    const char* title = gtk_window_get_title(GTK_WINDOW(w->data));
    if (title != nullptr && std::string(title) == kCaption && gtk_widget_get_visible(GTK_WIDGET(w->data))) {
      found = GTK_WINDOW(w->data);
    }
  }
  g_list_free(windows);
  return found;
}

struct Geometry {
  int x, y, width, height;
  bool operator==(const Geometry&) const = default;
  friend std::ostream& operator<<(std::ostream& out, const Geometry& g) {
    return out << "(" << g.x << "," << g.y << " " << g.width << "x" << g.height << ")";
  }
};

void collect(GtkWidget* widget, std::map<std::string, GtkWidget*>& byName) {
  byName[gtk_widget_get_name(widget)] = widget;
  if (GTK_IS_CONTAINER(widget)) {
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    for (GList* c = children; c != nullptr; c = c->next) collect(GTK_WIDGET(c->data), byName);
    g_list_free(children);
  }
}

std::string labelText(GtkWidget* widget) {
  if (GTK_IS_BIN(widget)) widget = gtk_bin_get_child(GTK_BIN(widget));
  if (GTK_IS_BUTTON(widget)) return gtk_button_get_label(GTK_BUTTON(widget));
  return GTK_IS_LABEL(widget) ? gtk_label_get_text(GTK_LABEL(widget)) : "";
}

// What the test saw of the open box, inspected from inside the modal loop.
struct Seen {
  bool window = false;
  int clientWidth = 0, clientHeight = 0;
  bool modal = false, resizable = true;
  std::map<std::string, Geometry> geometry;
  std::map<std::string, std::string> text;
  std::string description;
  int colours = 0;
  gint64 mappedAt = 0;
};

// Waits (from a timer on GDK's context, so inside About's modal loop) until
// the box is drawn, then records its layout and saves a screenshot.
gboolean inspect(gpointer data) {
  auto* seen = static_cast<Seen*>(data);
  GtkWindow* window = aboutWindow();
  if (window == nullptr || !gtk_widget_get_mapped(GTK_WIDGET(window))) return G_SOURCE_CONTINUE;
  // Give it time to be drawn before looking.
  if (seen->mappedAt == 0) seen->mappedAt = g_get_monotonic_time();
  if (g_get_monotonic_time() - seen->mappedAt < 300 * 1000) return G_SOURCE_CONTINUE;
  seen->window = true;
  seen->modal = gtk_window_get_modal(window);
  seen->resizable = gtk_window_get_resizable(window);
  GtkWidget* client = gtk_bin_get_child(GTK_BIN(window));
  seen->clientWidth = gtk_widget_get_allocated_width(client);
  seen->clientHeight = gtk_widget_get_allocated_height(client);
  std::map<std::string, GtkWidget*> byName;
  collect(GTK_WIDGET(window), byName);
  for (const char* name : {"Label1", "Label2", "Label4", "Text1", "Command1", "Label6"}) {
    auto it = byName.find(name);
    if (it == byName.end()) continue;
    GtkAllocation a;
    gtk_widget_get_allocation(it->second, &a);
    seen->geometry[name] = {a.x, a.y, a.width, a.height};
    seen->text[name] = labelText(it->second);
  }
  if (auto it = byName.find("Text1View"); it != byName.end()) {
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(it->second));
    GtkTextIter start, end;
    gtk_text_buffer_get_bounds(buffer, &start, &end);
    gchar* text = gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
    seen->description = text;
    g_free(text);
  }
  GdkWindow* drawn = gtk_widget_get_window(GTK_WIDGET(window));
  if (GdkPixbuf* shot =
          gdk_pixbuf_get_from_window(drawn, 0, 0, gdk_window_get_width(drawn), gdk_window_get_height(drawn))) {
    gdk_pixbuf_save(shot, VEK_ABOUT_SCREENSHOT, "png", nullptr, nullptr);
    std::set<uint32_t> colours;
    const guchar* pixels = gdk_pixbuf_get_pixels(shot);
    const int stride = gdk_pixbuf_get_rowstride(shot), channels = gdk_pixbuf_get_n_channels(shot);
    for (int y = 0; y < gdk_pixbuf_get_height(shot); ++y) {
      for (int x = 0; x < gdk_pixbuf_get_width(shot); ++x) {
        const guchar* p = pixels + y * stride + x * channels;
        colours.insert(uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2]);
      }
    }
    seen->colours = static_cast<int>(colours.size());
    g_object_unref(shot);
  }
  return G_SOURCE_REMOVE;
}

class AboutBox : public testing::Test {
 protected:
  AboutBox() {
    vek::test::writeFile(dir.file("in.wav"), std::string(64, 'x'));
    rec->results["intreturn"] = {0, 1000};  // the job runs for the whole test
    for (int32_t p = 1; p < 100; ++p) rec->results["progress"].push_back(p);
    rec->before = [this](const std::string& line) {
      if (line.rfind("CallWindow progress", 0) == 0) ++ticks;
    };
    control = ControlAccess::make(std::make_unique<test::RecordingLink>(rec), &events);
    control->MP3Encode(dir.windows("in.wav"), dir.windows("out.mp3"), 128, "joint", "normal", 0, 320);
  }

  // Shows the box while a "person" (a shell running xdotool, in a process of
  // its own) finds it by caption, waits a second, optionally clicks both
  // links, and clicks Exit. It reports each step on a pipe that the modal loop
  // reads, so the ticks seen while the box is open are counted in this thread.
  void showAndExit(bool clickLinks = false) {
    const std::string script =
        "w=$(timeout 20 xdotool search --sync --onlyvisible --name '^Vek MP3 Encoder OCX 1\\.0\\.0$' "
        "2>/dev/null | head -n 1)\n"
        "[ -n \"$w\" ] || { echo none; exit 1; }\n"
        "echo found\n"
        "sleep 1.1\n"
        "if [ \"$1\" = links ]; then\n"
        "  xdotool mousemove --window $w 108 56 click 1\n"  // Label2, the web page
        "  xdotool mousemove --window $w 108 72 click 1\n"  // Label4, the mail address
        "  sleep 0.3\n"
        "  [ \"$(xdotool search --onlyvisible --name '^Vek MP3 Encoder OCX' | head -n 1)\" = \"$w\" ] && echo open\n"
        "fi\n"
        "echo exit\n"
        "xdotool mousemove --window $w 244 260 click 1\n";  // Command1, Exit
    const char* argv[] = {"/bin/sh", "-c", script.c_str(), "person", clickLinks ? "links" : "-", nullptr};
    GPid person;
    gint out;
    GError* error = nullptr;
    ASSERT_TRUE(g_spawn_async_with_pipes(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr,
                                         nullptr, &person, nullptr, &out, nullptr, &error))
        << (error ? error->message : "");

    struct Watch {
      AboutBox* test;
      std::string said;
      int ticksWhenFound = -1;
    } watch{this, {}, -1};
    const guint reader = g_unix_fd_add(
        out, G_IO_IN,
        [](gint fd, GIOCondition, gpointer data) -> gboolean {
          auto* w = static_cast<Watch*>(data);
          char buffer[64];
          const ssize_t n = ::read(fd, buffer, sizeof buffer);
          if (n <= 0) return G_SOURCE_REMOVE;
          w->said.append(buffer, static_cast<size_t>(n));
          if (w->ticksWhenFound < 0 && w->said.find("found\n") != std::string::npos) w->ticksWhenFound = w->test->ticks;
          return G_SOURCE_CONTINUE;
        },
        &watch);
    seen = Seen{};
    const guint inspector = g_timeout_add(50, &inspect, &seen);
    control->About();
    const int ticksWhenClosed = ticks;
    if (g_main_context_find_source_by_id(nullptr, inspector) != nullptr) g_source_remove(inspector);
    ::waitpid(person, nullptr, 0);
    g_spawn_close_pid(person);
    if (g_main_context_find_source_by_id(nullptr, reader) != nullptr) g_source_remove(reader);
    char buffer[64];
    for (ssize_t n; (n = ::read(out, buffer, sizeof buffer)) > 0;) watch.said.append(buffer, static_cast<size_t>(n));
    ::close(out);

    ASSERT_NE(watch.ticksWhenFound, -1) << "no window captioned " << kCaption << "; the person said: " << watch.said;
    EXPECT_NE(watch.said.find("exit\n"), std::string::npos) << "About returned before Exit was clicked";
    EXPECT_GE(ticksWhenClosed - watch.ticksWhenFound, 3) << "the timer stopped while the box was open";
    if (clickLinks) {
      EXPECT_NE(watch.said.find("open\n"), std::string::npos) << "a link without a handler closed the box";
    }
    EXPECT_TRUE(findAboutWindow().empty()) << "the box is still shown after Exit";
  }

  vek::test::TempDir dir;
  vek::test::MainContext context;  // the control's timer lives on a context of its own
  std::shared_ptr<test::Recording> rec = std::make_shared<test::Recording>();
  test::RecordingEvents events;
  int ticks = 0;
  std::unique_ptr<VekEncode> control;
  Seen seen;
};

TEST_F(AboutBox, ShowsTheFormModallyWhileTheTimerTicksAndExitCloses) {
  showAndExit();
  EXPECT_TRUE(seen.window);
  EXPECT_TRUE(seen.modal);
  EXPECT_FALSE(seen.resizable);
  // 15 twips to the pixel: 4860 x 4365 twips.
  EXPECT_EQ(seen.clientWidth, 324);
  EXPECT_EQ(seen.clientHeight, 291);
  const std::map<std::string, Geometry> expected{
      {"Label1", {32, 16, 257, 25}}, {"Label2", {88, 48, 201, 17}},    {"Label4", {88, 64, 217, 17}},
      {"Text1", {32, 112, 257, 97}}, {"Command1", {200, 248, 89, 25}}, {"Label6", {32, 260, 153, 17}},
  };
  EXPECT_EQ(seen.geometry, expected);
  EXPECT_EQ(seen.text["Label1"], vek::settings::kVendorName);
  EXPECT_EQ(seen.text["Label2"], vek::settings::kVendorUrl);
  EXPECT_EQ(seen.text["Label4"], vek::settings::kSupportAddress);
  EXPECT_EQ(seen.text["Command1"], "Exit");
  EXPECT_EQ(seen.text["Label6"], vek::settings::kRightsNotice);
  EXPECT_EQ(seen.description,
            "ActiveX OCX to encode wav pcm in mp3 files , the code is optimized for new processors , ability to "
            "pause resume and cancel the execution , full ID3 v1 v1.1 v2 tags support in read and write mode , it "
            "has progress information support , VBR support , ability to change the priority level of the "
            "encoding process\r\n");
  EXPECT_GT(seen.colours, 2) << "the screenshot shows nothing drawn";
  // Progress events of the running job kept arriving while the box was open.
  EXPECT_GE(events.lines.size(), 3u);
  EXPECT_TRUE(inside(*control).timerEnabled());
}

TEST_F(AboutBox, ASecondAboutShowsTheBoxAgain) {
  showAndExit();
  ASSERT_TRUE(seen.window);
  showAndExit();
  EXPECT_TRUE(seen.window);
  EXPECT_EQ(seen.clientWidth, 324);
}

TEST_F(AboutBox, ALinkWithoutAHandlerDoesNothingAndTheBoxStaysOpen) {
  showAndExit(true);
  EXPECT_TRUE(seen.window);
}

// The window manager's close button (a delete event) frees the window; the box
// must not destroy it a second time when it is released.
TEST_F(AboutBox, ClosedByTheWindowManagerAboutReturnsAndNothingIsDestroyedTwice) {
  static int criticals;
  criticals = 0;
  const guint handler = g_log_set_handler(
      "Gtk", G_LOG_LEVEL_CRITICAL, [](const gchar*, GLogLevelFlags, const gchar*, gpointer) { ++criticals; }, nullptr);
  const guint closer = g_timeout_add(
      300,
      [](gpointer) -> gboolean {
        GList* windows = gtk_window_list_toplevels();
        bool closed = false;
        for (GList* w = windows; w != nullptr; w = w->next) {
          GtkWindow* window = GTK_WINDOW(w->data);
          const char* title = gtk_window_get_title(window);
          if (title != nullptr && std::string(title) == kCaption && gtk_widget_get_visible(GTK_WIDGET(window))) {
            gtk_window_close(window);
            closed = true;
          }
        }
        g_list_free(windows);
        return closed ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
      },
      nullptr);
  control->About();
  if (g_main_context_find_source_by_id(nullptr, closer) != nullptr) g_source_remove(closer);
  control.reset();  // releases the box
  g_log_remove_handler("Gtk", handler);
  EXPECT_EQ(criticals, 0);
  EXPECT_TRUE(findAboutWindow().empty());
}

}  // namespace
}  // namespace vek::control
