#!/usr/bin/env bash
# Estimates the arm64 kernels' throughput on Cortex-A72 (Raspberry Pi 4) and
# Cortex-A76 (Raspberry Pi 5) without the hardware: compiles
# devuziz/audio/kernels_arm.cpp as the build does, takes the vector loop of
# each hot kernel from the assembly and has llvm-mca schedule 1000 iterations
# of it. LLVM (16, Debian 12's newest) models both cores with its Cortex-A57
# model, which is narrower than the A76, so the A76 is also given with the
# widest model of a near core that LLVM has, Neoverse N2, as the other end
# of a range. llvm-mca assumes every load hits L1 and every branch is
# predicted: these are estimates of the loop's ceiling, not measurements.
set -euo pipefail
DEVUZIZ_ROOT=$(cd "$(dirname "$0")/.." && pwd)
. "$DEVUZIZ_ROOT/tools/setup.sh"
devuziz_need g++-aarch64-linux-gnu llvm-16 puredata-dev python3
mca=/usr/lib/llvm-16/bin/llvm-mca
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
aarch64-linux-gnu-g++ -std=c++17 -O3 -DNDEBUG -ffp-contract=off \
  -fno-exceptions -fno-rtti -I/usr/include/pd -I"$DEVUZIZ_ROOT/devuziz" \
  -S -o "$work/kernels.s" "$DEVUZIZ_ROOT/devuziz/audio/kernels_arm.cpp"
# the same kernels one lane at a time, for the ratio
aarch64-linux-gnu-g++ -std=c++17 -O3 -DNDEBUG -ffp-contract=off \
  -fno-exceptions -fno-rtti -I/usr/include/pd -I"$DEVUZIZ_ROOT/devuziz" \
  -S -o "$work/generic.s" "$DEVUZIZ_ROOT/devuziz/audio/kernels_generic.cpp"

python3 - "$work" "$mca" <<'PY'
import re, subprocess, sys
work, mca = sys.argv[1:]
neon = open(work + "/kernels.s").read().splitlines()
generic = open(work + "/generic.s").read().splitlines()
# (what, assembly, mangled-name pattern, grain-samples per loop iteration)
KERNELS = [
    ("two grains, truncated reads (the dense cloud)",
     r"render_two_kernel.*read_mode0E", 4),
    ("the same, scalar kernel (one lane)",
     r"render_two_kernel.*read_mode0E", 2, generic),
    ("one grain, truncated, window pairs", r"render_kernel.*read_mode0ELNS_11table_readsE2E", 4),
    ("two grains, linear reads", r"render_two_kernel.*read_mode1E", 4),
    ("two grains, cubic reads", r"render_two_kernel.*read_mode2E", 4),
]
CPUS = [("Cortex-A72 (A57 model)", "cortex-a72", 1.5, "Pi 4"),
        ("Cortex-A76 (A57 model)", "cortex-a76", 2.4, "Pi 5"),
        ("Cortex-A76 (N2 model)", "neoverse-n2", 2.4, "Pi 5")]

def function(pattern, asm):
    start = next(i for i, l in enumerate(asm)
                 if re.match(r"^_Z\S*%s\S*:$" % pattern, l))
    end = next(i for i in range(start + 1, len(asm))
               if asm[i].startswith("\t.size"))
    return asm[start:end]

def vector_loop(body):
    """The largest loop without a branch inside: label .. backward branch."""
    labels = {l[:-1]: i for i, l in enumerate(body) if re.match(r"^\.L\w+:$", l)}
    best = []
    for i, l in enumerate(body):
        m = re.match(r"^\t(b\.\w+|bne|bgt|blt|bge|ble|cbnz|cbz)\t.*?(\.L\w+)$", l)
        if m and m.group(2) in labels and labels[m.group(2)] < i:
            inner = [x for x in body[labels[m.group(2)] + 1:i + 1]
                     if x.startswith("\t") and not x.startswith("\t.")]
            if not any(re.match(r"^\t(b|b\.\w+|cb\w+|tb\w+)\t", x) for x in inner[:-1]):
                if len(inner) > len(best):
                    best = inner
    return best

print("%-46s %-24s %6s %6s %9s %11s" % ("kernel loop", "core (LLVM model)",
      "instr", "cycles", "c/grain-s", "ns/grain-s"))
for what, pattern, samples, *asm in KERNELS:
    loop = vector_loop(function(pattern, asm[0] if asm else neon))
    path = work + "/loop.s"
    open(path, "w").write("\n".join(loop) + "\n")
    for name, cpu, ghz, board in CPUS:
        out = subprocess.run([mca, "-mtriple=aarch64-linux-gnu", "-mcpu=" + cpu,
                              "-iterations=1000", path], capture_output=True,
                             text=True, check=True).stdout
        cycles = int(re.search(r"Total Cycles:\s+(\d+)", out).group(1)) / 1000
        per = cycles / samples
        print("%-46s %-24s %6d %6.1f %9.2f %6.2f @%.1f" % (
            what, name, len(loop), cycles, per, per / ghz, ghz))
PY
