#!/usr/bin/env bash
# tools/check-includes on small trees: a clean one, and ones with a planted
# cycle or a platform file that reaches outside src/platform.
# Usage: check_includes_test.sh PATH/TO/check-includes
set -uo pipefail
check="${1:?usage: $0 PATH/TO/check-includes}"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
failures=0

# tree NAME FILE CONTENT [FILE CONTENT...]: a src/ tree under $scratch/NAME.
tree() {
  local root="$scratch/$1"
  shift
  while [ $# -gt 0 ]; do
    mkdir -p "$(dirname "$root/src/$1")"
    printf '%b' "$2" >"$root/src/$1"
    shift 2
  done
}

# expect NAME STATUS [TEXT...]: the check on tree NAME ends with STATUS and
# prints every TEXT (whole lines), and no problem beyond those.
expect() {
  local name="$1" want="$2"
  shift 2
  local out status
  out="$("$check" --root "$scratch/$name" 2>&1)"
  status=$?
  if [ "$status" -ne "$want" ]; then
    echo "FAIL $name: status $status, wanted $want"; echo "$out"; failures=$((failures + 1)); return
  fi
  for text in "$@"; do
    if ! grep -qxF -- "$text" <<<"$out"; then
      echo "FAIL $name: no line \"$text\" in:"; echo "$out"; failures=$((failures + 1))
    fi
  done
  # Every problem the check prints is one of those expected.
  local problem='^include cycle|: platform includes ' listed=0 text
  for text in "$@"; do grep -qE "$problem" <<<"$text" && listed=$((listed + 1)); done
  if [ "$(grep -cE "$problem" <<<"$out")" -ne "$listed" ]; then
    echo "FAIL $name: other problems reported too:"; echo "$out"; failures=$((failures + 1))
  fi
  echo "ok $name"
}

# Layers that only include downwards; a module's own header, system
# headers and quoted includes of files that do not exist are no edges.
tree clean \
  shell/screen.h '#pragma once\n#include "platform/console.h"\n' \
  shell/screen.cpp '#include "shell/screen.h"\n#include <vector>\n#include "sky/clock.h"\n' \
  shell/main.cpp '#include "shell/screen.h"\n#include "sky/clock.h"\n' \
  sky/clock.h '#pragma once\n#include "erfa_wrapper.h"\n' \
  sky/clock.cpp '#include "clock.h"\n#include "platform/console.h"\n' \
  platform/console.h '#pragma once\n#include <string>\n' \
  platform/console.cpp '#include "platform/console.h"\n#include "platform/tty.h"\n' \
  platform/tty.h '#pragma once\n'
expect clean 0

# A loop through three modules, closed from a .cpp, and a second one of
# two modules inside the same knot; a separate two-module loop.
tree cycles \
  shell/screen.h '#pragma once\n' \
  shell/screen.cpp '#include "shell/screen.h"\n#include "link/feed.h"\n#include "sky/clock.h"\n' \
  link/feed.h '#pragma once\n' \
  link/feed.cpp '#include "link/feed.h"\n\n#include "sky/clock.h"\n' \
  sky/clock.h '#pragma once\n#include "shell/screen.h"\n' \
  sky/clock.cpp '#include "sky/clock.h"\n' \
  calib/a.h '#pragma once\n' \
  calib/a.cpp '#include "calib/b.h"\n' \
  calib/b.h '#pragma once\n  #  include "a.h"\n'
expect cycles 1 \
  "include cycle among 2 modules: calib/a, calib/b" \
  "  calib/a -> calib/b -> calib/a" \
  "      calib/b -> calib/a: src/calib/b.h:2" \
  "include cycle among 3 modules: link/feed, shell/screen, sky/clock" \
  "  link/feed -> sky/clock -> shell/screen -> link/feed" \
  "      link/feed -> sky/clock: src/link/feed.cpp:3" \
  "      shell/screen -> link/feed: src/shell/screen.cpp:2" \
  "  shell/screen -> sky/clock -> shell/screen"

# Platform files that reach up, by a path from src/ and by a relative one.
tree platform \
  shell/keys.h '#pragma once\n' \
  platform/clock.h '#pragma once\n#include <ctime>\n#include "shell/keys.h"\n' \
  platform/term.cpp '#include "platform/clock.h"\n#include "../shell/keys.h"\n'
expect platform 1 \
  "src/platform/clock.h:3: platform includes shell/keys.h, which is outside src/platform" \
  "src/platform/term.cpp:2: platform includes ../shell/keys.h, which is outside src/platform"

[ "$failures" -eq 0 ]
