#!/bin/sh
# Builds the Debian package from the build folder given and checks it as a user's system would see it: the
# files it installs, what it depends on, what it says of itself, what lintian says of it, and that the program
# unpacked from it runs.
#   check-package.sh BUILD_FOLDER
set -eu
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

(cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) || {
    cat "$work/cpack.log" >&2
    fail "cpack could not build the package"
}
deb=$(ls "$work"/out/*.deb)
echo "package: $(basename "$deb")"

dpkg-deb -c "$deb" | awk '{print $6}' >"$work/files"
for f in ./usr/bin/chainwave-studio \
    ./usr/share/applications/com.tarnwick.ChainwaveStudio.desktop \
    ./usr/share/icons/hicolor/scalable/apps/com.tarnwick.ChainwaveStudio.svg \
    ./usr/share/doc/chainwave-studio/license.txt \
    ./usr/share/doc/chainwave-studio/copyright \
    ./usr/share/doc/chainwave-studio/changelog.gz \
    ./usr/share/man/man1/chainwave-studio.1.gz; do
    grep -qx "$f" "$work/files" || fail "the package lacks $f"
done
if grep -q '/tst_\|/bench_\|/fuzz_\|chainwave-versiongen' "$work/files"; then
    fail "the package holds build tools, tests or fuzz targets"
fi
if grep -q '/man/.*\.1$' "$work/files"; then
    fail "the package holds an uncompressed manual page"
fi

# The description: a synopsis line, then a long description; no list separators from the build's set().
description=$(dpkg-deb -f "$deb" Description)
printf '%s\n' "$description" | grep -q ';' && fail "the description holds a ';': $description"
[ "$(printf '%s\n' "$description" | wc -l)" -ge 3 ] || fail "the description has no long part: $description"

# lintian, Debian's own package checker: no errors. Its warnings and notes are shown for the reader.
if ! lintian --fail-on error "$deb" >"$work/lintian.log" 2>&1; then
    cat "$work/lintian.log" >&2
    fail "lintian found errors"
fi
echo "lintian: $(grep -c '^[EW]:' "$work/lintian.log" || true) warning(s), no errors"
sed 's/^/  /' "$work/lintian.log"

depends=$(dpkg-deb -f "$deb" Depends)
echo "depends: $depends"
for d in ffmpeg libavformat libavcodec libavutil libswresample libebur128 libqt6widgets6 libqt6network6 libqt6dbus6 \
    qt6-qpa-plugins; do
    echo "$depends" | grep -q "$d" || fail "the package does not depend on $d"
done

dpkg -x "$deb" "$work/root"
# The desktop entry offers the program for audio files only: a file manager must not make it the handler of
# folders.
mimetypes=$(sed -n 's/^MimeType=//p' "$work/root/usr/share/applications/com.tarnwick.ChainwaveStudio.desktop")
[ -n "$mimetypes" ] || fail "the desktop entry names no file types"
printf '%s\n' "$mimetypes" | tr ';' '\n' | grep -v -e '^$' -e '^audio/' -e '^video/' &&
    fail "the desktop entry claims more than audio and video files: $mimetypes"
gzip -dc "$work/root/usr/share/man/man1/chainwave-studio.1.gz" | grep -q -- '--output FILE' ||
    fail "the manual page does not hold the usage"
gzip -dc "$work/root/usr/share/doc/chainwave-studio/changelog.gz" | head -n 1 |
    grep -q "^chainwave-studio ($(dpkg-deb -f "$deb" Version)) " ||
    fail "the changelog's newest entry is not the package's version"
grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
    "$work/root/usr/share/doc/chainwave-studio/copyright" || fail "the copyright file is not machine-readable"

program="$work/root/usr/bin/chainwave-studio"
version=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" --version)
[ "$version" = "Chainwave Studio 1.3" ] || fail "--version printed '$version'"

# The unpacked program joins: it reads its own version block and finds its documents where the package puts
# them.
ffmpeg -v error -f lavfi -i "sine=frequency=440:duration=1" -ar 8000 "$work/a.wav"
ffmpeg -v error -f lavfi -i "sine=frequency=660:duration=2" -ar 8000 "$work/b.wav"
HOME="$work/home" XDG_CONFIG_HOME="$work/home/config" env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM \
    "$program" --output "$work/joined.flac" "$work/a.wav" "$work/b.wav" || fail "the unpacked program could not join"
length=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$work/joined.flac")
awk -v l="$length" 'BEGIN { exit !(l > 2.9 && l < 3.1) }' || fail "the joined file lasts $length s"
echo "the package is sound"
