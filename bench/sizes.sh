#!/bin/sh
# What wrapping adds to a jar's size: the tool's fixtures Ids (one native)
# and Shapes (eleven), and Debian's zstd-jni, sqlite-jdbc, JNA, HDF5
# (jarhdf5) and VTK (vtk9) where they are installed, each wrapped as it is, with --jfr and with --time; and an
# executable jar holding zstd-jni in BOOT-INF/lib/, stored. Prints, per jar,
# the natives wrapped, its size before and after (and the growth), with
# --jfr and with --time, and the part of the output that is the runtime
# (the zorvek_lumtrax_ classes beside the first class wrapped, deflated).
# Sizes do not depend on the machine: one run says it all.
#
# Usage: sh bench/sizes.sh [build dir]
#        (TOOL=... another native-wrapper jar, JAVA=... another java)
set -eu
build=${1:-build/linux-x86_64}
java=${JAVA:-java}
tool=${TOOL:-$(ls "$build"/native-wrapper-[0-9]*.jar 2>/dev/null | head -n 1)}
. "$(dirname "$0")/common.sh"
need "$tool" "$build/wrapper/ids.jar" "$build/wrapper/shapes.jar"

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT INT TERM
jars="$build/wrapper/ids.jar $build/wrapper/shapes.jar"
for library in zstd-jni sqlite-jdbc jna jarhdf5 vtk9; do
    [ -f "/usr/share/java/$library.jar" ] && jars="$jars /usr/share/java/$library.jar"
done
if [ -f /usr/share/java/zstd-jni.jar ] && command -v zip >/dev/null; then
    mkdir -p "$tmp/fat/BOOT-INF/lib" "$tmp/in"
    cp /usr/share/java/zstd-jni.jar "$tmp/fat/BOOT-INF/lib/"
    (cd "$tmp/fat" && zip -qX0 ../in/executable.jar BOOT-INF/lib/zstd-jni.jar)
    jars="$jars $tmp/in/executable.jar"
fi

size() { wc -c <"$1" | tr -d ' '; }
printf '%-18s %7s %9s %9s %7s %9s %9s %9s\n' jar natives before after growth --jfr --time runtime
for jar in $jars; do
    name=$(basename "$jar" .jar)
    natives=$("$java" -jar "$tool" "$jar" "$tmp/$name.jar" | sed -n 's/^NativeWrapper: wrapped \([0-9]*\) .*/\1/p')
    "$java" -jar "$tool" --jfr "$jar" "$tmp/$name-jfr.jar" >/dev/null
    "$java" -jar "$tool" --time "$jar" "$tmp/$name-time.jar" >/dev/null
    before=$(size "$jar") after=$(size "$tmp/$name.jar")
    # The runtime: the deflated sizes of its entries (those of the jar inside, for the executable jar).
    runtime=$(unzip -v "$tmp/$name.jar" | awk '/zorvek_lumtrax_/ {s += $3} END {print s + 0}')
    if [ "$runtime" = 0 ]; then
        unzip -p "$tmp/$name.jar" BOOT-INF/lib/zstd-jni.jar >"$tmp/inside.jar"
        runtime=$(unzip -v "$tmp/inside.jar" | awk '/zorvek_lumtrax_/ {s += $3} END {print s + 0}')
    fi
    printf '%-18s %7s %9s %9s %6s%% %9s %9s %9s\n' "$name" "$natives" "$before" "$after" \
        "$(awk -v a="$after" -v b="$before" 'BEGIN {printf "%+d", (a - b) * 100 / b}')" \
        "$(size "$tmp/$name-jfr.jar")" "$(size "$tmp/$name-time.jar")" "$runtime"
done
