#!/bin/sh
# Takes a screenshot of one window of the X display: screenshot.sh OUT.png WxH+X+Y
# (the window's frame on the screen). A Windows test program starts it under
# Wine, which does not pass a Unix program's exit code back, so the result is
# written beside the picture: OUT.png.check holds "ok" when the picture has the
# window's size and more than a few colours (a window that was never drawn
# is one colour), or else what was wrong.
out=$1
geometry=$2
check="$out.check"
rm -f "$out" "$check"
mkdir -p "$(dirname "$out")"
if ! import -window root -crop "$geometry" +repage "$out" 2>"$check.tmp"; then
  mv "$check.tmp" "$check"
  exit 1
fi
set -- $(identify -format '%w %h %k' "$out")
size=${geometry%%+*}
if [ "$1x$2" != "$size" ]; then
  echo "the picture is $1x$2, the window $size" >"$check.tmp"
elif [ "$3" -lt 8 ]; then
  echo "the picture has only $3 colours" >"$check.tmp"
else
  echo ok >"$check.tmp"
fi
mv "$check.tmp" "$check"
