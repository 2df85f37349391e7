#!/usr/bin/env bash
# Builds the Debian package from the build folder into a scratch folder and
# checks it: the files it installs, its dependencies, its desktop entry, and
# that the executable it carries runs.
set -euo pipefail
build=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log" >&2; fail "cpack failed"; }
package=$(ls "$scratch"/out/velvor_*_amd64.deb)
echo "package: $(basename "$package"), $(stat -c %s "$package") bytes"

# Exactly these files (directories aside).
expected="./usr/bin/velvor
./usr/share/applications/velvor.desktop
./usr/share/doc/velvor/astrolyt.LICENSE.txt"
for size in 16 24 32 48 64 256; do
  expected+=$'\n'"./usr/share/icons/hicolor/${size}x${size}/apps/velvor.png"
done
files=$(dpkg-deb -c "$package" | awk '$1 !~ /^d/ { print $6 }' | sort)
[[ $files == "$(sort <<<"$expected")" ]] || fail "file list differs:"$'\n'"$files"

# Dependencies: the packages of the linked libraries, with the versions
# their symbols need, and the plugins that decode the music.
depends=$(dpkg-deb -f "$package" Depends)
echo "Depends: $depends"
for needed in 'libwebkit2gtk-4\.1-0 \(>= ' 'libgtk-3-0 \(>= ' 'libbrotli1 \(>= ' 'libc6 \(>= ' 'libstdc\+\+6 \(>= ' \
  'gstreamer1\.0-plugins-base(,|$)' 'gstreamer1\.0-plugins-good(,|$)'; do
  grep -Eq "(^|, )$needed" <<<"$depends" || fail "Depends lacks $needed"
done
[[ $(dpkg-deb -f "$package" Package Version Architecture) == $'Package: velvor\nVersion: '*$'\nArchitecture: amd64' ]] ||
  fail "control fields: $(dpkg-deb -f "$package" Package Version Architecture)"

dpkg-deb -x "$package" "$scratch/root"
report=$(desktop-file-validate "$scratch/root/usr/share/applications/velvor.desktop" 2>&1) ||
  fail "desktop entry: $report"
[[ -z $report ]] || fail "desktop entry: $report"

# The packaged executable answers without a display.
version=$(env -u DISPLAY -u WAYLAND_DISPLAY "$scratch/root/usr/bin/velvor" --version) ||
  fail "the packaged executable did not answer --version"
[[ $version =~ ^velvor\ ([0-9]+\.[0-9]+\.[0-9]+)\ \(revision\ [^\)]+\)$ ]] || fail "--version printed: $version"
[[ $(basename "$package") == "velvor_${BASH_REMATCH[1]}_amd64.deb" ]] ||
  fail "package $(basename "$package") does not carry the version of: $version"
echo "ok: $version"
