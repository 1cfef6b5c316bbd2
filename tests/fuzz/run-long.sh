#!/usr/bin/env bash
# Runs one fuzz target for a wall-clock budget, at random (not the fixed run ./test makes): tests/fuzz/run-long.sh TARGET [SECONDS] [OPTION...]
# TARGET is a name from tests/fuzz/seeds (replyheader, url, ...) or "all" (one after the other).
# SECONDS defaults to 600. Further options go to libFuzzer, e.g. -fork=8 or -max_len=65536.
# Builds in build-asan as ./test does; the corpus grows in build-asan/fuzz/TARGET/corpus and
# a failing input is written there as crash-*, leak-*, timeout-* or oom-*. Such an input goes
# into tests/fuzz/seeds/TARGET with its fix, so that every later ./test runs it.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
seeds=$root/tests/fuzz/seeds
if [ $# -lt 1 ]; then
    echo "usage: $0 TARGET|all [SECONDS] [LIBFUZZER_OPTION...]" >&2
    echo "targets: $(ls "$seeds" | tr '\n' ' ')" >&2
    exit 2
fi
target=$1
seconds=${2:-600}
shift $(($# >= 2 ? 2 : 1))

if [ "$target" = all ]; then
    for name in $(ls "$seeds"); do
        "$0" "$name" "$seconds" "$@"
    done
    exit 0
fi
if [ ! -d "$seeds/$target" ]; then
    echo "no fuzz target '$target'; targets: $(ls "$seeds" | tr '\n' ' ')" >&2
    exit 2
fi

source tools/deps.sh
vortaq_install_missing "${VORTAQ_BUILD_PACKAGES[@]}" "${VORTAQ_SANITIZER_PACKAGES[@]}"
vortaq_build_sanitized build-asan
work=$root/build-asan/fuzz/$target
mkdir -p "$work/corpus"
echo "fuzz_$target for ${seconds}s; corpus in $work/corpus"
QT_QPA_PLATFORM=offscreen UBSAN_OPTIONS=print_stacktrace=1 \
    "$root/build-asan/fuzz/bin/fuzz_$target" -max_total_time="$seconds" -timeout=10 \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$work/" \
    -dict="$root/tests/fuzz/dicts/$target.dict" "$@" \
    "$work/corpus" "$seeds/$target"
