#!/usr/bin/env bash
# What the program holds once streaming computers have left, against what it held before they came.
#
# Starts the built program on a virtual X screen of its own (Xvfb, Mesa's software renderer) with a
# returning user's profile, in a private network namespace so only this script's computers reach
# it; then runs ROUNDS rounds of COMPUTERS test computers, one after another, each streaming raw
# 1280x720 for SECONDS seconds with a pointer, a statistics overlay and a placement request. After
# each round it waits SETTLE seconds, asks the program's allocator to hand back its free pages
# (malloc_trim(0) through gdb, when gdb is there) and prints RSS and PSS from smaps_rollup, with
# the figure before the first computer came.
#
# Run from a clone's root, as root (it makes a network namespace), once the program and the test
# computer are built in that build folder:
#   cmake --preset ci && cmake --build build/ci --target orvane orvane-test-computer
#   bench/memory/computers-leave.sh [build/ci]
# Environment: ROUNDS (3), COMPUTERS (3), TOGETHER (1: the computers of a round stream at once; 0: one
# after another), STREAM_SECONDS (25), SETTLE (15), LAYOUT (nv12), SIZE (1280x720),
# EXTRA: more test-computer options (say --sleep-notice); HEAPTRACK_ATTACH=1 traces the heap from the
# first figure on and writes, after the last round, what is still allocated by call site to
# HEAPTRACK_REPORT (the figures then include heaptrack's own memory); KEEP=1 keeps the scratch folder;
# MALLOC_TUNABLES is given to the program as GLIBC_TUNABLES (say glibc.malloc.trim_threshold=131072).
set -euo pipefail

if [[ "${ORVANE_MEMORY_INSIDE:-}" != 1 ]]; then
    export ORVANE_MEMORY_INSIDE=1
    exec unshare -n bash "$0" "$@"
fi

build="${1:-build/ci}"
program="$build/src/app/orvane"
computer="$build/tools/orvane-test-computer"
rounds="${ROUNDS:-3}"
computers="${COMPUTERS:-3}"
seconds="${STREAM_SECONDS:-25}"
settle="${SETTLE:-15}"
layout="${LAYOUT:-nv12}"
size="${SIZE:-1280x720}"
rate=30
together="${TOGETHER:-1}"
frames=$((seconds * rate))

ip link set lo up
scratch="$(mktemp -d /tmp/orvane-memory.XXXXXX)"
cleanup() {
    [[ -n "${programPid:-}" ]] && kill "$programPid" 2>/dev/null && wait "$programPid" 2>/dev/null || true
    [[ -n "${xvfbPid:-}" ]] && kill "$xvfbPid" 2>/dev/null || true
    [[ "${KEEP:-}" == 1 ]] || rm -rf "$scratch"
}
trap cleanup EXIT

# The X screen: a display number of its own, told back by Xvfb itself.
Xvfb -displayfd 3 -screen 0 1280x720x24 -nolisten tcp 3>"$scratch/display" >"$scratch/xvfb.log" 2>&1 &
xvfbPid=$!
for _ in $(seq 100); do
    [[ -s "$scratch/display" ]] && break
    sleep 0.1
done
displayNumber="$(head -1 "$scratch/display")"
export DISPLAY=":$displayNumber"

mkdir -p "$scratch/config/orvane" "$scratch/runtime"
chmod 700 "$scratch/runtime"
echo '{"applicationState":{"onboardedRoles":["display"],"role":"display"}}' >"$scratch/config/orvane/app.orvane.Orvane.json"

log="$scratch/state/orvane/Logs/Display.log"
env -i PATH="$PATH" HOME="$scratch" QT_QPA_PLATFORM=xcb DISPLAY="$DISPLAY" LIBGL_ALWAYS_SOFTWARE=1 \
    XDG_CONFIG_HOME="$scratch/config" XDG_DATA_HOME="$scratch/data" XDG_STATE_HOME="$scratch/state" \
    XDG_RUNTIME_DIR="$scratch/runtime" DBUS_SYSTEM_BUS_ADDRESS="unix:path=$scratch/none" \
    ${MALLOC_TUNABLES:+GLIBC_TUNABLES="$MALLOC_TUNABLES"} \
    "$program" >"$scratch/program.out" 2>&1 &
programPid=$!

for _ in $(seq 100); do
    grep -q "listening on port " "$log" 2>/dev/null && break
    sleep 0.2
