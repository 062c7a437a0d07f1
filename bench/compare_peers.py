"""Driver of bench/compare-peers: generates the recordings, times every tool, prints ratios.

Our time is the whole process (start, read, exit); the peers' times are their read call
alone, inside an interpreter that is already running: the comparison leans against us.
"""
import argparse
import os
import subprocess
import sys
import tempfile
import time

FILES = [
    # name, generator format, header lines before the first data row
    ("wearable-24h.csv", "wearable", 5),
    ("model1-24h.csv", "model1", 4),
]

R_TIMER = r"""
library(data.table)
a <- commandArgs(TRUE)
setDTthreads(as.integer(a[3]))
best <- Inf
for (i in seq_len(as.integer(a[4]))) {
  t <- system.time(d <- fread(a[1], skip = as.integer(a[2]), header = FALSE, sep = ","))[["elapsed"]]
  best <- min(best, t)
}
stopifnot(nrow(d) == 864000)
cat(best, "\n")
"""

PY_TIMER = r"""
import sys, time, pandas
path, skip, runs = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
best = float("inf")
for _ in range(runs):
    t = time.perf_counter()
    d = pandas.read_csv(path, skiprows=skip, header=None, encoding="latin-1")
    best = min(best, time.perf_counter() - t)
assert len(d) == 864000
print(best)
"""


def best_of(runs, fn):
    return min(fn() for _ in range(runs))


def time_ours(exe, path):
    t = time.perf_counter()
    r = subprocess.run([exe, "--info", path], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    elapsed = time.perf_counter() - t
    if "DataCount: 864000" not in r.stdout:
        sys.exit(f"lumetra-convert did not load {path}: {r.stderr}")
    return elapsed


R_FWRITE = r"""
library(data.table)
a <- commandArgs(TRUE)
setDTthreads(as.integer(a[3]))
d <- fread(a[1], skip = 6, header = FALSE, sep = ",", fill = TRUE)
best <- Inf
for (i in seq_len(as.integer(a[4]))) {
  t <- system.time(fwrite(d, a[2], eol = "\r\n"))[["elapsed"]]
  best <- min(best, t)
}
cat(best, nrow(d), ncol(d), "\n")
"""


def time_command(cmd):
    t = time.perf_counter()
    r = subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    if r.returncode != 0:
        sys.exit(f"{cmd[0]} failed: {r.stderr}")
    return time.perf_counter() - t


def compare_save(exe, gen, directory, runs):
    """Save of a 24-hour model-2 recording against fwrite of a table of the same shape and values."""
    path = os.path.join(directory, "model2-24h.csv")
    if not os.path.exists(path):
        subprocess.run([gen, "--format", "model2", "--rows", "864000", "--period", "100",
                        "--start", "2021/03/04 00:00:00", "-o", path], check=True)
    saved = os.path.join(directory, "model2-24h-saved.csv")
    info = best_of(runs, lambda: time_command([exe, "--info", path]))
    with_save = best_of(runs, lambda: time_command([exe, "--force", "-o", saved, path]))
    ours = max(with_save - info, 1e-3)
    mb = os.path.getsize(saved) / 1e6
    fw = {}
    for threads in (2, 1):
        out = subprocess.run(["Rscript", "-e", R_FWRITE, saved, os.path.join(directory, "fwrite.csv"),
                              str(threads), str(runs)], check=True, stdout=subprocess.PIPE, text=True).stdout
        fw[threads] = float(out.split()[0])
    print()
    print(f"{'save':<18} {'MB':>6} {'ours s':>7} {'fwrite2 s':>9} {'fwrite1 s':>9} {'vs fwrite2':>10} {'vs fwrite1':>10}")
    print(f"{'model2 5 ch':<18} {mb:6.1f} {ours:7.3f} {fw[2]:9.3f} {fw[1]:9.3f} {fw[2] / ours:10.2f} {fw[1] / ours:10.2f}")
    print("our Save: (open + save) - (open alone), whole processes; fwrite: the call alone")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default="build")
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--before", help="another build (an earlier commit) timed in the same run")
    ap.add_argument("--dir", default=os.environ.get("LUMETRA_BENCH_DIR", os.path.join(tempfile.gettempdir(), "lumetra-bench")))
    args = ap.parse_args()
    exe = os.path.join(args.build, "src", "lumetra-convert")
    gen = os.path.join(args.build, "examples", "lumetra-generate")
    os.makedirs(args.dir, exist_ok=True)
    before_exe = os.path.join(args.before, "src", "lumetra-convert") if args.before else None

    print(f"{'file':<18} {'MB':>6} {'ours s':>7} {'fread2 s':>8} {'fread1 s':>8} {'pandas s':>8}"
          f" {'vs fread2':>9} {'vs fread1':>9} {'vs pandas':>9}" + (f" {'before s':>8} {'vs before':>9}" if before_exe else ""))
    for name, fmt, skip in FILES:
        path = os.path.join(args.dir, name)
        if not os.path.exists(path):
            subprocess.run([gen, "--format", fmt, "--rows", "864000", "--period", "100",
                            "--start", "2021/03/04 00:00:00", "-o", path], check=True)
        mb = os.path.getsize(path) / 1e6
        time_ours(exe, path)  # warm the page cache
        ours = best_of(args.runs, lambda: time_ours(exe, path))
        before = best_of(args.runs, lambda: time_ours(before_exe, path)) if before_exe else None
        fread = {}
        for threads in (2, 1):
            out = subprocess.run(["Rscript", "-e", R_TIMER, path, str(skip), str(threads), str(args.runs)],
                                 check=True, stdout=subprocess.PIPE, text=True).stdout
            fread[threads] = float(out.split()[-1])
        out = subprocess.run(["/usr/bin/python3", "-c", PY_TIMER, path, str(skip), str(min(args.runs, 3))],
                             check=True, stdout=subprocess.PIPE, text=True).stdout
        pandas = float(out.split()[-1])
        print(f"{name:<18} {mb:6.1f} {ours:7.3f} {fread[2]:8.3f} {fread[1]:8.3f} {pandas:8.3f}"
              f" {fread[2] / ours:9.2f} {fread[1] / ours:9.2f} {pandas / ours:9.2f}"
              + (f" {before:8.3f} {before / ours:9.2f}" if before_exe else ""))
    print("ratios: peer time / our time (above 1: we are faster)")
    compare_save(exe, gen, args.dir, args.runs)


if __name__ == "__main__":
    main()
