#!/usr/bin/env bash
# run_fuzzer.sh FUZZER WORK_CORPUS SEEDS [libFuzzer options...]
# One bounded run from the seeds into a fresh work corpus; the exit status is
# libFuzzer's, nonzero on any finding. stdout (the reader's chatter) is
# dropped. Of stderr, the per-input progress lines, the suggested dictionary
# and ASan's notes on refused huge blocks are left out; the start, the final
# coverage and statistics, and any report of a finding are kept.
set -uo pipefail
fuzzer=$1 work=$2 seeds=$3
shift 3
rm -rf "$work"
mkdir -p "$work"
"$fuzzer" "$@" "$work" "$seeds" 2>&1 >/dev/null |
  awk '/^###### Recommended dictionary/ { skip = 1 }
       !skip && !/^#[0-9]+\t(NEW|REDUCE|pulse)/ && !/AddressSanitizer failed to allocate/
       /^###### End of recommended dictionary/ { skip = 0 }'
status=${PIPESTATUS[0]}
echo "fuzz run exit status: $status"
exit "$status"
