#!/usr/bin/env bash
# check-gallery.sh GALLERY: runs vortaq-gallery into a fresh folder and checks that it wrote
# every sample as a PNG picture, and that a wrong call is refused with its usage.
set -euo pipefail
gallery=$1
source "$(dirname "$0")/../tests/support/checks.sh"

samples=(
    about-frmabt-shape0 about-frmabt-shape1 about-frmabt-shape2 about-frmabt_m
    activelabel-heading activelabel-options activelabel-plain activelabel-selection
    activelabel-square activelabel-url activelabel-wrapped
    checkbox-disabled checkbox-focused checkbox-hovered checkbox-values
    dirselector logger-bullets logger-defaults logger-nobullets
    mainwindow mainwindow-icons mainwindow-notfound mainwindow-waiting
    options-misc options-paths options-performance
    panel-collapsed panel-complete panel-idle panel-paused panel-splits panel-textures
)

"$gallery" "$work/out" || fail "vortaq-gallery $work/out exited with $?"
for sample in "${samples[@]}"; do
    png="$work/out/$sample.png"
    if [ ! -s "$png" ]; then
        fail "no $sample.png"
    elif [ "$(head -c 8 "$png" | od -An -tx1 | tr -d ' \n')" != 89504e470d0a1a0a ]; then
        fail "$sample.png is no PNG picture"
    fi
done
extra=$(cd "$work/out" && ls | grep -vxF -f <(printf '%s.png\n' "${samples[@]}") || true)
[ -z "$extra" ] || fail "samples no check knows: $extra"

if "$gallery" >/dev/null 2>"$work/usage"; then
    fail "vortaq-gallery without a folder succeeded"
fi
grep -q '^usage: vortaq-gallery DIR' "$work/usage" || fail "vortaq-gallery without a folder gives no usage"

finish "the gallery holds every sample"
