# Shared by the scripts in this folder; source it, do not run it.

# Debian 12 packages that configuring, building and testing need.
QEV_PACKAGES=(
    cmake g++ make ninja-build openssl unicode-data
    libboost1.81-dev libboost-system1.81-dev libboost-url1.81-dev libssl-dev nlohmann-json3-dev
    libcurl4-openssl-dev libspdlog-dev libfmt-dev libgtest-dev libidn2-dev clang-format
    python3 python3-dev python3-pytest python3-pytest-xdist python3-websockets python3-cryptography
)

# The system interpreter: it has pytest and websockets, whatever python3 comes first on PATH.
QEV_PYTHON=/usr/bin/python3

# The repository root, whatever the caller's directory.
QEV_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

qev_jobs() {
    nproc 2>/dev/null || echo 2
}

# Tests run at once: most of them wait on a fake service, a timer or a child process rather than
# on the CPU, so several per core.
qev_test_jobs() {
    echo $(($(qev_jobs) * 4))
}

# Installs whichever of QEV_PACKAGES is missing (apt-get, as root or through sudo).
qev_ensure_packages() {
    local missing=() pkg
    for pkg in "${QEV_PACKAGES[@]}"; do
        if [ "$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null)" != "install ok installed" ]; then
            missing+=("$pkg")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "== installing: ${missing[*]}"
    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        if ! command -v sudo >/dev/null; then
            echo "missing packages (${missing[*]}) and neither root nor sudo to install them" >&2
            return 1
        fi
        sudo=(sudo)
    fi
    "${sudo[@]}" apt-get update &&
        "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
}

# qev_configure <build dir> [cmake options...]
# New build directories use Ninja: make builds one target after another, so the tests' first
# object waited for the core's last (and largest) source while the other cores stood idle; Ninja
# only waits where a file truly depends on another. A directory keeps the generator it was made with.
qev_configure() {
    local dir="$1"
    shift
    local generator=()
    [ -f "$QEV_ROOT/$dir/CMakeCache.txt" ] || generator=(-G Ninja)
    cmake -S "$QEV_ROOT" -B "$QEV_ROOT/$dir" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DPython3_EXECUTABLE="$QEV_PYTHON" "$@"
}
