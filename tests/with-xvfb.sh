#!/usr/bin/env bash
# with-xvfb.sh DEPTH COMMAND [ARGS...]
# Runs COMMAND with DISPLAY set to a private Xvfb server of 640 x 480 at DEPTH
# bits (16 or 24), started here and stopped afterwards; exits with COMMAND's
# status.
set -u
depth=$1; shift
exec xvfb-run -a -s "-screen 0 640x480x${depth} -nolisten tcp" "$@"
