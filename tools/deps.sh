#!/usr/bin/env bash
# Makes sure the Debian packages a step needs are installed: installs the
# missing ones when run as root, otherwise prints the apt-get line and fails.
# Usage: tools/deps.sh build|test|fuzz|check|package|catalogs|plot
#   test:     also makes the German locale the locale tests use, when run
#             as root (without it those tests could not run); INDI's
#             drivers, Stellarium, Xvfb and curl are the real clients the
#             end-to-end tests drive; xmllint (libxml2-utils) validates the
#             night's OpenAstronomyLog export against its schema; Chromium
#             with its driver and Selenium are the phone of the hand pad's
#             tests.
#   package:  what `cpack -G DEB` and tools/test-package need (dpkg-shlibdeps
#             works out the package's Depends; file and binutils serve CPack;
#             man-db and groff check the manual page); test includes these,
#             as the package test runs with the others.
#   catalogs: what tools/make_catalogs and tools/make_star_data need
#             (astropy; ERFA for the stars' epoch; apt-get download and dpkg-deb fetch and unpack
#             kstars-data).
#   plot:     gnuplot, for the README's picture of the pointing bench
#             (docs/pointing-error.gp); CI does not need it.
set -euo pipefail

build_pkgs=(g++ cmake make pkg-config libncurses-dev liberfa-dev libnova-dev libasound2-dev libcpp-httplib-dev)
package_pkgs=(dpkg-dev file binutils man-db groff tmux gzip)
test_pkgs=(libgtest-dev libgmock-dev libbenchmark-dev tmux indi-bin stellarium xvfb curl locales python3 libxml2-utils chromium chromium-driver python3-selenium "${package_pkgs[@]}")
fuzz_pkgs=(clang libclang-rt-14-dev)
check_pkgs=(python3)
catalogs_pkgs=(python3 python3-astropy python3-erfa apt dpkg)
plot_pkgs=(gnuplot-nox)

case "${1:-build}" in
  build) wanted=("${build_pkgs[@]}") ;;
  test) wanted=("${build_pkgs[@]}" "${test_pkgs[@]}") ;;
  fuzz) wanted=("${build_pkgs[@]}" "${fuzz_pkgs[@]}") ;;
  check) wanted=("${check_pkgs[@]}") ;;
  package) wanted=("${build_pkgs[@]}" "${package_pkgs[@]}") ;;
  catalogs) wanted=("${catalogs_pkgs[@]}") ;;
  plot) wanted=("${plot_pkgs[@]}") ;;
  *) echo "usage: $0 build|test|fuzz|check|package|catalogs|plot" >&2; exit 2 ;;
esac

missing=()
for p in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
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
fi

# The calibration file must be written with a decimal point whatever the
# locale: a test checks that under de_DE.UTF-8.
if [ "${1:-build}" = test ] && ! locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8'; then
  if [ "$(id -u)" -eq 0 ]; then
    echo "Generating the locale de_DE.UTF-8"
    localedef -i de_DE -f UTF-8 de_DE.UTF-8
  else
    echo "note: without the locale de_DE.UTF-8 one test is skipped; as root: localedef -i de_DE -f UTF-8 de_DE.UTF-8" >&2
  fi
fi
