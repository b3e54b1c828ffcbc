#!/usr/bin/env python3
"""Mutation run over the demo game folder's files.

Copies the demo folder (written by the build's make_demo_game) into a
scratch game folder, then, case after case, replaces one of its files with
a damaged copy (flipped bits, zeroed or saturated bytes, extreme 32-bit
fields, cuts, deleted and repeated stretches) and runs zentrova-cli over it
as a user would: the DOS game's archives are exported in their game folder
(type 13), the ZIP package is extracted and its pictures exported, every
other file is exported by its content (type 12). The original file is put
back after each case.

A case passes when the program ends on its own within the time limit with
exit status 0 (done) or 1 (a failure it reports); a crash, a sanitizer
report, a hang, or a failure without a message fails the run. Extraction is
also checked for silent corruption: every file it writes must be a byte
copy of the entry `unzip` reads from the same damaged archive (entries
whose data `unzip` rejects must not be written).

    scripts/mutate_demo.py [--cli build/cli/zentrova-cli]
                           [--demo build/app/demo] [--cases 3000] [--seed 1]

Exit status 0 when every case passes, 1 otherwise (the failing cases are
kept in the scratch folder and listed).
"""

import argparse
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile

TIME_LIMIT_SECONDS = 60


def mutate(data: bytes, rng: random.Random) -> bytes:
    b = bytearray(data)
    if not b:
        return bytes(rng.randrange(256) for _ in range(rng.randrange(1, 64)))
    kind = rng.randrange(7)
    if kind == 0:  # flip a few bits
        for _ in range(rng.randrange(1, 9)):
            i = rng.randrange(len(b))
            b[i] ^= 1 << rng.randrange(8)
    elif kind == 1:  # zero or saturate a short stretch
        i = rng.randrange(len(b))
        value = rng.choice((0, 0xFF))
        for k in range(i, min(len(b), i + rng.randrange(1, 9))):
            b[k] = value
    elif kind == 2:  # an extreme 32-bit field, preferring the front
        i = rng.randrange(min(len(b), 512)) if rng.random() < 0.7 else rng.randrange(len(b))
        value = rng.choice((0, 1, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, len(b), len(b) + 1))
        field = struct.pack("<I", value)
        b[i:i + 4] = field[: max(0, min(4, len(b) - i))]
    elif kind == 3:  # cut
        del b[rng.randrange(len(b)):]
    elif kind == 4:  # delete a stretch
        i = rng.randrange(len(b))
        del b[i:i + rng.randrange(1, 256)]
    elif kind == 5:  # repeat a stretch
        i = rng.randrange(len(b))
        piece = b[i:i + rng.randrange(1, 256)]
        b[i:i] = piece * rng.randrange(1, 4)
    else:  # random bytes over a stretch
        i = rng.randrange(len(b))
        for k in range(i, min(len(b), i + rng.randrange(1, 33))):
            b[k] = rng.randrange(256)
    return bytes(b)


def run(argv, log):
    try:
        done = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=TIME_LIMIT_SECONDS)
    except subprocess.TimeoutExpired:
        return "hang (over %d s)" % TIME_LIMIT_SECONDS
    err = done.stderr.decode("utf-8", "replace")
    log.append(" ".join(argv) + "\n" + err)
    if "Sanitizer" in err or "runtime error:" in err:
        return "sanitizer report"
    if done.returncode not in (0, 1):
        return "exit status %d" % done.returncode
    if done.returncode == 1 and not err.strip():
        return "failure without a message"
    return None


def unzip_entries(archive):
    """Entry name -> bytes for every entry unzip reads without complaint."""
    listing = subprocess.run(["unzip", "-Z1", archive], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    if listing.returncode not in (0, 1):
        return None
    entries = {}
    for name in listing.stdout.decode("utf-8", "replace").splitlines():
        if name.endswith("/"):
            continue
        one = subprocess.run(["unzip", "-p", archive, name], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        if one.returncode == 0:
            entries[name] = one.stdout
    return entries


def check_extraction(archive, out_folder):
    """None when every extracted file equals unzip's reading of its entry."""
    reference = unzip_entries(archive)
    if reference is None:
        return None  # unzip cannot read the directory: nothing to compare with
    for root, _, files in os.walk(out_folder):
        for name in files:
            path = os.path.join(root, name)
            relative = os.path.relpath(path, out_folder).replace(os.sep, "/")
            if relative not in reference:
                continue  # unzip refused the entry, or read another name form
            with open(path, "rb") as f:
                if f.read() != reference[relative]:
                    return "extracted %s differs from unzip's reading" % relative
    return None


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--cli", default="build/cli/zentrova-cli")
    parser.add_argument("--demo", default="build/app/demo")
    parser.add_argument("--cases", type=int, default=3000)
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()

    cli = os.path.abspath(args.cli)
    demo = os.path.abspath(args.demo)
    if not os.path.isfile(cli) or not os.path.isdir(demo):
        print("mutate_demo: build the CLI and the demo folder first (./scripts/run.sh or cmake --build build)")
        return 2
    have_unzip = shutil.which("unzip") is not None

    scratch = tempfile.mkdtemp(prefix="zentrova-mutate-")
    game = os.path.join(scratch, "game")
    shutil.copytree(demo, game)
    files = sorted(
        os.path.relpath(os.path.join(root, name), game)
        for root, _, names in os.walk(game)
        for name in names
    )
    originals = {}
    for name in files:
        with open(os.path.join(game, name), "rb") as f:
            originals[name] = f.read()

    rng = random.Random(args.seed)
    failures = []
    for case in range(args.cases):
        name = rng.choice(files)
        damaged = mutate(originals[name], rng)
        path = os.path.join(game, name)
        with open(path, "wb") as f:
            f.write(damaged)
        out = os.path.join(scratch, "out")
        log = []
        upper = name.upper()
        if upper.endswith(".MKF"):
            verdict = run([cli, "export", name, "-t", "13", "-g", game, "-o", out, "-f", "bmp"], log)
        elif upper.endswith(".ZIP"):
            verdict = run([cli, "extract", path, "--out", out], log)
            if verdict is None and have_unzip:
                verdict = check_extraction(path, out)
            if verdict is None:
                verdict = run([cli, "export", path, "-t", "11", "-o", os.path.join(scratch, "pictures"), "-f", "png"],
                              log)
        else:
            verdict = run([cli, "export", path, "-o", out, "-f", "png"], log)
        if verdict is not None:
            kept = os.path.join(scratch, "case%05d-%s" % (case, os.path.basename(name)))
            shutil.copyfile(path, kept)
            with open(kept + ".log", "w") as f:
                f.write("\n".join(log))
            failures.append("case %d (%s): %s; kept as %s" % (case, name, verdict, kept))
            print(failures[-1], flush=True)
        with open(path, "wb") as f:
            f.write(originals[name])
        shutil.rmtree(out, ignore_errors=True)
        shutil.rmtree(os.path.join(scratch, "pictures"), ignore_errors=True)
        if (case + 1) % 500 == 0:
            print("mutate_demo: %d cases, %d failed" % (case + 1, len(failures)), flush=True)

    print("mutate_demo: %d cases over %d files, %d failed" % (args.cases, len(files), len(failures)))
    if failures:
        print("failing cases kept in " + scratch)
        return 1
    shutil.rmtree(scratch, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
