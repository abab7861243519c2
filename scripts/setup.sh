#!/bin/sh
# Installs what the build and the tests need on Debian 12 and does nothing
# when all of it is already there. As root it installs through apt; as any
# other user it names the missing packages and what happens without them.
set -eu
cd "$(dirname "$0")/.."

# The LLVM version the presets name (TOLVARIN_LLVM_SUFFIX, e.g. -14), and
# where the private roots of the foreign processors' JREs go (TOLVARIN_VM_ROOTS).
llvm=$(sed -n 's/.*"TOLVARIN_LLVM_SUFFIX": "-\([0-9][0-9]*\)".*/\1/p' CMakePresets.json | head -n 1)
[ -n "$llvm" ] || { echo "setup: no TOLVARIN_LLVM_SUFFIX in CMakePresets.json" >&2; exit 1; }
roots=$(sed -n 's/.*"TOLVARIN_VM_ROOTS": "\([^"]*\)".*/\1/p' CMakePresets.json | head -n 1)
[ -n "$roots" ] || { echo "setup: no TOLVARIN_VM_ROOTS in CMakePresets.json" >&2; exit 1; }

# need PACKAGE PROBE WHAT-HAPPENS-WITHOUT-IT
missing=""
need() {
    if ! sh -c "$2" >/dev/null 2>&1; then
        missing="$missing $1"
        without="${without:-}
  $1: $3"
    fi
}

need cmake                        'command -v cmake' \
     'nothing builds'
need g++                          'command -v g++' \
     'nothing builds'
need ninja-build                  'command -v ninja' \
     'nothing builds (the presets use Ninja)'
need googletest                   'test -f /usr/src/googletest/CMakeLists.txt' \
     'no test builds'
need openjdk-17-jdk-headless      'command -v javac && command -v jcmd && command -v jlink' \
     'no JNI headers, Java fixtures, jcmd or jlink: nothing builds'
need python3-jsonschema           '/usr/bin/python3 -c "import json, csv, html.parser, jsonschema"' \
     "the tests of the report's JSON, CSV and HTML forms fail"
need chromium                     'command -v chromium' \
     "the test of the report's page in a browser fails"
need binutils                     'command -v readelf && command -v nm' \
     'artifact.elf fails'
# g++-12-multilib and the i386 kernel headers, not the g++-multilib
# metapackage: g++-aarch64-linux-gnu conflicts with that one, and without
# linux-libc-dev:i386 a 32-bit <errno.h> finds no asm/errno.h.
need g++-12-multilib              'printf "#include <errno.h>\n#include <string>\nint main(){}\n" | g++ -m32 -x c++ - -o /dev/null' \
     'the linux-x86 preset does not build'
need linux-libc-dev:i386          'test -f /usr/include/i386-linux-gnu/asm/errno.h' \
     'the linux-x86 preset does not build (asm/errno.h)'
need patchelf                     'command -v patchelf' \
     'the private root of OpenJDK 8 and 11 is not made: the wrapping tool'"'"'s tests there are skipped'
need qemu-user                    'command -v qemu-aarch64' \
     'the tests of the linux-arm64 preset do not run'
# The Linux targets of the table of targets (cmake/targets.txt), one a line:
# PROCESSOR TRIPLE DEBIAN-ARCH MUSL EMULATOR (its first word; "-" for none).
linux_targets() {
    awk -F '|' '/^linux-/ { for (i = 1; i <= NF; ++i) gsub(/^[ \t]+|[ \t]+$/, "", $i)
                            split($5, emulator, " ")
                            print substr($1, 7), $3, $4, $7, emulator[1] }' cmake/targets.txt
}
# Those run under qemu: the cross GCC. Their JREs come in private roots, below.
# Each with musl where Debian has it (multiarch: musl-dev needs no libc6 of
# that architecture).
while read -r processor triple debian musl emulator; do
    case $emulator in
        qemu-*) need g++-$triple "command -v $triple-g++" "the linux-$processor preset does not build" ;;
    esac
    if [ "$musl" != - ]; then
        need musl-dev:$debian "test -f /usr/lib/$musl/musl-gcc.specs" \
             "musl.fake-vm of the linux-$processor preset is skipped"
    fi
