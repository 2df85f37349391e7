#!/usr/bin/env bash
# The build-time revision: a checkout's commit, a given revision, and the
# fallback when the sources are no checkout.
set -euo pipefail
source_dir=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
revision() {  # <source dir> [revision]
  cmake -DSOURCE_DIR="$1" -DOUTPUT="$scratch/buildInfo.cpp" -DVERSION=1.2.3 -DREVISION="${2:-}" \
    -P "$source_dir/cmake/buildInfo.cmake"
  grep -q 'buildVersion() { return "1.2.3"; }' "$scratch/buildInfo.cpp" || { echo "FAIL: no version" >&2; exit 1; }
  sed -n 's/.*sourceRevision() { return "\(.*\)"; }.*/\1/p' "$scratch/buildInfo.cpp"
}
check() {  # <what> <got> <pattern>
  [[ $2 =~ $3 ]] || { echo "FAIL: $1: got '$2'" >&2; exit 1; }
}
mkdir "$scratch/export"
check "no checkout" "$(revision "$scratch/export")" '^$'
check "given revision" "$(revision "$scratch/export" 'v0.1.0-7-g1234abcd')" '^v0\.1\.0-7-g1234abcd$'
check "given revision with quotes" "$(revision "$scratch/export" 'a"b\c')" '^abc$'
git init -q "$scratch/checkout"
git -C "$scratch/checkout" -c user.name=t -c user.email=t@t commit -q --allow-empty -m one
commit=$(git -C "$scratch/checkout" rev-parse --short=12 HEAD)
check "checkout" "$(revision "$scratch/checkout")" "^$commit\$"
echo ok
