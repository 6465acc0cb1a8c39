"""Cost of one DllCall of a trivial function (GetTickCount): with its name resolved when the
script loads, and looked up by name at every call; a compiled program's call through a
pointer is the limit."""

DLLCALL_CALLS = 1_000_000


def measure_dllcall(bench, scale):
    native = bench.root / "build" / "win" / "native_call_bench.exe"
    if not native.exists():
        return {}
    n = max(1, int(DLLCALL_CALLS * scale))
    exe = str(bench.packed(bench.workloads / "dllcall.zrb"))
    per_call = {}
    for mode in ("none", "load", "name"):
        per_call[mode] = bench.paired_cost(["wine", exe, str(n), mode], ["wine", exe, str(2 * n), mode], n)[1]
    native_n = n * 20
    native_s = bench.paired_cost(["wine", str(native), str(native_n)], ["wine", str(native), str(2 * native_n)],
                                 native_n)[1]
    loop = per_call["none"]
    return {"calls": n, "loop_ns": loop * 1e9, "load_time_ns": max(0.0, per_call["load"] - loop) * 1e9,
            "by_name_ns": max(0.0, per_call["name"] - loop) * 1e9, "native_ns": native_s * 1e9}


def dllcall_report(f):
    return (f"DllCall(\"GetTickCount\") per call, loop of {f['loop_ns']:.0f} ns taken off: resolved at load "
            f"{f['load_time_ns']:.0f} ns, by name at each call {f['by_name_ns']:.0f} ns; "
            f"native call through a pointer {f['native_ns']:.1f} ns")
