"""The readers of the programs' files in the package: the text result files
in every layout the programs write, the console transcripts, and the run
summary with the iterations of its loops by name."""

import math
import os

import pytest

from growth_solvers import result_files, transcript
from growth_solvers.summary_record import SummaryRecordError, iteration_counts, read_run_figures
from synthetic_results import (fixed, formatted_stream, solution_tables, transcript_records, write_records,
                               write_solution_folder, write_table)
from temp_dir_case import TempDirTest


class ResultFileTest(TempDirTest):
    def test_every_table_layout_reads_back_row_by_row(self):
        # value q = (i-1)*nz + j at (i, j): the stream order the programs write.
        nk, nz = 7, 41
        rows = [[(i * nz + j + 1) / 8.0 for j in range(nz)] for i in range(nk)]
        cases = [("41F20.10", 41, 20, 10), ("41F14.7", 41, 14, 7), ("5F20.10", 5, 20, 10), ("9F20.10", 9, 20, 10)]
        for name, per_record, width, decimals in cases:
            with self.subTest(layout=name):
                path = self.path(name + ".txt")
                write_table(path, rows, per_record, width, decimals)
                table = result_files.read_table(path, nk)
                self.assertEqual((table.nk, table.nz), (nk, nz))
                self.assertEqual(table.rows, rows)
                self.assertEqual(table.fields_per_record, per_record)
                self.assertEqual(table.rows_aligned, per_record == nz)

    def test_five_per_record_layout_runs_rows_across_records(self):
        nk, nz = 3, 41
        rows = [[float(i * nz + j + 1) for j in range(nz)] for i in range(nk)]
        path = self.path("value.txt")
        write_table(path, rows, 5, 20, 10)
        records = result_files.read_records(path)
        self.assertEqual(len(records[0]), 100)
        # Record 9 holds the last value of row 1 and the first four of row 2.
        self.assertEqual([float(records[8][s:s + 20]) for s in range(0, 100, 20)], [41.0, 42.0, 43.0, 44.0, 45.0])
        self.assertEqual(result_files.read_table(path, nk).rows[1][:4], [42.0, 43.0, 44.0, 45.0])

    def test_transition_matrix_of_nine_per_record(self):
        rows = [[1.0 / 41] * 41 for _ in range(41)]
        path = self.path("transition.txt")
        write_table(path, rows, 9, 20, 10)
        records = result_files.read_records(path)
        self.assertEqual((len(records), len(records[-1])), (187, 7 * 20))
        table = result_files.read_table(path, 41)
        self.assertEqual(table.nz, 41)
        self.assertAlmostEqual(sum(table.rows[40]), 1.0, places=8)

    def test_non_finite_fields(self):
        for width, decimals in ((20, 10), (14, 7)):
            with self.subTest(width=width):
                path = self.path(f"nonfinite{width}.txt")
                write_records(path, [fixed(1.5, width, decimals) + "NaN".rjust(width) + "Infinity".rjust(width)
                                     + "-Infinity".rjust(width) + "Inf".rjust(width) + "-Inf".rjust(width)])
                values = result_files.read_fields(path).values
                self.assertEqual(values[0], 1.5)
                self.assertTrue(math.isnan(values[1]))
                self.assertEqual(values[2:], [math.inf, -math.inf, math.inf, -math.inf])

    def test_asterisk_fields_are_missing_with_a_warning(self):
        path = self.path("g_k.txt")
        write_records(path, [fixed(1.25, 14, 7) * 3, fixed(2.5, 14, 7) + "*" * 14 + fixed(1e6, 14, 7)])
        with self.assertWarns(result_files.ResultFileWarning) as caught:
            stream = result_files.read_fields(path)
        self.assertIn("2 field(s) printed as asterisks", str(caught.warning))
        self.assertIn("record 2, field 2", str(caught.warning))
        self.assertEqual(stream.values[:4], [1.25, 1.25, 1.25, 2.5])
        self.assertTrue(math.isnan(stream.values[4]) and math.isnan(stream.values[5]))
        self.assertEqual(stream.asterisk_fields, [(2, 2), (2, 3)])

    def test_fields_that_fill_their_width_are_cut_by_position(self):
        path = self.path("wide.txt")
        # A value with nine integer digits leaves no blank before it.
        write_records(path, [fixed(123456789.5, 20, 10) + fixed(-12345678.25, 20, 10) + fixed(0.5, 20, 10)])
        self.assertEqual(result_files.read_fields(path).values, [123456789.5, -12345678.25, 0.5])
        path = self.path("wide14.txt")
        write_records(path, [fixed(-1234.5, 14, 7) + fixed(12345.25, 14, 7)])
        self.assertEqual(result_files.read_fields(path).values, [-1234.5, 12345.25])

    def test_plain_line_ends_are_accepted(self):
        path = self.path("grid_k.txt")
        with open(path, "w", newline="") as f:
            f.write("".join(fixed(x, 20, 10) + "\n" for x in (1.0, 2.0, 3.0)))
        self.assertEqual(result_files.read_grid(path), [1.0, 2.0, 3.0])

    def test_records_of_unequal_length_are_warned_about(self):
        path = self.path("ragged.txt")
        write_records(path, [fixed(1.0, 20, 10) * 5, fixed(1.0, 20, 10) * 3, fixed(1.0, 20, 10) * 2])
        with self.assertWarns(result_files.ResultFileWarning):
            self.assertEqual(result_files.read_table(path, 2).nz, 5)

    def test_nz_follows_from_the_grid_and_the_number_of_values(self):
        grid = self.path("grid_k.txt")
        write_records(grid, [fixed(x, 20, 10) for x in (1.0, 2.0, 3.0, 4.0)])
        nk = len(result_files.read_grid(grid))
        table = self.path("euler_errors.txt")
        write_table(table, [[0.001] * 6 for _ in range(nk)], 6, 20, 10)
        self.assertEqual(result_files.read_table(table, nk).nz, 6)

    def test_errors_name_the_file_and_the_place(self):
        cases = [
            ("a table that does not divide into nk rows",
             formatted_stream([1.0] * 10, 5, 20, 10), 3, "10 values do not make 3 rows"),
            ("a record cut short", [fixed(1.0, 20, 10) * 5, fixed(1.0, 20, 10) * 4 + "  1.0"], 5,
             "record 2 has 85 characters"),
            ("a grid with two values per record", [fixed(1.0, 20, 10) * 2], None, "one capital point per record"),
        ]
        for what, records, nk, message in cases:
            with self.subTest(what):
                path = self.path("bad.txt")
                write_records(path, records)
                with self.assertRaises(result_files.ResultFileError) as caught:
                    if nk is None:
                        result_files.read_grid(path)
                    else:
                        result_files.read_table(path, nk)
                self.assertIn(message, str(caught.exception))
                self.assertIn(path, str(caught.exception))

    def test_shock_states_from_the_free_form_listing(self):
        _, z, _ = solution_tables("vfi_nolabor", 4)
        folder = self.path("run")
        write_solution_folder(folder, "vfi_nolabor", 4)
        states = result_files.read_shock_states(os.path.join(folder, "Tauchen.txt"))
        self.assertEqual(len(states), 41)
        for a, b in zip(states, z):
            self.assertAlmostEqual(a, b, places=14)


