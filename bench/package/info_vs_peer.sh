#!/bin/bash
# "kvxhost info" against the peer C program (libzip + expat: open, list,
# parse the manifest and every descriptor) as whole processes on the same
# packages: the medians of five runs of wall time and of peak resident
# memory, and their ratios.
# Usage: bench/package/info_vs_peer.sh [BUILD_DIR]   (default build/release;
# KVXHOST=path runs another kvxhost against the same peer)
set -euo pipefail
build=${1:-build/release}
kvxhost=${KVXHOST:-$build/bin/kvxhost}
peer=$build/bench/package/bench_package_peer_info
make=$build/bench/package/bench_package_make_scale
for tool in "$kvxhost" "$peer" "$make"; do
    [ -x "$tool" ] || { echo "missing $tool: build it first" >&2; exit 1; }
done
work=$(mktemp -d "${TMPDIR:-/tmp}/kvxinfo.XXXXXX")
trap 'rm -rf "$work"' EXIT
runs=5

# Prints "seconds kilobytes" for one run of the command.
measure() {
    local start=$EPOCHREALTIME
    /usr/bin/time -f "%M" -o "$work/time" "$@" >/dev/null
    local end=$EPOCHREALTIME
    echo "$(awk -v s="$start" -v e="$end" 'BEGIN { printf "%.4f", e - s }') $(cat "$work/time")"
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

printf "%-16s %10s %10s %6s %12s %12s %6s\n" package ours_s peer_s ratio ours_MB peer_MB ratio
for spec in ${SPECS:-resources:10 resources:1000 resources:64000 sheets:1000 sheets:64000}; do
    kind=${spec%%:*}
    count=${spec##*:}
    package=$work/$kind$count.kvx
    "$make" "$kind" "$count" "$package"
    : >"$work/ours"
    : >"$work/peer"
    for _ in $(seq $runs); do
        measure "$kvxhost" info "$package" >>"$work/ours"
        measure "$peer" "$package" >>"$work/peer"
    done
    ours_s=$(cut -d' ' -f1 "$work/ours" | median)
    peer_s=$(cut -d' ' -f1 "$work/peer" | median)
    ours_kb=$(cut -d' ' -f2 "$work/ours" | median)
    peer_kb=$(cut -d' ' -f2 "$work/peer" | median)
    awk -v n="$kind:$count" -v os="$ours_s" -v ps="$peer_s" -v ok="$ours_kb" -v pk="$peer_kb" 'BEGIN {
        printf "%-16s %10.4f %10.4f %6.2f %12.1f %12.1f %6.2f\n", n, os, ps, (ps > 0 ? os / ps : 0),
               ok / 1024, pk / 1024, ok / pk }'
done
