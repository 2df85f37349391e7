#!/usr/bin/env bash
# Runs every test suite against an existing build and closes with the failed
# suites and their failed tests, so that the end of the output names them.
# The vitest suites are the projects of vitest.config.ts, one each.
set -uo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
export VELVOR_BUILD_DIR=$PWD/$build

logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
passed=0
failed=0
failures=()
suite() {
  local name=$1
  shift
  echo "=== $name"
  local log=$logs/$((passed + failed)).log
  if "$@" 2>&1 | tee "$log"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "=== $name FAILED"
    failures+=("$name" "$(failedTests "$log")")
  fi
}

# What names a suite's failures, without colours: vitest's FAIL lines with the
# error under each, ctest's summary lines, or else the suite's last lines.
failedTests() {
  local plain named
  plain=$(sed 's/\x1b\[[0-9;]*m//g' "$1")
  named=$(awk '
    /^ *FAIL / && !seen[$0]++ { print; next_error = 1; next }
    next_error && NF { print "    " $0; next_error = 0 }
    /^[ \t]*[0-9]+ - .*\(.*\)$/ && !seen[$0]++ { print }' <<<"$plain" | head -n 24)
  if [[ -n $named ]]; then echo "$named"; else tail -n 8 <<<"$plain"; fi
}

suite "host and tool tests (ctest)" ctest --test-dir "$build" --output-on-failure -j2
suite "page unit tests" npx vitest run --project unit
suite "page GPU tests (chromium)" npx vitest run --project gpu
suite "page start-up tests (chromium)" npx vitest run --project playback
suite "host end-to-end tests (xvfb)" \
  xvfb-run -a -s "-screen 0 480x270x24" npx vitest run --project host
suite "show picture checks (chromium)" npx vitest run --project show pictures
suite "web page tests (chromium, firefox-esr; xvfb)" \
  xvfb-run -a -s "-screen 0 480x270x24" npx vitest run --project web
suite "video tests (chromium, ffmpeg)" npx vitest run --project video
suite "show end-to-end tests (xvfb)" \
  xvfb-run -a -s "-screen 0 480x270x24" npx vitest run --project show showHost

for ((i = 0; i < ${#failures[@]}; i += 2)); do
  echo "=== failed: ${failures[i]}"
  [[ -n ${failures[i + 1]} ]] && echo "${failures[i + 1]}"
done
echo "suites: $passed passed, $failed failed"
((failed == 0))
