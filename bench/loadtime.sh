#!/bin/sh
# What the tool costs as a Java agent (-javaagent:native-wrapper.jar), the
# native agent loaded in every case:
#   start-up   a hello program, nothing to wrap, against an empty -javaagent
#   libraries  a program using zstd-jni and sqlite-jdbc (Debian's), their
#              jars unmodified at load time, against the same jars wrapped
#              at build time
#   per call   a trivial static native (Ids.id) on one thread, wrapped at
#              load time, against unwrapped (on Java 17 and later: its
#              fixtures are built for 17)
# On Java 8 and 11 (JAVA= a JDK 8's or 11's java) the libraries' program is
# the one built for Java 8, and on 8 it uses zstd-jni alone, since
# sqlite-jdbc's classes are Java 9's.
# Start-ups run in interleaved rounds, the order rotating, after a warm-up
# round; prints the median wall times and their ratios, and the median call
# rates and theirs.
#
# Usage: sh bench/loadtime.sh [build dir] [rounds] [window ms] [windows]
#        (TOOL=... another native-wrapper jar)
#        (JAVA=... picks the java)
set -eu
build=${1:-build/linux-x86_64}
rounds=${2:-21}
millis=${3:-300}
windows=${4:-5}
java=${JAVA:-java}
agent=$build/libtolvarin.so
tool=${TOOL:-$(ls "$build"/native-wrapper-[0-9]*.jar 2>/dev/null | head -n 1)}
fixtures=$build/test/jvm/tolvarin_fixtures.jar
programs=$build/wrapper/fixtures/programs.jar
ids=$build/wrapper/ids.jar
callrate=$build/bench/callrate.jar
timed=$build/bench/timed
zstd=/usr/share/java/zstd-jni.jar
sqlite=/usr/share/java/sqlite-jdbc.jar
. "$(dirname "$0")/common.sh"
need "$agent" "$tool" "$fixtures" "$programs" "$ids" "$callrate" "$timed" "$zstd" "$sqlite"
jdk_tools
release=$("$java" -XshowSettings:properties -version 2>&1 | sed -n 's/^ *java.specification.version = \(1\.\)\{0,1\}//p')
jars="zstd-jni sqlite-jdbc" program=org.example.libraries.Both access=--enable-native-access=ALL-UNNAMED
if [ "$release" -lt 17 ]; then
    programs=$build/wrapper/fixtures/programs-8.jar access=""
    need "$programs"
fi
if [ "$release" -lt 9 ]; then
    jars=zstd-jni program=org.example.libraries.Zstd
fi
library=$(dirname "$(ls /usr/lib/*/libzstd-jni.so /usr/lib/libzstd-jni.so 2>/dev/null | head -n 1)")

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT INT TERM
# The empty Java agent: a premain that does nothing.
mkdir "$tmp/src"
printf 'public final class Empty {\n    public static void premain(String a, java.lang.instrument.Instrumentation i) {}\n}\n' \
    >"$tmp/src/Empty.java"
"$javac" -d "$tmp/src" "$tmp/src/Empty.java"
printf 'Premain-Class: Empty\n' >"$tmp/src/manifest"
"$jar" cfm "$tmp/empty.jar" "$tmp/src/manifest" -C "$tmp/src" Empty.class
wrapped="" unwrapped=""
for name in $jars; do
    "$java" -jar "$tool" "/usr/share/java/$name.jar" "$tmp/$name.jar" >/dev/null
    wrapped="$wrapped:$tmp/$name.jar" unwrapped="$unwrapped:/usr/share/java/$name.jar"
done

native="-agentpath:$agent $access -Djava.library.path=$library:$library/jni"
# start CASE: the case's command line.
start() {
    case $1 in
        empty) echo "-javaagent:$tmp/empty.jar -cp $fixtures Hello" ;;
        hello) echo "-javaagent:$tool -cp $fixtures Hello" ;;
        buildtime) echo "-cp $programs$wrapped $program" ;;
        loadtime) echo "-javaagent:$tool -cp $programs$unwrapped $program" ;;
    esac
}
# run CASE: one timed start, its wall time appended to $tmp/CASE.
run() {
    # shellcheck disable=SC2046,SC2086
    if ! "$timed" "$tmp/took" "$java" $native $(start "$1") >"$tmp/out" 2>"$tmp/err"; then
        echo "bench: $1 failed:" >&2
        cat "$tmp/out" "$tmp/err" >&2
        exit 1
    fi
    cut -d' ' -f1 "$tmp/took" >>"$tmp/$1"
}
CASES="empty hello buildtime loadtime"
for c in $CASES; do run "$c"; done
rm -f "$tmp/empty" "$tmp/hello" "$tmp/buildtime" "$tmp/loadtime"
i=0
while [ $i -lt "$rounds" ]; do
    set -- $CASES
    n=0
    while [ $n -lt 4 ]; do
        eval "c=\${$(( (n + i) % 4 + 1 ))}"
        run "$c"
        n=$((n + 1))
    done
    i=$((i + 1))
done

# rate JAR [OPTIONS]: the median calls per second of one JVM on one thread.
rate() {
    jar=$1
    shift
    # shellcheck disable=SC2086
    if ! "$java" $native "-Djava.library.path=$build/wrapper" "$@" -cp "$jar:$callrate" \
            CallRate 1 "$millis" "$windows" >"$tmp/out" 2>"$tmp/err"; then
        echo "bench: CallRate failed:" >&2
        cat "$tmp/out" "$tmp/err" >&2
        exit 1
    fi
    tail -n 1 "$tmp/out"
}
: >"$tmp/unwrapped-rate"
: >"$tmp/loadtime-rate"
i=0
while [ "$release" -ge 17 ] && [ $i -lt $(( (rounds + 2) / 3 )) ]; do
    rate "$ids" >>"$tmp/unwrapped-rate"
    rate "$ids" "-javaagent:$tool" >>"$tmp/loadtime-rate"
    i=$((i + 1))
done

e=$(median "$tmp/empty") h=$(median "$tmp/hello") b=$(median "$tmp/buildtime") l=$(median "$tmp/loadtime")
u=$(median "$tmp/unwrapped-rate") r=$(median "$tmp/loadtime-rate")
libraries=$(echo "$jars" | sed 's/ / and /')
echo "$("$java" -version 2>&1 | tail -1)"
echo "$rounds interleaved rounds after a warm-up round on $(nproc) cores, the native agent in each; medians:"
awk -v e="$e" -v h="$h" -v b="$b" -v l="$l" -v u="$u" -v r="$r" -v libraries="$libraries" 'BEGIN {
    printf "  %-44s %10s\n", "start", "wall ms"
    printf "  %-44s %10.1f\n", "hello, empty -javaagent", e / 1000
    printf "  %-44s %10.1f\n", "hello, the tool as -javaagent (nothing to wrap)", h / 1000
    printf "  %-44s %10.1f\n", libraries " wrapped at build time", b / 1000
    printf "  %-44s %10.1f\n", libraries " wrapped at load time", l / 1000
    printf "  start-up: tool/empty javaagent       %.3f\n", h / e
    printf "  libraries: load time/build time      %.3f\n", l / b
    if (u + 0 == 0) print "  per call: measured on Java 17 and later"
    else printf "  per call, 1 thread: %.1f Mcalls/s load time, %.1f unwrapped: %.3f\n", r / 1e6, u / 1e6, r / u
}'
