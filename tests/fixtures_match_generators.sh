#!/usr/bin/env bash
# The checked-in fixtures are what their generator scripts make: each script
# runs on a copy of its folder's place in the tree, and every file it writes
# must equal the checked-in file of the same name. (Files added by hand, such
# as inputs that once crashed a fuzz target, are not made by a script and are
# not compared.)
set -euo pipefail
tests=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Debian's python3: python3-mutagen is installed for it.
python=/usr/bin/python3
[[ -x $python ]] || python=python3

scripts=(
  tags/fixtures/make_fixtures.py      # first: the fuzz corpus starts from these
  engine/wav_fixtures/make_fixtures.py
  tags/fixtures/make_v24_mutagen_fixture.py
  cli/fixtures/make_other_writer_fixture.py
  reliability/make_corpus.py
  fuzz/make_corpus.py
)
for script in "${scripts[@]}"; do
  mkdir -p "$work/$(dirname "$script")"
  cp "$tests/$script" "$work/$script"
done
mkdir -p "$work/reliability/corpus"

failures=0
for script in "${scripts[@]}"; do
  before=$(mktemp)
  find "$work" -type f | sort > "$before"
  "$python" "$work/$script" > /dev/null
  while IFS= read -r made; do
    relative=${made#"$work"/}
    if ! cmp -s "$made" "$tests/$relative"; then
      echo "FAIL: tests/$relative differs from what $script makes (run it and commit the result)"
      failures=$((failures + 1))
    fi
  done < <(find "$work" -type f -newer "$before" | sort)
  rm -f "$before"
done
count=$(find "$work" -type f -not -name '*.py' | wc -l)
echo "$count generated files compared, $failures differ"
[[ $failures -eq 0 ]]
