#!/bin/sh
# The tool beside the agent a Java user would write instead: the peer
# (bench/peer/, Byte Buddy's AgentBuilder with a native method prefix of its
# own and an Advice that adds to a LongAdder per native). Each alone as
# -javaagent, against a bare JVM and an empty -javaagent (a premain that
# does nothing: what any Java agent costs), on:
#   hello     a tiny program, nothing to wrap
#   zstd+sqlite  a program using zstd-jni and sqlite-jdbc (Debian's), their
#              jars unmodified
#   hdf5, vtk  the programs of HDF5's and VTK's bindings (bench/Hdf5Program.java,
#              bench/VtkProgram.java), their jars unmodified, where they are
#              installed (libhdf5-java, libvtk9-java)
#   per call  a trivial static native (Ids.id) on 1 and min(8, cores)
#              threads, against unwrapped (bench/callrate.sh's fixture)
# First both count the natives of each library program: the script stops
# unless their counts are the same, native by native. Start-ups run in
# interleaved rounds, the order rotating, after a warm-up round; prints the
# median wall time and peak resident memory of each, their ratios over bare,
# and the median call rates over unwrapped.
#
# Usage: sh bench/peer.sh [build dir] [rounds] [window ms] [windows]
#        (JAVA=... picks the java, 17 or later; from 24 the peer runs with
#        --sun-misc-unsafe-memory-access=allow, else Byte Buddy warns)
set -eu
build=${1:-build/linux-x86_64}
rounds=${2:-21}
millis=${3:-300}
windows=${4:-5}
java=${JAVA:-java}
tool=$(ls "$build"/native-wrapper-[0-9]*.jar 2>/dev/null | head -n 1)
peer=$build/bench/peer/peer.jar
fixtures=$build/test/jvm/tolvarin_fixtures.jar
programs=$build/wrapper/fixtures/programs.jar
ids=$build/wrapper/ids.jar
callrate=$build/bench/callrate.jar
timed=$build/bench/timed
zstd=/usr/share/java/zstd-jni.jar
sqlite=/usr/share/java/sqlite-jdbc.jar
. "$(dirname "$0")/common.sh"
need "$tool" "$peer" "$fixtures" "$programs" "$ids" "$callrate" "$timed" "$zstd" "$sqlite"
library=$(dirname "$(ls /usr/lib/*/libzstd-jni.so /usr/lib/libzstd-jni.so 2>/dev/null | head -n 1)")
release=$("$java" -XshowSettings:properties -version 2>&1 | sed -n 's/^ *java.specification.version = //p')
# From Java 24 Byte Buddy's first use of sun.misc.Unsafe warns on standard
# error unless the VM is told to allow it, as a user of it would.
unsafe=""
[ "$release" -lt 24 ] || unsafe=--sun-misc-unsafe-memory-access=allow
cores=$(nproc 2>/dev/null || getconf _NPROCESSORS_ONLN 2>/dev/null || echo 1)
many=$(( cores < 8 ? cores : 8 ))

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT INT TERM
# The empty Java agent.
jdk_tools
mkdir "$tmp/empty"
printf 'public final class Empty {\n    public static void premain(String a, java.lang.instrument.Instrumentation i) {}\n}\n' \
    >"$tmp/empty/Empty.java"
