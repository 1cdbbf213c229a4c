#!/usr/bin/env bash
# A private sound server for the tests: PulseAudio with one null sink, its own runtime folder and
# socket under DIR, no system daemon, no autospawn. A silent stream keeps the sink running at a
# desktop's latency (about 20 ms): an idle null sink sits at 2 s and its first stream starts out
# on that.
#   sound-server.sh start DIR   starts it and waits until it answers; fails loudly when it cannot
#   sound-server.sh stop DIR    ends what start started (by the process ids it wrote)
# Clients reach it with PULSE_SERVER=unix:DIR/native.
set -euo pipefail

action="${1:-}"
dir="${2:-}"
if [[ -z "$action" || -z "$dir" ]]; then
    echo "usage: $0 start|stop DIR" >&2
    exit 2
fi

stop_server() {
    for name in keepawake pulseaudio; do
        if [[ -f "$dir/$name.pid" ]]; then
            kill "$(cat "$dir/$name.pid")" 2>/dev/null || true
            rm -f "$dir/$name.pid"
        fi
    done
}

case "$action" in
stop)
    stop_server
    exit 0
    ;;
start) ;;
*)
    echo "usage: $0 start|stop DIR" >&2
    exit 2
    ;;
esac

for tool in pulseaudio pactl pacat; do
    if ! command -v "$tool" >/dev/null; then
        echo "sound server: $tool is not installed (scripts/install-deps.sh installs pulseaudio)" >&2
        exit 1
    fi
done

# a server left over from an interrupted run would hold the socket
stop_server
mkdir -p "$dir/runtime" "$dir/config"
chmod 700 "$dir/runtime"
rm -f "$dir/native"
export HOME="$dir" XDG_RUNTIME_DIR="$dir/runtime" XDG_CONFIG_HOME="$dir/config"
export PULSE_SERVER="unix:$dir/native"
unset DISPLAY

# -n: no default script, only the modules named here; as root it warns and goes on
setsid pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --system=no \
    --log-target=stderr --log-level=warning \
    -L "module-null-sink sink_name=velmora_test_sink rate=48000 sink_properties=device.description=velmora-test" \
    -L "module-native-protocol-unix socket=$dir/native auth-anonymous=1" \
    </dev/null >"$dir/pulseaudio.log" 2>&1 &
echo $! >"$dir/pulseaudio.pid"

for _ in $(seq 100); do
    if pactl info >/dev/null 2>&1; then break; fi
    if ! kill -0 "$(cat "$dir/pulseaudio.pid")" 2>/dev/null; then break; fi
    sleep 0.1
done
if ! pactl info >/dev/null 2>&1; then
    echo "sound server: PulseAudio did not start; its log:" >&2
    cat "$dir/pulseaudio.log" >&2
    stop_server
    exit 1
fi

setsid pacat --playback --raw --rate=48000 --channels=2 --format=s16le --latency-msec=80 \
    --stream-name=keep-awake /dev/zero </dev/null >"$dir/keepawake.log" 2>&1 &
echo $! >"$dir/keepawake.pid"

# ready once the sink runs and what it rendered while idle has played out
sink_latency_us() {
    LC_ALL=C pactl list sinks 2>/dev/null | sed -n 's/^[[:space:]]*Latency: \([0-9]*\) usec.*/\1/p' | head -1
}
for _ in $(seq 80); do
    latency="$(sink_latency_us)"
    if [[ -n "$latency" ]] && ((latency < 40000)) &&
        pactl list short sinks 2>/dev/null | grep -q 'velmora_test_sink.*RUNNING'; then
        echo "sound server: running at $PULSE_SERVER, sink latency ${latency} us"
        exit 0
    fi
    sleep 0.1
done
echo "sound server: the null sink did not settle at a low latency (last: ${latency:-none} us); logs:" >&2
cat "$dir/pulseaudio.log" "$dir/keepawake.log" >&2
stop_server
exit 1
