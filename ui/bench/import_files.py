#!/usr/bin/python3
"""Files for the list-import benchmark, and openpyxl's figures on the same workbook.

  import_files.py make DIR        writes parts-100k.xlsx (openpyxl), compact-120mib.xlsx (zipfile),
                                  parts-100mb.csv and three hostile files (deep-14k.xlsx,
                                  sheets-700k.xlsx, one-cell-60mib.csv) into DIR, unless they are
                                  there already
  import_files.py openpyxl FILE   loads FILE with openpyxl (normal and read-only) in child
                                  processes and prints their time and peak memory as JSON
"""
import json
import os
import resource
import subprocess
import sys
import time
import zipfile
from pathlib import Path

import openpyxl

HEADER = ["Label", "Length (mm)", "Quantity", "Material", "Grade", "Profile"]


def parts_row(i):
    return [f"Part {i + 1}", 500 + (i * 37) % 5000 + 0.5, 1 + i % 9, "Steel", "S275", f"Flat {40 + i % 10} x 5"]


def make_workbook(path: Path) -> None:
    wb = openpyxl.Workbook(write_only=True)
    ws = wb.create_sheet("Parts")
    ws.append(HEADER)
    for i in range(100_000):
        ws.append(parts_row(i))
    wb.save(path)


def make_compact(path: Path) -> None:
    """A small file whose one worksheet inflates to 120 MiB of repetitive rows."""
    main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
    rels = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as archive:
        archive.writestr("xl/workbook.xml", f'<workbook xmlns="{main}" xmlns:r="{rels}"><sheets>'
                         '<sheet name="Parts" sheetId="1" r:id="rId1"/></sheets></workbook>')
        archive.writestr("xl/_rels/workbook.xml.rels",
                         '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
                         f'<Relationship Id="rId1" Type="{rels}/worksheet" Target="worksheets/sheet1.xml"/>'
                         "</Relationships>")
        row = ('<row r="{n}"><c r="A{n}" t="inlineStr"><is><t>Frame</t></is></c><c r="B{n}"><v>1250</v></c>'
               '<c r="C{n}"><v>4</v></c><c r="D{n}" t="inlineStr"><is><t>Steel</t></is></c>'
               '<c r="E{n}" t="inlineStr"><is><t>S275</t></is></c>'
               '<c r="F{n}" t="inlineStr"><is><t>Flat 50 x 5</t></is></c></row>')
        head = ('<row r="1"><c r="A1" t="inlineStr"><is><t>Label</t></is></c>'
                '<c r="B1" t="inlineStr"><is><t>Length</t></is></c>'
                '<c r="C1" t="inlineStr"><is><t>Quantity</t></is></c></row>')
        target = 120 * 1024 * 1024
        with archive.open("xl/worksheets/sheet1.xml", "w") as sheet:
            written = sheet.write(f'<worksheet xmlns="{main}"><sheetData>{head}'.encode())
            n = 2
            while written < target - 1000:
                block = "".join(row.format(n=k) for k in range(n, n + 1000)).encode()
                written += sheet.write(block)
                n += 1000
            sheet.write(b"</sheetData></worksheet>")


MAIN = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
RELS = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
CUT_ROWS = ('<row><c r="A1" t="inlineStr"><is><t>Label</t></is></c><c r="B1" t="inlineStr"><is><t>Length</t></is></c></row>'
            '<row><c r="A2" t="inlineStr"><is><t>Frame</t></is></c><c r="B2"><v>1250</v></c></row>')


def write_hostile_workbook(path: Path, sheets: str, worksheet_tail: str) -> None:
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as archive:
        archive.writestr("xl/workbook.xml", f'<workbook xmlns="{MAIN}" xmlns:r="{RELS}"><sheets>{sheets}</sheets></workbook>')
        archive.writestr("xl/_rels/workbook.xml.rels",
                         '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
                         f'<Relationship Id="rId1" Type="{RELS}/worksheet" Target="worksheets/sheet1.xml"/>'
                         "</Relationships>")
        archive.writestr("xl/worksheets/sheet1.xml",
                         f'<worksheet xmlns="{MAIN}"><sheetData>{CUT_ROWS}</sheetData>{worksheet_tail}</worksheet>')


def make_deep(path: Path) -> None:
    """A 14 KB workbook whose worksheet opens two million elements inside one another."""
    depth = 2_000_000
    write_hostile_workbook(path, '<sheet name="Parts" sheetId="1" r:id="rId1"/>', "<a>" * depth + "</a>" * depth)


def make_many_sheets(path: Path) -> None:
    """A 35 KB workbook that lists 700,000 sheets, all on one small worksheet."""
    write_hostile_workbook(path, '<sheet r:id="rId1"/>' * 700_000, "")


def make_one_cell(path: Path) -> None:
    """A one-line CSV whose label is a single cell of 60 MiB."""
    with open(path, "w", encoding="utf-8", newline="\n") as out:
        out.write("Label,Length (mm),Quantity\n")
        out.write("x" * (60 * 1024 * 1024))
        out.write(",1250,4\n")


def make_csv(path: Path) -> None:
    with open(path, "w", encoding="utf-8", newline="\n") as out:
        out.write("Label,Length (mm),Quantity,Material,Grade,Profile\n")
        i = 0
        size = 0
        while size < 100_000_000:
            line = "{},{},{},{},{},{}\n".format(*parts_row(i))
            out.write(line)
            size += len(line)
            i += 1


def make(directory: Path) -> None:
    directory.mkdir(parents=True, exist_ok=True)
    for name, maker in (("parts-100k.xlsx", make_workbook), ("compact-120mib.xlsx", make_compact),
                        ("parts-100mb.csv", make_csv), ("deep-14k.xlsx", make_deep),
                        ("sheets-700k.xlsx", make_many_sheets), ("one-cell-60mib.csv", make_one_cell)):
        if not (directory / name).exists():
            maker(directory / name)


def load(path: str, read_only: bool) -> None:
    started = time.perf_counter()
    wb = openpyxl.load_workbook(path, read_only=read_only)
    cells = 0
    for ws in wb.worksheets:
        for row in ws.iter_rows(values_only=True):
            cells += sum(1 for value in row if value is not None)
    elapsed = (time.perf_counter() - started) * 1000
    peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024
    print(json.dumps({"ms": elapsed, "peakMb": peak, "cells": cells}))


def measure(path: str) -> None:
    figures = {}
    for mode in ("normal", "read_only"):
        out = subprocess.run([sys.executable, __file__, "load", path, mode], capture_output=True, text=True, check=True)
        figures[mode] = json.loads(out.stdout)
    print(json.dumps(figures))


if __name__ == "__main__":
    command = sys.argv[1]
    if command == "make":
        make(Path(sys.argv[2]))
    elif command == "openpyxl":
        measure(sys.argv[2])
    elif command == "load":
        load(sys.argv[2], sys.argv[3] == "read_only")
