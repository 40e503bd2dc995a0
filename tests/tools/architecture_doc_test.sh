#!/usr/bin/env bash
# The architecture page names the libraries of the layer check's table, in its order:
# one "### `library`" heading each under "## The layers".
# Usage: architecture_doc_test.sh <path to scripts/check_layers> <path to docs/architecture.md>
set -uo pipefail
check="${1:?path to check_layers}"
page="${2:?path to the architecture page}"
# The interpreter itself: a version-manager shim in front of it costs seconds a call.
python="$(python3 -c 'import sys; print(sys.executable)')"
table="$("$python" "$check" --libraries)" || { echo "check_layers --libraries failed"; exit 1; }
named="$(sed -n '/^## The layers$/,/^## /p' "$page" | sed -n 's/^### `\([^`]*\)`$/\1/p')"
if [ "$table" != "$named" ]; then
  echo "the architecture page and the layer table name different libraries:"
  diff <(echo "$table") <(echo "$named") | sed -n 's/^< /    table: /p; s/^> /    page:  /p'
  exit 1
fi
echo "ok   $(wc -l <<<"$table") libraries, in the table's order"
