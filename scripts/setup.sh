#!/bin/sh
# Installs what the build and the tests need on Debian 12 and does nothing
# when all of it is already there. As root it installs through apt; as any
# other user it names the missing packages and what will be skipped.
set -eu

# package  probe-command  what-needs-it
missing=""
need() {
    if ! sh -c "$2" >/dev/null 2>&1; then
        missing="$missing $1"
        skipped="${skipped:-}
  $1: $3"
    fi
}

need cmake                        'command -v cmake'                         'every build'
need g++                          'command -v g++'                           'every build'
need ninja-build                'command -v ninja'                         'every build (the presets use Ninja)'
need googletest                   'test -f /usr/src/googletest/CMakeLists.txt' 'all tests'
need openjdk-17-jdk-headless      'command -v javac && command -v jcmd && command -v jlink' 'real-JVM tests and Java fixtures'
need binutils                     'command -v readelf && command -v nm'      'the linux artifact checks'
need g++-multilib                 'echo "int main(){}" | g++ -m32 -x c++ - -o /dev/null' 'the linux-x86 preset'
need openjdk-17-jre-headless:i386 'test -x /usr/lib/jvm/java-17-openjdk-i386/bin/java' 'real-JVM tests of the linux-x86 build'
need openjdk-17-jre-zero          'test -f /usr/lib/jvm/java-17-openjdk-amd64/lib/zero/libjvm.so' 'the Zero VM runs'
need clang-14                     'command -v clang++-14'                    'the macos-x86_64 cross build and the sanitizer preset'
need lld-14                       'command -v ld64.lld-14'                   'the macos-x86_64 cross build'
need llvm-14                      'command -v llvm-objdump-14 && command -v llvm-nm-14' 'the macos-x86_64 artifact check'
need libclang-rt-14-dev           'ls /usr/lib/llvm-14/lib/clang/*/lib/linux/libclang_rt.asan-x86_64.a' 'the sanitizer preset'
need clang-tidy-14                'command -v clang-tidy-14'                 'the lint test'
need cppcheck                     'command -v cppcheck'                      'the lint test'
need libasm-java                  'test -f /usr/share/java/asm.jar'          'the native-wrapping example'
need time                         'test -x /usr/bin/time'                    'the start-up benchmark'

[ -z "$missing" ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
    echo "setup: missing packages:$missing" >&2
    echo "setup: without them these are skipped:$skipped" >&2
    echo "setup: as root, run: $0" >&2
    exit 0
fi

case "$missing" in
    *:i386*)
        dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386 ;;
esac
export DEBIAN_FRONTEND=noninteractive
apt-get update -q
# shellcheck disable=SC2086
apt-get install -q -y --no-install-recommends $missing
