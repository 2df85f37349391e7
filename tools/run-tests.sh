#!/usr/bin/env bash
# Runs every test suite against an existing build and prints one closing line.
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
suite "page unit tests" npx vitest run
suite "page GPU tests (chromium)" npx vitest run --config tests/e2e/vitest.gpu.config.ts
suite "page start-up tests (chromium)" npx vitest run --config tests/e2e/playback/vitest.config.ts
suite "host end-to-end tests (xvfb)" \
  xvfb-run -a -s "-screen 0 480x270x24" npx vitest run --config tests/e2e/vitest.host.config.ts
suite "show picture checks (chromium)" npx vitest run --config tests/e2e/show/vitest.config.ts pictures
suite "web page tests (chromium)" npx vitest run --config tests/e2e/web/vitest.config.ts
suite "video tests (chromium, ffmpeg)" npx vitest run --config tests/e2e/video/vitest.config.ts
suite "show end-to-end tests (xvfb)" \
  xvfb-run -a -s "-screen 0 480x270x24" npx vitest run --config tests/e2e/show/vitest.config.ts showHost

echo "suites: $passed passed, $failed failed"
((failed == 0))
