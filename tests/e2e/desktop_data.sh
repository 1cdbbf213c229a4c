#!/usr/bin/env bash
# The desktop data the build installs: the desktop entry and the AppStream file pass their
# validators, the AppStream file describes this release and launches the desktop entry, and each
# screenshot it names is a picture of docs/screenshots/ with the size it states.
# Usage: desktop_data.sh SOURCE_DIR METAINFO_FILE VERSION
set -uo pipefail
source_dir="$1"
metainfo="$2"
version="$3"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

desktop-file-validate "$source_dir/data/velmora.desktop" || fail "desktop-file-validate data/velmora.desktop"
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli validate --no-net $metainfo"

grep -q "<release version=\"$version\" date=\"[0-9]\{4\}-[0-9][0-9]-[0-9][0-9]\"/>" "$metainfo" ||
    fail "no release $version with a date"
launchable="$(sed -n 's|.*<launchable type="desktop-id">\(.*\)</launchable>.*|\1|p' "$metainfo")"
[ -f "$source_dir/data/$launchable" ] || fail "the launchable '$launchable' is not a desktop entry of data/"
exec_line="$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$source_dir/data/$launchable")"
grep -q "<binary>$exec_line</binary>" "$metainfo" || fail "the desktop entry runs '$exec_line', which the file does not provide"

# PNG width and height: big-endian words at bytes 16 and 20 of the header chunk
png_size() { od -An -tu1 -j16 -N8 "$1" | awk '{ printf "%d %d", $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8 }'; }
shots=0
while read -r width height name; do
    shots=$((shots + 1))
    picture="$source_dir/docs/screenshots/$name"
    if [ ! -f "$picture" ]; then
        fail "screenshot $name is not in docs/screenshots"
    elif [ "$(png_size "$picture")" != "$width $height" ]; then
        fail "screenshot $name is $(png_size "$picture"), the file says $width $height"
    fi
done < <(sed -n 's|.*<image type="source" width="\([0-9]*\)" height="\([0-9]*\)">.*/\([^/]*\)</image>.*|\1 \2 \3|p' "$metainfo")
[ "$shots" -gt 0 ] || fail "no screenshots"
[ "$failures" = 0 ] || exit 1
echo "ok: $shots screenshots"