"$javac" -d "$tmp/empty" "$tmp/empty/Empty.java"
printf 'Premain-Class: Empty\n' >"$tmp/empty/manifest"
"$jar" cfm "$tmp/empty.jar" "$tmp/empty/manifest" -C "$tmp/empty" Empty.class
libraries="--enable-native-access=ALL-UNNAMED -Djava.library.path=$library:$library/jni"
# HDF5's and VTK's programs, where their bindings are installed (HDF5's logs
# through SLF4J: its no-operation binding keeps standard error empty).
hdf5=/usr/share/java/jarhdf5.jar vtk=/usr/share/java/vtk9.jar
slf4j=/usr/share/java/slf4j-api.jar:/usr/share/java/slf4j-nop.jar
vtk_jni=$(ls -d /usr/lib/*/java/vtk-Linux-* 2>/dev/null | head -n 1)
programs_here="hello libraries"
if [ -f "$hdf5" ] && [ -f /usr/share/java/slf4j-nop.jar ] && [ -f "$vtk" ] && [ -n "$vtk_jni" ]; then
    mkdir "$tmp/large"
    "$javac" -d "$tmp/large" -cp "$hdf5:$vtk" "$(dirname "$0")/Hdf5Program.java" "$(dirname "$0")/VtkProgram.java"
    programs_here="$programs_here hdf5 vtk"
else
    echo "bench: hdf5 and vtk skipped: no libhdf5-java, libvtk9-java" >&2
fi
# agent WHO: WHO's -javaagent option, its report into $tmp/WHO.report
# (none for bare).
agent() {
    case $1 in
        bare) ;;
        empty) echo "-javaagent:$tmp/empty.jar" ;;
        tool) echo "-javaagent:$tool=report=$tmp/tool.report" ;;
        peer) echo "$unsafe -javaagent:$peer=report=$tmp/peer.report" ;;
    esac
}
# run PROGRAM WHO: one timed start, its wall time and peak RSS appended to
# $tmp/PROGRAM-WHO; its output must be the bare run's.
run() {
    case $1 in
        hello) command="-cp $fixtures Hello" ;;
        libraries) command="$libraries -cp $programs:$zstd:$sqlite org.example.libraries.Both" ;;
        hdf5) command="$libraries -cp $tmp/large:$hdf5:$slf4j Hdf5Program $tmp/out.h5" ;;
        vtk) command="--enable-native-access=ALL-UNNAMED -Djava.library.path=$vtk_jni -cp $tmp/large:$vtk VtkProgram" ;;
    esac
    # shellcheck disable=SC2046,SC2086
    if ! "$timed" "$tmp/took" "$java" $(agent "$2") $command >"$tmp/out" 2>"$tmp/err" || [ -s "$tmp/err" ] ||
       { [ -f "$tmp/$1.expected" ] && ! cmp -s "$tmp/out" "$tmp/$1.expected"; }; then
        echo "bench: $1 with $2 failed or printed something else:" >&2
        cat "$tmp/out" "$tmp/err" >&2
        exit 1
    fi
    [ -f "$tmp/$1.expected" ] || cp "$tmp/out" "$tmp/$1.expected"
    cat "$tmp/took" >>"$tmp/$1-$2"
}

# The warm-up round, whose reports of each library program are compared:
# "COUNT NAME" a native, by name (the tool's report indents its lines under
# a heading per jar, and ends with its total; it names java.lang's types
# without their package, as Java source does).
CASES=""
for program in $programs_here; do
    for who in bare empty tool peer; do CASES="$CASES $program:$who"; done
done
ncases=$(echo $CASES | wc -w)
counted=""
for program in $programs_here; do
    for who in bare empty tool peer; do run "$program" "$who"; done
    [ "$program" != hello ] || continue
    sed -n 's/^ \{1,\}\([0-9]\{1,\}\)  \(.*\)$/\1 \2/p' "$tmp/tool.report" | sort -k2 >"$tmp/tool.counts"
    sed 's/java[.]lang[.]\([A-Z]\)/\1/g' "$tmp/peer.report" | sort -k2 >"$tmp/peer.counts"
    if [ ! -s "$tmp/tool.counts" ] || ! cmp -s "$tmp/tool.counts" "$tmp/peer.counts"; then
        echo "bench: on $program the tool and the peer counted different calls (tool < > peer):" >&2
        diff "$tmp/tool.counts" "$tmp/peer.counts" >&2 || true
        exit 1
    fi
    label=$program
    [ "$program" != libraries ] || label=zstd+sqlite
    counted="$counted${counted:+; }$label, $(wc -l <"$tmp/tool.counts" | tr -d ' ') natives, $(awk '{ n += $1 } END { print n }' "$tmp/tool.counts") calls"
done
for c in $CASES; do rm -f "$tmp/${c%%:*}-${c##*:}"; done
i=0
while [ $i -lt "$rounds" ]; do
    # shellcheck disable=SC2086
    set -- $CASES
    n=0
    while [ $n -lt "$ncases" ]; do
        eval "c=\${$(( (n + i) % ncases + 1 ))}"
        run "${c%%:*}" "${c##*:}"
        n=$((n + 1))
    done
    i=$((i + 1))
done

# rate WHO THREADS: one JVM's median calls per second, appended to $tmp/rate-WHO-THREADS.
rate() {
    # shellcheck disable=SC2046
    if ! "$java" $(agent "$1") "-Djava.library.path=$build/wrapper" -cp "$ids:$callrate" \
            CallRate "$2" "$millis" "$windows" >"$tmp/out" 2>"$tmp/err"; then
        echo "bench: CallRate with $1 on $2 threads failed:" >&2
        cat "$tmp/out" "$tmp/err" >&2
        exit 1
    fi
    tail -n 1 "$tmp/out" >>"$tmp/rate-$1-$2"
}
threads=1
if [ "$many" != 1 ]; then threads="1 $many"; fi
i=0
while [ $i -lt $(( (rounds + 2) / 3 )) ]; do
    for t in $threads; do
        set -- bare tool peer
        n=0
        while [ $n -lt 3 ]; do
            eval "who=\${$(( (n + i) % 3 + 1 ))}"
            rate "$who" "$t"
            n=$((n + 1))
        done
    done
    i=$((i + 1))
done

echo "$("$java" -version 2>&1 | tail -1)"
echo "counts: tool and peer equal on $counted"
echo "$rounds interleaved rounds after a warm-up round on $cores cores, each agent alone; medians:"
printf '  %-22s %10s %14s %10s %10s\n' start "wall ms" "peak RSS MiB" "x bare" "RSS x bare"
for program in $programs_here; do
    bt=$(median "$tmp/$program-bare" 1) bm=$(median "$tmp/$program-bare" 2)
    for who in bare empty tool peer; do
        label="$program, $who"
        [ "$program" != libraries ] || label="zstd+sqlite, $who"
        awk -v l="$label" -v t="$(median "$tmp/$program-$who" 1)" -v m="$(median "$tmp/$program-$who" 2)" \
            -v bt="$bt" -v bm="$bm" 'BEGIN {
            printf "  %-22s %10.1f %14.1f %10.3f %10.3f\n", l, t / 1000, m / 1024, t / bt, m / bm }'
    done
done
for t in $threads; do
    awk -v t="$t" -v u="$(median "$tmp/rate-bare-$t")" -v o="$(median "$tmp/rate-tool-$t")" \
        -v p="$(median "$tmp/rate-peer-$t")" 'BEGIN {
        printf "  per call, %d thread%s, peer/unwrapped %6.3f  tool/unwrapped %6.3f\n", t, t == 1 ? "" : "s", p / u, o / u }'
done
