# SPDX-License-Identifier: MIT
# Installs the Debian packages named, only those that are missing. Sourced by scripts/run,
# scripts/test and scripts/package.
velmor_need_packages() {
    local missing=() pkg
    for pkg in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'ok installed'; then
            missing+=("$pkg")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        if command -v sudo >/dev/null 2>&1; then
            sudo=(sudo)
        else
            echo "velmor: missing packages: ${missing[*]} (run as root or install them)" >&2
            return 1
        fi
    fi
    echo "velmor: installing ${missing[*]} ..." >&2
    "${sudo[@]}" apt-get update -qq >&2
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends \
        "${missing[@]}" >&2
}

velmor_build_packages=(cmake g++ make pkg-config libzip-dev)
# The suite also makes the Debian package (dpkg-dev, file), reads its manual page (man-db) and
# renders the README's pictures on a fixed date (faketime); strace counts what a program asks of
# the system.
velmor_test_packages=(libgtest-dev libgmock-dev libvterm-dev zip unzip clang-format clang-tidy
    dpkg-dev file man-db faketime strace)
velmor_package_packages=(dpkg-dev file lintian)
# scripts/run --demo lists the archive it made with unzip.
velmor_demo_packages=(unzip)
velmor_fuzz_packages=(clang libclang-rt-14-dev)
