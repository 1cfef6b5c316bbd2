# Sourced by ./run and ./test: installs with apt-get whatever of the given Debian packages
# is missing, using sudo when not root.
vortaq_install_missing() {
    local missing=()
    local pkg
    for pkg in "$@"; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" \
            || missing+=("$pkg")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    echo "Installing: ${missing[*]}"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# librsvg2-bin renders the program's icon from its SVG into the sizes desktops ask for.
VORTAQ_BUILD_PACKAGES=(cmake ninja-build g++ qt6-base-dev qt6-base-dev-tools libgl-dev
                       fonts-dejavu-core librsvg2-bin)

# The real servers and proxies the tests start on loopback, curl for the fixture checks,
# dbus-daemon for a message bus of the tests' own (a stand-in notification service), and
# Chromium, in which the browser extension is tried end to end (in its headless mode).
VORTAQ_TEST_PEERS=(nginx-light lighttpd caddy tinyproxy dante-server openssl curl dbus-daemon chromium)

# vortaq_build DIR [CMAKE_OPTION...]: configures DIR (once) and builds every target.
vortaq_build() {
    local dir="$1"
    shift
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
    cmake --build "$dir" --parallel "$(nproc)"
}

# The sanitizer build: clang with AddressSanitizer and UndefinedBehaviorSanitizer, the same
# tests and the libFuzzer targets of tests/fuzz.
VORTAQ_SANITIZER_PACKAGES=(clang libclang-rt-14-dev)

# vortaq_build_sanitized DIR [CMAKE_OPTION...]: configures DIR (once) and builds every target.
vortaq_build_sanitized() {
    local dir="$1"
    shift
    vortaq_build "$dir" -DCMAKE_CXX_COMPILER=clang++ -DVORTAQ_FUZZ=ON "$@"
}
