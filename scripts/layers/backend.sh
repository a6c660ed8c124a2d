#!/usr/bin/env bash
# Checks that each program reads top to bottom: a folder includes only itself
# and the floors its rule lists. Exits non-zero and names every include that
# points the wrong way.
#
#   scripts/layers/backend.sh             check every program below
#   scripts/layers/backend.sh backend     check one program
#
# To add a program, write a rules_<program> table and a line in `programs`:
# the folder its sources live in, the files to read, and a sed expression that
# prints the target of each local include/import (one per line, relative to
# that folder). A rule line is `<unit> <allowed units...>`. A unit is a path's
# first folder, or its first two under a folder listed in `split_<program>`
# (so each feature is its own unit). `self` allows the unit itself; naming a
# split folder (e.g. `features`) allows any unit under it. Files directly in
# the source folder are units of their own (e.g. `main.cpp`).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."

# kavri-backend: wiring → features → service → http / store / ollama / mcp → common.
# http is the edge features register routes on; the service floor stays clear
# of it. A feature never includes another feature: what two features share
# goes down into service.
# shellcheck disable=SC2034 # read through ${!name} in check_program
rules_backend='
main.cpp  app config common
app       self features service http store ollama config common
features  self service http store ollama mcp config common
service   self store ollama mcp config common
http      self common
store     self common
ollama    self common
mcp       self common
config    self common
common    self
'
# shellcheck disable=SC2034
split_backend='features'

# program  source-folder  file-pattern  include-sed
programs='
backend  backend/src  *.h|*.cpp  s/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p
'

matches_any() { # file-name patterns-separated-by-|
  local name=$1 pattern list
  IFS='|' read -ra list <<<"$2"
  for pattern in "${list[@]}"; do
    # shellcheck disable=SC2053 # the pattern is meant as a glob
    [[ $name == $pattern ]] && return 0
  done
  return 1
}

unit_of() { # path split-folders
  local path=$1 split=$2 first rest
  first=${path%%/*}
  if [[ $first == "$path" ]]; then
    echo "$path"
    return
  fi
  rest=${path#*/}
  for folder in $split; do
    if [[ $first == "$folder" && $rest == */* ]]; then
      echo "$first/${rest%%/*}"
      return
    fi
  done
  echo "$first"
}

# Prints the allowed units of a unit, or nothing when the table has no rule.
allowed_of() { # rules unit split-folders
  local rules=$1 unit=$2 split=$3 key=${2%%/*}
  awk -v key="$key" '$1 == key { $1 = ""; print; exit }' <<<"$rules"
}

is_allowed() { # unit target-unit allowed-list split-folders
  local unit=$1 target=$2 allowed=$3 split=$4 entry
  [[ $target == "$unit" ]] && [[ " $allowed " == *" self "* ]] && return 0
  for entry in $allowed; do
    [[ $entry == self ]] && continue
    if [[ $target == "$entry" ]]; then
      return 0
    fi
    # A split folder in the list allows each unit under it, but a unit
    # under a split folder never reaches a sibling through its own rule.
    if [[ $target == "$entry"/* && ${unit%%/*} != "$entry" ]]; then
      return 0
    fi
  done
  return 1
}

check_program() { # name root patterns sed-expression
  local name=$1 root=$2 patterns=$3 expression=$4
  local rules_var="rules_$name" split_var="split_$name"
  local rules=${!rules_var} split=${!split_var:-}
  local violations=0 checked=0 file relative unit allowed target target_unit
  while IFS= read -r file; do
    relative=${file#"$root"/}
    matches_any "${relative##*/}" "$patterns" || continue
    unit=$(unit_of "$relative" "$split")
    allowed=$(allowed_of "$rules" "$unit" "$split")
    if [[ -z $allowed ]]; then
      echo "$name: $relative: folder '$unit' has no rule in scripts/layers/backend.sh" >&2
      violations=$((violations + 1))
      continue
    fi
    checked=$((checked + 1))
    while IFS= read -r target; do
      [[ -z $target ]] && continue
      # Includes that do not name a folder of this program (system and
      # library headers found on other paths) are not ours to check.
      [[ -e $root/$target ]] || continue
      target_unit=$(unit_of "$target" "$split")
      if ! is_allowed "$unit" "$target_unit" "$allowed" "$split"; then
        echo "$name: $relative includes $target ($unit -> $target_unit is not allowed)" >&2
        violations=$((violations + 1))
      fi
    done < <(sed -n "$expression" "$file")
  done < <(find "$root" -type f | LC_ALL=C sort)
  if ((violations > 0)); then
    echo "$name: $violations include(s) against the layer order" >&2
    return 1
  fi
  echo "$name: $checked files, includes follow the layer order"
}

wanted=("$@")
status=0
while read -r name root patterns expression; do
  [[ -z $name ]] && continue
  if ((${#wanted[@]} > 0)) && [[ " ${wanted[*]} " != *" $name "* ]]; then
    continue
  fi
  check_program "$name" "$root" "$patterns" "$expression" || status=1
done <<<"$programs"
exit $status
