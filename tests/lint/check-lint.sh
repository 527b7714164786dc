#!/bin/sh
# The hygiene check on small repositories made here: each row must be judged as it says.
#   check-lint.sh LINT_SCRIPT
set -eu
lint=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# A repository holding one tracked file `name` with the text given; `tracked` no leaves it untracked.
make_repo() {
    repo="$work/$1"
    mkdir -p "$repo"
    git -C "$repo" init -q
    cp "$(dirname "$lint")/../../.clang-format" "$repo/.clang-format"
    printf '%b' "$3" >"$repo/$2"
    if [ "${4:-yes}" = yes ]; then
        git -C "$repo" add -A
    else
        git -C "$repo" add .clang-format
    fi
}

# expect NAME STATUS: the lint of repository NAME exits with STATUS, and prints `text` when it fails.
expect() {
    status=0
    output=$(bash "$lint" "$work/$1" 2>&1) || status=$?
    [ "$status" -eq "$2" ] || fail "$1: exit $status, expected $2: $output"
    if [ -n "${3:-}" ] && ! printf '%s' "$output" | grep -qF "$3"; then
        fail "$1: the report does not say \"$3\": $output"
    fi
}

make_repo clean README.md '# Title\n=======\n\nText.\n'
expect clean 0

make_repo marker README.md 'one\n<<<<<<< HEAD\ntwo\n=======\nthree\n>>>>>>> feature\n'
expect marker 1 'README.md:2: git conflict marker'

make_repo marker-alone notes.txt 'a\n>>>>>>>\n'
expect marker-alone 1 'notes.txt:2: git conflict marker'

make_repo untracked-marker README.md '<<<<<<< HEAD\n' no
expect untracked-marker 0

make_repo mentioned-only README.md 'A line that says <<<<<<< in the middle.\n'
expect mentioned-only 0

make_repo missing-header a.cpp '#include "gone.h"\n\nint main()\n{\n    return 0;\n}\n'
expect missing-header 1 'a.cpp:1: includes "gone.h"'

make_repo found-header a.cpp '#include "a.h"\n\nint main()\n{\n    return 0;\n}\n\n#include "a.moc"\n'
printf '#pragma once\n' >"$work/found-header/a.h"
git -C "$work/found-header" add a.h
expect found-header 0

if command -v clang-format >/dev/null 2>&1; then
    make_repo drift a.cpp 'int main(){return 0;}\n'
    expect drift 1 'a.cpp:1: not laid out'
fi

[ "$failures" -eq 0 ] || exit 1
echo "all rows as expected"
