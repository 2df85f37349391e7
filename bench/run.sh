#!/usr/bin/env bash
# Host benchmarks: store decompression and start-up against a bare view; then
# the show's baseline table (bench/README.md).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
"$build/bench/page-store-bench"
xvfb-run -a -s "-screen 0 1280x720x24" node bench/startup.mjs "$build"
xvfb-run -a -s "-screen 0 480x270x24" node bench/baseline.mjs "$build"
