#!/usr/bin/env bash
# Sets up the machine, then builds and runs every test twice: a plain build
# with -Wall -Wextra -Werror, and a build under AddressSanitizer and
# UndefinedBehaviorSanitizer. Threaded tests also run under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

jobs=$(nproc)
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
# LeakSanitizer finds leaks by tracing the ending process itself, which a
# process already traced (strace, gdb, a tracing sandbox) cannot be: every
# sanitized program would end in "LeakSanitizer has encountered a fatal
# error" whatever it did. Such a run checks everything but leaks.
if [ "$(awk '/^TracerPid:/ {print $2}' "/proc/$$/status" 2>/dev/null || echo 0)" != 0 ]; then
  echo "warning: this run is traced; leak detection is off" >&2
  export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
fi
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS=halt_on_error=1

stage() { echo; echo "=== $* ==="; }

stage "plain build (warnings are errors)"
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKVX_WERROR=ON
cmake --build build/release -j "$jobs"
ctest --test-dir build/release --output-on-failure -j "$jobs"

stage "AddressSanitizer + UndefinedBehaviorSanitizer"
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKVX_WERROR=ON \
      -DKVX_SANITIZE=address,undefined -DKVX_BENCH=OFF
cmake --build build/asan -j "$jobs"
ctest --test-dir build/asan --output-on-failure -j "$jobs"

stage "ThreadSanitizer (threaded tests)"
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKVX_WERROR=ON \
      -DKVX_SANITIZE=thread -DKVX_BENCH=OFF
threaded=$(ctest --test-dir build/tsan -N -L threads | sed -n 's/^ *Test *#[0-9]*: //p')
if [ -n "$threaded" ]; then
  # shellcheck disable=SC2086
  cmake --build build/tsan -j "$jobs" --target $threaded
  ctest --test-dir build/tsan --output-on-failure -L threads -j "$jobs"
else
  echo "no threaded tests"
fi
