#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The libraries give programs the luma_ functions and nothing else of their
# own: the shared one exports only them, and in the static one they are the
# only global symbols (the C++ library's weak ones, which every C++ program
# shares, aside), so no program that links it can clash with its internals.
#
# usage: library_symbols_test.sh NM SHARED_LIBRARY STATIC_LIBRARY
set -euo pipefail
nm=$1 shared=$2 static=$3
fail=0
# Dynamic symbols: name and type; the version node (type A) is not a symbol.
while read -r type name; do
    [ "$type" = A ] && continue
    case "$name" in luma_*@@LUMA_1) ;; *) echo "$shared exports $name"; fail=1 ;; esac
done < <("$nm" -D --defined-only "$shared" | awk '{print $2, $3}')
while read -r type name; do
    case "$type:$name" in
        [TDBR]:luma_*) ;;
        # Weak definitions from the C++ library's headers: std:: and __gnu_cxx::.
        [VW]:_ZSt* | [VW]:_ZNSt* | [VW]:_ZNKSt* | [VW]:_ZZNSt* | [VW]:_ZZNKSt* | [VW]:_ZT[VSI]NSt* | [VW]:_ZT[VSI]St*) ;;
        [VW]:_ZN9__gnu_cxx* | [VW]:_ZNK9__gnu_cxx*) ;;
        *) echo "$static has the global symbol $name ($type)"; fail=1 ;;
    esac
done < <("$nm" -g --defined-only "$static" | awk 'NF == 3 {print $2, $3}')
exit $fail
