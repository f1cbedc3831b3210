// Timer1 as a GLib timeout source.
#include "control/runtime/glib/poll_timer_glib.h"

namespace vek::control {
namespace {

gboolean onTimeout(gpointer record) {
  // Copy what is needed first: the tick may destroy the timer.
  const auto* runtime = static_cast<const PollTimer::Runtime*>(record);
  const PollTimer::TickFunction tick = runtime->tick;
  void* data = runtime->data;
  tick(data);
  return G_SOURCE_CONTINUE;
}

}  // namespace

// The context is fixed here, with a reference held until destruction, so enable() attaches to it
// whichever thread-default context is current by then.
PollTimer::PollTimer(unsigned intervalMs, TickFunction tick, void* data)
    : runtime_(new Runtime{intervalMs, tick, data, g_main_context_ref_thread_default()}) {}

PollTimer::~PollTimer() {
  // The source must go first, since its callback holds a bare pointer to the record that is freed
  // with the timer.
  disable();
  g_main_context_unref(runtime_->context);
}

void PollTimer::enable() {
  // Enabling a running timer leaves its current countdown alone.
  if (runtime_->source != nullptr) return;
  runtime_->source = g_timeout_source_new(runtime_->intervalMs);
  g_source_set_callback(runtime_->source, &onTimeout, runtime_.get(), nullptr);
  g_source_attach(runtime_->source, runtime_->context);
}

void PollTimer::disable() {
  if (runtime_->source == nullptr) return;
  // Destroying detaches the source from its context; the unref then drops the reference kept since
  // enable().
  g_source_destroy(runtime_->source);
  g_source_unref(runtime_->source);
  runtime_->source = nullptr;
}

bool PollTimer::enabled() const { return runtime_->source != nullptr; }

}  // namespace vek::control
