#!/usr/bin/env bash
# Makes sure the Debian packages a step needs are installed: installs the
# missing ones when run as root, otherwise prints the apt-get line and fails.
# Usage: tools/deps.sh build|test
set -euo pipefail

build_pkgs=(g++ cmake make pkg-config libncurses-dev liberfa-dev libasound2-dev)
test_pkgs=(libgtest-dev libgmock-dev libbenchmark-dev tmux indi-bin clang libclang-rt-14-dev)

case "${1:-build}" in
  build) wanted=("${build_pkgs[@]}") ;;
  test) wanted=("${build_pkgs[@]}" "${test_pkgs[@]}") ;;
  *) echo "usage: $0 build|test" >&2; exit 2 ;;
esac

missing=()
for p in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
else
  echo "vantorix needs these Debian packages. Install them with:" >&2
  echo "  sudo apt-get install ${missing[*]}" >&2
  exit 1
fi
