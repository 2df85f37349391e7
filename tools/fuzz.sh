#!/usr/bin/env bash
# Runs the host's fuzz target (tests/fuzz/) from its seeds. What it learns is
# kept in <build>/fuzz/corpus for the next run; an input that breaks the host
# is written to <build>/fuzz/findings/. Arguments after the build folder go to
# libFuzzer (inputs reach 68 KiB, past the dispatcher's 64 KiB cap, unless
# -max_len says otherwise), for example:
#   tools/fuzz.sh build -runs=100000           a bounded run, as the test run does
#   tools/fuzz.sh build -max_total_time=3600   an hour
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
shift || true
mkdir -p "$build/fuzz/corpus" "$build/fuzz/findings"
exec "$build/fuzz/host_fuzz" -dict=tests/fuzz/host.dict -artifact_prefix="$build/fuzz/findings/" \
  -print_final_stats=1 -max_len=69632 "$@" "$build/fuzz/corpus" tests/fuzz/seeds
