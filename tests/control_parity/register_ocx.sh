#!/bin/sh
# Registers the OCX in the build's Wine prefix for the control cases:
#   register_ocx.sh WINE_RUN OCX
# A build without the OCX has nothing to register: the cases then skip.
wine_run=$1
ocx=$2
if [ ! -f "$ocx" ]; then
  echo "register_ocx.sh: no $ocx yet; nothing registered"
  exit 0
fi
exec "$wine_run" regsvr32 /s "Z:$ocx"
