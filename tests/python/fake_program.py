"""A stand-in for the suite's programs with their command line (--config,
--set, --output-dir, --summary, --threads, --print-config), result files in
their layouts and the JSON summary, for tests that must not wait for real
solves. The tables are made up (tests/tools/synthetic_results.py).

What a configuration makes it do:
  nk < 10 or an unknown key        refused, exit status 2
  nk not an integer                refused, the file's line and column named
  max_iterations < 5               not converged, exit status 3, no tables
  seed = -1                        a failure, exit status 1
Without a cap (max_iterations) and a seed it records them as the real
programs do: null, and the seed it drew.
Environment:
  FAKE_SECONDS=S                   take S seconds (in steps, so it can be killed), with
                                   a hidden temporary result file in the making meanwhile
  FAKE_LOG=FILE                    append "start|end program nk pid ppid" lines
"""

import json
import math
import os
import sys
import time
import tomllib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "tools"))

from synthetic_results import LAYOUTS, fixed, tauchen_records, write_records, write_table  # noqa: E402
from synthetic_results import solution_tables  # noqa: E402

DEFAULTS = {"beta": 0.99, "alpha": 0.33, "delta": 0.025, "theta": 0.357, "tau": 2.0, "rho": 0.95,
            "sigma": 0.007, "tauchen_width": 3.0, "nz": 41, "nk": 1000, "grid_coverage": 0.25,
            "tolerance": 1e-6, "newton_tolerance": 1e-10, "sim_length": 50000, "max_iterations": None,
            "payoff_memory_mb": 256, "seed": None, "precision": "single", "output_format": "text"}

HELP = """usage: {name} [options]
  --config FILE  --set KEY=VALUE  --output-dir DIR  --print-config  --summary FILE  --threads N
keys: {keys}; output_format text, hdf5 or both
"""


def refuse(message):
    sys.stderr.write(message + "\n")
    sys.exit(2)


def parse(argv):
    options = {"config": None, "sets": [], "output_dir": ".", "summary": None, "print": False}
    args = iter(argv)
    for arg in args:
        if arg == "--help":
            options["help"] = True
        elif arg == "--print-config":
            options["print"] = True
        elif arg in ("--config", "--set", "--output-dir", "--summary", "--threads"):
            value = next(args, None)
            if value is None:
                refuse(f"{arg} needs a value")
            if arg == "--set":
                options["sets"].append(value)
            elif arg != "--threads":
                options[arg[2:].replace("-", "_")] = value
        else:
            refuse(f"unknown option {arg}")
    return options


def places(path):
    """Where each key's value starts in a configuration file: FILE:LINE:COLUMN."""
    found = {}
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            name, equals, _ = line.partition("=")
            if equals:
                found[name.strip()] = f"{path}:{number}:{len(line) - len(line[len(name) + 1:].lstrip()) + 1}"
    return found


def resolve(options):
    keys = dict(DEFAULTS)
    given, where = {}, {}
    if options["config"]:
        try:
            with open(options["config"], "rb") as f:
                given.update(tomllib.load(f))
            where.update(places(options["config"]))
        except (OSError, tomllib.TOMLDecodeError) as e:
            refuse(f"{options['config']}: {e}")
    for item in options["sets"]:
        name, _, text = item.partition("=")
        given[name] = tomllib.loads(f"v = {text}")["v"]
        where[name] = f"--set {item}"
    for name, value in given.items():
        if name not in DEFAULTS:
            refuse(f"unknown key '{name}'")
        keys[name] = value
    if isinstance(keys["nk"], bool) or not isinstance(keys["nk"], int):
        refuse(f"{where['nk']}: key 'nk' must be an integer")
    if keys["nk"] < 10:
        refuse(f"nk = {keys['nk']}: must be at least 10")
    if keys["seed"] is None:
        keys["seed"] = 1 + int(time.time() * 1000) % 2147483646
    return keys


def log(event, program, keys):
    path = os.environ.get("FAKE_LOG")
    if path:
        with open(path, "a") as f:
            f.write(f"{event} {program} {keys['nk']} {os.getpid()} {os.getppid()}\n")


