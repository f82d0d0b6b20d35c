"""Small result folders and transcripts in the programs' own layouts, for the
tool tests. The numbers are made up; the layouts are the programs'."""

import math
import os

CRLF = "\r\n"


def fixed(x, width, decimals):
    """An Fw.d field: NaN and infinities as words, asterisks when too wide."""
    if math.isnan(x):
        return "NaN".rjust(width)
    if math.isinf(x):
        word = "Infinity" if x > 0 else "-Infinity"
        return word.rjust(width)
    text = f"{x:.{decimals}f}"
    if len(text) > width:
        return "*" * width
    return text.rjust(width)


def free_double(x):
    """A free-form double: F19.(15-s) and 5 blanks, or ES24.15E3."""
    n = abs(x)
    if n == 0 or n < 0.1 - 0.5e-16 or n >= 1e15 - 0.5:
        mantissa, exponent = f"{x:.15E}".split("E")
        return f"{mantissa}E{int(exponent):+04d}".rjust(24)
    digits = len(f"{float(f'{n:.15g}'):.0f}") if n >= 1 else 0
    return f"{x:.{15 - digits}f}".rjust(19) + " " * 5


def free_integer(n):
    return f"{n:12d}"


def records_text(records):
    return "".join(r + CRLF for r in records)


def formatted_stream(values, per_record, width, decimals):
    """One formatted write of `values` under per_record F<width>.<decimals>."""
    fields = [fixed(v, width, decimals) for v in values]
    return ["".join(fields[s:s + per_record]) for s in range(0, len(fields), per_record)]


def write_records(path, records):
    with open(path, "w", newline="") as f:
        f.write(records_text(records))


def write_table(path, rows, per_record, width, decimals):
    stream = [v for row in rows for v in row]
    write_records(path, formatted_stream(stream, per_record, width, decimals))


def shock_states(nz):
    z_max = 0.007 / math.sqrt(1 - 0.95 * 0.95) * 3
    return [-z_max + 2 * z_max * m / (nz - 1) for m in range(nz)]


def tauchen_records(z):
    records = [" rho, sigma, n", free_double(0.949999988079071) + free_double(0.007000000216066837)
               + free_integer(len(z)), " Income States"]
    for s in range(0, len(z), 3):
        records.append("".join(free_double(v) for v in z[s:s + 3]))
    records.append(" Transition Matrix")
    records.append(free_double(1.0))
    records.append(" Transition Matrix CDF")
    records.append(free_double(1.0))
    return records


# Layouts of each program's files: (fields per record, width, decimals).
LAYOUTS = {
    "vfi_nolabor": {"value": (41, 20, 10), "g_c": (41, 20, 10), "g_k": (41, 20, 10)},
    "egm_nolabor": {"value": (5, 20, 10), "g_c": (5, 20, 10), "g_k": (5, 20, 10)},
    "vfi_labor": {"value": (41, 20, 10), "g_l": (41, 14, 7), "g_k": (41, 14, 7), "g_c": (41, 14, 7)},
    "egm_labor": {"value": (41, 20, 10), "g_l": (41, 14, 7), "g_k": (41, 14, 7), "g_c": (41, 14, 7)},
}


def solution_tables(program, nk, nz=41, shift=0.0, one_minus_beta=0.0104):
    """Smooth made-up tables of the right shape for a program; the value is
    scaled by `one_minus_beta` but in egm_nolabor, as the programs write it."""
    labor = program.endswith("_labor") and not program.endswith("nolabor")
    k_ss = 23.14084572607978 if labor else 74.51877816611028
    step = 0.25 * 2 * k_ss / (nk - 1)
    k = [0.75 * k_ss + i * step for i in range(nk)]
    z = shock_states(nz)
    scaled = program != "egm_nolabor"
    value, g_k, g_c, g_l, euler = [], [], [], [], []
    for i in range(nk):
        rv, rk, rc, rl, re = [], [], [], [], []
        for j in range(nz):
            v = math.log(k[i]) + 10 * z[j] - 30 + shift
            rv.append(v * one_minus_beta if scaled else v)
            rk.append(k[i] + 0.02 * (k_ss - k[i]) + 20 * z[j] + shift * 0.01)
            rc.append(0.7 * k[i] ** 0.4 * (1 + z[j]) + shift * 0.001)
            rl.append(0.31 - 0.002 * (k[i] - k_ss) + z[j])
            re.append((-1) ** (i + j) * 10 ** (-4 - 2 * (i / nk) - j / nz))
        value.append(rv), g_k.append(rk), g_c.append(rc), g_l.append(rl), euler.append(re)
    euler[0][0] = 0.0  # below the file's resolution
    tables = {"value": value, "g_k": g_k, "g_c": g_c, "euler_errors": euler}
    if labor:
        tables["g_l"] = g_l
    return k, z, tables


