#!/bin/sh
# Builds the Debian package from the build folder given and checks it as a user's system would see it: the
# files it installs, what it depends on, and that the program unpacked from it runs.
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
    ./usr/share/man/man1/chainwave-studio.1; do
    grep -qx "$f" "$work/files" || fail "the package lacks $f"
done
if grep -q '/tst_\|/bench_\|chainwave-versiongen' "$work/files"; then
    fail "the package holds build tools or tests"
fi

depends=$(dpkg-deb -f "$deb" Depends)
echo "depends: $depends"
for d in ffmpeg libavformat libavcodec libavutil libswresample libqt6widgets6 libqt6network6 libqt6dbus6 \
    qt6-qpa-plugins; do
    echo "$depends" | grep -q "$d" || fail "the package does not depend on $d"
done

dpkg -x "$deb" "$work/root"
grep -q -- '--output FILE' "$work/root/usr/share/man/man1/chainwave-studio.1" ||
    fail "the manual page does not hold the usage"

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
