#!/usr/bin/env bash
# Runs a build's tests (ctest DIR ARGS...), and once more the ones that failed, alone with
# the same arguments. A test that passes only the second time is named in DIR/flaky-tests.log
# and in a banner at the end of the run, so that it is looked into; one that fails twice
# fails the run. The suite starts dozens of private JACK servers and programs side by side
# on a shared machine, where a test's first run can meet a moment no player's machine has.
set -uo pipefail
dir=$1
shift
ctest --test-dir "$dir" "$@" && exit 0
failed=$dir/Testing/Temporary/LastTestsFailed.log
if [ ! -s "$failed" ]; then
    exit 1 # ctest itself failed: no test to run again
fi
first=$(sed 's/^[0-9]*://' "$failed")
echo "== running again the tests that failed in $dir:"
echo "$first" | sed 's/^/   /'
ctest --test-dir "$dir" "$@" --rerun-failed -j 1 || exit 1
{
    echo "Passed only when run again ($(date -u +%Y-%m-%dT%H:%M:%SZ)):"
    echo "$first" | sed 's/^/  /'
} | tee -a "$dir/flaky-tests.log" | sed 's/^/!! /'
exit 0
