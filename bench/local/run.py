#!/usr/bin/env python3
"""Local-side benchmarks, each against a standard tool on the same tree, in one run.

usage: bench/local/run.py [BUILD_DIR] [ROUNDS]   (build local_bench and quillmere_harness first)

Trees are generated under /var/tmp (a disk, not tmpfs). Every measured run is a fresh process;
ours and the peer's alternate round by round, so load on a shared machine hits both alike, and
each figure is the median of its rounds. HOME and XDG_DATA_HOME point into the work folder, so
trashed files never reach the user's trash; the folder is removed at the end.
"""
import json
import os
import shutil
import statistics
import subprocess
import sys
import time

BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/dev")
ROUNDS = int(sys.argv[2]) if len(sys.argv) > 2 else 7
BENCH = os.path.join(BUILD, "bench/local/local_bench")
HARNESS = os.path.join(BUILD, "tests/support/quillmere_harness")
WORK = "/var/tmp/quillmere-bench-local"


def run(argv, input_path="/dev/null", output_path="/dev/null"):
    """Runs argv as a fresh process through local_bench's launcher; returns (seconds, peak RSS in MB)."""
    out = subprocess.run([BENCH, "run", input_path, output_path, *argv], check=True, capture_output=True,
                         text=True).stdout
    figures = dict(line.split(" ", 1) for line in out.strip().splitlines())
    if figures["status"] != "0":
        raise SystemExit(f"{argv[0]} failed")
    return float(figures["seconds"]), float(figures["peak_rss_mb"])


def scan_requests(root):
    path = os.path.join(WORK, "requests.txt")
    lines = [{"pick": root}, {"command": "choose_folder", "args": {}},
             {"command": "scan_folder", "args": {"root": root}}]
    with open(path, "w") as out:
        out.write("".join(json.dumps(line) + "\n" for line in lines))
    return path


def harness_scan(root, output_path="/dev/null"):
    """One scan through the real command path: picker, choose_folder, scan_folder, JSON reply."""
    return run([HARNESS], scan_requests(root), output_path)


def checked_scan(root):
    """A scan whose reply is kept and read back (not timed)."""
    path = os.path.join(WORK, "reply.txt")
    harness_scan(root, path)
    with open(path) as replies:
        reply = json.loads(replies.read().strip().splitlines()[-1])
    os.remove(path)
    if not reply.get("ok"):
        raise SystemExit("scan failed: " + str(reply)[:500])
    return reply["value"]


def alternate(ours, theirs, rounds=ROUNDS):
    a, b = [], []
    for _ in range(rounds):
        a.append(ours())
        b.append(theirs())
    return statistics.median(a), statistics.median(b)


def bench(*args):
    out = subprocess.run([BENCH, *args], check=True, capture_output=True, text=True).stdout
    return dict(line.split(" ", 1) for line in out.strip().splitlines())


def main():
    shutil.rmtree(WORK, ignore_errors=True)
    os.makedirs(os.path.join(WORK, "home/.local/share"))
    os.environ["HOME"] = os.path.join(WORK, "home")
    os.environ["XDG_DATA_HOME"] = os.path.join(WORK, "home/.local/share")
    rows = []
    try:
        walk = os.path.join(WORK, "walk")
        print("== generating 100,000 files in 5,000 folders (depth 1-11, unique sizes)", flush=True)
        bench("gen-walk", walk)
        value = checked_scan(walk)  # also warms the cache
        assert len(value["files"]) == 100000 and not any(f["checksum"] for f in value["files"])
        del value
        rss = []

        def ours_walk():
            seconds, peak = harness_scan(walk)
            rss.append(peak)
            return seconds

        ours, find = alternate(ours_walk, lambda: run(["find", walk, "-printf", "%s %T@ %p\n"])[0])
        rows.append(("scan of 100,000 files / find -printf", f"{ours:.3f}s / {find:.3f}s", ours / find, "<= 1.5"))
        rows.append(("peak RSS of that scan (harness process)", f"{statistics.median(rss):.0f} MB", None, "<= 200 MB"))
        shutil.rmtree(walk)

        dups = os.path.join(WORK, "dups")
        print("== generating 50,000 files, 2.65 GB, 38,800 same-size candidates, 8,163 duplicate sets", flush=True)
        bench("gen-dups", dups)
        subprocess.run(f"find {dups} -type f -print0 | xargs -0 cat > /dev/null", shell=True, check=True)
        hashed = sum(1 for f in checked_scan(dups)["files"] if f["checksum"])
        ours, jdupes = alternate(lambda: harness_scan(dups)[0], lambda: run(["jdupes", "-r", "-q", dups])[0],
                                 max(5, ROUNDS // 2))
        rows.append((f"duplicates, {hashed} files hashed / jdupes -r", f"{ours:.3f}s / {jdupes:.3f}s",
                     ours / jdupes, "< 1.0"))
        shutil.rmtree(dups)

        same = os.path.join(WORK, "same")
        control = os.path.join(WORK, "control")
        print("== generating 20,000 same-size 8 KiB files and a 20,000-file control of unique sizes", flush=True)
        bench("gen-same", same)
        bench("gen-control", control)
        subprocess.run(f"cat {same}/*/* > /dev/null", shell=True, check=True)
        counts = {}

        def timed_scan(root):
            figures = bench("scan", root)
            counts[root] = int(figures["hashed"])
            return float(figures["seconds"])

        with_hashing, without = alternate(lambda: timed_scan(same), lambda: timed_scan(control))
        assert counts[same] == 20000 and counts[control] == 0
        per_file = (with_hashing - without) / 20000 * 1e6
        rows.append(("time per hashed 8 KiB file (scan minus control scan)",
                     f"{per_file:.1f} us ({with_hashing:.3f}s - {without:.3f}s)", None, "<= 15 us"))
        shutil.rmtree(same)
        shutil.rmtree(control)

        print("== trash: 1,000 scanned files with checksums", flush=True)

        def trash_tree(folder):
            os.makedirs(folder)
            for i in range(1, 501):
                data = b"\0" * (4096 + i)
                for prefix in "ab":
                    with open(os.path.join(folder, f"{prefix}{i}.txt"), "wb") as out:
                        out.write(data)

        def ours_trash():
            trash_tree(os.path.join(WORK, "t-ours"))
            seconds = float(bench("trash", os.path.join(WORK, "t-ours"))["seconds"])
            shutil.rmtree(os.path.join(WORK, "t-ours"))
            return seconds

        def gio_trash():
            folder = os.path.join(WORK, "t-gio")
            trash_tree(folder)
            items = [os.path.join(folder, name) for name in os.listdir(folder)]
            seconds = run(["gio", "trash", *items])[0]
            shutil.rmtree(folder)
            shutil.rmtree(os.path.join(WORK, "home/.local/share/Trash"), ignore_errors=True)
            return seconds

        ours, gio = alternate(ours_trash, gio_trash, 3)
        rows.append(("trash_files of 1,000 files / gio trash", f"{ours:.3f}s / {gio:.3f}s", ours / gio, "<= 2"))
    finally:
        shutil.rmtree(WORK, ignore_errors=True)

    print()
    print(f"| figure | measured (median of alternating runs) | ratio | goal |")
    print("|---|---|---|---|")
    for name, measured, ratio, goal in rows:
        print(f"| {name} | {measured} | {'' if ratio is None else f'{ratio:.2f}'} | {goal} |")


if __name__ == "__main__":
    main()
