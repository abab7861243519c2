#!/bin/sh
# The wrapper's cost per call. A trivial static native (Ids.id) unwrapped,
# wrapped by NativeWrapper, wrapped with --time (two clock reads and an add
# a call more), wrapped with --jfr and no recording, and wrapped
# with --jfr under a Flight Recorder recording at the default settings (the
# event's threshold of 20 ms: no call is recorded, each is timed), called in
# a loop on 1 thread and on min(8, cores) threads, each case in a JVM of its
# own with the agent loaded. Each JVM warms up, then reports the median calls
# per second of its measurement windows; the cases run in interleaved
# rounds, the order rotating each round. Prints the median over the rounds
# of each case, and its rate over the unwrapped one.
#
# Usage: sh bench/callrate.sh [build dir] [rounds] [window ms] [windows]
#        (JAVA=... picks the java)
set -eu
build=${1:-build/linux-x86_64}
rounds=${2:-7}
millis=${3:-300}
windows=${4:-5}
java=${JAVA:-java}
agent=$build/libtolvarin.so
example=$build/wrapper
callrate=$build/bench/callrate.jar
. "$(dirname "$0")/common.sh"
need "$agent" "$example/ids.jar" "$example/ids-wrapped.jar" "$example/ids-time.jar" "$example/ids-jfr.jar" "$callrate"
cores=$(getconf _NPROCESSORS_ONLN 2>/dev/null || echo 1)
many=$(( cores < 8 ? cores : 8 ))
CASES="unwrapped wrapped time jfr recording"

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT INT TERM

# run CASE THREADS: one JVM, its median calls per second appended to $tmp/CASE-THREADS.
run() {
    options=""
    case $1 in
        unwrapped) jar=$example/ids.jar ;;
        wrapped) jar=$example/ids-wrapped.jar ;;
        time) jar=$example/ids-time.jar ;;
        jfr) jar=$example/ids-jfr.jar ;;
        recording) jar=$example/ids-jfr.jar options="-XX:StartFlightRecording:filename=$tmp/recording.jfr" ;;
    esac
    # shellcheck disable=SC2086
    if ! "$java" -agentpath:"$agent" $options -Djava.library.path="$example" -cp "$jar:$callrate" \
            CallRate "$2" "$millis" "$windows" >"$tmp/out" 2>"$tmp/err"; then
        echo "bench: $1 on $2 threads failed:" >&2
        cat "$tmp/out" "$tmp/err" >&2
        exit 1
    fi
    tail -n 1 "$tmp/out" >>"$tmp/$1-$2"
}

threads=1
if [ "$many" != 1 ]; then threads="1 $many"; fi
# A round: every case on every thread count, starting at a rotating place.
i=0
while [ $i -lt "$rounds" ]; do
    all=""
    for t in $threads; do for c in $CASES; do all="$all $c:$t"; done; done
    count=$(echo $all | wc -w)
    skip=$(( i % count ))
    set -- $all
    n=0
    while [ $n -lt "$count" ]; do
        eval "item=\${$(( (n + skip) % count + 1 ))}"
        run "${item%%:*}" "${item##*:}"
        n=$((n + 1))
    done
    i=$((i + 1))
done


echo "$("$java" -version 2>&1 | tail -1)"
echo "$rounds interleaved rounds on $cores cores, $windows windows of $millis ms a JVM after warm-up; medians:"
printf '  %-8s %-28s %10s %12s\n' threads case Mcalls/s /unwrapped
for t in $threads; do
    u=$(median "$tmp/unwrapped-$t")
    for c in $CASES; do
        r=$(median "$tmp/$c-$t")
        case $c in
            unwrapped) label=unwrapped ;;
            wrapped) label="wrapped (counting)" ;;
            time) label="--time" ;;
            jfr) label="--jfr, no recording" ;;
            recording) label="--jfr, recording (20 ms)" ;;
        esac
        awk -v t="$t" -v l="$label" -v r="$r" -v u="$u" 'BEGIN {
            printf "  %-8s %-28s %10.1f %12.3f\n", t, l, r / 1e6, r / u }'
    done
done
