#!/usr/bin/env python3
"""Prints every benchmark figure that has a target, against its target.

Reads the JSON that Google Benchmark writes (--benchmark_out=FILE --benchmark_out_format=json or
--benchmark_format=json). Each figure is the median over the repetitions when the run has them,
else the mean over what is there. Usage: bench_targets.py RESULTS.json
"""
import json
import statistics
import sys

# (figure, benchmark name prefix, value: a counter or "real_time"/"cpu_time", unit, target, at most)
# target None: reported without a target.
TARGETS = [
    ("Converter 48,000 -> 44,100 Hz, CPU ratio to soxr VHQ (1 thread each)", "BM_ResampleTwentyMinutesStereo/48000/44100", "cpu_ratio", "", 0.5),
    ("Converter 44,100 -> 48,000 Hz, CPU ratio to soxr VHQ (1 thread each)", "BM_ResampleTwentyMinutesStereo/44100/48000", "cpu_ratio", "", 0.5),
    ("Converter 48,000 -> 44,100 Hz, wall ratio (ours on all threads)", "BM_ResampleTwentyMinutesStereo/48000/44100", "wall_ratio", "", None),
    ("Converter 44,100 -> 48,000 Hz, wall ratio (ours on all threads)", "BM_ResampleTwentyMinutesStereo/44100/48000", "wall_ratio", "", None),
    ("Detection, CPU ratio to aubio (1 thread each)", "BM_DetectSlicesAgainstAubio", "cpu_ratio", "", 0.5),
    ("Detection, wall ratio to aubio (ours on all threads)", "BM_DetectSlicesAgainstAubio", "wall_ratio", "", 0.15),
    ("Live curves, all three, 4 bars, 64 events", "BM_LiveCurvesAllThree", "cpu_time", "ms", 3.0),
    ("Live curves, no-effect path", "BM_LiveCurvesNoEffect", "cpu_time", "ms", 0.5),
    ("Load 20-min 24-bit stereo WAV (decode, check, detect), wall", "BM_LoadSource/24", "real_time", "s", 0.5),
    ("Load 20-min 24-bit stereo WAV, CPU of all threads", "BM_LoadSource/24", "cpu_s", "s", None),
    ("Peak memory of a load / decoded float audio", "BM_LoadSourcePeakMemory", "peak_over_audio", "", 1.2),
    ("Take round trip, 5,000 slices per source", "BM_TakeRoundTrip/5000", "cpu_time", "ms", 10.0),
    ("Take round trip, 65,536 slices per source", "BM_TakeRoundTrip/65536", "cpu_time", "ms", None),
    ("MIDI performance, every voice, % of real time per 64-sample block", "BM_MidiPerformanceAllVoices", "realtime_pct", "%", 0.5),
]

SECONDS = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}


def value_of(run, field, unit):
    if field in ("real_time", "cpu_time"):
        seconds = run[field] * SECONDS[run.get("time_unit", "ns")]
        return seconds / SECONDS[unit]
    return run.get(field)


def figure(benchmarks, prefix, field, unit):
    def matches(run):
        name = run.get("run_name", run["name"])
        return name == prefix or name.startswith(prefix + "/")

    runs = [b for b in benchmarks if matches(b)]
    medians = [b for b in runs if b.get("run_type") == "aggregate" and b.get("aggregate_name") == "median"]
    if medians:
        return value_of(medians[0], field, unit), "median of %d" % medians[0].get("repetitions", 0)
    values = [value_of(b, field, unit) for b in runs if b.get("run_type", "iteration") == "iteration"]
    values = [v for v in values if v is not None]
    if not values:
        return None, ""
    return statistics.mean(values), "mean of %d" % len(values)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    with open(sys.argv[1]) as f:
        data = json.load(f)
    benchmarks = data.get("benchmarks", [])
    context = data.get("context", {})
    load = context.get("load_avg")
    print("%d CPUs, load average %s" % (context.get("num_cpus", 0), ", ".join("%.2f" % l for l in load) if load else "unknown"))

    width = max(len(t[0]) for t in TARGETS)
    print("%-*s  %12s  %10s  %-6s  %s" % (width, "figure", "value", "target", "", "from"))
    failed = 0
    for name, prefix, field, unit, target in TARGETS:
        value, how = figure(benchmarks, prefix, field, unit)
        if value is None:
            print("%-*s  %12s  %10s  %-6s" % (width, name, "not run", "" if target is None else "%g %s" % (target, unit), ""))
            continue
        shown = "%.4g %s" % (value, unit)
        if target is None:
            verdict, limit = "", ""
        else:
            met = value <= target
            failed += 0 if met else 1
            verdict, limit = ("met" if met else "MISSED"), "%g %s" % (target, unit)
        print("%-*s  %12s  %10s  %-6s  %s" % (width, name, shown, limit, verdict, how))
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
