#!/usr/bin/env python3
"""Times two commands in turn (A B A B ...) and prints each one's median wall
time and the median of the pair-by-pair ratios A/B; pairing keeps the ratio
meaningful when the machine's speed drifts during the measurement.

    time_pair.py [--runs N] [--cold] -- COMMAND-A ... -- COMMAND-B ...

--cold empties the page cache (sync; echo 3 > /proc/sys/vm/drop_caches) before
every run, so each run reads the card from the device; it needs root, and the
script exits with status 3 when the cache cannot be emptied. Standard input is
empty and the output is thrown away; a command that fails stops the timing.
"""
import statistics
import subprocess
import sys
import time


def drop_caches():
    subprocess.run(["sync"], check=True)
    with open("/proc/sys/vm/drop_caches", "w") as control:
        control.write("3\n")


def timed(command, cold):
    if cold:
        drop_caches()
    start = time.perf_counter()
    subprocess.run(command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, check=True)
    return time.perf_counter() - start


def main(argv):
    runs, cold = 7, False
    while argv and argv[0] != "--":
        option = argv.pop(0)
        if option == "--runs":
            runs = int(argv.pop(0))
        elif option == "--cold":
            cold = True
        else:
            sys.exit("unknown option " + option)
    if argv.count("--") != 2:
        sys.exit(__doc__)
    split = argv.index("--", 1)
    first, second = argv[1:split], argv[split + 1:]
    if cold:
        try:
            drop_caches()
        except OSError as error:
            print("cannot empty the page cache: %s" % error, file=sys.stderr)
            return 3
    times_a, times_b, ratios = [], [], []
    timed(first, False)  # one warm-up run each, not counted
    timed(second, False)
    for _ in range(runs):
        a = timed(first, cold)
        b = timed(second, cold)
        times_a.append(a)
        times_b.append(b)
        ratios.append(a / b)
    print("  A %.3f s, B %.3f s (medians of %d); A/B %.2f (paired median; min %.2f, max %.2f)"
          % (statistics.median(times_a), statistics.median(times_b), runs, statistics.median(ratios),
             min(ratios), max(ratios)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
