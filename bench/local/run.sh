#!/usr/bin/env bash
# Local-side benchmarks, each side by side with a standard tool on the same tree in one run.
# usage: bench/local/run.sh [BUILD_DIR]   (build the local_bench target first; RelWithDebInfo)
# Trees go under /var/tmp (a disk, not tmpfs); HOME and XDG_DATA_HOME point there too, so every
# trashed file lands in a trash inside the work folder, which is removed at the end.
set -euo pipefail

BUILD=${1:-build/local}
BENCH=$(realpath "$BUILD/bench/local/local_bench")
WORK=/var/tmp/quillmere-bench-local
rm -rf "$WORK"
mkdir -p "$WORK/home/.local/share"
export HOME=$WORK/home XDG_DATA_HOME=$WORK/home/.local/share
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"

now() { date +%s.%N; }
elapsed() { echo "$(now) - $1" | bc -l; }
# Best wall time of N runs of a command, output discarded.
best_of() {
  local n=$1 best="" start t
  shift
  for _ in $(seq "$n"); do
    start=$(now)
    "$@" >/dev/null
    t=$(elapsed "$start")
    if [ -z "$best" ] || [ "$(echo "$t < $best" | bc -l)" = 1 ]; then best=$t; fi
  done
  echo "$best"
}
field() { awk -v k="$1" '$1 == k { print $2 }'; }
ratio() { printf '%.2f' "$(echo "$1 / $2" | bc -l)"; }

echo "== walk: 100,000 files in 5,000 folders, no shared sizes (warm cache)"
"$BENCH" gen-walk "$WORK/walk" 5000 20
find "$WORK/walk" -printf '%s %T@ %p\n' >/dev/null
walk_out=$("$BENCH" walk "$WORK/walk" 5)
ours=$(echo "$walk_out" | field seconds)
theirs=$(best_of 5 find "$WORK/walk" -printf '%s %T@ %p\n')
echo "scan_folder_blocking ${ours}s  find -printf ${theirs}s  ratio $(ratio "$ours" "$theirs") (target <= 1.5)"
peak=$("$BENCH" walk "$WORK/walk" 1 | field peak_rss_mb)
echo "peak memory of one 100,000-file scan: ${peak} MB (target <= 200)"
rm -rf "$WORK/walk"

echo "== checksums: 8 same-size pairs, 2 GiB in all (warm cache)"
mkdir -p "$WORK/sums"
head -c $((128 * 1024 * 1024)) /dev/urandom >"$WORK/base"
for k in 1 2 3 4 5 6 7 8; do
  { cat "$WORK/base"; head -c "$k" /dev/urandom; } >"$WORK/sums/a$k"
  cp "$WORK/sums/a$k" "$WORK/sums/b$k"
done
rm "$WORK/base"
cat "$WORK"/sums/* >/dev/null
ours=$(for _ in 1 2 3; do "$BENCH" scan "$WORK/sums" | field seconds; done | sort -g | head -1)
theirs=$(best_of 3 sh -c "openssl dgst -sha256 $WORK/sums/*")
bytes=$(du -cb "$WORK"/sums/* | tail -1 | cut -f1)
echo "scan with checksums ${ours}s ($(echo "$bytes / $ours / 1048576" | bc) MiB/s)  openssl dgst ${theirs}s ($(echo "$bytes / $theirs / 1048576" | bc) MiB/s)  throughput ratio $(ratio "$theirs" "$ours") (target >= 0.9)"
rm -rf "$WORK/sums"

echo "== duplicates end to end: 20,000 files, many same-size groups (warm cache)"
python3 - "$WORK/dups" <<'PY'
import os, random, sys
root = sys.argv[1]
rng = random.Random(7)
sizes = [rng.randrange(1024, 64 * 1024) for _ in range(2000)]
made = []
for i in range(20000):
    folder = os.path.join(root, "d%03d" % (i // 100))
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, "f%05d.bin" % i)
    if made and rng.random() < 0.3:
        data = open(rng.choice(made), "rb").read()  # an exact duplicate
    else:
        data = rng.randbytes(rng.choice(sizes))      # same size as others, different bytes
    with open(path, "wb") as out:
        out.write(data)
    made.append(path)
PY
cat "$WORK"/dups/*/* >/dev/null
ours=$(for _ in 1 2 3; do "$BENCH" scan "$WORK/dups" | field seconds; done | sort -g | head -1)
jd=$(best_of 3 jdupes -r -q "$WORK/dups")
# rmlint replaces its output file instead of writing into it: never point it at /dev/null.
rm_=$(best_of 3 rmlint "$WORK/dups" -o "fdupes:$WORK/rmlint.out")
echo "scan ${ours}s  jdupes -r ${jd}s (ratio $(ratio "$ours" "$jd"))  rmlint ${rm_}s (ratio $(ratio "$ours" "$rm_"))"
rm -rf "$WORK/dups"

echo "== trash: 1,000 scanned files with checksums"
make_trash_tree() {
  mkdir -p "$1"
  for i in $(seq 1 500); do
    head -c $((4096 + i)) /dev/zero >"$1/a$i.txt"
    cp "$1/a$i.txt" "$1/b$i.txt"
  done
}
best_ours="" best_gio=""
for _ in 1 2 3; do
  make_trash_tree "$WORK/t-ours"
  make_trash_tree "$WORK/t-gio"
  t=$("$BENCH" trash "$WORK/t-ours" | field seconds)
  start=$(now)
  gio trash "$WORK"/t-gio/*
  g=$(elapsed "$start")
  [ -z "$best_ours" ] || [ "$(echo "$t < $best_ours" | bc -l)" = 1 ] && best_ours=$t
  [ -z "$best_gio" ] || [ "$(echo "$g < $best_gio" | bc -l)" = 1 ] && best_gio=$g
  rm -rf "$WORK/t-ours" "$WORK/t-gio" "$XDG_DATA_HOME/Trash"
done
echo "trash_files ${best_ours}s  gio trash ${best_gio}s  ratio $(ratio "$best_ours" "$best_gio") (target <= 2)"
