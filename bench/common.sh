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

# jdk_tools: javac and jar, of the JDK whose java is $java.
jdk_tools() {
    javac=$(dirname "$(readlink -f "$(command -v "$java")")")/javac
    jar=$(dirname "$javac")/jar
}
