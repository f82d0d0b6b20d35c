"""Reading the programs' result files.

Every table file is one stream of fixed-width fields (F20.10 or F14.7), row 1
first and each row in shock order, broken into records by the layout's repeat
count: 41 fields per record in most files, 5 in the egm_nolabor tables, 9 in the
transition matrix of the value-function programs. Reading the fields as one
stream and cutting it into rows of nz = (number of fields) / nk values therefore
handles every layout alike.

Fields are cut by position, not at blanks, because a value that fills its whole
field touches the field before it. A field of asterisks (a value too wide for
its field) is read as NaN with a ResultFileWarning; NaN, Infinity and -Infinity
are read as such.

Standard library only, as the comparison table runs on a bare Python;
solution.py turns the lists into arrays.
"""

import math
import warnings
from dataclasses import dataclass, field


class ResultFileWarning(UserWarning):
    pass


class ResultFileError(ValueError):
    pass


_NON_FINITE = {"nan", "+nan", "-nan", "inf", "+inf", "-inf", "infinity", "+infinity", "-infinity"}


@dataclass
class FieldStream:
    path: str
    values: list
    record_lengths: list  # fields per record, in record order
    width: int  # 0 when the fields were split at blanks
    asterisk_fields: list = field(default_factory=list)  # (record, field), 1-based


@dataclass
class TableFile:
    path: str
    nk: int
    nz: int
    rows: list  # nk lists of nz floats
    fields_per_record: int  # of the first record
    rows_aligned: bool  # each record holds exactly one row


def read_records(path):
    """The records of a text file without their CR LF (or LF) ends."""
    with open(path, "r", encoding="ascii", errors="replace", newline="") as f:
        text = f.read()
    lines = text.split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    return [line[:-1] if line.endswith("\r") else line for line in lines]


def _is_asterisks(text):
    return text != "" and text.strip("*") == ""


def _classify(raw):
    """'*' for asterisks, 'w' for a non-finite word, the position of the decimal
    point for a fixed-point number, None for anything a field cannot be."""
    text = raw.strip()
    if text == "" or " " in text:
        return None
    if _is_asterisks(text):
        return "*"
    if text.lower() in _NON_FINITE:
        return "w"
    try:
        float(text)
    except ValueError:
        return None
    point = raw.find(".")
    if point < 0 or raw.count(".") != 1:
        return None
    return point


def _width_fits(record, width):
    """Whether `record` cuts into fields of `width` holding at least one number,
    every number with its decimal point in the same column."""
    if len(record) % width != 0:
        return False
    point = None
    numeric = False
    for start in range(0, len(record), width):
        kind = _classify(record[start:start + width])
        if kind is None:
            return False
        if isinstance(kind, int):
            numeric = True
            if point is None:
                point = kind
            elif kind != point:
                return False
    return numeric


def detect_field_width(records):
    """The field width of fixed-point records, or 0 when none fits.

    Taken from the first record that holds a number: the smallest width at
    which every field is one number with its decimal point in the same column
    (or asterisks, or a non-finite word) is the layout's width; a narrower cut
    splits a number, a wider one holds two decimal points. The other records
    are then cut at the same width.
    """
    for record in records:
        if not any(c.isdigit() for c in record):
            continue
        for width in range(1, len(record) + 1):
            if _width_fits(record, width):
                return width
        return 0
    return 0


def _to_float(text):
    return float(text.strip())


def read_fields(path):
    """All fields of a fixed-width result file as one stream of floats."""
    records = read_records(path)
    width = detect_field_width(records)
    values = []
    lengths = []
    asterisks = []
    for number, record in enumerate(records, start=1):
        if width:
            if len(record) % width != 0:
                raise ResultFileError(
                    f"{path}: record {number} has {len(record)} characters, "
                    f"not a multiple of the field width {width}")
            fields = [record[s:s + width] for s in range(0, len(record), width)]
        else:
            fields = record.split()
        for position, text in enumerate(fields, start=1):
            if _is_asterisks(text.strip()):
                values.append(math.nan)
                asterisks.append((number, position))
                continue
            try:
                values.append(_to_float(text))
            except ValueError:
                raise ResultFileError(
                    f"{path}: record {number}, field {position}: '{text.strip()}' is not a number") from None
        lengths.append(len(fields))
    if not width and values:
        warnings.warn(f"{path}: no common fixed-point field width; fields split at blanks",
                      ResultFileWarning, stacklevel=2)
    if asterisks:
        record, position = asterisks[0]
        warnings.warn(
            f"{path}: {len(asterisks)} field(s) printed as asterisks (value too wide for its field), "
            f"read as missing; the first is record {record}, field {position}",
            ResultFileWarning, stacklevel=2)
    return FieldStream(path, values, lengths, width, asterisks)


def read_grid(path):
    """The capital points of grid_k.txt, one per record."""
    stream = read_fields(path)
    if any(n != 1 for n in stream.record_lengths):
        raise ResultFileError(f"{path}: expected one capital point per record")
    if len(stream.values) < 2:
        raise ResultFileError(f"{path}: a grid needs at least two points")
    return stream.values


def read_table(path, nk):
    """An nk x nz table; nz is the number of fields divided by nk."""
    stream = read_fields(path)
    total = len(stream.values)
    if total == 0 or total % nk != 0:
        raise ResultFileError(f"{path}: {total} values do not make {nk} rows of equal length")
    nz = total // nk
    rows = [stream.values[i * nz:(i + 1) * nz] for i in range(nk)]
    lengths = stream.record_lengths
    first = lengths[0]
    aligned = all(n == nz for n in lengths)
    # One layout repeats the same count per record; only the last may be short.
    if any(n != first for n in lengths[:-1]) or lengths[-1] > first:
        warnings.warn(f"{path}: records of unequal length", ResultFileWarning, stacklevel=2)
    return TableFile(path, nk, nz, rows, first, aligned)


def read_free_form_numbers(records):
    """The numbers of free-form records (blank-separated fields)."""
    values = []
    for record in records:
        for text in record.split():
            values.append(math.nan if _is_asterisks(text) else float(text))
    return values


def read_shock_states(path):
    """The log-productivity states listed in Tauchen.txt."""
    records = read_records(path)
    titles = [r.strip() for r in records]
    try:
        start = titles.index("Income States") + 1
        end = titles.index("Transition Matrix")
    except ValueError:
        raise ResultFileError(f"{path}: no 'Income States' listing") from None
    return read_free_form_numbers(records[start:end])
