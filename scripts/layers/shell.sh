#!/usr/bin/env bash
# Checks that no #include in shell/src runs back up the shell's floors, and
# that only the platform folder includes window-system or operating-system
# headers. Prints each offending include and exits 1 when there is one.
#
# Floors, top to bottom; a file may include its own folder and any floor below
# its own, never one above or beside it:
#   7  main.cpp      process entry; names no platform folder, only platform/shell_entry.h
#   6  linux/ ...    the platform's composition root: any folder with its own
#                    CMakeLists.txt (linux/, windows/); platform folders never
#                    include each other
#   5  app/          shell application logic (owns the command bridge)
#   4  bridge/       command handler and window commands
#   3  supervisor/   BackendState, start_backend, stop_backend, launch environment
#   2  assets/       embedded file table, security policy
#   1  platform/     interfaces only, and fakes/ for tests
#   0  support/      identity, results, locks, small helpers
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."

source_root=shell/src
platform_floor=6
declare -A floor_of=(
  [main]=7
  [app]=5
  [bridge]=4
  [supervisor]=3
  [assets]=2
  [platform]=1
  [support]=0
)
# Headers that only a platform folder may include.
platform_header_pattern='^(gtk|gdk|glib|gio|webkit2|jsc|JavaScriptCore)/|^(glib|glib-unix|gio/gio|unistd|fcntl|signal|spawn|poll|pthread|windows|winsock2|ws2tcpip|bcrypt|sddl|knownfolders|shlobj|wrl|WebView2)\.h$|^sys/'

include_pattern='^[[:space:]]*#[[:space:]]*include[[:space:]]*(["<])([^">]+)[">]'

violations=0
report() {
  echo "$1"
  violations=$((violations + 1))
}

# The floor of a top folder (or of main.cpp) under shell/src; empty when the
# folder is in no floor.
floor_of_folder() {
  local folder="$1"
  if [ -n "${floor_of[$folder]+set}" ]; then
    echo "${floor_of[$folder]}"
  elif [ -f "$source_root/$folder/CMakeLists.txt" ]; then
    echo "$platform_floor"
  fi
}

while IFS= read -r -d '' file; do
  relative="${file#"$source_root"/}"
  if [[ "$relative" == */* ]]; then
    folder="${relative%%/*}"
  else
    folder=main
  fi
  floor="$(floor_of_folder "$folder")"
  if [ -z "$floor" ]; then
    report "$file: the folder $folder/ is in no floor of scripts/layers/shell.sh"
    continue
  fi

  line_number=0
  while IFS= read -r line; do
    line_number=$((line_number + 1))
    [[ "$line" =~ $include_pattern ]] || continue
    delimiter="${BASH_REMATCH[1]}"
    target="${BASH_REMATCH[2]}"
    closing='"'
    [ "$delimiter" = "<" ] && closing=">"
    where="$file:$line_number: #include ${delimiter}${target}${closing}"

    if [ "$delimiter" = "<" ]; then
      if [ "$floor" != "$platform_floor" ] && [[ "$target" =~ $platform_header_pattern ]]; then
        report "$where: only a platform folder may include a window-system or operating-system header"
      fi
      continue
    fi

    # A name without a folder is a header beside the including file.
    [[ "$target" == */* ]] || continue
    target_folder="${target%%/*}"
    [ "$target_folder" = "$folder" ] && continue
    target_floor="$(floor_of_folder "$target_folder")"
    if [ -z "$target_floor" ]; then
      report "$where: $target_folder/ is in no floor of scripts/layers/shell.sh"
    elif [ "$folder" = main ] && [ "$target_floor" = "$platform_floor" ]; then
      report "$where: main.cpp calls the entry in platform/shell_entry.h, never a platform folder"
    elif [ "$target_floor" -ge "$floor" ]; then
      report "$where: $folder (floor $floor) may not include $target_folder (floor $target_floor)"
    fi
  done < "$file"
done < <(find "$source_root" -type f \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z)

if [ "$violations" -gt 0 ]; then
  echo "$violations include(s) run against the shell's floors" >&2
  exit 1
fi
echo "shell: every include runs down the floors"
