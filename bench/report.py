#!/usr/bin/env python3
"""Prints each benchmark beside its baseline (the one named <name>_Baseline) and their ratio."""
import json
import sys

data = json.load(open(sys.argv[1]))
rows = {b["name"]: b for b in data.get("benchmarks", []) if b.get("run_type", "iteration") == "iteration"}
for name, b in rows.items():
    if name.endswith("_Baseline") or "_Baseline/" in name:
        continue
    base_name = name.replace("/", "_Baseline/", 1) if "/" in name else name + "_Baseline"
    base = rows.get(base_name)
    unit = b.get("time_unit", "ns")
    line = f"{name:<48} {b['real_time']:>12.1f} {unit}"
    if base:
        ratio = b["real_time"] / base["real_time"] if base["real_time"] else float("inf")
        line += f"   baseline {base['real_time']:>12.1f} {unit}   ratio {ratio:6.2f}"
    print(line)
