# Shared set-up for scripts/run and scripts/test: system packages, npm modules
# and the build. Every step is skipped when its result is already current, so a
# second run costs seconds.
set -euo pipefail

KAVRI_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
KAVRI_BUILD_DIR="${KAVRI_BUILD_DIR:-$KAVRI_ROOT/build}"

KAVRI_APT_PACKAGES=(
  g++ cmake make pkg-config git ca-certificates
  libgtest-dev libgmock-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev webkit2gtk-driver
  libbrotli-dev brotli gperf
  libcpp-httplib-dev nlohmann-json3-dev libsqlite3-dev libsodium-dev libssl-dev
  # Export writes its archives with libarchive.
  libarchive-dev
  xvfb xauth chromium fonts-dejavu-core
  clang-format
  # node-gyp builds the interface tests' SQLite reader (better-sqlite3) with these and Debian's Node headers.
  python3
  dpkg-dev file
  bubblewrap
  # scripts/bench --loaded keeps every core busy with it.
  stress-ng
)

kavri_say() { printf '==> %s\n' "$*"; }

kavri_as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# The Windows build and its tests (scripts/test windows): the MinGW-w64 cross
# compiler with the posix thread model, Wine to run the tests, and the tools
# scripts/windows-deps needs to make libsodium's configure script. Wine's
# recommendations (fonts, media, desktop integration) are left out.
KAVRI_WINDOWS_APT_PACKAGES=(
  g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev wine wine64
  autoconf automake libtool
)

# kavri_missing_packages PACKAGE...: prints those not installed, one a line.
kavri_missing_packages() {
  local package
  for package in "$@"; do
    dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null | grep -qx installed || echo "$package"
  done
}

# kavri_apt_install [APT-OPTION...] -- PACKAGE...
kavri_apt_install() {
  local options=()
  while [ $# -gt 0 ] && [ "$1" != -- ]; do options+=("$1"); shift; done
  shift
  kavri_say "installing system packages: $*"
  kavri_as_root env DEBIAN_FRONTEND=noninteractive apt-get update -q &&
    kavri_as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${options[@]}" "$@"
}

kavri_ensure_packages() {
  local missing=()
  mapfile -t missing < <(kavri_missing_packages "${KAVRI_APT_PACKAGES[@]}")
  if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
    missing+=(nodejs npm)
  fi
  [ ${#missing[@]} -eq 0 ] && return 0
  kavri_apt_install -- "${missing[@]}"
}

kavri_ensure_windows_packages() {
  local missing=()
  mapfile -t missing < <(kavri_missing_packages "${KAVRI_WINDOWS_APT_PACKAGES[@]}")
  [ ${#missing[@]} -eq 0 ] && return 0
  kavri_apt_install --no-install-recommends -- "${missing[@]}"
}

# The Windows dependencies take minutes to make, so they are made once per
# machine, in a cache outside the clone keyed by what makes them, and each
# clone's build-windows/deps links to it. They are built at that path itself:
# their pkg-config files name it. A build-windows/deps that is a folder of its
# own (scripts/windows-deps run by hand) is used as it is.
kavri_ensure_windows_deps() {
  local link="$KAVRI_ROOT/build-windows/deps" key cache
  if [ -d "$link" ] && [ ! -L "$link" ]; then
    return 0
  fi
  key="$(cat "$KAVRI_ROOT/scripts/windows-deps" "$KAVRI_ROOT/cmake/toolchains/mingw-w64-x86_64.cmake" |
    sha256sum | cut -c1-16)"
  cache="${XDG_CACHE_HOME:-$HOME/.cache}/kavri-vude/windows-deps-$key"
  mkdir -p "$cache" || return 1
  # One clone makes them while any other waits for it. Every step checks its
  # own failure: callers may run this where `set -e` does not hold.
  (
    flock 9 || exit 1
    [ -f "$cache/complete" ] && exit 0
    kavri_say "making the Windows dependencies once, in $cache"
    KAVRI_WINDOWS_DIR="$cache" "$KAVRI_ROOT/scripts/windows-deps" || exit 1
    # Only the installed libraries are kept; sources and builds are large.
    rm -rf "$cache/sources" "$cache/deps-build" "$cache/apt" || exit 1
    touch "$cache/complete"
  ) 9>"$cache.lock" || return 1
  mkdir -p "$KAVRI_ROOT/build-windows" && ln -sfn "$cache/deps" "$link"
}

kavri_ensure_node_modules() {
  local ui="$KAVRI_ROOT/ui" stamp want
  stamp="$ui/node_modules/.kavri-lock-stamp"
  want="$(sha256sum "$ui/package-lock.json" | cut -d' ' -f1) $(node --version)"
  if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$want" ]; then return 0; fi
  kavri_say "installing npm modules (npm ci)"
  (cd "$ui" && npm ci --no-audit --no-fund)
  printf '%s' "$want" > "$stamp"
}

# The tool servers the MCP client's tests run against, and the MCP conformance
# suite (testing/mcp-servers); skipped when already installed for that lock.
kavri_ensure_mcp_servers() {
  local folder="$KAVRI_ROOT/testing/mcp-servers" stamp want
  stamp="$folder/node_modules/.kavri-lock-stamp"
  want="$(sha256sum "$folder/package-lock.json" | cut -d' ' -f1) $(node --version)"
  if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$want" ]; then return 0; fi
  kavri_say "installing the MCP test servers (npm ci)"
  (cd "$folder" && npm ci --no-audit --no-fund)
  printf '%s' "$want" > "$stamp"
}

# The shell embeds ui/dist, so the interface is built before the native code.
kavri_build_ui() {
  local ui="$KAVRI_ROOT/ui"
  if [ -f "$ui/dist/index.html" ] && [ -z "$(find "$ui" \( -path "$ui/node_modules" -o -path "$ui/dist" -o -path "$ui/test-results" \) -prune -o -type f -newer "$ui/dist/index.html" -print -quit)" ]; then
    return 0
  fi
  kavri_say "building the interface"
  (cd "$ui" && npm run build)
  touch "$ui/dist/index.html"
}

# kavri_build_native [TARGET...]: everything, or only the named targets.
kavri_build_native() {
  local werror=OFF targets=()
  [ -n "${CI:-}" ] && werror=ON
  # ccache is optional; with the base folder set and the build folder left out
  # of the hash, a fresh clone reuses what an earlier clone compiled, whatever
  # folder either lives in.
  local launcher=()
  if command -v ccache >/dev/null 2>&1; then
    export CCACHE_BASEDIR="$KAVRI_ROOT" CCACHE_NOHASHDIR=true
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  fi
  if [ ! -f "$KAVRI_BUILD_DIR/CMakeCache.txt" ]; then
    kavri_say "configuring the native build"
    cmake -S "$KAVRI_ROOT" -B "$KAVRI_BUILD_DIR" -DKAVRI_WERROR="$werror" "${launcher[@]}"
  fi
  for target in "$@"; do targets+=(--target "$target"); done
  kavri_say "building the native programs${1:+: $*}"
  cmake --build "$KAVRI_BUILD_DIR" -j"$(nproc)" "${targets[@]}"
}

kavri_set_up_everything() {
  kavri_ensure_packages
  kavri_ensure_node_modules
  kavri_build_ui
  kavri_build_native
}
