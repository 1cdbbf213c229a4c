# What the comparison scripts of bench/ share; each sources it after moving to the repository.

# Installs the given Debian packages (the tools a comparison needs that are missing).
install_packages() {
    (($#)) || return 0
    echo "Installing: $*" >&2
    local sudo=""
    if [[ "$(id -u)" -ne 0 ]]; then sudo="sudo"; fi
    export DEBIAN_FRONTEND=noninteractive
    $sudo apt-get update -qq
    $sudo apt-get install -y -qq --no-install-recommends "$@" >/dev/null
}

# Builds the given targets of the configured release preset; its log is shown only when it fails.
build_release() {
    local log
    if ! log="$(cmake --build --preset release --target "$@" -j 2 2>&1)"; then
        echo "$log" >&2
        exit 1
    fi
}

# Makes the scratch folder $work under /tmp, named after $1; it goes at exit unless BENCH_KEEP=1.
make_work_folder() {
    work="$(mktemp -d "/tmp/$1.XXXXXX")"
    if [[ "${BENCH_KEEP:-0}" == 1 ]]; then
        trap 'echo "work folder kept: $work"' EXIT
    else
        trap 'rm -rf "$work"' EXIT
    fi
}

# The start of a comparison of velmora-cli with the FFmpeg tools: installs the tools and
# /usr/bin/time when missing, builds the release velmora-cli ($cli) and makes the work folder $work
# named after $1.
prepare_cli_comparison() {
    local need=()
    command -v ffmpeg >/dev/null && command -v ffprobe >/dev/null || need+=(ffmpeg)
    [[ -x /usr/bin/time ]] || need+=(time)
    install_packages "${need[@]}"
    cmake --preset release >/dev/null
    build_release velmora-cli
    cli="$PWD/build/release/cli/velmora-cli"
    make_work_folder "$1"
}
