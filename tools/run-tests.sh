#!/usr/bin/env bash
# Runs every test suite against an existing build and prints one closing line.
# The vitest suites are the projects of vitest.config.ts, one each.
set -uo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
export VELVOR_BUILD_DIR=$PWD/$build

passed=0
failed=0
suite() {
  local name=$1
  shift
  echo "=== $name"
  if "$@"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "=== $name FAILED"
  fi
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

echo "suites: $passed passed, $failed failed"
((failed == 0))
