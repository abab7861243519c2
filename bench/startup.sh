#!/bin/sh
# Start-up cost of the agent. Three ways to start a JVM on a tiny program:
#   bare       java -cp ... Hello
#   agent      java -agentpath:libtolvarin.so -cp ... Hello
#   javaagent  java -javaagent:prefix_javaagent.jar -cp ... Hello
#              (the java.lang.instrument route to the same prefix)
# run in interleaved rounds, the order rotating each round, after warm-up
# rounds. Prints the median wall time and peak resident memory of each (as
# the build's bench/timed measures them), and the ratios agent/bare and
# agent/javaagent.
#
# Usage: sh bench/startup.sh [build dir] [rounds]   (JAVA=... picks the java)
set -eu
build=${1:-build/linux-x86_64}
rounds=${2:-41}
java=${JAVA:-java}
agent=$build/libtolvarin.so
fixtures=$build/test/jvm/tolvarin_fixtures.jar
javaagent=$build/test/kit/prefix_javaagent.jar
timed=$build/bench/timed
confirmed=$(dirname "$0")/../test/confirmed.txt
. "$(dirname "$0")/common.sh"
need "$agent" "$fixtures" "$javaagent" "$timed" "$confirmed"

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT INT TERM

# run NAME EXPECTED-STDOUT-FILE COMMAND...: one timed start, appended to $tmp/NAME.
run() {
    name=$1 expected=$2
    shift 2
    if ! "$timed" "$tmp/took" "$@" >"$tmp/out" 2>"$tmp/err" ||
       ! cmp -s "$tmp/out" "$expected" || [ -s "$tmp/err" ]; then
        echo "bench: $name failed or printed something else:" >&2
        cat "$tmp/out" "$tmp/err" >&2
        exit 1
    fi
    cat "$tmp/took" >>"$tmp/$name"
}

printf 'hello from Java\n' >"$tmp/bare.expected"
cp "$tmp/bare.expected" "$tmp/javaagent.expected"
cat "$confirmed" "$tmp/bare.expected" >"$tmp/agent.expected"

round() {
    for name in "$@"; do
        case $name in
            bare) run bare "$tmp/bare.expected" "$java" -cp "$fixtures" Hello ;;
            agent) run agent "$tmp/agent.expected" "$java" -agentpath:"$agent" -cp "$fixtures" Hello ;;
            javaagent) run javaagent "$tmp/javaagent.expected" "$java" -javaagent:"$javaagent" -cp "$fixtures" Hello ;;
        esac
    done
}

round bare agent javaagent
round bare agent javaagent
rm -f "$tmp/bare" "$tmp/agent" "$tmp/javaagent"
i=0
while [ $i -lt "$rounds" ]; do
    case $((i % 3)) in
        0) round bare agent javaagent ;;
        1) round agent javaagent bare ;;
        2) round javaagent bare agent ;;
    esac
    i=$((i + 1))
done

# median FILE COLUMN

bt=$(median "$tmp/bare" 1) at=$(median "$tmp/agent" 1) jt=$(median "$tmp/javaagent" 1)
bm=$(median "$tmp/bare" 2) am=$(median "$tmp/agent" 2) jm=$(median "$tmp/javaagent" 2)
echo "$("$java" -version 2>&1 | tail -1)"
echo "$rounds interleaved rounds after 2 warm-up rounds on $(nproc) cores; medians:"
awk -v bt="$bt" -v at="$at" -v jt="$jt" -v bm="$bm" -v am="$am" -v jm="$jm" 'BEGIN {
    printf "  %-10s %10s %14s\n", "start", "wall ms", "peak RSS MiB"
    printf "  %-10s %10.1f %14.1f\n", "bare", bt / 1000, bm / 1024
    printf "  %-10s %10.1f %14.1f\n", "agent", at / 1000, am / 1024
    printf "  %-10s %10.1f %14.1f\n", "javaagent", jt / 1000, jm / 1024
    printf "  agent/bare       time %.3f  memory %.3f\n", at / bt, am / bm
    printf "  agent/javaagent  time %.3f  memory %.3f\n", at / jt, am / jm
}'
