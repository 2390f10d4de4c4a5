#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs the whole-program tests with every run of lumasplit and lumamerge under
# valgrind memcheck; any memcheck error makes the tool exit 99 and prints to
# its standard error, which fails the test that ran it. The tests are spread over one process per core.
# Usage: scripts/valgrind-tool-tests.sh [BUILD_DIR]
set -euo pipefail
build=${1:-build}
tests="$build/bin/tool_tests"
[ -x "$tests" ] || { echo "no $tests: build the tests first" >&2; exit 2; }
memcheck="valgrind --error-exitcode=99 --leak-check=full -q --suppressions=$(cd "$(dirname "$0")" && pwd)/valgrind.supp"
export LUMA_TOOL_WRAPPER="$memcheck --errors-for-leak-kinds=all"
# Shell pipelines: the shell runs under valgrind too, which follows it into
# the programs it starts, except the system's own (the shell keeps some
# memory reachable at exit, so only lost blocks count there).
export LUMA_SHELL_WRAPPER="$memcheck --trace-children=yes --trace-children-skip=/usr/*,/bin/*,/sbin/*"
shards=$(nproc)
[ "$shards" -gt 4 ] && shards=4
logs=$(mktemp -d)
pids=()
for ((i = 0; i < shards; i++)); do
  GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$i "$tests" --gtest_brief=1 > "$logs/$i" 2>&1 &
  pids+=($!)
done
failed=0
for ((i = 0; i < shards; i++)); do
  wait "${pids[$i]}" || failed=1
  grep -v '^Running main' "$logs/$i"
done
rm -r "$logs"
[ "$failed" -eq 0 ] && echo "valgrind: every whole-program test passed with no memcheck error"
exit "$failed"
