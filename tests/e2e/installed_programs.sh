#!/usr/bin/env bash
# Installs the build into a scratch prefix and runs both installed programs from there, as root and
# (when the test runs as root) as another user: the catalogue comes from PREFIX/share/velmora, the
# settings go to the user's configuration folder, nothing is written beside the programs.
# Usage: installed_programs.sh BUILD_DIR
set -euo pipefail
build="$1"
prefix="$(mktemp -d /tmp/velmora-install.XXXXXX)"
trap 'rm -rf "$prefix"' EXIT
chmod 755 "$prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
version="$(sed -n 's/^project(velmora .*VERSION \([0-9.]*\)).*/\1/p' "$(dirname "$0")/../../CMakeLists.txt")"

users=("$(id -un)")
if [ "$(id -u)" = 0 ] && id nobody >/dev/null 2>&1 && command -v runuser >/dev/null; then users+=(nobody); fi

fail() { echo "FAIL ($user): $*" >&2; exit 1; }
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