done <<TARGETS
$(linux_targets)
TARGETS
# The rows of the table of VMs (cmake/vms.txt), each with its processor's
# Debian architecture (from the table of targets) after the processor:
# RELEASE PROCESSOR DEBIAN-ARCH VARIANT SUITE PACKAGE; its `libraries` rows
# as they are; its `jdk` rows as jdk RELEASE DEBIAN-ARCH SUITE PACKAGE....
vm_rows() {
    linux_targets | awk 'FNR == NR { debian[$1] = $3; next }
                         /^#/ || NF == 0 { next }
                         $1 == "libraries" { print; next }
                         $1 == "jdk" { $3 = debian[$3]; print; next }
                         { print $1, $2, debian[$2], $3, $4, $5 }' - cmake/vms.txt
}
# The host's own VMs.
while read -r release arch variant package; do
    need "$package" "test -f /usr/lib/jvm/java-$release-openjdk-$arch/lib/$variant/libjvm.so" \
         "the real-JVM tests on OpenJDK $release $arch $variant are skipped (failed under CI=true)"
done <<VMS
$(vm_rows | awk '$5 == "host" { print $1, $3, $4, $6 }')
VMS
need clang-$llvm                     "command -v clang++-$llvm" \
     'the macos-x86_64 and linux-x86_64-sanitize presets do not build'
need lld-$llvm                       "command -v ld64.lld-$llvm" \
     'the macos-x86_64 preset does not link'
need llvm-$llvm                      "command -v llvm-objdump-$llvm && command -v llvm-nm-$llvm" \
     'artifact.macho fails'
need llvm-$llvm-dev                  "test -f /usr/lib/llvm-$llvm/include/llvm/Object/MachO.h" \
     'the fake-VM tests of the macos-x86_64 preset do not build (their Mach-O loader)'
need libclang-rt-$llvm-dev           "ls /usr/lib/llvm-$llvm/lib/clang/*/lib/linux/libclang_rt.asan-x86_64.a" \
     'the linux-x86_64-sanitize preset does not link'
need clang-tidy-$llvm                "command -v clang-tidy-$llvm" \
     'the linux-x86_64 preset does not configure (lint test)'
need checksec                     'command -v checksec' \
     'artifact.elf fails (the hardening report)'
# Windows: MinGW-w64's headers (and, for the test programs, its import
# libraries), Wine to run the x86-64 and x86 DLLs' code, zip for the
# packages; clang, lld and LLVM's tools as above.
need mingw-w64-x86-64-dev         'test -f /usr/x86_64-w64-mingw32/include/windows.h' \
     'the windows-* presets do not build'
need mingw-w64-i686-dev           'test -f /usr/i686-w64-mingw32/lib/libucrt.a' \
     'the fake-VM tests of the windows-x86 preset do not build'
need wine64                       'test -x /usr/lib/wine/wine64' \
     'the fake-VM tests of the windows-x86_64 preset are skipped'
need wine32:i386                  'test -x /usr/lib/wine/wine' \
     'the fake-VM tests of the windows-x86 preset are skipped'
need zip                          'command -v zip' \
     'the windows-* presets do not pack, and the build-time layouts test is skipped (it makes its jars with it)'
need unzip                        'command -v unzip' \
     'the build-time layouts test is skipped and bench/sizes.sh fails (they read jars inside jars with it)'
need cppcheck                     'command -v cppcheck' \
     'the linux-x86_64 preset does not configure (lint test)'
# Maven and the plugins the wrapping tool's builds name, from Debian's
# repository of Maven artifacts (/usr/share/maven-repo), with JUnit (ASM:
# below, from the suite wrapper/asm.txt names).
need maven                        'command -v mvn' \
     'the Linux presets do not configure (Maven builds the wrapping tool)'
