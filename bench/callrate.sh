#!/bin/sh
# The wrapper's cost per call. A trivial static native (Ids.id), unwrapped and
# wrapped by NativeWrapper, called in a loop on 1 thread and on min(8, cores)
# threads, each case in a JVM of its own with the agent loaded. Each JVM warms
# up, then reports the median calls per second of its measurement windows;
# the cases run in interleaved rounds, the order rotating each round. Prints
# the median over the rounds of each case, and wrapped/unwrapped.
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
for file in "$agent" "$example/ids.jar" "$example/ids-wrapped.jar" "$callrate"; do
    if [ ! -f "$file" ]; then
        echo "bench: no $file; build first: cmake --workflow --preset linux-x86_64" >&2
        exit 2
    fi
done
cores=$(getconf _NPROCESSORS_ONLN 2>/dev/null || echo 1)
many=$(( cores < 8 ? cores : 8 ))

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT INT TERM

# run CASE THREADS: one JVM, its median calls per second appended to $tmp/CASE-THREADS.
run() {
    jar=$example/ids.jar
    [ "$1" = wrapped ] && jar=$example/ids-wrapped.jar
    if ! "$java" -agentpath:"$agent" -Djava.library.path="$example" -cp "$jar:$callrate" \
            CallRate "$2" "$millis" "$windows" >"$tmp/out" 2>"$tmp/err"; then
        echo "bench: $1 on $2 threads failed:" >&2
        cat "$tmp/out" "$tmp/err" >&2
        exit 1
    fi
    tail -n 1 "$tmp/out" >>"$tmp/$1-$2"
}

i=0
while [ $i -lt "$rounds" ]; do
    case $((i % 4)) in
        0) run unwrapped 1; run wrapped 1; run unwrapped "$many"; run wrapped "$many" ;;
        1) run wrapped 1; run unwrapped "$many"; run wrapped "$many"; run unwrapped 1 ;;
        2) run unwrapped "$many"; run wrapped "$many"; run unwrapped 1; run wrapped 1 ;;
        3) run wrapped "$many"; run unwrapped 1; run wrapped 1; run unwrapped "$many" ;;
    esac
    i=$((i + 1))
done

median() { sort -n "$1" | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

echo "$("$java" -version 2>&1 | tail -1)"
echo "$rounds interleaved rounds on $cores cores, $windows windows of $millis ms a JVM after warm-up; medians:"
printf '  %-8s %20s %20s %18s\n' threads "unwrapped Mcalls/s" "wrapped Mcalls/s" wrapped/unwrapped
cases=1
if [ "$many" != 1 ]; then cases="1 $many"; fi
for threads in $cases; do
    u=$(median "$tmp/unwrapped-$threads") w=$(median "$tmp/wrapped-$threads")
    awk -v t="$threads" -v u="$u" -v w="$w" 'BEGIN {
        printf "  %-8s %20.1f %20.1f %18.3f\n", t, u / 1e6, w / 1e6, w / u }'
done
