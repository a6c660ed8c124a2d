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

kavri_ensure_packages() {
  local missing=() package
  for package in "${KAVRI_APT_PACKAGES[@]}"; do
    dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null | grep -qx installed || missing+=("$package")
  done
  if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
    missing+=(nodejs npm)
  fi
  [ ${#missing[@]} -eq 0 ] && return 0
  kavri_say "installing system packages: ${missing[*]}"
  kavri_as_root env DEBIAN_FRONTEND=noninteractive apt-get update -q
  kavri_as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}"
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
