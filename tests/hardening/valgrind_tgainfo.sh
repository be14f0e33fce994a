#!/usr/bin/env bash
# valgrind_tgainfo.sh TGAINFO FIXTURE_DIR SHARD SHARDS
# Runs the inspector under memcheck on every SHARDS-th fixture starting at
# SHARD, twice: chatty with a PNG written, and silent in file order (the ID
# field is then skipped, not read). Valid fixtures must load (exit 0), the
# bad_* ones must be refused (exit 1); any memcheck error or definitely lost
# block gives exit 99 and fails the test.
set -uo pipefail
tgainfo=$1 dir=$2 shard=$3 shards=$4
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

failures=0 checked=0 index=0
for file in "$dir"/*.tga; do
  index=$((index + 1))
  (( (index - 1) % shards == shard )) || continue
  name=$(basename "$file" .tga)
  want=0
  [[ $name == bad_* ]] && want=1
  for mode in "-v 3 -o $out/$name.png" "-v 0 --no-flip"; do
    # shellcheck disable=SC2086
    valgrind --error-exitcode=99 --errors-for-leak-kinds=definite --leak-check=full -q \
      "$tgainfo" "$file" $mode >"$out/stdout" 2>"$out/stderr"
    status=$?
    checked=$((checked + 1))
    if ((status != want)); then
      failures=$((failures + 1))
      echo "FAIL $name ($mode): exit $status, expected $want"
      tail -n 30 "$out/stderr"
    fi
  done
done
((checked > 0)) || { echo "no fixtures in $dir for shard $shard"; exit 1; }
echo "$((checked - failures)) passed, $failures failed"
((failures == 0))
