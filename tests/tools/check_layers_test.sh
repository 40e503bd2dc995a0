#!/usr/bin/env bash
# Runs the layer check on small trees: a sound base tree passes, and each case adds
# files that must pass or fail with the message given.
# Usage: check_layers_test.sh <path to scripts/check_layers>
set -uo pipefail
check="${1:?path to check_layers}"
# The interpreter itself: a version-manager shim in front of it costs seconds a call.
python="$(python3 -c 'import sys; print(sys.executable)')"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0

# A tree where each layer uses only what is below it.
base() {
  local root="$1"
  mkdir -p "$root"/{platform,engine/render,engine/scene,app/core,tools,tests/app,tests/support}
  printf '#pragma once\n' > "$root/platform/gfx.h"
  printf '#pragma once\n#include "platform/gfx.h"\n' > "$root/engine/render/device.h"
  printf '#pragma once\n' > "$root/engine/scene/scene_effect_services.h"
  printf '#include "engine/scene/scene_effect_services.h"\n' > "$root/engine/scene/effect_channel.cpp"
  printf '#pragma once\n#include "engine/render/device.h"\n' > "$root/app/core/game_heap.h"
  printf '#include "game_heap.h"\n#include <vector>\n' > "$root/app/core/game_heap.cpp"
  printf '#pragma once\n#include "engine/render/device.h"\n' > "$root/tools/texture_writer.h"
  printf '#pragma once\n#include "app/core/game_heap.h"\n' > "$root/tools/archive_writer.h"
  printf '#pragma once\n#include "tools/texture_writer.h"\n' > "$root/tests/support/device_double.h"
  printf '#include "app/core/game_heap.h"\n#include "tools/archive_writer.h"\n#include "tests/support/device_double.h"\n' \
    > "$root/tests/app/game_heap_test.cpp"
}

# run_case name expected-exit expected-output-pattern [path content]...
run_case() {
  local name="$1" want="$2" pattern="$3"
  shift 3
  local root="$work/$name"
  base "$root"
  while [ $# -gt 0 ]; do
    mkdir -p "$(dirname "$root/$1")"
    printf '%b' "$2" > "$root/$1"
    shift 2
  done
  local out rc
  out="$("$python" "$check" "$root" 2>&1)"
  rc=$?
  if [ "$rc" -ne "$want" ] || ! grep -qF -- "$pattern" <<<"$out"; then
    echo "FAIL $name: exit $rc (want $want), output:"
    sed 's/^/    /' <<<"$out"
    echo "    (want a line containing: $pattern)"
    failures=$((failures + 1))
  else
    echo "ok   $name"
  fi
}

run_case sound_tree 0 "no violations"
run_case upward_include 1 'platform/headless/window.cpp:2: #include "engine/render/device.h": platform includes up into engine/render' \
  platform/headless/window.cpp '#include "platform/gfx.h"\n#include "engine/render/device.h"\n'
run_case upward_from_new_subfolder 1 'platform/headless/device.cpp:1: #include "app/core/game_heap.h": platform includes up into app' \
  platform/headless/device.cpp '#include "app/core/game_heap.h"\n'
run_case sideways_sibling 1 'engine/sound/mixer.cpp:1: #include "engine/scene/scene.h": engine/sound includes sideways into engine/scene' \
  engine/scene/scene.h '#pragma once\n' \
  engine/sound/mixer.cpp '#include "engine/scene/scene.h"\n'
run_case effect_uses_the_scene 0 "no violations" \
  engine/effect/effect_data.cpp '#include "engine/scene/scene_effect_services.h"\n'
run_case scene_includes_up_into_effect 1 'engine/scene/camera.cpp:1: #include "engine/effect/effect_data.h": engine/scene includes up into engine/effect' \
  engine/effect/effect_data.h '#pragma once\n' \
  engine/scene/camera.cpp '#include "engine/effect/effect_data.h"\n'
run_case test_reaches_up_through_a_writer 1 \
  'tests/engine/render/device_test.cpp:1: #include "tools/archive_writer.h": tests/engine/render includes up into app (through tools)' \
  tests/engine/render/device_test.cpp '#include "tools/archive_writer.h"\n'
run_case test_uses_lower_test_helper 0 "no violations" \
  tests/engine/render/device_fixture.h '#pragma once\n#include "engine/render/device.h"\n' \
  tests/app/archive_test.cpp '#include "tests/engine/render/device_fixture.h"\n'
run_case lower_test_uses_higher_test_helper 1 \
  'tests/engine/render/device_test.cpp:1: #include "tests/app/heap_fixture.h": tests/engine/render includes up into app' \
  tests/app/heap_fixture.h '#pragma once\n' \
  tests/engine/render/device_test.cpp '#include "tests/app/heap_fixture.h"\n'
run_case library_includes_test_code 1 'app/core/game_heap.cpp:3: #include "tests/support/device_double.h": library code includes tests/support' \
  app/core/game_heap.cpp '#include "game_heap.h"\n\n#include "tests/support/device_double.h"\n'
run_case writer_above_its_ceiling 1 'tools/battle_world_writer.h: tools reaches ai, above its ceiling actor' \
  ai/battle_world.h '#pragma once\n' \
  tools/battle_world_writer.h '#pragma once\n#include "ai/battle_world.h"\n'
run_case lower_part_includes_higher_part 1 'stage/collision/coll_grid.cpp:1: #include "stage/managers/stage_base_manager.h": part stage/collision includes higher part stage/managers' \
  stage/managers/stage_base_manager.h '#pragma once\n' \
  stage/collision/coll_grid.cpp '#include "stage/managers/stage_base_manager.h"\n'
run_case root_includes_its_parts 0 "no violations" \
  stage/collision/coll_grid.h '#pragma once\n' \
  stage/managers/stage_base_manager.h '#pragma once\n#include "stage/collision/coll_grid.h"\n' \
  stage/stage_lifecycle.cpp '#include "stage/managers/stage_base_manager.h"\n'
run_case cycle_between_parts 1 'include cycle between folders app/core -> app/save -> app/core' \
  app/save/save_worker.h '#pragma once\n#include "app/core/game_heap.h"\n' \
  app/core/game_heap.cpp '#include "app/save/save_worker.h"\n'
run_case folder_in_no_layer 1 'misc/helper.h: the folder belongs to no layer' \
  misc/helper.h '#pragma once\n'

if [ "$failures" -ne 0 ]; then
  echo "$failures case(s) failed"
  exit 1
fi