class TranscriptTest(TempDirTest):
    def parse(self, program, **kwargs):
        path = self.path(program + ".txt")
        write_records(path, transcript_records(program, **kwargs))
        return transcript.read_transcript(path, program)

    def test_figures_of_every_program(self):
        cases = [
            ("vfi_nolabor", dict(iterations=812), "812"),
            ("vfi_nolabor", dict(iterations=10002), "10002"),  # the I4 field overflows past 9999
            ("vfi_labor", dict(iterations=640), "640"),
            ("egm_nolabor", dict(iterations=370), ">=350"),
            ("egm_nolabor", dict(iterations=49), "<50"),
            ("egm_labor", dict(iterations=4), "4"),
            ("egm_labor", dict(iterations=0), "0"),
        ]
        for program, kwargs, iterations in cases:
            with self.subTest(program=program, **kwargs):
                f = self.parse(program, elapsed=1234.5, cpu=(1300.25, 1290.0, 10.25), mean=-4.52,
                               largest=-3.125, **kwargs)
                self.assertEqual(f.iterations, iterations)
                self.assertEqual(f.elapsed_seconds, 1234.5)
                self.assertEqual((f.cpu_seconds, f.user_seconds, f.system_seconds), (1300.25, 1290.0, 10.25))
                self.assertEqual((f.mean_log10_euler_path, f.max_log10_euler_grid), (-4.52, -3.125))
                self.assertTrue(f.completed)
                self.assertEqual(f.warnings, [])

    def test_small_numbers_in_exponent_form(self):
        f = self.parse("egm_nolabor", elapsed=0.05, mean=-12.0, largest=0.0)
        self.assertEqual((f.elapsed_seconds, f.mean_log10_euler_path, f.max_log10_euler_grid), (0.05, -12.0, 0.0))

    def test_overflowing_fields_are_missing_with_a_warning(self):
        f = self.parse("vfi_labor", cpu=(123456.0, 123000.0, 456.0))
        self.assertIsNone(f.cpu_seconds)
        self.assertIsNone(f.system_seconds)
        self.assertTrue(any("CPU time" in w for w in f.warnings))

    def test_non_finite_accuracy_figures(self):
        path = self.path("t.txt")
        records = transcript_records("vfi_nolabor")
        records[records.index(" the mean euler equation errors on the simulated path is") + 1] = "NaN".rjust(24)
        records[records.index(" the maximun euler equation error is") + 1] = "Infinity".rjust(24)
        write_records(path, records)
        f = transcript.read_transcript(path, "vfi_nolabor")
        self.assertTrue(math.isnan(f.mean_log10_euler_path))
        self.assertEqual(f.max_log10_euler_grid, math.inf)

    def test_an_interrupted_run(self):
        f = self.parse("vfi_labor", iterations=7, complete=False)
        self.assertFalse(f.completed)
        self.assertEqual(f.iterations, "7")
        self.assertIsNone(f.elapsed_seconds)
        self.assertIsNone(f.mean_log10_euler_path)


