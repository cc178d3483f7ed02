#!/usr/bin/env bash
# Runs a command on a virtual X screen of its own and returns its exit status.
#   with-xvfb.sh "SCREEN ARGS" COMMAND [ARGS...]     e.g. "-screen 0 1280x1024x24"
# The server picks a free display number itself and reports it once it accepts
# connections (-displayfd), so runs side by side never race for a number and the
# command never starts before its screen is up, as xvfb-run -a can do.
# Exit 77 (skipped) when there is no Xvfb; 1 when the server does not come up.
set -euo pipefail

screen_args=$1
shift
command -v Xvfb >/dev/null || { echo "with-xvfb: no Xvfb: skipped"; exit 77; }

scratch=$(mktemp -d -t with-xvfb.XXXXXX)
server=
finish() {
    [ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
    rm -rf "$scratch"
}
trap finish EXIT

# The server writes "N\n" to the pipe when it is ready; a read with a bound
# waits for that event, not for a guessed delay.
mkfifo "$scratch/ready"
# shellcheck disable=SC2086  # the screen arguments are words on purpose
Xvfb -displayfd 3 -nolisten tcp $screen_args 3>"$scratch/ready" >"$scratch/log" 2>&1 &
server=$!
number=
read -r -t 60 number <"$scratch/ready" || true
if [ -z "$number" ] || ! kill -0 "$server" 2>/dev/null; then
    echo "with-xvfb: Xvfb did not come up" >&2
    cat "$scratch/log" >&2
    exit 1
fi

set +e
DISPLAY=":$number" "$@"
status=$?
set -e
exit "$status"
