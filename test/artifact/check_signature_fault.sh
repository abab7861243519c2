#!/bin/sh
# The signature check must refuse a copy of the library with one byte of its
# code changed (the first letter of "starting simple agent", in each slice of
# a universal file), naming the page.
# Usage: check_signature_fault.sh CHECK LIBRARY SCRATCH-DIR
set -eu
check=$1 library=$2 scratch=$3
mkdir -p "$scratch"
copy=$scratch/one-byte-changed.so
cp "$library" "$copy"
at=$(grep -obUa "starting simple agent" "$copy" | cut -d: -f1)
for offset in $at; do
    printf 'S' | dd of="$copy" bs=1 seek="$offset" conv=notrunc 2>/dev/null
done
"$check" "$library" >/dev/null
if out=$("$check" "$copy" 2>&1); then
    echo "the signature check passed a library with the bytes at" $at "changed: $out" >&2
    exit 1
fi
echo "$out"
case $out in
    *"SHA-256 hash does not match"*) ;;
    *) echo "refused for another reason" >&2; exit 1 ;;
esac
