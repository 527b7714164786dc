#!/usr/bin/env bash
# Installs what the build needs on Debian, then builds and either starts the program, runs every test or
# runs the benchmarks.
#   ./chainwave.sh run       build and start Chainwave Studio
#   ./chainwave.sh test      build every test and benchmark, and run every test
#   ./chainwave.sh sanitize  build the tests with AddressSanitizer and UndefinedBehaviorSanitizer in a folder
#                            of their own (build-sanitize) and run them, but for the load tests
#   ./chainwave.sh fuzz      build the libFuzzer targets of tests/fuzz in the same folder and run each for
#                            CHAINWAVE_FUZZ_SECONDS (60) from its seed corpus; any finding fails
#   ./chainwave.sh bench     build and run the benchmarks (figures go to standard output)
#   ./chainwave.sh package   build the Debian package (in build-package/)
#   ./chainwave.sh lint      the quick hygiene check, before any build: no conflict markers, the layout
#                            .clang-format asks for, no include of a missing file
set -euo pipefail
cd "$(dirname "$0")"

mode=${1:-run}
build_dir=${CHAINWAVE_BUILD_DIR:-build}

build_packages=(cmake ninja-build g++ pkg-config qt6-base-dev qt6-base-dev-tools qt6-svg-dev libqt6svg6
    qt6-qpa-plugins qt6-gtk-platformtheme libgl-dev ffmpeg libavformat-dev libavcodec-dev libavutil-dev
    libswresample-dev libebur128-dev fonts-dejavu-core)
test_packages=(xvfb xauth xdotool openssl dbus dpkg-dev file git clang-format alsa-utils sound-theme-freedesktop
    lintian)
lint_packages=(git clang-format)
package_packages=(dpkg-dev file)
bench_packages=(libbenchmark-dev libxcb1-dev libxcb-damage0-dev xvfb xauth findutils)
# Clang, whose UndefinedBehaviorSanitizer also sees arithmetic that GCC narrows before it checks it (an int
# overflow in a product that is cut to 16 bits, for one).
sanitize_packages=(clang libclang-rt-14-dev)

install_missing() {
    local missing=() p
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    ((${#missing[@]})) || return 0
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    echo "Installing: ${missing[*]}"
    "${sudo[@]}" apt-get update
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
}

configure_and_build() {
    cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
    cmake --build "$build_dir"
}

# The tests and the fuzz targets with Clang's sanitizers, in one folder (build-sanitize).
configure_sanitized() {
    # Undefined behaviour halts the program as an address error does.
    local sanitizers="-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined"
    # Line tables are all a sanitizer's report needs, and take a fifth less time to build than full debug
    # information; -O1 is what AddressSanitizer is meant to run at.
    CC=clang CXX=clang++ cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only -DNDEBUG" \
        -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only -DNDEBUG" \
        -DCHAINWAVE_BUILD_TESTS=ON -DCHAINWAVE_BUILD_FUZZ=ON -DCHAINWAVE_WERROR=ON \
        -DCMAKE_CXX_FLAGS="$sanitizers" -DCMAKE_EXE_LINKER_FLAGS="$sanitizers" \
        -DCMAKE_SHARED_LINKER_FLAGS="$sanitizers" -DCMAKE_MODULE_LINKER_FLAGS="$sanitizers"
}

configure_and_build_sanitized() {
    configure_sanitized
    cmake --build "$build_dir"
}

# Any finding ends the test or fuzz run that makes it. Leaks inside system libraries are suppressed (see the
# file).
sanitizer_options() {
    export ASAN_OPTIONS=detect_leaks=1:check_initialization_order=1
    export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
    export LSAN_OPTIONS=suppressions=$PWD/tools/sanitize/lsan-suppressions.txt:print_suppressions=0
}

case "$mode" in
run)
    install_missing "${build_packages[@]}"
    configure_and_build
    exec "$build_dir/bin/chainwave-studio"
    ;;
test)
    # The benchmarks are built too (not run), so that a change cannot leave them uncompilable unseen.
    install_missing "${build_packages[@]}" "${test_packages[@]}" "${bench_packages[@]}"
    configure_and_build -DCHAINWAVE_BUILD_TESTS=ON -DCHAINWAVE_BUILD_BENCH=ON -DCHAINWAVE_WERROR=ON
    # Two at a time, as most tests wait on FFmpeg or on files.
    ctest --test-dir "$build_dir" --output-on-failure --timeout 600 -j2
    ;;
sanitize)
    install_missing "${build_packages[@]}" "${test_packages[@]}" "${sanitize_packages[@]}"
    build_dir=${CHAINWAVE_SANITIZE_BUILD_DIR:-build-sanitize}
    configure_and_build_sanitized
    sanitizer_options
    # The load tests (thousands of sources) run for many times longer under the sanitizers and find nothing
    # the smaller joins do not; `./chainwave.sh test` runs them.
    ctest --test-dir "$build_dir" --output-on-failure --timeout 1800 -j2 -LE load
    ;;
fuzz)
    install_missing "${build_packages[@]}" "${test_packages[@]}" "${sanitize_packages[@]}"
    build_dir=${CHAINWAVE_SANITIZE_BUILD_DIR:-build-sanitize}
    # The sanitizers' tree and configuration: after `./chainwave.sh sanitize` nothing is built anew.
    configure_sanitized
    cmake --build "$build_dir" --target fuzz-targets
    sanitizer_options
    # AddressSanitizer keeps freed blocks aside (256 MB by default) to catch their use; over a minute of
    # inputs that alone would bring a target near the limit below, which is meant for what an input takes.
    export ASAN_OPTIONS=$ASAN_OPTIONS:quarantine_size_mb=32
    seconds=${CHAINWAVE_FUZZ_SECONDS:-60}
    failed=()
    for seeds in tests/fuzz/corpus/*/; do
        name=$(basename "$seeds")
        # New inputs go to a corpus of the run's own; the checked-in seeds are only read. A crash, a leak,
        # an input taking over 10 s or an allocation over 512 MB is saved in the run's folder and fails.
        work="$build_dir/fuzz/$name"
        mkdir -p "$work/corpus"
        echo "fuzz_$name: ${seconds} s"
        "$build_dir/fuzz/fuzz_$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=512 \
            -malloc_limit_mb=512 -print_final_stats=1 -artifact_prefix="$work/" "$work/corpus" "$seeds" ||
            failed+=("fuzz_$name (the input is in $work/)")
    done
    if ((${#failed[@]})); then
        printf 'A fuzz target found a fault: %s\n' "${failed[@]}" >&2
        exit 1
    fi
    ;;
bench)
    install_missing "${build_packages[@]}" "${bench_packages[@]}"
    configure_and_build -DCHAINWAVE_BUILD_BENCH=ON
    cmake --build "$build_dir" --target run-benchmarks
    ;;
lint)
    install_missing "${lint_packages[@]}"
    exec tools/lint/lint.sh
    ;;
package)
    install_missing "${build_packages[@]}" "${package_packages[@]}"
    build_dir=${CHAINWAVE_BUILD_DIR:-build-package}
    configure_and_build -DCMAKE_BUILD_TYPE=Release
    (cd "$build_dir" && cpack -G DEB)
    ls "$build_dir"/*.deb
    ;;
*)
    echo "usage: $0 run|test|sanitize|fuzz|bench|package|lint" >&2
    exit 2
    ;;
esac
