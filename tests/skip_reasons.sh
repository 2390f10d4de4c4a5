#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Run by CTest after the tests: for every test that skipped, its name and the
# reason it gave, which CTest's own summary leaves out. A script test gives
# its reason as a line "skipped: ..."; a GoogleTest case as the line after
# "file:line: Skipped".
# usage: skip_reasons.sh LOG   (CTest's Testing/Temporary/LastTest.log)
log=$1
[ -f "$log" ] || exit 0
awk '
    /^[0-9]+\/[0-9]+ Test: / { name = $3; next }
    /^skipped: / { print "skipped " name ": " substr($0, 10); next }
    after_skipped { if ($0 != "") print "skipped " name ": " $0; after_skipped = 0; next }
    /: Skipped$/ { after_skipped = 1 }
' "$log"
exit 0
