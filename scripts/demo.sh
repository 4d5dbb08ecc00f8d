#!/usr/bin/env bash
# Sets up the machine, builds the command-line host, then makes a sample
# package, shows it, saves it under another name and shows the copy, and
# edits it through the editing component.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/release --target kvxhost_cli -j "$(nproc)"

host=build/release/bin/kvxhost
out=build/demo
mkdir -p "$out"
rm -f "$out/sample.kvx" "$out/copy.kvx" "$out/extra.kvx" "$out/edited.kvx"

"$host" sample "$out/sample.kvx"
"$host" info "$out/sample.kvx"
"$host" save "$out/sample.kvx" "$out/copy.kvx"
"$host" info "$out/copy.kvx"

# A short edit session through the editing component.
"$host" sample "$out/extra.kvx"
"$host" edit "$out/sample.kvx" -o "$out/edited.kvx" \
  drop "$out/extra.kvx" --after 2 rename 1 "Ground plan" delete 3 undo save
"$host" info "$out/edited.kvx"
