// A vek source that reaches past the public API: the include check must
// refuse each of these.
#include <vek/VekEncode.h>

#include "cli/app/app.h"
#include "platform/code_page.h"
#include <host/deployment.h>
#include <vek/../../../control/result_codes.h>
