#!/usr/bin/env bash
# tools/check-includes on small trees: a clean one, and ones with a planted
# cycle, a platform file that reaches outside src/platform, an include that
# climbs a layer, folders the layer table and the tree disagree on, and
# layer tables that are missing or garbled.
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

# doc NAME CONTENT: docs/architecture.md of tree NAME, as written.
doc() {
  mkdir -p "$scratch/$1/docs"
  printf '%b' "$2" >"$scratch/$1/docs/architecture.md"
}

# layers NAME ROW...: a docs/architecture.md whose layer table has the rows
# given ("3 | shell | the top"), between prose as the real one has.
layers() {
  local name="$1" text='# How it is built\n\n<!-- layers: begin -->\n| layer | folders | what they hold |\n|---|---|---|\n'
  shift
  for row in "$@"; do text+="| $row |\n"; done
  doc "$name" "$text<!-- layers: end -->\n\nMore prose.\n"
}

# expect NAME STATUS [TEXT...]: the check on tree NAME ends with STATUS and
# prints every TEXT (whole lines), and no problem beyond those.
expect() {
  local name="$1" want="$2"
  shift 2
  local out status before=$failures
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
  # Every problem the check prints is one of those expected: problems start
  # with where they are, or name a cycle.
  local problem='^(include cycle|src/|docs/)' listed=0 text
  for text in "$@"; do grep -qE "$problem" <<<"$text" && listed=$((listed + 1)); done
  if [ "$(grep -cE "$problem" <<<"$out")" -ne "$listed" ]; then
    echo "FAIL $name: other problems reported too:"; echo "$out"; failures=$((failures + 1))
  fi
  [ "$failures" -eq "$before" ] && echo "ok $name"
}

# Layers that only include downwards, and sideways within a layer (shell and
# link are both layer 3, and include each other's modules); a subfolder
# belongs to its folder; a module's own header, system headers and quoted
# includes of files that do not exist are no edges. An escaped pipe stays in
# its cell.
tree clean \
  shell/screen.h '#pragma once\n#include "platform/console.h"\n' \
  shell/screen.cpp '#include "shell/screen.h"\n#include <vector>\n#include "sky/clock.h"\n' \
  shell/main.cpp '#include "shell/screen.h"\n#include "sky/clock.h"\n#include "link/feed.h"\n#include "sky/data/stars.h"\n' \
  link/feed.h '#pragma once\n' \
  link/feed.cpp '#include "link/feed.h"\n#include "../shell/screen.h"\n' \
  sky/clock.h '#pragma once\n#include "erfa_wrapper.h"\n' \
  sky/clock.cpp '#include "clock.h"\n#include "platform/console.h"\n' \
  sky/data/stars.h '#pragma once\n#include "../clock.h"\n' \
  platform/console.h '#pragma once\n#include <string>\n' \
  platform/console.cpp '#include "platform/console.h"\n#include "platform/tty.h"\n' \
  platform/tty.h '#pragma once\n'
layers clean \
  '3 | shell, link | the menus \\| the link' \
  '2 | `sky` | the sky' \
  '1 | platform/ | the operating system'
expect clean 0 \
  "check-includes: 7 modules in 3 layers, no cycle, no include climbs a layer, src/platform includes nothing from outside it"

# Includes that climb: one layer up by a path from src/, two layers up by a
# relative path, and from a subfolder. A quoted file src/ does not have is
# no edge above layer 1.
tree climb \
  shell/menu.h '#pragma once\n' \
  calib/scale.h '#pragma once\n' \
  calib/scale.cpp '#include "calib/scale.h"\n#include "sky/clock.h"\n#include "shell/menu.h"\n' \
  sky/clock.h '#pragma once\n#include "erfa.h"\n' \
  sky/clock.cpp '#include "sky/clock.h"\n\n#include "../shell/menu.h"\n' \
  sky/data/stars.h '#pragma once\n#include "calib/scale.h"\n'
layers climb '4 | shell | the menus' '3 | calib | the calibrations' '2 | sky | the sky'
expect climb 1 \
  "src/calib/scale.cpp:3: calib (layer 3) includes shell/menu.h from shell (layer 4), a higher layer" \
  "src/sky/clock.cpp:3: sky (layer 2) includes ../shell/menu.h from shell (layer 4), a higher layer" \
  "src/sky/data/stars.h:2: sky (layer 2) includes calib/scale.h from calib (layer 3), a higher layer" \
  "check-includes: 3 problem(s) in the module graph and layers of $scratch/climb/src"

# The tree and the table disagree: a folder no row names (one that holds only
# data is a folder all the same), a row for a folder src/ lacks, and a file
# directly in src/. The includes are still checked against the rows there are.
tree unnamed \
  shell/menu.h '#pragma once\n#include "extra/thing.h"\n' \
  extra/thing.h '#pragma once\n' \
  data/README.txt 'notes\n' \
  main.cpp '#include "shell/menu.h"\n' \
  platform/tty.h '#pragma once\n#include "shell/menu.h"\n'
layers unnamed '3 | shell, gone | the menus' '1 | platform | the operating system'
expect unnamed 1 \
  "src/platform/tty.h:2: platform includes shell/menu.h, which is outside src/platform" \
  "src/data: folder not named in the layer table of docs/architecture.md, so it has no layer" \
  "src/extra: folder not named in the layer table of docs/architecture.md, so it has no layer" \
  "docs/architecture.md:6: the layer table names folder gone, which src/ does not have" \
  "src/main.cpp: directly in src/, in no folder, so it has no layer"

