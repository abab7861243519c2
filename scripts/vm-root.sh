#!/bin/sh
# vm-root.sh ARCH ROOT [SUITE PACKAGE...]: makes ROOT a private root of
# Debian's OpenJDK 17 for the Debian architecture ARCH (armhf, ppc64el,
# s390x, ...), its server and Zero VMs and the C libraries they need, all
# that processor's own packages, to be run with qemu-<cpu> -L ROOT; or, with
# SUITE, of those PACKAGES from that suite of Debian's archive (unstable's
# OpenJDK 8 and 11, say; SUITE "-": this machine's own sources). Nothing of the host is changed: apt runs with a
# state, a cache and (for a SUITE) a list of sources of its own under
# ROOT.tmp, and the packages are only unpacked (dpkg-deb -x), never
# installed. Each JRE of a root of the host's own processor also gets
# ROOT/bin/java-<release>, which runs that VM natively on the root's own C
# library (its launcher's copy with the root's loader as its interpreter).
# Does nothing if ROOT is complete. scripts/setup.sh runs it; any user who
# can write ROOT can.
set -eu
arch=$1
root=$2
suite=${3:-}
packages="libc6 libc-bin libgcc-s1 gcc-12-base libstdc++6 zlib1g libffi8 libatomic1
          openjdk-17-jre-headless openjdk-17-jre-zero"
if [ -n "$suite" ]; then
    shift 3
    packages="$*"
    [ "$suite" != "-" ] || suite=""
fi

# A 32-bit VM under qemu-user gets a host folder's 64-bit directory offsets,
# which its C library's readdir() refuses (EOVERFLOW: "Value too large for
# defined data type"; a 32-bit process on the kernel gets 32-bit ones). Of
# its own folders the VM lists one, the Flight Recorder's settings (lib/jfr),
# so for armhf that one is a small tmpfs with the same files, mounted again
# after each boot. Mounting takes root; without it the Flight Recorder cannot
# start in that VM.
small_offsets() {
    [ "$arch" = armhf ] || return 0
    for dir in "$root"/usr/lib/jvm/java-17-openjdk-*/lib/jfr; do
        [ -d "$dir" ] || continue
        mountpoint -q "$dir" && continue
        [ -d "$dir.files" ] || cp -a "$dir" "$dir.files"
        if mount -t tmpfs -o size=1m,mode=755 tmpfs "$dir" 2>/dev/null; then
            cp -a "$dir.files/." "$dir/"
        else
            echo "vm-root: cannot mount a tmpfs on $dir (root only): the Flight Recorder of that VM cannot start under qemu" >&2
        fi
    done
}
unmount() {
    for dir in "$root"/usr/lib/jvm/*/lib/jfr; do
        if [ -d "$dir" ] && mountpoint -q "$dir"; then umount "$dir"; fi
    done
}

# A root of the host's processor (or i386 on amd64) runs natively: a copy of each launcher
# whose interpreter is the root's loader (the launcher finds its home
# through /proc/self/exe, so it cannot be started through the loader), and
# the root's libraries before the caller's LD_LIBRARY_PATH. Made on every
# run, so that a change here reaches roots made before.
launchers() {
    host=$(dpkg --print-architecture)
    [ "$arch" = "$host" ] || { [ "$arch" = i386 ] && [ "$host" = amd64 ]; } || return 0
    ls "$root"/usr/lib/*/libc.so.6 >/dev/null 2>&1 || return 0  # no JRE: a root of other packages
    loader=$(ls "$root"/usr/lib/*/ld-linux*.so.* "$root"/usr/lib64/ld-linux*.so.* 2>/dev/null | head -n 1)
    triple=$(basename "$(dirname "$(ls "$root"/usr/lib/*/libc.so.6 | head -n 1)")")
    mkdir -p "$root/bin"
    for home in "$root"/usr/lib/jvm/java-*-openjdk-"$arch"; do
        [ -L "$home" ] && continue  # java-1.11.0-openjdk-amd64 and the like
        launcher=$home/bin/java
        [ -f "$home/jre/bin/java" ] && launcher=$home/jre/bin/java  # Java 8
        [ -f "$launcher" ] || continue
        release=$(basename "$home" | sed 's|^java-\([0-9]*\)-openjdk.*|\1|')
        # Each made beside and renamed into place, so that a VM or a shell of
        # a test run going on meanwhile keeps the file it has open.
        cp "$launcher" "$launcher.rooted.new"
        patchelf --set-interpreter "$(readlink -f "$loader")" "$launcher.rooted.new"
        mv -f "$launcher.rooted.new" "$launcher.rooted"
        printf '#!/bin/sh\n# OpenJDK %s of this root, on its own C library.\nLD_LIBRARY_PATH=%s${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH} exec %s "$@"\n' \
            "$release" "$root/usr/lib/$triple:$root/usr/lib" "$launcher.rooted" >"$root/bin/java-$release.new"
        chmod +x "$root/bin/java-$release.new"
        mv -f "$root/bin/java-$release.new" "$root/bin/java-$release"
        jdk_programs "$home" "$(readlink -f "$loader")" "$root/usr/lib/$triple:$root/usr/lib"
    done
}

