#!/usr/bin/env bash
# The installed bash completion of vek, driven as bash drives it: COMP_WORDS
# and COMP_CWORD set, the completion function called, COMPREPLY read. And
# every option of every command's --help is one the completion offers.
#
#   completion_test.sh PREFIX
set -u
prefix=$1
vek=$prefix/bin/vek
source "$prefix/share/bash-completion/completions/vek" || exit 1
failures=0

# complete WORD... : what completing the last word offers, one per line, sorted.
complete_words() {
  COMP_WORDS=("$@")
  COMP_CWORD=$(($# - 1))
  COMPREPLY=()
  _vek
  printf '%s\n' "${COMPREPLY[@]}" | sort
}

expect() {
  local what=$1 expected=$2 actual=$3
  if [[ "$expected" != "$actual" ]]; then
    echo "FAIL: $what"
    echo "  expected: $(echo "$expected" | tr '\n' ' ')"
    echo "  actual:   $(echo "$actual" | tr '\n' ' ')"
    failures=$((failures + 1))
  fi
}

expect "vek en<TAB>" "encode" "$(complete_words vek en)"
expect "vek encode -m <TAB>" "$(printf '%s\n' dual joint mono stereo)" "$(complete_words vek encode -m '')"
expect "vek batch -q h<TAB>" "high" "$(complete_words vek batch -q h)"
expect "vek tag s<TAB>" "$(printf '%s\n' set show)" "$(complete_words vek tag s)"
expect "vek encode --vbr-m<TAB>" "--vbr-max" "$(complete_words vek encode --vbr-m)"
expect "vek encode -b 128 --tags<TAB>" "--tags-from-input" "$(complete_words vek encode -b 128 --tags)"

# File names by extension, in a folder of our own.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
touch song.flac tune.WAV notes.txt old.mp3
mkdir sub
expect "vek encode <TAB>" "$(printf '%s\n' old.mp3 song.flac sub tune.WAV)" "$(complete_words vek encode '')"
expect "vek tag show <TAB>" "$(printf '%s\n' old.mp3 sub)" "$(complete_words vek tag show '')"
expect "vek example <TAB>" "$(printf '%s\n' sub tune.WAV)" "$(complete_words vek example '')"

# The options --help lists, for each command, against those the completion offers.
options_in_help() {
  "$vek" "$@" --help | grep -E '^  -' | awk '{print $1}' | tr ',' '\n' |
    sed -e 's/{.*//' -e 's/=.*//' | sort -u
}
for command in "" encode batch "tag show" "tag set" "tag remove" genres about example; do
  # shellcheck disable=SC2086
  expect "the options of 'vek $command'" "$(options_in_help $command)" \
    "$(_vek_options "$command" | tr ' ' '\n' | grep -v '^$' | sort -u)"
done

if ((failures > 0)); then
  echo "$failures failures"
  exit 1
fi
echo "all completions as expected"
