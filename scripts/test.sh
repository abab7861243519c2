#!/bin/sh
# The test command: installs what is missing (scripts/setup.sh), then runs the
# workflow of every preset in turn, and ends with a line per preset. Exits
# non-zero if any workflow failed. A new preset is added to PRESETS alone.
set -u
cd "$(dirname "$0")/.."

PRESETS="linux-x86_64 linux-x86 linux-x86_64-sanitize linux-arm64 linux-armhf linux-ppc64le linux-s390x
         linux-riscv64 macos-x86_64 macos-arm64 macos-universal windows-x86_64 windows-x86 windows-arm64"

sh scripts/setup.sh || exit 1
summary=""
failed=0
for preset in $PRESETS; do
    log=build/$preset.workflow.log
    mkdir -p build
    start=$(date +%s)
    { cmake --workflow --preset "$preset" 2>&1; echo $? >"$log.rc"; } | tee "$log"
    if [ "$(cat "$log.rc")" = 0 ]; then
        result=passed
    else
        result=FAILED
        failed=1
    fi
    took=$(( $(date +%s) - start ))
    counts=$(grep -E '^[0-9]+% tests passed' "$log" | tail -1)
    skipped=$(grep -cE '\*\*\*Skipped|Not Run' "$log")
    summary="$summary
$(printf '%-24s %s: %s, %s skipped, %s s' "$preset" "$result" "${counts:-no tests run}" "$skipped" "$took")"
done
echo
echo "workflows:$summary"
exit $failed
