#!/usr/bin/env bash
# check_dll_tables.sh OBJDUMP DLL "EXPORT..." [DLL "EXPORT..."]...
# Fails unless each DLL's export table holds exactly the names given (no
# decorated twin such as name@16) and every DLL it imports is a system DLL.
set -uo pipefail
objdump=$1
shift
system='^(KERNEL32|USER32|GDI32|ADVAPI32|ole32|OLEAUT32|SHELL32|msvcrt)\.dll$'
failed=0
while [[ $# -ge 2 ]]; do
  dll=$1 want=$2
  shift 2
  table=$("$objdump" -p "$dll") || { echo "FAIL: $objdump cannot read $dll"; exit 1; }
  exports=$(awk '/\[Ordinal\/Name Pointer\] Table/ {on=1; next} on && /^\t\[/ {print $NF; next} on {on=0}' <<<"$table" | sort | xargs)
  expected=$(tr ' ' '\n' <<<"$want" | sort | xargs)
  imports=$(awk '/DLL Name:/ {print $3}' <<<"$table" | xargs)
  echo "$(basename "$dll"): exports [$exports] imports [$imports]"
  if [[ "$exports" != "$expected" ]]; then
    echo "FAIL: $(basename "$dll") exports [$exports], expected [$expected]"
    failed=1
  fi
  [[ -n "$imports" ]] || { echo "FAIL: no import table in $(basename "$dll")"; failed=1; }
  for name in $imports; do
    if ! [[ "$name" =~ $system ]]; then
      echo "FAIL: $(basename "$dll") imports $name, not a system DLL"
      failed=1
    fi
  done
done
exit $failed
