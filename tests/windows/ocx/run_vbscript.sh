#!/usr/bin/env bash
# Runs one VBScript of scripts/ under Wine's cscript in a folder of its own
# (also its TMP, so the control deploys there) and checks its exit code: a
# script quits with 10 when every check held. A script error ends cscript
# with 0, so 0 never passes.
#   run_vbscript.sh WINE_RUN SCRIPT [squat] [with-wav SECONDS]
# squat: a file where the deployment folder would be made; with-wav: in.wav,
# SECONDS of 16-bit stereo 44.1 kHz noise.
set -euo pipefail
wine_run=$1 script=$2
shift 2
folder=$(mktemp -d "${TMPDIR:-/tmp}/vek-vbs.XXXXXX")
trap 'rm -rf "$folder"' EXIT
le32() { printf "\\x$(printf %02x $(($1 & 255)))\\x$(printf %02x $(($1 >> 8 & 255)))\\x$(printf %02x $(($1 >> 16 & 255)))\\x$(printf %02x $(($1 >> 24 & 255)))"; }
write_wav() {
  local bytes=$(($1 * 44100 * 4))
  {
    printf 'RIFF'; le32 $((36 + bytes)); printf 'WAVEfmt '; le32 16
    printf '\x01\x00\x02\x00'; le32 44100; le32 $((44100 * 4)); printf '\x04\x00\x10\x00'
    printf 'data'; le32 "$bytes"
    head -c "$bytes" /dev/urandom
  } >"$2"
}
while (($#)); do
  case "$1" in
    squat) printf 'squatter' >"$folder/VekSoftware"; shift ;;
    with-wav) write_wav "$2" "$folder/in.wav"; shift 2 ;;
    *) echo "run_vbscript.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
windows() { printf 'Z:%s' "${1//\//\\}"; }
set +e
"$wine_run" cmd /c "set TMP=$(windows "$folder")&& set TEMP=$(windows "$folder")&& cscript //nologo $(windows "$script") $(windows "$folder")"
code=$?
set -e
echo "run_vbscript.sh: $(basename "$script") exited with $code"
[[ $code -eq 10 ]]
