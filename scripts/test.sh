#!/bin/sh
# The test command: installs what is missing (scripts/setup.sh), then runs
# every workflow preset of CMakePresets.json in turn (or those PRESETS names,
# a subset), and ends with a line per preset. Exits non-zero if any workflow
# failed.
set -u
cd "$(dirname "$0")/.."

PRESETS=${PRESETS:-$(cmake --workflow --list-presets | sed -n 's/^  "\([^"]*\)".*/\1/p')}
if [ -z "$PRESETS" ]; then
    echo "test: cmake --workflow --list-presets lists no preset" >&2
    exit 1
fi

# As many tests at once as this process may use processors (nproc follows
# taskset and a container's CPU set), unless told; the builds follow it too.
CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL:-$(nproc)}
export CTEST_PARALLEL_LEVEL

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
