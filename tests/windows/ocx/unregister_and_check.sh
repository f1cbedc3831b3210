#!/usr/bin/env bash
# The cleanup of the fixture ocx_registered: regsvr32 /u must succeed and
# leave none of the control's keys behind.
#   unregister_and_check.sh WINE_RUN OCX_WINDOWS_PATH REGISTRATION_TEST_EXE
set -euo pipefail
wine_run=$1 ocx=$2 probe=$3
"$wine_run" regsvr32 /s /u "$ocx"
exec "$wine_run" "$probe" --gtest_filter='Unregistered.*'
