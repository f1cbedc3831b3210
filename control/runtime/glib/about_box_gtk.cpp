// The About box as a GTK 3 window laid out from its twip geometry.
//
// Choices: the window is a fixed-size dialog centred on the screen, with the
// themed "audio-x-generic" icon; all texts use "MS Sans Serif" (or the
// desktop's sans-serif face standing in for it) at 8.25 points, the vendor's
// name at 13.5 points. The links open through the desktop's default handler
// for the address; a failure to open one shows nothing and leaves the box
// open. Widgets carry the names of the form's controls (Label1, Text1, ...).
#include "control/about_box.h"

#include <gtk/gtk.h>

#include <string>

#include "control/about_text.h"
#include "control/runtime/glib/main_context.h"
#include "control/runtime/glib/poll_timer_glib.h"
#include "vek_build_settings.h"

namespace vek::control {
namespace {

constexpr int kTwipsPerPixel = 15;
constexpr int px(int twips) { return twips / kTwipsPerPixel; }

constexpr int kClientWidth = 4860;
constexpr int kClientHeight = 4365;

struct Twips {
  int left, top, width, height;
};

// Themes pad buttons and frames beyond the form's small sizes; the form's
// own sizes win.
constexpr const char* kFormStyle =
    "button { min-height: 0; min-width: 0; padding: 0 4px; }"
    "scrolledwindow, textview { min-height: 0; min-width: 0; }"
    "button, textview { font-family: \"MS Sans Serif\", Sans; font-size: 8.25pt; }";

void applyFormStyle(GtkWidget* widget) {
  static GtkCssProvider* provider = [] {
    GtkCssProvider* p = gtk_css_provider_new();
    gtk_css_provider_load_from_data(p, kFormStyle, -1, nullptr);
    return p;
  }();
  gtk_style_context_add_provider(gtk_widget_get_style_context(widget), GTK_STYLE_PROVIDER(provider),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

void place(GtkFixed* fixed, GtkWidget* widget, const char* name, Twips at) {
  gtk_widget_set_name(widget, name);
  applyFormStyle(widget);
  gtk_widget_set_size_request(widget, px(at.width), px(at.height));
  gtk_fixed_put(fixed, widget, px(at.left), px(at.top));
}

// A font of the form: "MS Sans Serif" where the system has it.
void setFont(GtkWidget* label, double points, bool underline) {
  PangoAttrList* attrs = pango_attr_list_new();
  PangoFontDescription* font = pango_font_description_from_string("MS Sans Serif, Sans");
  pango_font_description_set_size(font, static_cast<gint>(points * PANGO_SCALE));
  pango_attr_list_insert(attrs, pango_attr_font_desc_new(font));
  if (underline) pango_attr_list_insert(attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
  gtk_label_set_attributes(GTK_LABEL(label), attrs);
  pango_font_description_free(font);
  pango_attr_list_unref(attrs);
}

GtkWidget* makeLabel(const char* text, double points, bool underline, float xalign) {
  GtkWidget* label = gtk_label_new(text);
  setFont(label, points, underline);
  gtk_label_set_xalign(GTK_LABEL(label), xalign);
  gtk_label_set_yalign(GTK_LABEL(label), 0.0f);
  gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_END);
  return label;
}

// Opens an address with the desktop's handler; every failure is silent.
void openAddress(GtkWidget* widget, const std::string& address) {
  GdkAppLaunchContext* context = gdk_display_get_app_launch_context(gtk_widget_get_display(widget));
  GError* error = nullptr;
  g_app_info_launch_default_for_uri(address.c_str(), G_APP_LAUNCH_CONTEXT(context), &error);
  g_clear_error(&error);
  g_object_unref(context);
}

class Form1 {
 public:
  Form1() {
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* window = GTK_WINDOW(window_);
    gtk_window_set_resizable(window, FALSE);
    gtk_window_set_type_hint(window, GDK_WINDOW_TYPE_HINT_DIALOG);
    gtk_window_set_position(window, GTK_WIN_POS_CENTER);
    gtk_window_set_icon_name(window, "audio-x-generic");
    gtk_window_set_modal(window, TRUE);
    // Closed by Exit or by the window manager: either way GTK frees the
    // window, so it must not be destroyed a second time.
    g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                       auto* form = static_cast<Form1*>(self);
                       form->closed_ = true;
                       form->window_ = nullptr;
                     }),
                     this);

    GtkWidget* fixed = gtk_fixed_new();
    gtk_widget_set_size_request(fixed, px(kClientWidth), px(kClientHeight));
    gtk_container_add(GTK_CONTAINER(window_), fixed);
    GtkFixed* form = GTK_FIXED(fixed);

    GtkWidget* label1 = makeLabel(settings::kVendorName, 13.5, false, 0.5f);
    gtk_label_set_justify(GTK_LABEL(label1), GTK_JUSTIFY_CENTER);
    place(form, label1, "Label1", {480, 240, 3855, 375});

    place(form, makeLink(settings::kVendorUrl, settings::kVendorUrl), "Label2", {1320, 720, 3015, 255});
    place(form, makeLink(settings::kSupportAddress, std::string("mailto:") + settings::kSupportAddress), "Label4",
          {1320, 960, 3255, 255});

    GtkWidget* text = gtk_text_view_new();
    gtk_widget_set_name(text, "Text1View");
    applyFormStyle(text);
    gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(text), GTK_WRAP_WORD);
    gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(text)), kAboutText, -1);
    // A text box without scroll bars: it scrolls with the caret only.
    GtkWidget* frame = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(frame), GTK_POLICY_NEVER, GTK_POLICY_EXTERNAL);
    gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(frame), GTK_SHADOW_IN);
    gtk_container_add(GTK_CONTAINER(frame), text);
    place(form, frame, "Text1", {480, 1680, 3855, 1455});

    GtkWidget* exit = gtk_button_new_with_label("Exit");
    g_signal_connect(exit, "clicked",
                     G_CALLBACK(+[](GtkButton*, gpointer self) { static_cast<Form1*>(self)->unload(); }), this);
    place(form, exit, "Command1", {3000, 3720, 1335, 375});

    place(form, makeLabel(settings::kRightsNotice, 8.25, false, 0.0f), "Label6", {480, 3900, 2295, 255});

    // Load: the caption is the control title.
    gtk_window_set_title(window, kControlTitle);
  }

  ~Form1() { unload(); }

  void show() { gtk_widget_show_all(window_); }
  bool closed() const { return closed_; }

  void unload() {
    if (window_ == nullptr) return;
    GtkWidget* window = window_;
    window_ = nullptr;
    gtk_widget_destroy(window);
  }

 private:
  // A label used as a link: underlined, a hand pointer over it, opening
  // `address` when clicked.
  GtkWidget* makeLink(const char* text, std::string address) {
    GtkWidget* box = gtk_event_box_new();
    gtk_container_add(GTK_CONTAINER(box), makeLabel(text, 8.25, true, 0.0f));
    auto* stored = new std::string(std::move(address));
    g_signal_connect_data(
        box, "button-release-event", G_CALLBACK(+[](GtkWidget* w, GdkEventButton* e, gpointer a) {
          if (e->button == 1) openAddress(w, *static_cast<std::string*>(a));
          return TRUE;
        }),
        stored, +[](gpointer a, GClosure*) { delete static_cast<std::string*>(a); }, GConnectFlags(0));
    g_signal_connect(box, "realize", G_CALLBACK(+[](GtkWidget* w, gpointer) {
                       GdkCursor* hand = gdk_cursor_new_from_name(gtk_widget_get_display(w), "pointer");
                       gdk_window_set_cursor(gtk_widget_get_window(w), hand);
                       if (hand != nullptr) g_object_unref(hand);
                     }),
                     nullptr);
    return box;
  }

  GtkWidget* window_ = nullptr;
  bool closed_ = false;
};

bool haveDisplay() {
  if (gdk_display_get_default() != nullptr) return true;
  // GTK would otherwise set the process locale from the environment, which is
  // the host application's business.
  static bool localeKept = false;
  if (!localeKept) {
    gtk_disable_setlocale();
    localeKept = true;
  }
  return gtk_init_check(nullptr, nullptr);
}

Form1* shown = nullptr;

}  // namespace

void showAboutBox(const PollTimer& ticks) {
  if (shown != nullptr || !haveDisplay()) return;
  GMainContext* tickContext = ticks.runtime().context;
  // Held for the loop: the control owning the context may be destroyed by an
  // event handler while the box is open.
  if (tickContext != nullptr) g_main_context_ref(tickContext);
  {
    Form1 form;
    shown = &form;
    form.show();
    GMainContext* const contexts[] = {g_main_context_default(), tickContext};
    while (!form.closed()) iterateContexts(contexts, -1);
    shown = nullptr;
  }
  // The host may not run GDK's context again soon: take the window off the
  // screen now.
  gdk_display_sync(gdk_display_get_default());
  if (tickContext != nullptr) g_main_context_unref(tickContext);
}

}  // namespace vek::control
