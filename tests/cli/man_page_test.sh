#!/usr/bin/env bash
# The installed man page renders with man -l, without warnings, and says
# what --help says: the commands, their options, how inputs are converted.
#
#   man_page_test.sh PREFIX
set -u
page=$1/share/man/man1/vek.1
[[ -f $page ]] || { echo "FAIL: no $page"; exit 1; }
rendered=$(MANWIDTH=100 man --warnings -l "$page" 2>warnings.txt) || { echo "FAIL: man -l failed"; exit 1; }
failures=0
if [[ -s warnings.txt ]]; then
  echo "FAIL: warnings while rendering:"; cat warnings.txt; failures=$((failures + 1))
fi
rm -f warnings.txt
# man marks headings and options up; compare the plain text.
plain=$(printf '%s\n' "$rendered" | sed -e 's/.\x08//g')
for text in "NAME" "vek - encode audio files to MP3" "SYNOPSIS" "COMMANDS" "vek encode" "vek batch" \
  "vek tag set" "vek tag remove" "--vbr-max" "--tags-from-input" "--json" "--output-dir" \
  "--preset" "--resample" "ITU-R BS.775" "TPDF dither" "EXIT STATUS" "vek 1."; do
  if ! grep -qF -- "$text" <<<"$plain"; then
    echo "FAIL: the page does not say '$text'"
    failures=$((failures + 1))
  fi
done
((failures == 0)) && echo "the man page renders and says what --help says"
exit $((failures > 0))