# Missing and garbled tables, each on the same small tree: a clear message,
# the layer rules skipped, the cycle check still run (the tree has none).
tree plain shell/menu.h '#pragma once\n#include "sky/clock.h"\n' sky/clock.h '#pragma once\n'
expect plain 1 \
  "docs/architecture.md: missing, so there is no layer table to check the includes against" \
  "  (the layer rules were not checked: they need the table)"
head='<!-- layers: begin -->\n| layer | folders | what |\n|---|---|---|\n'
garbled=(
  'no markers' '# How it is built\n\n| 2 | shell | x |\n| 1 | sky | y |\n'
  'docs/architecture.md: no layer table (the lines <!-- layers: begin --> and <!-- layers: end --> around it are missing)'
  'no end marker' "${head}| 2 | shell | x |\n| 1 | sky | y |\n"
  'docs/architecture.md: the layer table needs one <!-- layers: begin --> line and, after it, one <!-- layers: end --> line (found 1 and 0)'
  'markers swapped' '<!-- layers: end -->\n| 2 | shell | x |\n<!-- layers: begin -->\n'
  'docs/architecture.md: the layer table needs one <!-- layers: begin --> line and, after it, one <!-- layers: end --> line (found 1 and 1)'
  'no delimiter row' '<!-- layers: begin -->\n| layer | folders | what |\n| 2 | shell | x |\n<!-- layers: end -->\n'
  'docs/architecture.md:1: the layer table has no header row and delimiter row (|---|...)'
  'layer not a number' "${head}| two | shell | x |\n| 1 | sky | y |\n<!-- layers: end -->\n"
  'docs/architecture.md:4: layer "two" is not a number'
  'cells missing' "${head}| 2 | shell |\n| 1 | sky | y |\n<!-- layers: end -->\n"
  'docs/architecture.md:4: a layer row has 2 cells, wanted 3 (layer | folders | what they hold)'
  'folder in two rows' "${head}| 2 | shell, sky | x |\n| 1 | sky | y |\n<!-- layers: end -->\n"
  'docs/architecture.md:5: folder sky is in two rows, layers 2 and 1'
  'layer twice' "${head}| 1 | shell | x |\n| 1 | sky | y |\n<!-- layers: end -->\n"
  'docs/architecture.md:5: layer 1 has a row already, at line 4'
  'a path for a folder' "${head}| 2 | src/shell | x |\n| 1 | sky | y |\n<!-- layers: end -->\n"
  'docs/architecture.md:4: "src/shell" is not the name of a folder directly under src/'
  'prose inside' "${head}| 2 | shell | x |\nsky is layer 1\n<!-- layers: end -->\n"
  'docs/architecture.md:5: not a table row inside the layer table: sky is layer 1'
  'no rows' "${head}<!-- layers: end -->\n"
  'docs/architecture.md:1: the layer table has no layer rows'
)
for ((i = 0; i < ${#garbled[@]}; i += 3)); do
  name="garbled-${garbled[i]// /-}"
  cp -r "$scratch/plain" "$scratch/$name"
  doc "$name" "${garbled[i + 1]}"
  expect "$name" 1 "${garbled[i + 2]}" "  (the layer rules were not checked: they need the table)"
done

# A loop through three modules, closed from a .cpp, and a second one of
# two modules inside the same knot; a separate two-module loop. All in one
# layer, so no include climbs.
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
layers cycles '2 | shell, link, sky, calib | everything'
expect cycles 1 \
  "include cycle among 2 modules: calib/a, calib/b" \
  "  calib/a -> calib/b -> calib/a" \
  "      calib/b -> calib/a: src/calib/b.h:2" \
  "include cycle among 3 modules: link/feed, shell/screen, sky/clock" \
  "  link/feed -> sky/clock -> shell/screen -> link/feed" \
  "      link/feed -> sky/clock: src/link/feed.cpp:3" \
  "      shell/screen -> link/feed: src/shell/screen.cpp:2" \
  "  shell/screen -> sky/clock -> shell/screen"

# Platform files that reach up, by a path from src/ and by a relative one,
# and to a quoted file src/ does not have; each is told once, as a platform
# problem, not as a climb as well.
tree platform \
  shell/keys.h '#pragma once\n' \
  platform/clock.h '#pragma once\n#include <ctime>\n#include "shell/keys.h"\n' \
  platform/term.cpp '#include "platform/clock.h"\n#include "../shell/keys.h"\n#include "ncurses_wrap.h"\n'
layers platform '2 | shell | the menus' '1 | platform | the operating system'
expect platform 1 \
  "src/platform/clock.h:3: platform includes shell/keys.h, which is outside src/platform" \
  "src/platform/term.cpp:2: platform includes ../shell/keys.h, which is outside src/platform" \
  "src/platform/term.cpp:3: platform includes ncurses_wrap.h, which is outside src/platform"

# With two folders in layer 1 they may include each other, and the message
# names the layer.
tree platform2 \
  shell/keys.h '#pragma once\n' \
  platform/clock.h '#pragma once\n#include "os/time.h"\n' \
  os/time.h '#pragma once\n#include "shell/keys.h"\n'
layers platform2 '2 | shell | the menus' '1 | platform, os | the operating system'
expect platform2 1 \
  "src/os/time.h:2: os includes shell/keys.h, which is outside layer 1 (src/os, src/platform)"

[ "$failures" -eq 0 ]
