#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks that the folders of src/ include one another only downwards, in the order below (each
# may include itself and the folders before it), and that their includes form no cycle.
# Prints every include against the order and any cycle; exits non-zero if there is one.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
order=(text platform storage textarea ui app)

rank() {
  local i
  for i in "${!order[@]}"; do
    [ "${order[$i]}" = "$1" ] && { echo "$i"; return; }
  done
  echo -1
}

status=0
edges=""
cd "$root/src"
while IFS= read -r hit; do
  file=${hit%%:*}
  target=$(sed -E 's/^[^:]*:[0-9]+:[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]*)".*/\1/' <<<"$hit")
  from=${file%%/*}
  to=${target%%/*}
  [ "$to" = "$target" ] && continue  # a file beside it
  [ -d "$to" ] || continue           # not one of ours (a test's or a library's)
  edges+="$from $to"$'\n'
  [ "$from" = "$to" ] && continue
  from_rank=$(rank "$from")
  to_rank=$(rank "$to")
  if [ "$from_rank" -lt 0 ] || [ "$to_rank" -lt 0 ]; then
    echo "src/$file includes \"$target\": a folder without a place in the order (${order[*]})"
    status=1
  elif [ "$to_rank" -gt "$from_rank" ]; then
    echo "src/$file includes \"$target\": $from may not include $to (order: ${order[*]})"
    status=1
  fi
done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' --include='*.h' --include='*.cpp' .  | sed 's|^\./||')

# A cycle between folders, whatever the order says.
if ! printf '%s' "$edges" | awk '$1 != $2' | sort -u | tsort >/dev/null 2>"${TMPDIR:-/tmp}/check-layers.$$"; then
  echo "a cycle between folders:"
  sed 's/^/  /' "${TMPDIR:-/tmp}/check-layers.$$"
  status=1
fi
rm -f "${TMPDIR:-/tmp}/check-layers.$$"

[ "$status" -eq 0 ] && echo "layers: ${order[*]}, no include against the order, no cycle"
exit "$status"
