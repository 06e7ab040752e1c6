# Sourced by the demo and test commands: installs what the build and tests need.
# As root it runs apt-get; otherwise it prints the exact line to run and stops.

PORTPRIME_PACKAGES="cmake g++ make pkg-config libncurses-dev libgtest-dev python3 util-linux tmux dosbox bcc bin86 nasm libx86emu-dev dpkg-dev groff-base mandoc valgrind clang libclang-rt-14-dev clang-tidy cppcheck"

portprime_deps() {
    missing=""
    for pkg in $PORTPRIME_PACKAGES "$@"; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "ok installed" || missing="$missing $pkg"
    done
    [ -z "$missing" ] && return 0
    if [ "$(id -u)" -eq 0 ]; then
        echo "Installing:$missing"
        export DEBIAN_FRONTEND=noninteractive
        apt-get update -q && apt-get install -y -q --no-install-recommends $missing
    else
        echo "Missing packages. Run:" >&2
        echo "  sudo apt-get install -y$missing" >&2
        exit 1
    fi
}
