#!/bin/sh
# relative_paths.sh SOURCE-DIR BUILD-DIR COMMAND ARGUMENT...: runs the command
# (a compile or link, from BUILD-DIR, as Ninja runs them) with the two
# folders' absolute paths in its arguments made relative to BUILD-DIR, so
# that what a compiler or linker records of its command line (clang's
# CodeView build information, lld's PDB) is the same for every checkout.
source=$1
build=$2
shift 2
up=$(realpath -m --relative-to="$build" "$source")
count=$#
while [ "$count" -gt 0 ]; do
    arg=$1
    shift
    case $arg in
        *"$build"* | *"$source"*)
            arg=$(printf '%s\n' "$arg" | sed -e "s#$build/##g" -e "s#$build\$#.#" -e "s#$source/#$up/#g" -e "s#$source\$#$up#") ;;
    esac
    set -- "$@" "$arg"
    count=$((count - 1))
done
exec "$@"
