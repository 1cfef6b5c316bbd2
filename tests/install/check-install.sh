#!/usr/bin/env bash
# check-install.sh BUILD_DIR ICON_SIZE...
# Installs the build three ways: into a prefix in a user's home, into a system prefix (with
# DESTDIR), and as the Debian package from `cpack -G DEB`. Each must hold exactly the files a
# desktop and the browsers expect (the programs, the desktop entry, the icon in every size,
# the manual page, the browser extension, the browser host's manifests where Chromium and
# Firefox look for that prefix; no gallery), the manifests must name the host by its path under
# the prefix and the extension by its id, the installed programs must run, the browser host
# must link nothing graphical, and the package must depend on the distribution's Qt packages.
set -euo pipefail
build=$(cd "$1" && pwd)
shift
sizes=("$@")
source "$(dirname "$0")/../support/checks.sh"

host_name=org.example.vortaq

# The files under the prefix, whatever it is.
prefixed=(
    bin/vortaq
    bin/vortaq-get
    bin/vortaq-browser-host
    share/applications/vortaq.desktop
    share/icons/hicolor/scalable/apps/vortaq.svg
    share/man/man1/vortaq-get.1.gz
    share/vortaq/browser/manifest.json
    share/vortaq/browser/background.js
    share/vortaq/browser/settings.js
    share/vortaq/browser/options.html
    share/vortaq/browser/options.js
)
for size in "${sizes[@]}"; do
    prefixed+=("share/icons/hicolor/${size}x${size}/apps/vortaq.png")
done
for size in 16 32 48 128; do
    prefixed+=("share/vortaq/browser/icons/$size.png")
done

# The width and height a PNG file declares in its header.
png_size() {
    od -An -tu1 -j16 -N8 "$1" | awk '{ print $1*16777216+$2*65536+$3*256+$4 "x" $5*16777216+$6*65536+$7*256+$8 }'
}

# The value of "NAME": "VALUE" in a JSON file (one such pair a line, as ours are written).
json_text() {
    sed -n "s/^ *\"$2\": *\"\\(.*\\)\",\\{0,1\\}\$/\\1/p" "$1"
}

