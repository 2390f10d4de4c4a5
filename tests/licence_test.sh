#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Every file of the project carries the MIT licence identifier near its top,
# except those whose format has no comments (JSON, the licence itself, the
# Debian changelog and copyright files) and images.
#
# usage: licence_test.sh SOURCEDIR     (exit 77, a skip, outside a git checkout)
set -euo pipefail
cd "$1"
git rev-parse --is-inside-work-tree > /dev/null 2>&1 || { echo "skipped: not a git checkout"; exit 77; }
missing=0
while IFS= read -r -d '' f; do
    case "$f" in
        *.json | LICENSE | debian/changelog | debian/copyright | debian/source/format | *.ppm | *.png) continue ;;
    esac
    if ! head -n 3 -- "$f" | grep -q 'SPDX-License-Identifier: MIT'; then
        echo "no SPDX-License-Identifier: MIT in the first lines of $f"
        missing=1
    fi
done < <(git ls-files -z)
exit $missing
