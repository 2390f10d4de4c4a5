#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The shared library gives programs the luma_ functions and nothing else of
# its own: no internal function of the tools can be bound instead of a
# program's own.
#
# usage: library_symbols_test.sh NM SHARED_LIBRARY
set -euo pipefail
nm=$1 shared=$2
fail=0
# Dynamic symbols: type and name; the version node (type A) is not a symbol.
while read -r type name; do
    [ "$type" = A ] && continue
    case "$name" in luma_*@@LUMA_1) ;; *) echo "$shared exports $name"; fail=1 ;; esac
done < <("$nm" -D --defined-only "$shared" | awk '{print $2, $3}')
exit $fail
