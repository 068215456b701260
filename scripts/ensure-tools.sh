# Sourced by run.sh and test.sh: installs the build tools a fresh Debian
# machine lacks, and only those.
ensure_tools() {
    local missing=()
    command -v cmake >/dev/null 2>&1 || missing+=(cmake)
    command -v ninja >/dev/null 2>&1 || missing+=(ninja-build)
    command -v g++ >/dev/null 2>&1 || missing+=(g++)
    if [ "${1:-}" = test ]; then
        [ -f /usr/include/gtest/gtest.h ] || missing+=(libgtest-dev)
        command -v tmux >/dev/null 2>&1 || missing+=(tmux)
    fi
    if [ ${#missing[@]} -gt 0 ]; then
        echo "installing: ${missing[*]}"
        local sudo=
        [ "$(id -u)" -ne 0 ] && sudo=sudo
        $sudo apt-get update -qq
        DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
    fi
}

# configure DIR [-DNAME=VALUE...]: writes DIR's build files when it has none,
# or when its cache lacks one of the settings given (a build/ that run.sh
# configured gains the unit tests when test.sh uses it).
configure() {
    local dir=$1
    shift
    if [ -f "$dir/build.ninja" ]; then
        local setting
        for setting in "$@"; do
            setting=${setting#-D}
            if ! grep -qx -- "${setting%%=*}:[A-Z]*=${setting#*=}" "$dir/CMakeCache.txt"; then
                cmake -S . -B "$dir" "$@" >/dev/null
                return
            fi
        done
        return 0
    fi
    cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
}

# configure_and_build DIR [-DNAME=VALUE...]: configures DIR and builds every
# target in it.
configure_and_build() {
    configure "$@"
    cmake --build "$1" -j "$(nproc)"
}
