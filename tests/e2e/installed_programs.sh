#!/usr/bin/env bash
# Installs the build into a scratch prefix, checks the desktop data, completion and man pages there,
# and runs both installed programs from there, as root and (when the test runs as root) as another
# user: the catalogue comes from PREFIX/share/velmora, the settings go to the user's configuration
# folder, nothing is written beside the programs. velmora-cli needs QtCore only and finds its Qt
# module (pictures, preview window) under the prefix.
# Usage: installed_programs.sh BUILD_DIR FIXTURE_DIR
set -euo pipefail
build="$1"
fixture="$2/video_only.mkv"
prefix="$(mktemp -d /tmp/velmora-install.XXXXXX)"
trap 'rm -rf "$prefix"' EXIT
chmod 755 "$prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
version="$(sed -n 's/^project(velmora .*VERSION \([0-9.]*\)).*/\1/p' "$(dirname "$0")/../../CMakeLists.txt")"

fail() { echo "FAIL ($user): $*" >&2; exit 1; }
user="$(id -un)"
needed="$(readelf -d "$prefix/bin/velmora-cli" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')"
grep -q '^libQt6Core' <<<"$needed" || fail "velmora-cli does not link QtCore"
! grep -E '^libQt6(Gui|Widgets)' <<<"$needed" || fail "velmora-cli links more of Qt than QtCore"
module="$(find "$prefix" -name libvelmora-cli-gui.so)"
[ -n "$module" ] || fail "no Qt module installed for velmora-cli"

users=("$(id -un)")
if [ "$(id -u)" = 0 ] && id nobody >/dev/null 2>&1 && command -v runuser >/dev/null; then users+=(nobody); fi

# What a desktop expects besides the programs: the desktop data, completion and man pages.
for file in share/velmora/velmoramkvformat.ini share/applications/velmora.desktop \
    share/icons/hicolor/scalable/apps/velmora.svg share/metainfo/org.example.velmora.metainfo.xml \
    share/bash-completion/completions/velmora share/bash-completion/completions/velmora-cli; do
    [ -f "$prefix/$file" ] || fail "$file is not installed"
done
# Each man page renders without a warning, names this version and has the sections its help lacks;
# velmora-cli(1) holds every option of every subcommand, as its help lists them.
for program in velmora velmora-cli; do
    page="$prefix/share/man/man1/$program.1.gz"
    [ -f "$page" ] || fail "no man page $page"
    text="$(LC_ALL=C MANWIDTH=1000 man --warnings -l "$page" 2>"$prefix/man-warnings")" || fail "man $page"
    [ ! -s "$prefix/man-warnings" ] || fail "$program(1) warns: $(cat "$prefix/man-warnings")"
    grep -q "$program $version" <<<"$text" || fail "$program(1) does not name version $version"
    for section in NAME SYNOPSIS DESCRIPTION "EXIT STATUS" FILES "SEE ALSO"; do
        grep -qx "$section" <<<"$text" || fail "$program(1) has no $section section"
    done
done
cli_page="$(LC_ALL=C MANWIDTH=1000 man -l "$prefix/share/man/man1/velmora-cli.1.gz")"
for sub in $(HOME="$prefix" "$prefix/bin/velmora-cli" --help | sed -n '/^Subcommands:$/,/^$/s/^  \([a-z]*\) .*/\1/p'); do
    grep -q "velmora-cli $sub" <<<"$cli_page" || fail "velmora-cli(1) has no $sub command"
    for option in $(HOME="$prefix" "$prefix/bin/velmora-cli" "$sub" --help | sed -n 's/^  \(-[^ ]*\).*/\1/p' | tr ',' ' '); do
        grep -q -- "$option" <<<"$cli_page" || fail "velmora-cli(1) lacks $sub's $option"
    done
done
for user in "${users[@]}"; do
    home="$prefix/home-$user"
    mkdir -p "$home"
    [ "$user" = "$(id -un)" ] || chown "$user" "$home"
    as_user() {
        if [ "$user" = "$(id -un)" ]; then env -u XDG_CONFIG_HOME HOME="$home" "$@"
        else runuser -u "$user" -- env -u XDG_CONFIG_HOME HOME="$home" "$@"; fi
    }
    formats="$(as_user "$prefix/bin/velmora-cli" formats)" || fail "velmora-cli formats failed"
    grep -q "H.264" <<<"$formats" || fail "velmora-cli formats lists no H.264 format"
    [ "$(as_user "$prefix/bin/velmora-cli" --version)" = "velmora-cli $version" ] || fail "velmora-cli --version"
    [ "$(as_user "$prefix/bin/velmora" --version)" = "velmora $version" ] || fail "velmora --version"
    # --help needs no display
    as_user env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$prefix/bin/velmora" --help | grep -q "^Usage: velmora" ||
        fail "velmora --help"
    # a picture goes through the installed Qt module
    cp "$fixture" "$home/clip.mkv"
    [ "$user" = "$(id -un)" ] || chown "$user" "$home/clip.mkv"
    as_user "$prefix/bin/velmora-cli" frame "$home/clip.mkv" --at 0 -o "$home/frame.png" >/dev/null ||
        fail "velmora-cli frame failed"
    [ "$(head -c 4 "$home/frame.png" | tail -c 3)" = PNG ] || fail "velmora-cli frame wrote no PNG"
    rm "$home/clip.mkv" "$home/frame.png"
    status=0
    as_user "$prefix/bin/velmora-cli" convert --no-such-flag >/dev/null 2>&1 || status=$?
    [ "$status" = 2 ] || fail "a usage error exits $status, not 2"
    # the window stores its settings on its first showing; it runs until the timeout ends it
    as_user env QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy timeout 20 "$prefix/bin/velmora" >/dev/null 2>&1 || true
    [ -f "$home/.config/velmora/velmoraveroduvurivo.ini" ] || fail "no settings file under ~/.config/velmora"
    extra="$(ls "$prefix/bin" | grep -vx -e velmora -e velmora-cli || true)"
    [ -z "$extra" ] || fail "written beside the programs: $extra"
    echo "ok ($user)"
done

# Without its module velmora-cli says why it writes no picture, and does not crash.
user="$(id -un)"
mv "$module" "$module.away"
status=0
error="$(env HOME="$prefix/home-$user" "$prefix/bin/velmora-cli" frame "$fixture" --at 0 -o "$prefix/x.png" 2>&1)" ||
    status=$?
[ "$status" = 1 ] || fail "a missing Qt module ends frame with $status, not 1"
grep -q "the Qt module cannot be loaded" <<<"$error" || fail "no reason for a missing Qt module: $error"
echo "ok (missing module)"
