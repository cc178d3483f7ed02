#!/usr/bin/env bash
# The standalone app run from a terminal: --help and -h print the usage line and
# exit 0 with or without a display; a run without a reachable X display (none
# set, or one no server answers) prints a clear error and exits 1. Never a
# crash. timeout only guards against a hang; the app answers at once.
#   check-standalone-cli.sh APP
set -uo pipefail

app=$1
home=$(mktemp -d)   # any settings file the app might write goes here
trap 'rm -rf "$home"' EXIT
failures=0

# A display number no server listens on.
free=90
while [ -e "/tmp/.X11-unix/X$free" ] || [ -e "/tmp/.X$free-lock" ]; do
    free=$((free + 1))
done

# name | environment | arguments | exit code | stream | text the stream must hold
check() {
    local name=$1 environment=$2 arguments=$3 expected=$4 stream=$5 text=$6
    local out="$home/out" err="$home/err" code
    # shellcheck disable=SC2086
    env $environment HOME="$home" timeout 60 "$app" $arguments >"$out" 2>"$err"
    code=$?
    local shown=$out
    [ "$stream" = stderr ] && shown=$err
    if [ "$code" -ne "$expected" ]; then
        echo "FAIL $name: exit $code, expected $expected"
        cat "$out" "$err"
        failures=$((failures + 1))
    elif ! grep -qF -- "$text" "$shown"; then
        echo "FAIL $name: $stream lacks \"$text\""
        cat "$out" "$err"
        failures=$((failures + 1))
    else
        echo "ok   $name: exit $code, $(head -n 1 "$shown")"
    fi
}

check "help without a display"        "-u DISPLAY"       "--help"   0 stdout "uso: "
check "help names its option"         "-u DISPLAY"       "--help"   0 stdout "--help"
check "short help without a display"  "-u DISPLAY"       "-h"       0 stdout "uso: "
check "help with a dead display"      "DISPLAY=:$free"   "--help"   0 stdout "uso: "
check "no display set"                "-u DISPLAY"       ""         1 stderr "nessun display X raggiungibile (DISPLAY non impostata)"
check "display nobody answers"        "DISPLAY=:$free"   ""         1 stderr "nessun display X raggiungibile (DISPLAY = :$free)"
check "other arguments, no display"   "-u DISPLAY"       "--foo"    1 stderr "nessun display X raggiungibile"

[ "$failures" -eq 0 ] || exit 1
echo "standalone app answers the command line without a display"
