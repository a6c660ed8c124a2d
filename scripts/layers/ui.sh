#!/usr/bin/env bash
# Checks that the interface's imports run only downward:
#   app  →  pages (workspace, settings, discovery, diagnostics, runner)  →  frame  →  api
# A folder may import itself and any floor below it; no page imports another
# page; nothing imports app/. Only the test helpers (ui/e2e for the browser
# tests, ui/test-support for the rest) stand outside the floors, and only test
# and benchmark files may import them.
# Prints every offending import and exits 1 when there is one.
set -euo pipefail

ui_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../ui" && pwd)"
pages=(workspace settings discovery diagnostics runner)

# The floor of a top folder of ui/: 4 app, 3 a page, 2 frame, 1 api, 0 anything else.
floor_of() {
  local folder="$1" page
  case "$folder" in
    app) echo 4; return ;;
    frame) echo 2; return ;;
    api) echo 1; return ;;
  esac
  for page in "${pages[@]}"; do
    [ "$folder" = "$page" ] && { echo 3; return; }
  done
  echo 0
}

is_test_tooling() {
  case "$1" in
    *.test.ts|*.test.tsx|*.bench.ts|*.browser-bench.ts|*/bench/*) return 0 ;;
  esac
  return 1
}

# Relative specifiers of import/export ... from "x", import "x", import("x") and vi.mock("x").
relative_imports() {
  grep -noE '(from|import|mock)[[:space:]]*\(?[[:space:]]*"\.{1,2}/[^"]*"' "$1" |
    sed -E 's/^([0-9]+):.*"([^"]*)"$/\1 \2/' || true
}

failures=0
report() {
  echo "$1" >&2
  failures=$((failures + 1))
}

layered_folders=(app frame api "${pages[@]}")
while IFS= read -r -d '' file; do
  relative_file="${file#"$ui_root"/}"
  source_folder="${relative_file%%/*}"
  source_floor="$(floor_of "$source_folder")"
  while read -r line specifier; do
    [ -n "${specifier:-}" ] || continue
    target="$(realpath -m "$(dirname "$file")/$specifier")"
    case "$target" in
      "$ui_root"/*) ;;
      *) report "ui/$relative_file:$line: imports $specifier, outside ui/"; continue ;;
    esac
    relative_target="${target#"$ui_root"/}"
    target_folder="${relative_target%%/*}"
    [ "$target_folder" = "$source_folder" ] && continue
    where="ui/$relative_file:$line: imports $specifier"
    if [ "$target_folder" = "e2e" ] || [ "$target_folder" = "test-support" ]; then
      is_test_tooling "$relative_file" || report "$where (only tests and benchmarks use the test helpers)"
      continue
    fi
    target_floor="$(floor_of "$target_folder")"
    if [ "$target_folder" = "app" ]; then
      report "$where (nothing imports app/)"
    elif [ "$target_floor" -eq 3 ] && [ "$source_floor" -eq 3 ]; then
      report "$where (a page never imports another page; share it through frame/)"
    elif [ "$target_floor" -ge "$source_floor" ]; then
      report "$where ($source_folder/ may only import floors below it)"
    fi
  done < <(relative_imports "$file")
done < <(for folder in "${layered_folders[@]}"; do
  [ -d "$ui_root/$folder" ] && find "$ui_root/$folder" -type f \( -name '*.ts' -o -name '*.tsx' \) -print0
done)

if [ "$failures" -gt 0 ]; then
  echo "interface layers: $failures import(s) run the wrong way" >&2
  exit 1
fi
echo "interface layers: every import runs downward"
