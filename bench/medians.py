#!/usr/bin/env python3
"""Medians of timed whole-process runs: reads lines "TOOL WALL_SECONDS PEAK_RSS_KIB" (as
/usr/bin/time -f "TOOL %e %M" appends them) and prints each tool's median wall time, its speed
as a multiple of the base tool's (base median / its median) and its highest peak RSS.

    medians.py RESULTS BASE_TOOL
"""
import statistics
import sys

results, base = sys.argv[1], sys.argv[2]
rows = {}
for line in open(results):
    tool, wall, rss = line.split()
    rows.setdefault(tool, []).append((float(wall), int(rss)))
walls = {tool: statistics.median(w for w, _ in values) for tool, values in rows.items()}
print("%-16s %8s %9s %13s" % ("program", "median s", "vs " + base, "peak RSS MiB"))
for tool, values in rows.items():
    print("%-16s %8.3f %9.2f %13.1f" % (tool, walls[tool], walls[base] / walls[tool],
                                        max(r for _, r in values) / 1024))