def loops(*pairs):
    return [{"loop": name, "iterations": count, "converged": True} for name, count in pairs]


# Each program's loops as its summary lists them, and the counts by name:
# (sweeps, iterations, fixed-labor iterations, inner iterations, stage passes,
# Bellman steps), the last loop's count and every step of work.
COUNTS = [
    ("vfi", loops(("value iteration", 753)), (753, None, None, None, None, None), 753, 753),
    ("egm_nolabor", loops(("endogenous-grid iteration", 988)), (None, 988, None, None, None, None), 988, 988),
    ("egm_labor, no pass", loops(("fixed-labor stage", 1251), ("stage loop", 0)),
     (None, None, 1251, None, 0, 1), 0, 1252),
    ("egm_labor, two passes", loops(("fixed-labor stage", 1000), ("endogenous-grid stage", 200),
                                    ("endogenous-grid stage", 50), ("stage loop", 2)),
     (None, None, 1000, 250, 2, 3), 2, 1253),
]


@pytest.mark.parametrize("what, listed, named, final, total", COUNTS, ids=[c[0] for c in COUNTS])
def test_the_counts_of_each_programs_loops_by_name(what, listed, named, final, total):
    counts = iteration_counts(listed)
    assert (counts.sweeps, counts.iterations, counts.fixed_labor_iterations, counts.inner_iterations,
            counts.stage_passes, counts.bellman_steps) == named
    assert (counts.final, counts.total) == (final, total)


@pytest.mark.parametrize("listed, words", [
    ({"loop": "value iteration"}, "not a list of loop records"),
    ([7], "something other than loop records"),
    (loops(("value iteration", 3.0)), "iterations of loop 'value iteration' are not a whole number"),
    (loops(("fixed-labor stage", 10), ("stage loop", True)), "loop 'stage loop' are not a whole number"),
    ([{"loop": "value iteration"}], "are not a whole number"),
])
def test_loops_that_are_not_counts_are_refused(listed, words):
    with pytest.raises(SummaryRecordError, match=words):
        iteration_counts(listed)
    assert iteration_counts([]) is None and iteration_counts(None) is None


def test_the_table_the_study_and_the_grid_series_count_from_one_reader(tmp_path):
    """The comparison table and a study's case record show the last loop's
    count (the stage passes of egm_labor); the grid series every step of work."""
    import json
    from types import SimpleNamespace
    from growth_solvers.bench.grid_series import loop_iterations
    from growth_solvers.case_record import new_record
    listed = COUNTS[-1][1]
    path = tmp_path / "summary.json"
    path.write_text(json.dumps({"program": "egm_labor", "configuration": {}, "loops": listed, "converged": True}))
    table, _ = read_run_figures(str(path), "egm_labor")
    case = SimpleNamespace(name="c", program="egm_labor", varied={}, keys={}, identity=lambda: {})
    record = new_record(case, "ok", "", summary=json.loads(path.read_text()))
    counts = iteration_counts(listed)
    assert (table.iterations, record["iterations"], counts.stage_passes) == ("2", 2, 2)
    assert loop_iterations(listed) == (counts.total, "1000 fixed + 250 stage + 3 Bellman")
