#!/bin/sh
# What the tool as a Java agent costs large libraries against the same jars
# wrapped at build time: every class of a library loaded (not initialised,
# bench/LoadAll.java) with its original jar and -javaagent, and with the
# jar the command-line tool wrapped, the native agent loaded in both; in
# interleaved rounds after a warm-up round. The libraries: Debian's zstd-jni
# and sqlite-jdbc, HDF5 (libhdf5-java) and VTK (libvtk9-java) where they are
# installed, and 200 generated classes of 10 natives each in 16 class
# loaders. Prints each case's median wall times and their ratio, and each
# jar's size before and after wrapping.
#
# Usage: sh bench/libraries.sh [build dir] [rounds]
#        (TOOL=... another native-wrapper jar, JAVA=... another java)
set -eu
build=${1:-build/linux-x86_64}
rounds=${2:-11}
java=${JAVA:-java}
agent=$build/libtolvarin.so
tool=${TOOL:-$(ls "$build"/native-wrapper-[0-9]*.jar 2>/dev/null | head -n 1)}
timed=$build/bench/timed
. "$(dirname "$0")/common.sh"
need "$agent" "$tool" "$timed"
jdk_tools

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT INT TERM
"$javac" -d "$tmp" "$(dirname "$0")/LoadAll.java"
# 200 classes of 10 static natives each, and a method.
mkdir -p "$tmp/gen/src/gen" "$tmp/gen/classes"
i=0
while [ $i -lt 200 ]; do
    {
        printf 'package gen;\npublic final class C%d {\n' $i
        n=0
        while [ $n -lt 10 ]; do printf '    static native int n%d(int x);\n' $n; n=$((n + 1)); done
        printf '    static int twice(int x) { return 2 * x; }\n}\n'
    } >"$tmp/gen/src/gen/C$i.java"
    i=$((i + 1))
done
"$javac" -d "$tmp/gen/classes" "$tmp"/gen/src/gen/*.java
"$jar" cf "$tmp/generated.jar" -C "$tmp/gen/classes" .

# The cases, a line each: NAME LOADERS JAR...
: >"$tmp/cases"
add() {
    line="$*"
    shift 2
    for file in "$@"; do [ -f "$file" ] || { echo "bench: ${line%% *} skipped: no $file" >&2; return 0; }; done
    echo "$line" >>"$tmp/cases"
}
add zstd+sqlite 1 /usr/share/java/zstd-jni.jar /usr/share/java/sqlite-jdbc.jar
add hdf5 1 /usr/share/java/jarhdf5.jar
add vtk 1 /usr/share/java/vtk9.jar
add generated 16 "$tmp/generated.jar"
# Each jar wrapped at build time, beside it.
while read -r name loaders jars; do
    for file in $jars; do
        "$java" -jar "$tool" "$file" "$tmp/wrapped-$(basename "$file")" >/dev/null
    done
done <"$tmp/cases"

# run NAME MODE LOADERS JAR...: one timed start (MODE buildtime or
# loadtime), its wall time appended to $tmp/NAME.MODE.
run() {
    name=$1 mode=$2 loaders=$3
    shift 3
    classpath="" javaagent=""
    for file in "$@"; do
        [ "$mode" = loadtime ] || file=$tmp/wrapped-$(basename "$file")
        classpath="$classpath $file"
    done
    [ "$mode" = buildtime ] || javaagent=-javaagent:$tool
    # shellcheck disable=SC2086
    if ! "$timed" "$tmp/took" "$java" "-agentpath:$agent" $javaagent -cp "$tmp" LoadAll "$loaders" $classpath \
            >"$tmp/out" 2>"$tmp/err"; then
        echo "bench: $name $mode failed:" >&2
        cat "$tmp/out" "$tmp/err" >&2
        exit 1
    fi
    cut -d' ' -f1 "$tmp/took" >>"$tmp/$name.$mode"
    tail -n 1 "$tmp/out" >"$tmp/$name.$mode.out"
}
each() {
    while read -r name loaders jars; do
        # shellcheck disable=SC2086
        if [ $(( $1 % 2 )) -eq 0 ]; then
            run "$name" buildtime "$loaders" $jars
            run "$name" loadtime "$loaders" $jars
        else
            run "$name" loadtime "$loaders" $jars
            run "$name" buildtime "$loaders" $jars
        fi
    done <"$tmp/cases"
}
each 0
rm -f "$tmp"/*.buildtime "$tmp"/*.loadtime
i=0
while [ $i -lt "$rounds" ]; do
    each $i
    i=$((i + 1))
done

echo "$("$java" -version 2>&1 | tail -1)"
echo "$rounds interleaved rounds after a warm-up round on $(nproc) cores, the native agent in each; medians:"
printf '  %-12s %8s %12s %12s %8s   %s\n' case loaders "build ms" "load ms" ratio "jar bytes (wrapped)"
while read -r name loaders jars; do
    # The wrapped jars hold the hook besides: the same classes fail to load, or none.
    if [ "$(sed 's/.*, //' "$tmp/$name.buildtime.out")" != "$(sed 's/.*, //' "$tmp/$name.loadtime.out")" ]; then
        echo "bench: $name: $(cat "$tmp/$name.buildtime.out") at build time, $(cat "$tmp/$name.loadtime.out") at load time" >&2
        exit 1
    fi
    sizes=""
    for file in $jars; do
        sizes="$sizes $(wc -c <"$file") -> $(wc -c <"$tmp/wrapped-$(basename "$file")")"
    done
    b=$(median "$tmp/$name.buildtime") l=$(median "$tmp/$name.loadtime")
    awk -v n="$name" -v c="$loaders" -v b="$b" -v l="$l" -v s="$sizes" \
        'BEGIN { printf "  %-12s %8d %12.1f %12.1f %8.3f  %s\n", n, c, b / 1000, l / 1000, l / b, s }'
done <"$tmp/cases"
