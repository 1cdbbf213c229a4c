#!/usr/bin/env bash
# Fails when a C or C++ file of the repository differs from what .clang-format makes of it.
# Usage: scripts/check-format.sh [--fix]
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
fix=0
[ "${1:-}" = "--fix" ] && fix=1
differ=()
while IFS= read -r file; do
  if ! clang-format --style=file "$file" | cmp -s - "$file"; then
    differ+=("$file")
  fi
done < <(git ls-files '*.c' '*.cpp' '*.h')
if [ ${#differ[@]} -eq 0 ]; then
  echo "check-format: every C and C++ file follows .clang-format"
  exit 0
fi
if [ $fix -eq 1 ]; then
  clang-format --style=file -i "${differ[@]}"
  echo "check-format: reformatted ${#differ[@]} files"
  exit 0
fi
echo "check-format: ${#differ[@]} files differ from .clang-format (scripts/check-format.sh --fix formats them):" >&2
printf '  %s\n' "${differ[@]}" >&2
exit 1
