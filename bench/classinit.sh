#!/bin/sh
# What wrapping costs a class before its first call, and a jar on disk:
#   generated  a class with NATIVES small static natives, int nK(int)
#              (and One, with one, which sets the hook up first)
#   zstd-jni   Debian's zstd-jni, whose classes are mostly JNI bindings
#   floor      the VM's own cost of as many methods: a class with NATIVES
#              small static Java methods, int nK(int x) { return x; }
# Each is timed unwrapped and wrapped by the tool, a fresh JVM a round, the
# rounds interleaved; prints the median time to initialise the classes
# (loading, verifying, static initializer), the extra time per wrapped
# native, and each jar's size before and after wrapping; and that extra
# time against the floor's time per method.
#
# Usage: sh bench/classinit.sh [build dir] [rounds] [natives]
#        (JAVA=... picks the java, TOOL=... another native-wrapper jar)
set -eu
build=${1:-build/linux-x86_64}
rounds=${2:-21}
natives=${3:-5000}
java=${JAVA:-java}
tool=${TOOL:-$(ls "$build"/native-wrapper-[0-9]*.jar 2>/dev/null | head -n 1)}
agent=$build/libtolvarin.so
zstd=/usr/share/java/zstd-jni.jar
. "$(dirname "$0")/common.sh"
need "$tool" "$agent" "$zstd"
jdk_tools

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT INT TERM
mkdir "$tmp/src" "$tmp/classes" "$tmp/driver"
awk -v n="$natives" 'BEGIN {
    print "public final class Many {"
    for (i = 0; i < n; ++i) printf "    static native int n%d(int x);\n", i
    print "}"
}' >"$tmp/src/Many.java"
awk -v n="$natives" 'BEGIN {
    print "public final class Plain {"
    for (i = 0; i < n; ++i) printf "    static int n%d(int x) { return x; }\n", i
    print "}"
}' >"$tmp/src/Plain.java"
printf 'public final class One {\n    static native int one(int x);\n}\n' >"$tmp/src/One.java"
"$javac" -d "$tmp/classes" "$tmp/src/Many.java" "$tmp/src/One.java"
"$jar" cf "$tmp/generated.jar" -C "$tmp/classes" .
mkdir "$tmp/plain"
"$javac" -d "$tmp/plain" "$tmp/src/Plain.java" "$tmp/src/One.java"
"$jar" cf "$tmp/plain.jar" -C "$tmp/plain" .
"$javac" -d "$tmp/driver" "$(dirname "$0")/ClassInit.java"
cp "$zstd" "$tmp/zstd-jni.jar"
for name in generated zstd-jni; do
    "$java" -jar "$tool" "$tmp/$name.jar" "$tmp/$name-wrapped.jar" >/dev/null
done
# The classes of zstd-jni with natives, and its class that loads the library.
zstd_classes=$(unzip -Z1 "$zstd" | sed -n 's|^\(com/github/luben/zstd/[A-Za-z]*\)\.class$|\1|p' | tr / . | sort)

# Where Debian keeps zstd-jni's library (a VM not of Debian's does not look there).
library=$(dirname "$(ls /usr/lib/*/libzstd-jni.so /usr/lib/libzstd-jni.so 2>/dev/null | head -n 1)")

# time NAME JAR FIRST CLASS...: one round, appended to $tmp/NAME.
time_one() {
    name=$1 classpath=$2
    shift 2
    if ! "$java" "-agentpath:$agent" --enable-native-access=ALL-UNNAMED "-Djava.library.path=$library" \
             -cp "$tmp/driver" ClassInit "$classpath" "$@" >"$tmp/out" 2>"$tmp/err"; then
        echo "bench: $name failed:" >&2
        cat "$tmp/out" "$tmp/err" >&2
        exit 1
    fi
    tail -n 1 "$tmp/out" >>"$tmp/$name"
}
for round in $(seq "$rounds"); do
    time_one floor "$tmp/plain.jar" One Plain
    for kind in "" -wrapped; do
        time_one "generated$kind" "$tmp/generated$kind.jar" One Many
        # shellcheck disable=SC2086
        time_one "zstd-jni$kind" "$tmp/zstd-jni$kind.jar" com.github.luben.zstd.util.Native $zstd_classes
    done
done

# The lower of the two middle values where there are two.
lower_median() { sort -n "$1" | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }
echo "class initialisation, median of $rounds rounds ($("$java" -version 2>&1 | head -n 1)):"
for name in generated zstd-jni; do
    before=$(lower_median "$tmp/$name") after=$(lower_median "$tmp/$name-wrapped")
    count=$natives
    [ "$name" = generated ] || count=$("$java" -jar "$tool" "$tmp/$name.jar" "$tmp/again.jar" | sed 's/.*wrapped \([0-9]*\) .*/\1/')
    size_before=$(wc -c <"$tmp/$name.jar") size_after=$(wc -c <"$tmp/$name-wrapped.jar")
    awk -v n="$name" -v b="$before" -v a="$after" -v c="$count" -v sb="$size_before" -v sa="$size_after" 'BEGIN {
        printf "  %-10s %5d natives  unwrapped %8.2f ms  wrapped %8.2f ms  %6.2f us per native  jar %d -> %d bytes (%.2f)\n",
               n, c, b / 1e6, a / 1e6, (a - b) / c / 1e3, sb, sa, sa / sb
    }'
done
floor=$(lower_median "$tmp/floor") before=$(lower_median "$tmp/generated") after=$(lower_median "$tmp/generated-wrapped")
awk -v f="$floor" -v b="$before" -v a="$after" -v n="$natives" 'BEGIN {
    printf "  floor      %5d methods  plain     %8.2f ms  %6.2f us per method; a wrapped native / the floor %.2f\n",
           n, f / 1e6, f / n / 1e3, (a - b) / f
}'
