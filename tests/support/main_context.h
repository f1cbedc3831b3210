// A fresh thread-default GLib main context for a test's lifetime, so the
// control's timer ticks on a context the test pumps (and no other test sees).
#pragma once

#include <glib.h>

namespace vek::test {

class MainContext {
 public:
  MainContext() : context_(g_main_context_new()) { g_main_context_push_thread_default(context_); }
  ~MainContext() {
    g_main_context_pop_thread_default(context_);
    g_main_context_unref(context_);
  }
  MainContext(const MainContext&) = delete;
  MainContext& operator=(const MainContext&) = delete;

 private:
  GMainContext* context_;
};

}  // namespace vek::test
