#!/usr/bin/env bash
# Makes the Debian package from a build tree into a scratch folder and checks it: the control
# fields (the libraries loaded at run time among the Depends), the files (no portable marker, no
# test program), and the unpacked programs, which must run as an installed copy: catalogue from
# the unpacked share/velmora, settings in the user's configuration folder.
# Usage: debian_package.sh BUILD_DIR VERSION
set -euo pipefail
build="$1"
version="$2"
scratch="$(mktemp -d /tmp/velmora-deb.XXXXXX)"
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1 ||
    { cat "$scratch/cpack.log" >&2; fail "cpack -G DEB"; }
packages=("$scratch"/out/*.deb)
[ "${#packages[@]}" = 1 ] && [ -f "${packages[0]}" ] || fail "cpack made no single .deb: ${packages[*]}"
deb="${packages[0]}"

[ "$(dpkg-deb -f "$deb" Package)" = velmora ] || fail "Package: $(dpkg-deb -f "$deb" Package)"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "Version: $(dpkg-deb -f "$deb" Version)"
[ "$(dpkg-deb -f "$deb" Section)" = video ] || fail "Section: $(dpkg-deb -f "$deb" Section)"
[ -n "$(dpkg-deb -f "$deb" Maintainer)" ] || fail "no Maintainer"
[ -n "$(dpkg-deb -f "$deb" Description)" ] || fail "no Description"
depends=", $(dpkg-deb -f "$deb" Depends),"
for package in libavcodec59 libavformat59 libavutil57 libswscale6 libswresample4 libavfilter8 libavdevice59 \
    libsdl2-2.0-0 libqt6core6 libqt6gui6 libqt6widgets6 libqt6svg6; do
    [[ $depends =~ ,\ $package[\ ,] ]] || fail "Depends lacks $package: $depends"
done

dpkg-deb -c "$deb" | awk '{ print $6 }' | sed 's|^\./||' >"$scratch/files"
grep -q 'velmora\.portable' "$scratch/files" && fail "the package carries the portable marker"
programs="$(grep '^usr/bin/.' "$scratch/files" | sort | tr '\n' ' ')"
[ "$programs" = "usr/bin/velmora usr/bin/velmora-cli " ] || fail "programs in usr/bin: $programs"
for file in usr/share/velmora/velmoramkvformat.ini usr/share/applications/velmora.desktop \
    usr/share/icons/hicolor/scalable/apps/velmora.svg usr/share/metainfo/org.example.velmora.metainfo.xml \
    usr/share/man/man1/velmora.1.gz usr/share/man/man1/velmora-cli.1.gz \
    usr/share/bash-completion/completions/velmora usr/share/bash-completion/completions/velmora-cli; do
    grep -qx "$file" "$scratch/files" || fail "the package lacks $file"
done

root="$scratch/root"
dpkg-deb -x "$deb" "$root"
# the unpacked catalogue, marked, so that the listing shows which catalogue was read
sed -i '0,/^FileExt=.*/s//FileExt=unpk/' "$root/usr/share/velmora/velmoramkvformat.ini"
home="$scratch/home"
mkdir -p "$home"
run() { env -u XDG_CONFIG_HOME -u DISPLAY -u WAYLAND_DISPLAY HOME="$home" "$@"; }
[ "$(run "$root/usr/bin/velmora-cli" --version)" = "velmora-cli $version" ] || fail "velmora-cli --version"
[ "$(run "$root/usr/bin/velmora" --version)" = "velmora $version" ] || fail "velmora --version"
formats="$(run "$root/usr/bin/velmora-cli" formats)" || fail "the unpacked velmora-cli formats failed"
grep -q "H.264" <<<"$formats" || fail "velmora-cli formats lists no H.264 format"
grep -q " unpk " <<<"$formats" || fail "velmora-cli formats did not read the unpacked catalogue"
[ -d "$home/.config/velmora" ] || fail "no configuration folder: the unpacked program took itself for a portable copy"
extra="$(ls "$root/usr/bin" | grep -vx -e velmora -e velmora-cli || true)"
[ -z "$extra" ] || fail "written beside the programs: $extra"
echo "ok: $(basename "$deb"), Depends: $(dpkg-deb -f "$deb" Depends)"