for plugin in compiler jar resources install clean javadoc; do
    need libmaven-$plugin-plugin-java "test -d /usr/share/maven-repo/org/apache/maven/plugins/maven-$plugin-plugin" \
         "the wrapping tool does not build (maven-$plugin-plugin)"
done
need libmaven-plugin-tools-java   'test -d /usr/share/maven-repo/org/apache/maven/plugins/maven-plugin-plugin' \
     'the wrapping tool'"'"'s Maven plugin does not build'
need libsurefire-java             'test -d /usr/share/maven-repo/org/apache/maven/plugins/maven-surefire-plugin' \
     'the wrapping tool'"'"'s unit tests do not run'
need junit5                       'test -d /usr/share/maven-repo/org/junit/jupiter/junit-jupiter' \
     'the wrapping tool'"'"'s unit tests do not build'
need libjna-java                  'test -f /usr/share/java/jna.jar' \
     'the wrapping tool'"'"'s tests on real libraries are skipped'
need libzstd-jni-java             'test -f /usr/share/java/zstd-jni.jar' \
     'the wrapping tool'"'"'s tests on real libraries are skipped'
need libxerial-sqlite-jdbc-java   'test -f /usr/share/java/sqlite-jdbc.jar' \
     'the wrapping tool'"'"'s tests on real libraries are skipped'
# JNR-FFI (with jffi and its x86 assembler), which binds the natives of the
# classes it generates by name, through RegisterNatives.
need libjnr-ffi-java              'test -f /usr/share/java/jnr-ffi.jar' \
     'the wrapping tool'"'"'s tests on real libraries are skipped'
need libjffi-java                 'test -f /usr/share/java/jffi.jar' \
     'the wrapping tool'"'"'s tests on real libraries are skipped'
need libjffi-jni                  'ls /usr/lib/*/jni/libjffi-*.so' \
     'the wrapping tool'"'"'s tests on real libraries are skipped'
need libjnr-x86asm-java           'test -f /usr/share/java/jnr-x86asm.jar' \
     'the wrapping tool'"'"'s tests on real libraries are skipped'
# HDF5's and VTK's Java bindings, the two large libraries of natives (about
# 1,200 in two classes, and 47,000 in 2,700): their jars and JNI libraries
# (VTK's bring Qt's libraries with them, about 50 packages).
need libhdf5-java                 'test -f /usr/share/java/jarhdf5.jar' \
     'the wrapping tool'"'"'s tests on HDF5 are skipped, and bench/libraries.sh leaves it out'
need libhdf5-jni                  'ls /usr/lib/*/jni/libhdf5_java.so' \
     'the wrapping tool'"'"'s tests on HDF5 are skipped, and bench/libraries.sh leaves it out'
need libvtk9-java                 'test -f /usr/share/java/vtk9.jar && ls -d /usr/lib/*/java/vtk-Linux-*' \
     'the wrapping tool'"'"'s tests on VTK are skipped, and bench/libraries.sh leaves it out'
# Tomcat 10 for the web applications' tests: the server's files and its
# manager only, never the service (tomcat10), which the tests do not use:
# each starts a Tomcat of its own.
need tomcat10-common              'test -f /usr/share/tomcat10/bin/bootstrap.jar' \
     'the wrapping tool'"'"'s tests in a servlet container are skipped'
need tomcat10-admin               'test -f /usr/share/tomcat10-admin/manager/WEB-INF/web.xml' \
     'the wrapping tool'"'"'s tests in a servlet container are skipped'

# The private roots of the table of VMs (cmake/vms.txt), one a line: NAME
# DEBIAN-ARCH SUITE PACKAGE... (SUITE "-": Debian 12's, from this machine's
# own sources), each with its suite's C libraries; the JDKs' root of a suite
# and processor is NAME-jdk.
roots_of_table() {
    vm_rows | awk '
         $1 == "libraries" { libs[$2] = $3; for (i = 4; i <= NF; ++i) libs[$2] = libs[$2] " " $i; next }
         $1 == "jdk" { name = $4 "-" $3 "-jdk"
                       if (!(name in arch)) { order[++n] = name; arch[name] = $3; suite[name] = $4 }
                       for (i = 5; i <= NF; ++i) packages[name] = packages[name] " " $i
                       next }
         $5 == "host" { next }
         { name = $5 == "bookworm" ? $3 : $5 "-" $3
           if (!(name in arch)) { order[++n] = name; arch[name] = $3; suite[name] = $5 }
           if (index(" " packages[name] " ", " " $6 " ") == 0) packages[name] = packages[name] " " $6 }
         END { for (i = 1; i <= n; ++i) { r = order[i]
                   print r, arch[r], suite[r] == "bookworm" ? "-" : suite[r], libs[suite[r]] packages[r] } }'
}

