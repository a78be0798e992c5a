# Shared by the scripts beside it: moves to the top of the tree, installs packages and builds.

set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

# Installs those of the given Debian packages that are missing.
need_packages() {
  local package missing=() sudo=()
  for package in "$@"; do
    [[ $(dpkg-query -W -f='${Status}' "$package" 2>/dev/null) == *" installed" ]] ||
      missing+=("$package")
  done
  ((${#missing[@]})) || return 0
  ((EUID == 0)) || sudo=(sudo)
  "${sudo[@]}" apt-get update -qq
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
} >&2

# build PRESET TARGET...; prints to standard error only.
build() {
  need_packages g++ cmake ninja-build ccache libabsl-dev libfarmhash-dev libgtest-dev libgmock-dev \
    libbenchmark-dev ocl-icd-opencl-dev pocl-opencl-icd
  cmake --preset "$1" --log-level=WARNING >/dev/null
  cmake --build "build/$1" --target "${@:2}"
} >&2
