# What the benchmark scripts share; sourced by them (. "$(dirname "$0")/common.sh").

# need FILE...: every FILE is there, else the build is missing: says which
# (an empty one is the native-wrapper jar a glob did not find) and exits 2.
need() {
    for file in "$@"; do
        if [ ! -f "$file" ]; then
            echo "bench: no ${file:-native-wrapper jar}; build first: cmake --workflow --preset linux-x86_64" >&2
            exit 2
        fi
    done
}

# median FILE [COLUMN]: the median of the numbers in FILE's COLUMN (1), a
# line each.
median() {
    sort -n -k"${2:-1}","${2:-1}" "$1" |
        awk -v c="${2:-1}" '{v[NR] = $c} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'
}

# jdk_tools: javac and jar, of the JDK whose java is $java: beside it, or
# beside what it links to (a JDK 8's bin/java is its jre/bin/java); for a
# JRE alone (a private root's, as OpenJDK 26's), the PATH's, whose class
# files every later VM reads.
jdk_tools() {
    javac=$(dirname "$(command -v "$java")")/javac
    [ -x "$javac" ] || javac=$(dirname "$(readlink -f "$(command -v "$java")")")/javac
    [ -x "$javac" ] || javac=$(command -v javac)
    jar=$(dirname "$javac")/jar
}