def figures(program, keys):
    """Made-up figures that depend on the configuration only."""
    nk = keys["nk"]
    largest = -1.5 - 0.5 * math.log10(nk) - 0.1 * len(program)
    return {"iterations": 10 + nk // 10 + len(program), "max": largest, "mean": largest - 1.25}


def write_tables(out, program, keys):
    nk, nz = keys["nk"], keys["nz"]
    k, z, tables = solution_tables(program, nk, nz)
    transition = [[1.0 / nz] * nz for _ in range(nz)]
    files = []
    if keys["output_format"] in ("text", "both"):
        write_records(os.path.join(out, "Tauchen.txt"), tauchen_records(z))
        write_records(os.path.join(out, "grid_k.txt"), [fixed(x, 20, 10) for x in k])
        write_table(os.path.join(out, "transition.txt"), transition, nz, 20, 10)
        write_table(os.path.join(out, "euler_errors.txt"), tables["euler_errors"], nz, 20, 10)
        for name, (per_record, width, decimals) in LAYOUTS[program].items():
            write_table(os.path.join(out, name + ".txt"), tables[name], per_record, width, decimals)
        files += ["Tauchen.txt", "grid_k.txt", "transition.txt", "euler_errors.txt",
                  *(name + ".txt" for name in LAYOUTS[program])]
    if keys["output_format"] in ("hdf5", "both"):
        import h5py
        with h5py.File(os.path.join(out, "solution.h5"), "w") as f:
            for name, table in tables.items():
                f[name] = table
            f["grid"], f["z"], f["transition"] = k, z, transition
            # The configuration as attributes: a key without a value has none.
            for name, value in keys.items():
                if value is not None:
                    f.attrs[name] = value
            f.attrs["program"] = program
        files.append("solution.h5")
    return files


def summary(program, keys, converged, status, message, files, started, fig):
    return {"program": program, "configuration": keys, "steady_state": {"y_ss": 1.0, "k_ss": 20.0},
            "loops": [{"loop": "value iteration", "iterations": fig["iterations"], "converged": converged,
                       "last_distance": 1e-7 if converged else 1e-3, "tolerance": keys["tolerance"]}],
            "converged": converged, "elapsed_seconds": time.monotonic() - started,
            "cpu_seconds": time.process_time(), "mean_euler_error": fig["mean"] if converged else None,
            "max_euler_error": fig["max"] if converged else None, "files": files, "exit_status": status,
            "message": message}


def main(program, argv):
    started = time.monotonic()
    options = parse(argv)
    if options.get("help"):
        sys.stdout.write(HELP.format(name=program, keys=" ".join(DEFAULTS)))
        return 0
    keys = resolve(options)
    if options["print"]:
        sys.stdout.write("".join(f"{k} = {json.dumps(v)}\n" for k, v in keys.items() if v is not None))
        return 0
    out = options["output_dir"]
    os.makedirs(out, exist_ok=True)
    log("start", program, keys)
    deadline = started + float(os.environ.get("FAKE_SECONDS", "0"))
    in_the_making = os.path.join(out, f".value.txt.{os.getpid() % 1000000:06d}")
    open(in_the_making, "w").close()
    while time.monotonic() < deadline:
        time.sleep(0.02)
    os.unlink(in_the_making)
    print(f" Beginning of the program {program}")
    fig = figures(program, keys)
    if keys["seed"] == -1:
        sys.stderr.write("cannot allocate the tables: out of memory\n")
        return 1
    status, message, files = 0, "", []
    if keys["max_iterations"] is not None and keys["max_iterations"] < 5:
        status = 3
        message = (f"value iteration stopped after {keys['max_iterations']} iterations: "
                   f"distance 0.001 above the tolerance {keys['tolerance']}")
        sys.stderr.write(message + "\n")
    else:
        files = write_tables(out, program, keys)
    if options["summary"]:
        record = summary(program, keys, status == 0, status, message, files, started, fig)
        with open(options["summary"], "w") as f:
            json.dump(record, f)
    print(" End of the program")
    log("end", program, keys)
    return status


def install(bin_dir, programs=("vfi_nolabor", "egm_nolabor", "vfi_labor", "egm_labor")):
    """Executables named after the programs in `bin_dir`, each running this file."""
    os.makedirs(bin_dir, exist_ok=True)
    for name in programs:
        path = os.path.join(bin_dir, name)
        with open(path, "w") as f:
            f.write(f"#!/bin/sh\nexec {sys.executable} {os.path.abspath(__file__)} {name} \"$@\"\n")
        os.chmod(path, 0o755)
    return bin_dir


if __name__ == "__main__":
    status = main(sys.argv[1], sys.argv[2:])
    sys.stdout.flush()
    # At once: a test that saw "end" in the log finds the program gone.
    os._exit(status)
