#!/bin/sh
# What a JDK image with its own natives wrapped costs, for each JDK the
# build made images of (wrapper/jdk-images/<jdk>-base-agent: java.base with
# the agent inside). Start-up of a tiny program on the wrapped image against
# the same modules linked unwrapped by the JDK's jlink (neither has a
# class-data archive: none can be dumped with a native agent) and against
# the stock JDK (with its archive), in interleaved rounds, the order
# rotating; then FileOutputStream.writeBytes per call on 1 and min(8, cores)
# threads, the wrapped image against the stock JDK, each a JVM of its own.
# Prints medians and ratios.
#
# Usage: sh bench/jdkimage.sh [build dir] [rounds] [window ms] [windows]
set -eu
build=${1:-build/linux-x86_64}
rounds=${2:-21}
millis=${3:-300}
windows=${4:-5}
images=$build/wrapper/jdk-images
fixtures=$build/test/jvm/tolvarin_fixtures.jar
writes=$build/bench/image-writes.jar
timed=$build/bench/timed
. "$(dirname "$0")/common.sh"
need "$fixtures" "$writes" "$timed"
cores=$(getconf _NPROCESSORS_ONLN 2>/dev/null || echo 1)
many=$(( cores < 8 ? cores : 8 ))

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT INT TERM

# start NAME JAVA: one timed start of Hello, its wall time appended to $tmp/NAME.
start() {
    if ! "$timed" "$tmp/took" "$2" -cp "$fixtures" Hello >"$tmp/out" 2>"$tmp/err" ||
       ! grep -qx 'hello from Java' "$tmp/out"; then
        echo "bench: $1 failed:" >&2
        cat "$tmp/out" "$tmp/err" >&2
        exit 1
    fi
    cut -d' ' -f1 "$tmp/took" >>"$tmp/$1"
}

found=0
for wrapped in "$images"/*-base-agent; do
    [ -x "$wrapped/bin/java" ] || continue
    found=1
    name=$(basename "$wrapped" -base-agent)
    # The JDK the image was made from, as the build noted it.
    stock=$(cat "$images/$name.jdk")/bin/java
    "$(dirname "$stock")/jlink" --add-modules java.base --output "$tmp/plain-$name"
    plain=$tmp/plain-$name/bin/java
    rm -f "$tmp/wrapped" "$tmp/plain" "$tmp/stock"
    start wrapped "$wrapped/bin/java"; start plain "$plain"; start stock "$stock"
    rm -f "$tmp/wrapped" "$tmp/plain" "$tmp/stock"
    i=0
    while [ $i -lt "$rounds" ]; do
        case $((i % 3)) in
            0) start wrapped "$wrapped/bin/java"; start plain "$plain"; start stock "$stock" ;;
            1) start plain "$plain"; start stock "$stock"; start wrapped "$wrapped/bin/java" ;;
            2) start stock "$stock"; start wrapped "$wrapped/bin/java"; start plain "$plain" ;;
        esac
        i=$((i + 1))
    done
    wt=$(median "$tmp/wrapped") pt=$(median "$tmp/plain") st=$(median "$tmp/stock")
    echo "$name: $("$stock" -version 2>&1 | tail -1)"
    echo "  start-up, $rounds rounds: wrapped $(awk -v t="$wt" 'BEGIN {printf "%.1f", t / 1000}') ms," \
         "unwrapped image $(awk -v t="$pt" 'BEGIN {printf "%.1f", t / 1000}') ms," \
         "stock $(awk -v t="$st" 'BEGIN {printf "%.1f", t / 1000}') ms"
    awk -v w="$wt" -v p="$pt" -v s="$st" 'BEGIN {printf "  start-up: wrapped/unwrapped image %.3f  wrapped/stock %.3f\n", w / p, w / s}'
    for threads in 1 "$many"; do
        rm -f "$tmp/w" "$tmp/s"
        i=0
        while [ $i -lt "$rounds" ]; do
            "$wrapped/bin/java" -cp "$writes" ImageWrites "$threads" "$millis" "$windows" 2>/dev/null | tail -1 >>"$tmp/w"
            "$stock" -cp "$writes" ImageWrites "$threads" "$millis" "$windows" | tail -1 >>"$tmp/s"
            i=$((i + 1))
        done
        awk -v w="$(median "$tmp/w")" -v s="$(median "$tmp/s")" -v t="$threads" \
            'BEGIN {printf "  per call, writeBytes, %d threads: wrapped %.0f/s, stock %.0f/s, wrapped/stock %.3f\n", t, w, s, w / s}'
    done
done
if [ $found = 0 ]; then
    echo "bench: no image in $images; build first: cmake --workflow --preset linux-x86_64" >&2
    exit 2
fi
