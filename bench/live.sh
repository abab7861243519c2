#!/bin/sh
# What live counts cost a program that asks for them, against one that
# does not, each wrapped at build time (the example's Ids, one trivial
# native) and run with the agent:
#   wrapped    the report at exit into a file (-Dtolvarin.report), the control
#   jmx        and the MBean (-Dtolvarin.jmx=true), registered by the hook's
#              holder thread
#   interval   and the report rewritten every 10 ms (-Dtolvarin.interval=10ms)
#   jfr        wrapped with --jfr, no recording (the periodic event waits for
#              the recorder)
#   event-off  wrapped with --jfr, in a recording with the periodic event
#              off, the control of
#   event-on   the same with the periodic event at a period of 10 ms
# Start-up: CallRate with no window (the VM's start, one thread's warm-up
# and exit), timed; per call: CallRate on one thread, the median calls per
# second of its windows. A fresh JVM each, the cases in interleaved rounds,
# the order rotating each round. Prints each case's medians and their ratio
# to their control (wrapped; event-off for event-on).
#
# Usage: sh bench/live.sh [build dir] [rounds] [window ms] [windows]
#        (JAVA=... picks the java)
set -eu
build=${1:-build/linux-x86_64}
rounds=${2:-11}
millis=${3:-300}
windows=${4:-5}
java=${JAVA:-java}
agent=$build/libtolvarin.so
example=$build/wrapper
callrate=$build/bench/callrate.jar
timed=$build/bench/timed
. "$(dirname "$0")/common.sh"
need "$agent" "$example/ids-wrapped.jar" "$example/ids-jfr.jar" "$callrate" "$timed"
CASES="wrapped jmx interval jfr event-off event-on"

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT INT TERM
# The recording's settings: the periodic event off, or every 10 ms.
for state in off on; do
    enabled=$([ $state = on ] && echo true || echo false)
    cat >"$tmp/event-$state.jfc" <<EOF
<?xml version="1.0" encoding="UTF-8"?>
<configuration version="2.0">
  <event name="tolvarin.NativeCallStatistics">
    <setting name="enabled">$enabled</setting>
    <setting name="period">10 ms</setting>
  </event>
</configuration>
EOF
done

# run CASE start|rate: one JVM; its wall time and memory (start) or its
# median calls per second (rate) appended to $tmp/CASE-MODE.
run() {
    jar=$example/ids-wrapped.jar options="-Dtolvarin.report=$tmp/report.json"
    case $1 in
        jmx) options="$options -Dtolvarin.jmx=true" ;;
        interval) options="$options -Dtolvarin.interval=10ms" ;;
        jfr) jar=$example/ids-jfr.jar ;;
        event-*) jar=$example/ids-jfr.jar
                 options="$options -XX:StartFlightRecording:filename=$tmp/r.jfr,settings=$tmp/$1.jfc" ;;
    esac
    if [ "$2" = start ]; then set -- "$1" "$2" "$timed" "$tmp/took" "$java"; args="1 0 1"; else set -- "$1" "$2" "$java"; args="1 $millis $windows"; fi
    name=$1-$2
    shift 2
    # shellcheck disable=SC2086
    if ! "$@" -agentpath:"$agent" $options --enable-native-access=ALL-UNNAMED -Djava.library.path="$example" -cp "$jar:$callrate" CallRate $args \
            >"$tmp/out" 2>"$tmp/err" || [ -s "$tmp/err" ]; then
        echo "bench: $name failed or printed on standard error:" >&2
        cat "$tmp/out" "$tmp/err" >&2
        exit 1
    fi
    case $name in
        *-start) cat "$tmp/took" >>"$tmp/$name" ;;
        *) grep -v '^\[' "$tmp/out" | tail -n 1 >>"$tmp/$name" ;;
    esac
}

i=0
while [ $i -lt "$rounds" ]; do
    set -- $CASES
    count=$#
    n=0
    while [ $n -lt "$count" ]; do
        eval "item=\${$(( (n + i) % count + 1 ))}"
        run "$item" start
        run "$item" rate
        n=$((n + 1))
    done
    i=$((i + 1))
done

echo "$("$java" -version 2>&1 | tail -1)"
echo "$rounds interleaved rounds on $(getconf _NPROCESSORS_ONLN 2>/dev/null || echo 1) cores, $windows windows of $millis ms a JVM; medians:"
printf '  %-10s %9s %9s %10s %9s\n' case 'start ms' /control Mcalls/s /control
for c in $CASES; do
    control=wrapped
    [ "$c" = event-on ] && control=event-off
    awk -v c="$c" -v s="$(median "$tmp/$c-start")" -v cs="$(median "$tmp/$control-start")" \
        -v r="$(median "$tmp/$c-rate")" -v cr="$(median "$tmp/$control-rate")" 'BEGIN {
        printf "  %-10s %9.1f %9.3f %10.1f %9.3f\n", c, s / 1000, s / cs, r / 1e6, r / cr }'
done