# A JDK's programs (javac, java, jlink...) run natively as they are, each
# with the root's loader as its interpreter and the root's libraries in its
# run path (DT_RPATH, which the libraries it loads search too): so Maven can
# take the JDK as its JAVA_HOME, and the processes it starts (a forked VM, a
# shell) get no LD_LIBRARY_PATH of another C library. Only a JDK's: a JRE's
# VM runs through bin/java-<release>.
jdk_programs() {
    [ -f "$1/bin/javac" ] || return 0
    for program in "$1"/bin/* "$1"/jre/bin/*; do
        case $program in *.rooted | *.rooted.new) continue ;; esac
        [ -f "$program" ] && [ ! -L "$program" ] && [ "$(head -c 4 "$program")" = "$(printf '\177ELF')" ] || continue
        [ "$(patchelf --print-interpreter "$program" 2>/dev/null)" = "$2" ] && continue
        patchelf --set-interpreter "$2" --force-rpath --set-rpath "$(patchelf --print-rpath "$program"):$3" "$program"
    done
}

# What no VM of the tests opens, removed from the root (on every run, so
# that roots made before lose it too): documentation and translations, the
# class-data archives for uncompressed object pointers and compact object
# headers (only a heap over 32 GB or -XX:+UseCompactObjectHeaders maps
# them; classes.jsa stays), and glibc's iconv modules (the VMs map only
# gconv-modules.cache).
strip_root() {
    rm -rf "$root/usr/share/doc" "$root/usr/share/man" "$root/usr/share/locale" "$root/usr/share/lintian"
    find "$root/usr/lib" -path '*/lib/*/classes_*.jsa' -type f -delete 2>/dev/null || true
    find "$root/usr/lib" -path '*/gconv/*.so' -type f -delete 2>/dev/null || true
}

# The root records what it was made of; another list makes it again.
list=$(echo $suite $packages)
if [ -f "$root/.complete" ] && [ "$(cat "$root/.complete")" = "$list" ]; then
    strip_root
    small_offsets
    launchers
    exit 0
fi
work=$root.tmp
unmount
rm -rf "$root" "$work"
mkdir -p "$work/state/lists/partial" "$work/cache/archives/partial" "$work/debs" "$root"
: >"$work/state/status"
apt_options="-q -o APT::Architecture=$arch -o APT::Architectures::=$arch
             -o Dir::State=$work/state -o Dir::State::status=$work/state/status
             -o Dir::Cache=$work/cache"
if [ -n "$suite" ]; then
    # The host's mirror, another suite.
    mirror=$(sed -n 's/^URIs: *\([^ ]*\).*/\1/p' /etc/apt/sources.list.d/debian.sources 2>/dev/null | head -n 1)
    [ -n "$mirror" ] || mirror=$(sed -n 's/^deb  *\(\[[^]]*\] *\)\{0,1\}\([^ ]*\) .*/\2/p' /etc/apt/sources.list 2>/dev/null | head -n 1)
    mkdir -p "$work/sources"
    echo "deb [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] ${mirror:-http://deb.debian.org/debian} $suite main" \
        >"$work/sources/sources.list"
    apt_options="$apt_options -o Dir::Etc::SourceList=$work/sources/sources.list -o Dir::Etc::SourceParts=$work/sources/none"
fi
# shellcheck disable=SC2086
apt-get $apt_options update >"$work/update.log" 2>&1 || { cat "$work/update.log" >&2; exit 1; }
# shellcheck disable=SC2086
(cd "$work/debs" && apt-get $apt_options download $packages >"$work/download.log" 2>&1) ||
    { cat "$work/download.log" >&2; exit 1; }
for deb in "$work"/debs/*.deb; do
    dpkg-deb -x "$deb" "$root"
done

# Merge /lib into /usr/lib as Debian 12 does, so that the loader's paths and
# the libraries' own meet in one place.
for dir in lib lib64 lib32; do
    if [ -d "$root/$dir" ] && [ ! -L "$root/$dir" ]; then
        mkdir -p "$root/usr/$dir"
        cp -a "$root/$dir/." "$root/usr/$dir/"
        rm -rf "${root:?}/$dir"
    fi
    [ -d "$root/usr/$dir" ] && ln -s "usr/$dir" "$root/$dir"
done
# Every absolute symlink made relative inside the root: else the kernel
# follows it into the host's own files.
find "$root" -type l | while read -r link; do
    target=$(readlink "$link")
    case "$target" in
        /*)
            dir=$(dirname "$link")
            rel=$(realpath -m --relative-to="$dir" "$root$target")
            ln -sfn "$rel" "$link" ;;
    esac
done
# (The JRE's links into /etc/java-17-openjdk now stay inside the root; those
# into /etc/ssl find nothing there, and a VM starts without them.)
rm -rf "$work"
strip_root
small_offsets
launchers
# Debian's Zero archives (CDS) were dumped against another lib/modules: each
# start would warn on standard output. Dumped again here, for the roots that
# run natively.
for home in "$root"/usr/lib/jvm/java-*-openjdk-"$arch"; do
    release=$(basename "$home" | sed 's|^java-\([0-9]*\)-openjdk.*|\1|')
    if [ ! -L "$home" ] && [ -f "$home/lib/zero/libjvm.so" ] && [ -x "$root/bin/java-$release" ]; then
        "$root/bin/java-$release" -zero -Xshare:dump >/dev/null 2>&1 ||
            echo "vm-root: could not dump the Zero archive of $home again: its starts warn" >&2
    fi
done
echo "$list" >"$root/.complete"
