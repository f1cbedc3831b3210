#!/usr/bin/env bash
# The setup of the fixture ocx_registered: unpacks the developers' zip into
# the build's windows/vek-ocx/, checks that it holds the control (the built
# one without its debug information) and its scripts, and registers the
# control with the package's register.cmd.
#   register_from_package.sh WINE_RUN ZIP BUILT_OCX
set -euo pipefail
wine_run=$1 zip=$2 built=$3
folder="$(dirname "$built")/vek-ocx"
rm -rf "$folder"
mkdir -p "$folder"
(cd "$folder" && cmake -E tar xf "$zip")
for file in zoraz3ada100s.ocx register.cmd unregister.cmd README.md; do
  [[ -f "$folder/$file" ]] || { echo "the package lacks $file" >&2; exit 1; }
done
# The same module: only the debug sections differ.
[[ $(stat -c %s "$folder/zoraz3ada100s.ocx") -le $(stat -c %s "$built") ]]
# The scripts run under cmd: Windows line ends.
grep -q $'\r$' "$folder/register.cmd" || { echo "register.cmd has no CRLF line ends" >&2; exit 1; }
windows=$(printf 'Z:%s' "${folder//\//\\}")
exec "$wine_run" cmd /c "$windows\\register.cmd" /s