done
port="$(grep -o 'listening on port [0-9]*' "$log" | head -1 | grep -o '[0-9]*$')"
[[ -n "$port" ]] || { echo "the program said no port"; cat "$scratch/program.out"; exit 1; }
pid="$programPid"

trim() {
    if command -v gdb >/dev/null; then
        gdb -q -batch -p "$pid" -ex 'call (int) malloc_trim(0)' >/dev/null 2>&1 || true
    fi
}
# "RSS PSS anonymous" in MB from smaps_rollup.
figures() {
    awk '/^Rss:/ {r=$2} /^Pss:/ {p=$2} /^Anonymous:/ {a=$2} END {printf "%.1f %.1f %.1f\n", r/1024, p/1024, a/1024}' "/proc/$pid/smaps_rollup"
}

sleep "$settle"
trim
read -r rss0 pss0 anon0 < <(figures)
echo "before: RSS $rss0 MB, PSS $pss0 MB, anonymous $anon0 MB (port $port)"
here="$(dirname "$0")"
python3 "$here/smaps-delta.py" snapshot "$pid" "$scratch/smaps-before"
if [[ "${HEAPTRACK_ATTACH:-}" == 1 ]]; then
    # From here on every allocation is traced; what is still allocated when the program is killed
    # after the last round is what the computers left behind.
    # heaptrack writes an attached trace into the folder it runs in.
    (cd "$scratch" && exec heaptrack -p "$pid") >"$scratch/heaptrack.out" 2>&1 &
    heaptrackPid=$!
    sleep 5
fi

# Samples the RSS peak while any of the given processes runs.
watchPeak() {
    while :; do
        local running=0
        for one in "$@"; do kill -0 "$one" 2>/dev/null && running=1; done
        ((running)) || break
        read -r rss _ < <(figures)
        peak="$(awk -v a="$peak" -v b="$rss" 'BEGIN {print (b > a) ? b : a}')"
        sleep 1
    done
}
placements=(full pip full)
for round in $(seq "$rounds"); do
    peak=0
    running=()
    for index in $(seq "$computers"); do
        from="127.0.$round.$((index + 1))"
        placement="${placements[$(((index - 1) % 3))]}"
        "$computer" 127.0.0.1 "$port" --from "$from" --greet --raw "$frames" --layout "$layout" --size "$size" \
            --rate "$rate" --cursor --overlay --placement "$placement" ${EXTRA:-} >"$scratch/computer-$round-$index.out" 2>&1 &
        running+=($!)
        if [[ "$together" != 1 ]]; then
            watchPeak "${running[@]}"
        fi
    done
    watchPeak "${running[@]}"
    for index in "${!running[@]}"; do
        wait "${running[$index]}" || echo "computer $round.$((index + 1)) ended with $?: $(tail -2 "$scratch/computer-$round-$((index + 1)).out")"
    done
    sleep "$settle"
    trim
    read -r rss pss anon < <(figures)
    python3 "$here/smaps-delta.py" snapshot "$pid" "$scratch/smaps-$round"
    echo "round $round: peak RSS $peak MB; ${settle} s after the last left: RSS $rss MB (+$(awk -v a="$rss" -v b="$rss0" 'BEGIN {printf "%.1f", a - b}')), PSS $pss MB (+$(awk -v a="$pss" -v b="$pss0" 'BEGIN {printf "%.1f", a - b}')), anonymous $anon MB (+$(awk -v a="$anon" -v b="$anon0" 'BEGIN {printf "%.1f", a - b}'))"
done

echo "by kind, before the first computer -> after the last round:"
python3 "$here/smaps-delta.py" delta "$scratch/smaps-before" "$scratch/smaps-$rounds"
if [[ "${HEAPTRACK_ATTACH:-}" == 1 ]]; then
    kill -KILL "$pid"
    wait "$heaptrackPid" || true
    programPid=
    trace="$(ls "$scratch"/heaptrack.*.zst | head -1)"
    heaptrack_print --print-leaks 1 --print-peaks 0 --print-allocators 0 --print-temporary 0 "$trace" \
        >"${HEAPTRACK_REPORT:-/tmp/orvane-memory-leaks.txt}" 2>&1 || true
    echo "left behind, by call site: ${HEAPTRACK_REPORT:-/tmp/orvane-memory-leaks.txt}"
fi
