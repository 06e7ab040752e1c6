# Sourced by the demo and test commands: installs what they need.
#   portprime_deps demo | test
# As root it runs apt-get; otherwise it prints the exact line to run and stops.
# Package names carry no release's version number, so that any Debian has them.
#
# SPDX-FileCopyrightText: 2026 The portprime developers
# SPDX-License-Identifier: MIT

PORTPRIME_DEMO_PACKAGES="cmake g++ make pkg-config libncurses-dev python3 util-linux"
PORTPRIME_TEST_PACKAGES="$PORTPRIME_DEMO_PACKAGES libgtest-dev tmux dosbox bcc bin86 nasm libx86emu-dev \
dpkg-dev groff-base mandoc lintian systemd strace qemu-system-x86 g++-mingw-w64-x86-64 wine wine64 valgrind clang libclang-rt-dev clang-tidy clang-format cppcheck \
g++-i686-linux-gnu googletest libc6-i386 lib32stdc++6 lib32tinfo6 lib32ubsan1 \
g++-mingw-w64-i686 wine32:i386 \
g++-aarch64-linux-gnu g++-arm-linux-gnueabihf qemu-user libc6:arm64 libtinfo6:arm64 libstdc++6:arm64 \
libc6:armhf libtinfo6:armhf libstdc++6:armhf mmdebstrap e2fsprogs git diffoscope-minimal \
xvfb xterm rxvt-unicode stterm xdotool \
sakura mlterm kitty libgl1-mesa-dri screen ncurses-term ser2net ckermit iproute2 debhelper reuse \
bochs bochsbios vgabios bochs-term"

# The architectures named by package:arch, once each.
portprime_foreign_archs() {
    for pkg in "$@"; do
        case "$pkg" in *:*) echo "${pkg#*:}" ;; esac
    done | sort -u
}

portprime_deps() {
    case "$1" in
    demo) wanted=$PORTPRIME_DEMO_PACKAGES ;;
    test) wanted=$PORTPRIME_TEST_PACKAGES ;;
    *) echo "portprime_deps: demo or test" >&2; exit 2 ;;
    esac
    missing=""
    for pkg in $wanted; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "ok installed" || missing="$missing $pkg"
    done
    [ -z "$missing" ] && return 0
    if [ "$(id -u)" -eq 0 ]; then
        echo "Installing:$missing"
        export DEBIAN_FRONTEND=noninteractive
        # wine32 (the 32-bit Windows programs under wine) is an i386 package, and
        # the ARM programs run on their architectures' own libraries (libc6:arm64).
        for arch in $(portprime_foreign_archs $missing); do
            dpkg --print-foreign-architectures | grep -qx "$arch" || dpkg --add-architecture "$arch"
        done
        # ser2net is a service of its own: the tests start it themselves, and
        # it is not to start as the system's on install.
        guard=""
        if [ ! -e /usr/sbin/policy-rc.d ]; then
            guard=/usr/sbin/policy-rc.d
            printf '#!/bin/sh\nexit 101\n' > "$guard" && chmod 755 "$guard"
        fi
        status=0
        apt-get update -q && apt-get install -y -q --no-install-recommends $missing || status=$?
        [ -z "$guard" ] || rm -f "$guard"
        [ "$status" -eq 0 ] || exit "$status"
    else
        echo "Missing packages. Run:" >&2
        for arch in $(portprime_foreign_archs $missing); do
            echo "  sudo dpkg --add-architecture $arch" >&2
        done
        echo "  sudo apt-get update" >&2
        echo "  sudo apt-get install -y$missing" >&2
        exit 1
    fi
}
