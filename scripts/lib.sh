# Shared by scripts/run and scripts/test: Debian packages, the build, a private sound server.
# shellcheck shell=bash

KVD_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
KVD_BUILD=${KVD_BUILD:-$KVD_ROOT/build}

# What the program needs to build and to run.
KVD_BUILD_PACKAGES="cmake g++ ninja-build pkg-config qt6-base-dev qt6-multimedia-dev qt6-svg-dev \
qt6-qpa-plugins libgl-dev gstreamer1.0-plugins-base gstreamer1.0-plugins-good \
gstreamer1.0-plugins-bad gstreamer1.0-libav libsndfile1-dev libsoxr-dev libebur128-dev \
librtmidi-dev liblo-dev qt6-httpserver-dev qt6-websockets-dev"
# What only the tests need: a virtual display, a sound server, input events and screenshots, a window
# manager for the walk through the program, the desktop entry checker, encoders that make audio files
# of every kind, a browser for the web remote, a MIDI port without hardware, and clang for the fuzzer.
KVD_TEST_PACKAGES="xvfb xauth x11-utils xdotool imagemagick pulseaudio pulseaudio-utils openbox \
desktop-file-utils lame sox flac vorbis-tools opus-tools ffmpeg chromium jackd2 python3-rtmidi \
clang libclang-rt-14-dev"

# kvd_need_packages PKG...: installs the missing ones when run as root, else prints the command.
kvd_need_packages() {
    local missing=() pkg
    for pkg in "$@"; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -ne 0 ]; then
        echo "These Debian packages are missing. Install them, then run this command again:"
        echo "  sudo apt-get install -y ${missing[*]}"
        exit 1
    fi
    echo ">>> installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq </dev/null
    apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
}

kvd_build() {
    local generator=()
    command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)
    if [ ! -f "$KVD_BUILD/CMakeCache.txt" ]; then
        cmake -S "$KVD_ROOT" -B "$KVD_BUILD" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
    fi
    # KVD_TARGET names one target to build (scripts/run: the program alone); by default, all of them.
    cmake --build "$KVD_BUILD" --parallel "${KVD_JOBS:-$(nproc)}" ${KVD_TARGET:+--target "$KVD_TARGET"}
}

# The second build: everything with Clang under AddressSanitizer and UndefinedBehaviorSanitizer, and the
# libFuzzer targets of tests/fuzz (their coverage instrumentation on the program's code too).
KVD_ASAN_BUILD=${KVD_ASAN_BUILD:-$KVD_ROOT/build-asan}
# Leaks are not checked here (Qt, fontconfig and GStreamer keep caches for the process's life); memory
# that grows is what `scripts/bench soak` measures. Any other report ends the test that caused it.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=0:halt_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

kvd_build_asan() {
    local generator=()
    command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)
    if [ ! -f "$KVD_ASAN_BUILD/CMakeCache.txt" ]; then
        CC=clang CXX=clang++ cmake -S "$KVD_ROOT" -B "$KVD_ASAN_BUILD" "${generator[@]}" \
            -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" \
            -DKAVADECK_SANITIZE=ON -DKAVADECK_FUZZ=ON -DKAVADECK_BENCHMARKS=OFF "$@"
    fi
    cmake --build "$KVD_ASAN_BUILD" --parallel "${KVD_JOBS:-$(nproc)}"
}

# kvd_fuzz SECONDS: runs the project-file fuzzer of the sanitizer build for that long on a working corpus
# in the build folder, seeded from the real projects in tests/fuzz/corpus. Crashes, leaks of time (one
# input over 30 s) or memory (over 4 GB) are saved in the build folder and fail the run.
kvd_fuzz() {
    local seconds=$1 work=$KVD_ASAN_BUILD/fuzz
    mkdir -p "$work/corpus" "$work/artifacts"
    ( cd "$work" && ASAN_OPTIONS=detect_leaks=0:halt_on_error=1:quarantine_size_mb=32 \
        "$KVD_ASAN_BUILD/tests/fuzz/fuzz_projectfile" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=4096 \
        -dict="$KVD_ROOT/tests/fuzz/projectfile.dict" -artifact_prefix="$work/artifacts/" -print_final_stats=1 \
        "$work/corpus" "$KVD_ROOT/tests/fuzz/corpus" </dev/null )
}

# kvd_start_pulse: a private PulseAudio server with a null sink as the default output, in a folder of
# its own; exports XDG_RUNTIME_DIR and PULSE_SERVER for everything started afterwards.
kvd_start_pulse() {
    KVD_PULSE_DIR=$(mktemp -d /tmp/kvd-pulse.XXXXXX)
    chmod 700 "$KVD_PULSE_DIR"
    mkdir -p "$KVD_PULSE_DIR/pulse"
    export XDG_RUNTIME_DIR=$KVD_PULSE_DIR
    export PULSE_SERVER=unix:$KVD_PULSE_DIR/pulse/native
    pulseaudio --daemonize=yes --exit-idle-time=-1 --disallow-exit=yes --use-pid-file=yes \
        --realtime=no --high-priority=no -n \
        --load="module-native-protocol-unix auth-anonymous=1 socket=$KVD_PULSE_DIR/pulse/native" \
        --load="module-null-sink sink_name=kvd_null rate=48000" \
        --load="module-null-source source_name=kvd_silence rate=48000" \
        --load="module-loopback source=kvd_silence sink=kvd_null latency_msec=20 source_dont_move=true sink_dont_move=true" \
        --log-target="file:$KVD_PULSE_DIR/pulse.log" </dev/null
    local i
    for i in $(seq 1 100); do
        pactl info >/dev/null 2>&1 && break
        sleep 0.1
    done
    pactl set-default-sink kvd_null
    # The loopback wakes the null sink up; wait until it renders in small blocks.
    for i in $(seq 1 100); do
        local latency
        latency=$(pactl list sinks 2>/dev/null | sed -n 's/.*Latency: \([0-9]*\) usec.*/\1/p' | head -n 1)
        [ -n "$latency" ] && [ "$latency" -lt 100000 ] && break
        sleep 0.1
    done
    if ! pactl info >/dev/null 2>&1; then
        echo "The private sound server did not start; its log:" >&2
        cat "$KVD_PULSE_DIR/pulse.log" >&2 || true
        return 1
    fi
    echo ">>> sound server: $(pactl info | grep -E '^Default Sink')"
}

kvd_stop_pulse() {
    [ -n "${KVD_PULSE_DIR:-}" ] || return 0
    if [ -f "$KVD_PULSE_DIR/pulse/pid" ]; then
        local pid i
        pid=$(cat "$KVD_PULSE_DIR/pulse/pid")
        kill "$pid" 2>/dev/null || true
        for i in $(seq 1 50); do
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.1
        done
    fi
    rm -rf "$KVD_PULSE_DIR"
    KVD_PULSE_DIR=
}
