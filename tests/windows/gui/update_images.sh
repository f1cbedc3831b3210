#!/usr/bin/env bash
# Copies the screenshots that the GUI tests took (BUILD/screenshots, default
# build-windows) into docs/images/, each only if its test found it sound.
set -euo pipefail
cd "$(dirname "$0")/../../.."
shots="${1:-build-windows}/screenshots"
for name in about-box container-design-time; do
  if [[ "$(cat "$shots/$name.png.check" 2>/dev/null)" != ok ]]; then
    echo "update_images.sh: no sound $shots/$name.png; run ctest --test-dir build-windows -L gui first" >&2
    exit 1
  fi
  cp "$shots/$name.png" "docs/images/$name.png"
done
echo "update_images.sh: docs/images/about-box.png and docs/images/container-design-time.png updated"