# check_tree ROOT PREFIX CHROMIUM_DIR FIREFOX_DIR WHAT [INSTALLED_PREFIX]: the tree at ROOT
# holds the prefixed files under ROOT/PREFIX, the manifests in ROOT/CHROMIUM_DIR and
# ROOT/FIREFOX_DIR, and nothing else; the manifests name the host under INSTALLED_PREFIX (the
# prefix as installed, PREFIX when not given); WHAT names the tree in messages.
check_tree() {
    local root=$1 prefix=$2 chromium=$3 firefox=$4 what=$5 installed=${6:-$2}
    local p="$root$prefix"
    {
        printf "${prefix#/}/%s\n" "${prefixed[@]}"
        echo "${chromium#/}/$host_name.json"
        echo "${firefox#/}/$host_name.json"
    } | sort >"$work/expected"
    (cd "$root" && find . \( -type f -o -type l \) | sed 's|^\./||' | sort) >"$work/actual"
    while read -r missing; do
        fail "$what lacks $missing"
    done < <(comm -23 "$work/expected" "$work/actual")
    while read -r extra; do
        fail "$what holds $extra, which no check knows"
    done < <(comm -13 "$work/expected" "$work/actual")

    for program in vortaq vortaq-get vortaq-browser-host; do
        [ -x "$p/bin/$program" ] || fail "$what: bin/$program is not executable"
    done
    "$p/bin/vortaq-get" --help | grep -q '^usage: vortaq-get' ||
        fail "$what: vortaq-get --help does not print its usage"
    if ! desktop-file-validate "$p/share/applications/vortaq.desktop"; then
        fail "$what: the desktop entry does not validate"
    fi
    grep -qx 'Exec=vortaq %U' "$p/share/applications/vortaq.desktop" ||
        fail "$what: the desktop entry does not start vortaq with the links handed over"
    for size in "${sizes[@]}"; do
        local png="$p/share/icons/hicolor/${size}x${size}/apps/vortaq.png"
        [ -f "$png" ] && [ "$(png_size "$png")" = "${size}x${size}" ] ||
            fail "$what: the ${size}x${size} icon is not ${size}x${size} pixels"
    done
    gzip -dc "$p/share/man/man1/vortaq-get.1.gz" | grep -q '^\.TH VORTAQ-GET 1' ||
        fail "$what: the manual page is no manual page of vortaq-get"

    # The browser host links no widgets, nor anything else graphical.
    local needed
    needed=$(readelf -d "$p/bin/vortaq-browser-host" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
    grep -q '^libQt6Network' <<<"$needed" || fail "$what: the browser host does not link QtNetwork"
    if grep -qE '^libQt6(Gui|Widgets)|^libGL|^libX' <<<"$needed"; then
        fail "$what: the browser host links something graphical: $(tr '\n' ' ' <<<"$needed")"
    fi

    # The manifests name the host under this prefix, and the extension as it is installed.
    local extension="$p/share/vortaq/browser/manifest.json"
    local key id gecko
    key=$(json_text "$extension" key)
    id=$(base64 -d <<<"$key" | sha256sum | cut -c1-32 | tr 0-9a-f a-p)
    gecko=$(json_text "$extension" id)
    for manifest in "$root$chromium/$host_name.json" "$root$firefox/$host_name.json"; do
        [ -f "$manifest" ] || continue
        [ "$(json_text "$manifest" name)" = "$host_name" ] ||
            fail "$what: $manifest does not name the host $host_name"
        [ "$(json_text "$manifest" path)" = "$installed/bin/vortaq-browser-host" ] ||
            fail "$what: $manifest names the host $(json_text "$manifest" path), not" \
                "$installed/bin/vortaq-browser-host"
    done
    grep -qF "\"allowed_origins\": [\"chrome-extension://$id/\"]" "$root$chromium/$host_name.json" ||
        fail "$what: the Chromium manifest does not allow the extension's id $id (from its key)"
    grep -qF "\"allowed_extensions\": [\"$gecko\"]" "$root$firefox/$host_name.json" ||
        fail "$what: the Firefox manifest does not allow the extension's id $gecko"
    grep -qF "const HOST = \"$host_name\";" "$p/share/vortaq/browser/settings.js" ||
        fail "$what: the extension does not talk to the host $host_name"
    for size in 16 32 48 128; do
        [ "$(png_size "$p/share/vortaq/browser/icons/$size.png")" = "${size}x${size}" ] ||
            fail "$what: the extension's $size-pixel icon is not $size pixels"
    done
}

# A user's own install: everything in the home, the manifests where that user's browsers look.
home="$work/home"
mkdir -p "$home"
HOME="$home" XDG_CONFIG_HOME="" cmake --install "$build" --prefix "$home/.local" >/dev/null
check_tree "$home" /.local /.config/chromium/NativeMessagingHosts /.mozilla/native-messaging-hosts \
    "the install into a home" "$home/.local"
# The installed desktop program itself starts (with its Qt libraries found) and says how it is
# called; the gallery is a review tool of the build, not part of it.
if usage=$(QT_QPA_PLATFORM=offscreen "$home/.local/bin/vortaq" --help 2>/dev/null); then
    [ "$(head -n1 <<<"$usage")" = "usage: vortaq [URL...]" ] ||
        fail "the installed vortaq --help says: $usage"
else
    fail "the installed vortaq --help failed"
fi

# A system prefix: the manifests where every user's browsers look.
DESTDIR="$work/root" cmake --install "$build" --prefix /opt/vortaq >/dev/null
check_tree "$work/root" /opt/vortaq /etc/chromium/native-messaging-hosts \
    /usr/lib/mozilla/native-messaging-hosts "the install into /opt/vortaq"

cpack -G DEB -B "$work/package" --config "$build/CPackConfig.cmake" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log"; fail "cpack -G DEB failed"; }
debs=("$work"/package/*.deb)
if [ -f "${debs[0]}" ]; then
    dpkg-deb -x "${debs[0]}" "$work/unpacked"
    check_tree "$work/unpacked" /usr /etc/chromium/native-messaging-hosts \
        /usr/lib/mozilla/native-messaging-hosts "the Debian package"
    depends=$(dpkg-deb -f "${debs[0]}" Depends)
    for package in libqt6core6 libqt6gui6 libqt6network6 libqt6widgets6 qt6-qpa-plugins; do
        grep -qE "(^|, )$package( |,|$)" <<<"$depends" ||
            fail "the package does not depend on $package (Depends: $depends)"
    done
    dpkg-deb -e "${debs[0]}" "$work/control"
    grep -qx "/etc/chromium/native-messaging-hosts/$host_name.json" "$work/control/conffiles" ||
        fail "the package does not keep the Chromium manifest in /etc as a configuration file"
fi

finish "install and package hold every file"
