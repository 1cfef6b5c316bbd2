#!/usr/bin/env bash
# check-install.sh BUILD_DIR ICON_SIZE...
# Installs the build into a temporary prefix and packs it with `cpack -G DEB`, then checks
# that both hold exactly the files a desktop expects (the programs, the desktop entry, the
# icon in every size, the manual page; no gallery), that the desktop entry is valid, that the
# installed programs run, and that the package depends on the distribution's Qt packages.
set -euo pipefail
build=$(cd "$1" && pwd)
shift
sizes=("$@")
source "$(dirname "$0")/../support/checks.sh"

expected=(
    bin/vortaq
    bin/vortaq-get
    share/applications/vortaq.desktop
    share/icons/hicolor/scalable/apps/vortaq.svg
    share/man/man1/vortaq-get.1.gz
)
for size in "${sizes[@]}"; do
    expected+=("share/icons/hicolor/${size}x${size}/apps/vortaq.png")
done
printf '%s\n' "${expected[@]}" | sort >"$work/expected"

# The width and height a PNG file declares in its header.
png_size() {
    od -An -tu1 -j16 -N8 "$1" | awk '{ print $1*16777216+$2*65536+$3*256+$4 "x" $5*16777216+$6*65536+$7*256+$8 }'
}

# Checks an installed tree rooted at $1 (the prefix), named $2 in messages.
check_tree() {
    local root=$1 what=$2
    (cd "$root" && find . \( -type f -o -type l \) | sed 's|^\./||' | sort) >"$work/actual"
    while read -r missing; do
        fail "$what lacks $missing"
    done < <(comm -23 "$work/expected" "$work/actual")
    while read -r extra; do
        fail "$what holds $extra, which no check knows"
    done < <(comm -13 "$work/expected" "$work/actual")

    for program in vortaq vortaq-get; do
        [ -x "$root/bin/$program" ] || fail "$what: bin/$program is not executable"
    done
    "$root/bin/vortaq-get" --help | grep -q '^usage: vortaq-get' ||
        fail "$what: vortaq-get --help does not print its usage"
    if ! desktop-file-validate "$root/share/applications/vortaq.desktop"; then
        fail "$what: the desktop entry does not validate"
    fi
    grep -qx 'Exec=vortaq %U' "$root/share/applications/vortaq.desktop" ||
        fail "$what: the desktop entry does not start vortaq with the links handed over"
    for size in "${sizes[@]}"; do
        local png="$root/share/icons/hicolor/${size}x${size}/apps/vortaq.png"
        [ -f "$png" ] && [ "$(png_size "$png")" = "${size}x${size}" ] ||
            fail "$what: the ${size}x${size} icon is not ${size}x${size} pixels"
    done
    gzip -dc "$root/share/man/man1/vortaq-get.1.gz" | grep -q '^\.TH VORTAQ-GET 1' ||
        fail "$what: the manual page is no manual page of vortaq-get"
}

cmake --install "$build" --prefix "$work/prefix" >/dev/null
check_tree "$work/prefix" "the install"
# The installed desktop program itself starts (with its Qt libraries found) and says how it is
# called; the gallery is a review tool of the build, not part of it.
if usage=$(QT_QPA_PLATFORM=offscreen "$work/prefix/bin/vortaq" --help 2>/dev/null); then
    [ "$usage" = "usage: vortaq [URL...]" ] || fail "the installed vortaq --help says: $usage"
else
    fail "the installed vortaq --help failed"
fi

cpack -G DEB -B "$work/package" --config "$build/CPackConfig.cmake" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log"; fail "cpack -G DEB failed"; }
debs=("$work"/package/*.deb)
if [ -f "${debs[0]}" ]; then
    dpkg-deb -x "${debs[0]}" "$work/unpacked"
    check_tree "$work/unpacked/usr" "the Debian package"
    depends=$(dpkg-deb -f "${debs[0]}" Depends)
    for package in libqt6core6 libqt6gui6 libqt6network6 libqt6widgets6 qt6-qpa-plugins; do
        grep -qE "(^|, )$package( |,|$)" <<<"$depends" ||
            fail "the package does not depend on $package (Depends: $depends)"
    done
fi

finish "install and package hold every file"
