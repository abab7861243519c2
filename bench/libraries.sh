#!/bin/sh
# What the tool as a Java agent costs large libraries against the same jars
# wrapped at build time: every class of a library loaded (not initialised,
# bench/LoadAll.java), and a program of HDF5's and of VTK's, each with its
# original jars and -javaagent, and with the jars the command-line tool
# wrapped, the native agent loaded in both; in interleaved rounds after a
# warm-up round. The libraries: Debian's zstd-jni and sqlite-jdbc, HDF5
# (libhdf5-java) and VTK (libvtk9-java) where they are installed, and 200
# generated classes of 10 natives each in 16 class loaders. Prints each
# case's median wall times and their ratio, and each jar's size before and
# after wrapping.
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

# The cases, a line each: NAME RUN LIBRARIES JAR..., where RUN is LoadAll's
# count of class loaders or a program's main class, LIBRARIES the folder of
# its JNI libraries (or -).
: >"$tmp/cases"
add() {
    line="$*"
    shift 3
    for file in "$@"; do [ -f "$file" ] || { echo "bench: ${line%% *} skipped: no $file" >&2; return 0; }; done
    echo "$line" >>"$tmp/cases"
}
add zstd+sqlite 1 - /usr/share/java/zstd-jni.jar /usr/share/java/sqlite-jdbc.jar
add hdf5 1 - /usr/share/java/jarhdf5.jar
add vtk 1 - /usr/share/java/vtk9.jar
add generated 16 - "$tmp/generated.jar"
hdf5_jni=$(ls -d /usr/lib/*/jni 2>/dev/null | head -n 1)
vtk_jni=$(ls -d /usr/lib/*/java/vtk-Linux-* 2>/dev/null | head -n 1)
add hdf5-program Hdf5Program "${hdf5_jni:--}" /usr/share/java/jarhdf5.jar /usr/share/java/slf4j-api.jar
add vtk-program VtkProgram "${vtk_jni:--}" /usr/share/java/vtk9.jar
# The programs, against the jars they need.
while read -r name main libraries jars; do
    case $main in
        [0-9]*) ;;
        *) "$javac" -d "$tmp" -cp "$(echo $jars | tr ' ' :)" "$(dirname "$0")/$main.java" ;;
    esac
done <"$tmp/cases"
# Each jar wrapped at build time, beside it.
while read -r name main libraries jars; do
    for file in $jars; do
        "$java" -jar "$tool" "$file" "$tmp/wrapped-$(basename "$file")" >/dev/null
    done
done <"$tmp/cases"

# run NAME MODE RUN LIBRARIES JAR...: one timed start (MODE buildtime or
# loadtime), its wall time appended to $tmp/NAME.MODE.
run() {
    name=$1 mode=$2 main=$3 libraries=$4
    shift 4
    # files, not jars: sh has no local variables, and each reads its jars again after this.
    files="" javaagent=""
    for file in "$@"; do
        [ "$mode" = loadtime ] || file=$tmp/wrapped-$(basename "$file")
        files="$files $file"
    done
    [ "$mode" = buildtime ] || javaagent=-javaagent:$tool
    case $main in
        [0-9]*) set -- -cp "$tmp" LoadAll "$main" $files ;;
        *) set -- --enable-native-access=ALL-UNNAMED "-Djava.library.path=$libraries" \
                  -cp "$tmp$(echo $files | sed 's/^/:/; s/ /:/g')" "$main" "$tmp/out.h5" ;;
    esac
    # shellcheck disable=SC2086
    if ! "$timed" "$tmp/took" "$java" "-agentpath:$agent" $javaagent "$@" \
            >"$tmp/out" 2>"$tmp/err"; then
        echo "bench: $name $mode failed:" >&2
        cat "$tmp/out" "$tmp/err" >&2
        exit 1
    fi
    cut -d' ' -f1 "$tmp/took" >>"$tmp/$name.$mode"
    tail -n 1 "$tmp/out" >"$tmp/$name.$mode.out"
}
each() {
    while read -r name main libraries jars; do
        # shellcheck disable=SC2086
        if [ $(( $1 % 2 )) -eq 0 ]; then
            run "$name" buildtime "$main" "$libraries" $jars
            run "$name" loadtime "$main" "$libraries" $jars
        else
            run "$name" loadtime "$main" "$libraries" $jars
            run "$name" buildtime "$main" "$libraries" $jars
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
printf '  %-12s %11s %12s %12s %8s   %s\n' case run "build ms" "load ms" ratio "jar bytes (wrapped)"
while read -r name main libraries jars; do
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
    case $main in [0-9]*) main="$main loaders" ;; esac
    awk -v n="$name" -v c="$main" -v b="$b" -v l="$l" -v s="$sizes" \
        'BEGIN { printf "  %-12s %11s %12.1f %12.1f %8.3f  %s\n", n, c, b / 1000, l / 1000, l / b, s }'
done <"$tmp/cases"
