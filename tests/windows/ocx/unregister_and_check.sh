#!/usr/bin/env bash
# The cleanup of the fixture ocx_registered: the package's unregister.cmd
# must succeed, leave none of the control's keys behind, and succeed again
# when there is nothing left to remove.
#   unregister_and_check.sh WINE_RUN BUILT_OCX REGISTRATION_TEST_EXE
set -euo pipefail
wine_run=$1 built=$2 probe=$3
folder="$(dirname "$built")/vek-ocx"
windows=$(printf 'Z:%s' "${folder//\//\\}")
"$wine_run" cmd /c "$windows\\unregister.cmd" /s
"$wine_run" cmd /c "$windows\\unregister.cmd" /s
exec "$wine_run" "$probe" --gtest_filter='Unregistered.*'
