#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The libraries give programs the luma_ functions and nothing else of their
# own: the shared library exports only those, and every symbol that the
# static archive defines for the linker is a luma_ function or a name in
# namespace luma, so no function of a program can be bound instead of the
# library's own, nor the reverse.
#
# usage: library_symbols_test.sh NM SHARED_LIBRARY STATIC_LIBRARY
set -euo pipefail
nm=$1 shared=$2 static=$3
fail=0
# Dynamic symbols: type and name; the version node (type A) is not a symbol.
while read -r type name; do
    [ "$type" = A ] && continue
    case "$name" in luma_*@@LUMA_1) ;; *) echo "$shared exports $name"; fail=1 ;; esac
done < <("$nm" -D --defined-only "$shared" | awk '{print $2, $3}')
# The archive's external definitions (upper-case types, and u for unique
# globals), demangled; a guard variable or typeinfo belongs to the name it
# names, and an instance of a function template is the function.
count=0
while read -r name; do
    count=$((count + 1))
    name=${name#guard variable for }
    name=${name#typeinfo for }
    name=${name#typeinfo name for }
    name=${name#vtable for }
    name=${name#void }  # an instance of a function template names its return type first
    # 32-bit x86's position-independent code reads its own address through
    # the compiler's hidden helpers, which every object defines alike.
    case "$name" in luma_* | luma::* | __x86.get_pc_thunk.*) ;; *) echo "$static defines $name"; fail=1 ;; esac
done < <("$nm" -C --defined-only "$static" | awk 'NF >= 3 && $2 ~ /^([A-Z]|u)$/ {$1 = ""; $2 = ""; sub(/^  /, ""); print}')
if [ "$count" -eq 0 ]; then
    echo "$static defines nothing: not an archive of the library?"
    fail=1
fi
exit $fail
