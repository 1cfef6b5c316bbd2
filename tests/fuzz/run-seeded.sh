#!/usr/bin/env bash
# The fuzz run CTest makes: run-seeded.sh TARGET WORK SEEDS DICT RUNS SEED
# Every seed is run first (a committed seed that breaks a check fails here on every machine),
# then RUNS mutations from the random seed SEED, so a run finds the same things every time:
# - the corpus libFuzzer grows is scratch, made empty for each run;
# - no corpus reload on a timer (-reload=0) and Qt's hashes unseeded (QT_HASH_SEED=0);
# - no tracing of comparisons (-use_cmp=0, -use_memmem=0): their operands include addresses,
#   which differ from run to run; the target's dictionary gives the tokens instead.
set -euo pipefail
target=$1 work=$2 seeds=$3 dict=$4 runs=$5 seed=$6
rm -rf "$work/corpus"
mkdir -p "$work/corpus"
export QT_HASH_SEED=0
exec "$target" -runs="$runs" -seed="$seed" -reload=0 -use_cmp=0 -use_memmem=0 -dict="$dict" \
    -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$work/" \
    "$work/corpus" "$seeds"
