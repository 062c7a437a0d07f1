# Sourced by ./run and ./test: installs what a fresh Debian machine lacks, then configures
# and builds. Installs nothing when everything is already there.

# The build and its tests: compiler and build tools, the libraries, the fonts the window and
# the manual are drawn with, poppler-utils for the printed-page test, and what the package test
# checks the Debian package with (dpkg-dev computes its dependencies, file finds its binaries),
# HDF5 for the SNIRF export, Qt's SVG module, openbox and rsvg-convert for the window tests,
# clang-tidy for scripts/tidy.
LUMETRA_PACKAGES="g++ clang-format clang-tidy git cmake ninja-build pkg-config libgtest-dev libgmock-dev libbenchmark-dev qt6-base-dev xvfb xauth fonts-wine fonts-dejavu-core poppler-utils dpkg-dev file lintian desktop-file-utils appstream libhdf5-dev qt6-svg-dev openbox librsvg2-bin"
# The fuzz build of ./test: clang with libFuzzer and the sanitizer runtimes, and the symbolizer
# that puts file and line into their reports.
LUMETRA_FUZZ_PACKAGES="clang libclang-rt-14-dev llvm"
# bench/compare-peers: the tools it times our Open against.
LUMETRA_PEER_PACKAGES="python3 python3-pandas r-cran-data.table"

# The readers the exports are tested against: Debian's Python with MNE and h5py, and npm for
# the BIDS validator, which ./test installs into the build folder.
LUMETRA_TEST_PACKAGES="python3-mne python3-h5py"

lumetra_missing_packages() {
  local missing="" p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
  done
  echo "$missing"
}

lumetra_install() {
  local missing
  missing=$(lumetra_missing_packages "$@")
  [ -z "$missing" ] && return 0
  echo "Installing:$missing"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  # shellcheck disable=SC2086
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends $missing
}

# lumetra_build <build-dir> [cmake options...]: options given are applied to an existing
# build folder too, so that ./test's warnings-as-errors hold whoever configured it first.
lumetra_build() {
  local dir=$1
  shift
  if [ ! -f "$dir/build.ninja" ] || [ $# -gt 0 ]; then
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  fi
  cmake --build "$dir" -j "$(nproc)"
}

# lumetra_build_fuzz <build-dir>: the libFuzzer targets alone, built by clang under
# AddressSanitizer and UndefinedBehaviorSanitizer.
lumetra_build_fuzz() {
  local dir=$1
  if [ ! -f "$dir/build.ninja" ]; then
    CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DLUMETRA_FUZZ=ON -DLUMETRA_SANITIZE=ON -DLUMETRA_TESTS=OFF -DLUMETRA_BENCH=OFF \
      -DLUMETRA_EXAMPLES=OFF -DLUMETRA_WERROR=ON >/dev/null
  fi
  cmake --build "$dir" -j "$(nproc)" --target fuzz_targets
}

# npm comes with node from other sources too; Debian's npm would clash with those.
lumetra_install_npm() {
  command -v npm >/dev/null 2>&1 || lumetra_install nodejs npm
}

# lumetra_install_bids_validator <build-dir>: the validator at the version the lock file pins,
# under <build-dir>/bids-validator; nothing when it is there.
lumetra_install_bids_validator() {
  local dir=$1/bids-validator
  [ -x "$dir/node_modules/.bin/bids-validator" ] && return 0
  lumetra_install_npm
  mkdir -p "$dir"
  cp tests/interop/bids-validator/package.json tests/interop/bids-validator/package-lock.json "$dir/"
  (cd "$dir" && npm ci --no-audit --no-fund --loglevel=error)
}