def write_solution_folder(folder, program, nk, nz=41, shift=0.0, one_minus_beta=0.0104):
    os.makedirs(folder, exist_ok=True)
    k, z, tables = solution_tables(program, nk, nz, shift, one_minus_beta)
    write_records(os.path.join(folder, "Tauchen.txt"), tauchen_records(z))
    write_records(os.path.join(folder, "grid_k.txt"), [fixed(x, 20, 10) for x in k])
    write_table(os.path.join(folder, "euler_errors.txt"), tables["euler_errors"], nz, 20, 10)
    for name, (per_record, width, decimals) in LAYOUTS[program].items():
        write_table(os.path.join(folder, name + ".txt"), tables[name], per_record, width, decimals)
    return k, z, tables


def transcript_records(program, iterations=3, elapsed=12.5, cpu=(13.25, 12.0, 1.25),
                       mean=-4.52, largest=-3.1, complete=True):
    """A console transcript with the programs' records and made-up figures."""
    labor = program in ("vfi_labor", "egm_labor")
    blank = "  "
    r = [blank, " Beginning of the Program Value Function Iteration", blank, " Steady State values"]
    if labor:
        r += [" Output: " + free_double(1.7418862979139322) + " Capital: " + free_double(23.14084572607978),
              " Labor: " + free_double(0.3105371061572746)]
    else:
        r += [" Output: " + free_double(5.609269434718493) + " Capital: " + free_double(74.51877816611028)]
    r += [blank, " For the stochastic shock, Tauchen`s approximation method with" + free_integer(41),
          " points will be used.", blank]
    if program != "egm_nolabor":
        r += [" Beginning the iteration of the value function with an initial linear guess ",
              " and the sup norm with a tolerance of " + free_double(9.999999974752427e-07), blank]
    r += [blank, " Grid generated with " + free_integer(1000) + " grid points with step size of",
          free_double(0.03729667576902417) + " and coverage of +- " + free_double(25.0) + " percent", blank]
    if program == "vfi_nolabor":
        for s in range(1, iterations + 1):
            r.append("Iteration =" + (f"{s:4d}" if s < 10000 else "****") + "   with sup_norm ="
                     + fixed(0.1 / s, 16, 13))
        r += [blank, " Successfully converged with sup_norm " + free_double(9e-7)]
    elif program == "vfi_labor":
        for s in range(1, iterations + 1):
            r += [" Iteration =" + free_integer(s) + " sup_norm =" + free_double(0.1 / s) + " and labor change",
                  free_double(0.01 / s)]
        r += [blank, " Successfully converged with sup_norm " + free_double(9e-7)]
    elif program == "egm_nolabor":
        for n in range(50, iterations + 1, 50):
            r.append(" Iteration: " + free_integer(n) + " Tolerance " + free_double(1e-3 / n))
    elif program == "egm_labor":
        r.append(" Iteration: " + free_integer(100) + " Tolerance " + free_double(1e-4))
        for passes in range(iterations + 1):
            if passes:
                r.append(" Iteration: " + free_integer(10) + " Tolerance " + free_double(1e-5))
            r += [blank, " sup_norm " + free_double(1e-3 / (passes + 1)) + " labor_change" + free_double(1e-4)]
    if not complete:
        return r
    r += [blank, " Elapsed time in the main program =" + free_double(elapsed) + " sec", blank,
          blank, " the mean euler equation errors on the simulated path is", free_double(mean), blank,
          " the maximun euler equation error is", free_double(largest), blank,
          " Program has used" + " " + fixed(cpu[0], 8, 2) + " " + "seconds of CPU time,",
          " with" + " " + fixed(cpu[1], 8, 2) + " " + "seconds of user time and" + " " + fixed(cpu[2], 5, 2)
          + " " + "seconds of system time.",
          blank, " End of the program", blank]
    return r
