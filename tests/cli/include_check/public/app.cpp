// A vek source on the public API, its own headers and third-party ones: the
// include check passes it.
#include <CLI/CLI.hpp>
#include <vek/VekEncode.h>
#include <vek/environment.h>
#include <vek/messages.h>
#include <vek/result_codes.h>

#include "cli/app/app.h"
#include "vek_build_settings.h"
