#!/usr/bin/env bash
# Builds the Debian package from the build folder into a scratch folder and
# checks it: the files it installs, its dependencies, its desktop entry, its
# documents and AppStream data, the hardened and stripped executable, what
# lintian says, and that the executable it carries runs.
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
./usr/share/doc/velvor/changelog.Debian.gz
./usr/share/doc/velvor/copyright
./usr/share/icons/hicolor/scalable/apps/velvor.svg
./usr/share/lintian/overrides/velvor
./usr/share/man/man1/velvor.1.gz
./usr/share/metainfo/org.orbek.velvor.metainfo.xml"
for size in 16 24 32 48 64 128 256; do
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

[[ $(dpkg-deb -f "$package" Maintainer) == 'velvor team <team@velvor.orbek.org>' ]] ||
  fail "Maintainer: $(dpkg-deb -f "$package" Maintainer)"

dpkg-deb -x "$package" "$scratch/root"
root=$scratch/root
report=$(desktop-file-validate "$root/usr/share/applications/velvor.desktop" 2>&1) ||
  fail "desktop entry: $report"
[[ -z $report ]] || fail "desktop entry: $report"
grep -q '^Keywords=.' "$root/usr/share/applications/velvor.desktop" || fail "desktop entry without Keywords"

# The changelog's newest entry is the package's version.
zcat "$root/usr/share/doc/velvor/changelog.Debian.gz" >"$scratch/changelog"
[[ $(dpkg-parsechangelog -l "$scratch/changelog" -S Version) == "$(dpkg-deb -f "$package" Version)" ]] ||
  fail "changelog version $(dpkg-parsechangelog -l "$scratch/changelog" -S Version)"

# AppStream data: valid, its release the package's, its screenshots the ones in docs/.
metainfo=$root/usr/share/metainfo/org.orbek.velvor.metainfo.xml
report=$(appstreamcli validate --no-net --pedantic "$metainfo" 2>&1) || fail "appstreamcli: $report"
version=$(dpkg-deb -f "$package" Version)
grep -q "<release version=\"${version%-*}\"" "$metainfo" || fail "metainfo release is not ${version%-*}"
docs=$(dirname "$0")/../../docs
shots=$(sed -n 's|.*<image>.*/\([^/<]*\)</image>.*|\1|p' "$metainfo")
[[ -n $shots ]] || fail "metainfo without screenshots"
for shot in $shots; do [[ -f $docs/$shot ]] || fail "screenshot $shot is not in docs/"; done

# The executable: stripped of symbols and of the sections Debian drops, bound
# at start, with fortified libc calls.
sections=$(readelf -SW "$root/usr/bin/velvor")
for section in .symtab .debug_info .comment; do
  ! grep -q " \\$section " <<<"$sections" || fail "the executable keeps its $section section"
done
# (Read whole first: grep -q ending a pipe early would fail it under pipefail.)
dynamic=$(readelf -dW "$root/usr/bin/velvor")
grep -Eq 'FLAGS.*BIND_NOW|FLAGS_1.*NOW' <<<"$dynamic" || fail "the executable is not bound now"
symbols=$(readelf --dyn-syms -W "$root/usr/bin/velvor")
grep -Eq '__(s?n?printf|memcpy|memmove|memset|str[a-z]*|read)_chk@' <<<"$symbols" || fail "no fortified libc call"

# lintian: no error and no warning (its overrides are in packaging/lintian-overrides).
lintian --no-cfg --info --display-info --pedantic --tag-display-limit 0 "$package" >"$scratch/lintian.txt" 2>&1 || true
grep -v '^N: ' "$scratch/lintian.txt" || true
! grep -Eq '^[EW]: ' "$scratch/lintian.txt" || fail "lintian reports errors or warnings"

# The packaged executable answers without a display.
version=$(env -u DISPLAY -u WAYLAND_DISPLAY "$scratch/root/usr/bin/velvor" --version) ||
  fail "the packaged executable did not answer --version"
[[ $version =~ ^velvor\ ([0-9]+\.[0-9]+\.[0-9]+)\ \(revision\ [^\)]+\)$ ]] || fail "--version printed: $version"
[[ $(basename "$package") == "velvor_${BASH_REMATCH[1]}-"[0-9]*"_amd64.deb" ]] ||
  fail "package $(basename "$package") does not carry the version of: $version"
echo "ok: $version"
