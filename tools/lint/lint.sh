#!/usr/bin/env bash
# The quick hygiene check of a checkout, run before anything is built: every finding is printed as
# "file:line: what", and the exit status is 1 when there is any.
#   - no git conflict marker in a tracked file;
#   - every tracked C++ file laid out as .clang-format says (skipped with a note when clang-format is missing);
#   - every quoted #include names a tracked file (or a file the build makes from one: "X.moc" from the
#     including X.cpp, "X.h" from a tracked "X.h.in").
# Usage: lint.sh [REPOSITORY]   (default: the checkout this script lies in)
set -uo pipefail
repo=${1:-"$(dirname "$0")/../.."}
cd "$repo" || exit 2
git rev-parse --is-inside-work-tree >/dev/null 2>&1 || { echo "lint: $repo is not a git checkout" >&2; exit 2; }

findings=0
report() {
    echo "$1"
    findings=$((findings + 1))
}

# Conflict markers: the lines git writes around the two sides of a conflict.
while IFS=: read -r file line _; do
    report "$file:$line: git conflict marker"
done < <(git grep -nI -E '^(<<<<<<<|>>>>>>>)( |$)' -- . || true)

mapfile -t cxx_files < <(git ls-files -- '*.cpp' '*.h')

# Formatting drift.
if command -v clang-format >/dev/null 2>&1; then
    for file in "${cxx_files[@]}"; do
        [ -f "$file" ] || continue
        if ! clang-format --dry-run --Werror "$file" >/dev/null 2>&1; then
            report "$file:1: not laid out as .clang-format says (clang-format -i $file)"
        fi
    done
else
    echo "lint: clang-format is not installed; the layout was not checked" >&2
fi

# Quoted includes that name no file.
declare -A tracked=()
while IFS= read -r path; do
    tracked["${path##*/}"]=1
done < <(git ls-files)
for file in "${cxx_files[@]}"; do
    [ -f "$file" ] || continue
    while IFS=: read -r line header; do
        name=${header##*/}
        [ -n "${tracked[$name]:-}" ] && continue
        [ -n "${tracked[$name.in]:-}" ] && continue
        base=${file##*/}
        [ "$name" = "${base%.cpp}.moc" ] && continue
        report "$file:$line: includes \"$header\", which is not in the tree"
    done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]+"' "$file" |
        sed -E 's/^([0-9]+):[^"]*"([^"]+)".*/\1:\2/')
done

if ((findings)); then
    echo "lint: $findings finding(s)" >&2
    exit 1
fi
echo "lint: clean"