# Each root unpacked, never installed, so the host's libc6 and java stay as
# they are whatever the mirror's versions of that architecture
# (scripts/vm-root.sh).
make_roots() {
    roots_of_table | while read -r name arch suite packages; do
        # shellcheck disable=SC2086
        if ! sh scripts/vm-root.sh "$arch" "$roots/$name" "$suite" $packages; then
            echo "setup: no private root $roots/$name: the real-JVM tests on its VMs are skipped (failed under CI=true)" >&2
        fi
    done
    # The ASM of the wrapping tool's unit tests (wrapper/asm.txt), a package
    # of another suite: its root holds only that package's files.
    awk '/^[0-9]/ { print $2, $3 }' wrapper/asm.txt | while read -r suite package; do
        sh scripts/vm-root.sh "$(dpkg --print-architecture)" "$roots/$suite-$package" "$suite" "$package" ||
            echo "setup: no private root $roots/$suite-$package: the wrapping tool does not build (ASM)" >&2
    done
    # Surefire 3, for the Maven plugin's tests of Surefire's channel off the
    # forked VM's standard output (forkNode), which Debian 12's 2.22.3 lacks:
    # a later suite's package, only its files.
    sh scripts/vm-root.sh "$(dpkg --print-architecture)" "$roots/unstable-libsurefire-java" unstable libsurefire-java ||
        echo "setup: no private root $roots/unstable-libsurefire-java: the Maven plugin's tests with Surefire 3 are skipped (failed under CI=true)" >&2
    # Byte Buddy, for the peer agent of bench/peer.sh: the newest release
    # that reads the class files of the JDKs the benchmarks run (Debian 12's
    # 1.12 does not read Java 25's), a later suite's package, only its files.
    sh scripts/vm-root.sh "$(dpkg --print-architecture)" "$roots/unstable-libbyte-buddy-java" unstable libbyte-buddy-java ||
        echo "setup: no private root $roots/unstable-libbyte-buddy-java: bench/peer.sh and its smoke test are skipped" >&2
    # The files several roots have in common (the same package's libraries
    # in two suites, and the like), kept once: hard links, whatever their
    # time stamps (util-linux's hardlink).
    [ ! -d "$roots" ] || hardlink --quiet --ignore-time "$roots"
}

if [ -z "$missing" ]; then
    make_roots
    exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
    echo "setup: missing packages:$missing" >&2
    echo "setup: without them:$without" >&2
    echo "setup: as root, run: sh $0" >&2
    mkdir -p "$roots" 2>/dev/null && [ -w "$roots" ] && make_roots
    exit 0
fi

for arch in $(echo "$missing" | tr ' ' '\n' | sed -n 's/.*:\(.*\)/\1/p' | sort -u); do
    [ "$arch" = "$(dpkg --print-architecture)" ] ||
        dpkg --print-foreign-architectures | grep -qx "$arch" || dpkg --add-architecture "$arch"
done
export DEBIAN_FRONTEND=noninteractive
apt-get update -q
# shellcheck disable=SC2086
apt-get install -q -y --no-install-recommends $missing
# The foreign JREs must not take over the java command on PATH.
native=/usr/lib/jvm/java-17-openjdk-$(dpkg --print-architecture)/bin/java
if [ -x "$native" ] && [ "$(readlink -f /usr/bin/java)" != "$(readlink -f "$native")" ]; then
    update-alternatives --set java "$native"
fi
make_roots
