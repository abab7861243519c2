"""Reads a report file back with Python's own readers (json, csv, html.parser;
JSON also checked against the schema given, format 2) and prints, for a
report of several runs, a line per run, run|pid|main|ended; then a line per
native, origin|class|name|descriptor|version|calls, with several runs
|runs:N,N,... (each run's calls), and with time the time in the form's own
units, |total|mean (JSON and CSV in ns, the page as it shows them); then one
per note. Fails on anything the form does not allow."""
import csv
import datetime
import html.parser
import json
import sys

import jsonschema

HEADER = ["origin", "class", "method", "descriptor", "signature", "version", "calls", "nanos", "mean_nanos",
          "median_nanos", "p99_nanos", "longest_nanos"]


def read_json(path, schema):
    with open(path, encoding="utf-8") as file:
        report = json.load(file)
    with open(schema, encoding="utf-8") as file:
        jsonschema.validate(report, json.load(file))
    assert report["format"] == 2, report["format"]
    runs = report["runs"]
    for run in runs:
        start, end = (datetime.datetime.fromisoformat(run[t].replace("Z", "+00:00")) for t in ("start", "end"))
        assert start <= end, (start, end)
    rows = []
    for native in report["natives"]:
        assert sum(native["runs"]) == native["calls"] and len(native["runs"]) == len(runs), native
        row = [native["origin"], native["class"], native["name"], native["descriptor"], str(native["version"]),
               str(native["calls"])]
        if len(runs) > 1:
            row.append("runs:" + ",".join(str(calls) for calls in native["runs"]))
        if "time" in native:
            row += [str(native["time"]["nanos"]), str(native["time"]["nanos"] // native["calls"])]
        rows.append(row)
    shown = [[str(run["pid"]), run["main"], str(run["ended"]).lower()] for run in runs] if len(runs) > 1 else []
    return shown, rows, report["notes"]


def read_csv(path):
    with open(path, newline="", encoding="utf-8") as file:
        table = list(csv.reader(file, strict=True))
    runs = len(table[0]) - len(HEADER)
    assert table[0] == HEADER + ["calls_run_%d" % (r + 1) for r in range(runs)] and runs != 1, table[0]
    rows = []
    for record in table[1:]:
        assert len(record) == len(table[0]), record
        row = record[0:4] + record[5:7]
        if runs:
            assert sum(int(calls) for calls in record[12:]) == int(record[6]), record
            row.append("runs:" + ",".join(record[12:]))
        rows.append(row + (record[7:9] if record[7] else []))
    return [], rows, []


class Page(html.parser.HTMLParser):
    """The page's tables (#runs, #calls: each cell's text and attributes) and notes (#notes)."""

    def __init__(self):
        super().__init__()
        self.tables, self.table, self.row, self.cell, self.notes, self.note, self.in_notes = {}, None, None, None, [], None, False

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        assert tag not in ("link", "img", "iframe", "object", "embed") and "src" not in attrs, tag
        if tag == "table":
            self.table = self.tables.setdefault(attrs.get("id"), [])
        elif tag == "tr" and self.table is not None:
            self.row = []
        elif tag in ("td", "th") and self.row is not None:
            self.cell = ["", attrs]
        elif tag == "ul" and attrs.get("id") == "notes":
            self.in_notes = True
        elif tag == "li" and self.in_notes:
            self.note = ""

    def handle_endtag(self, tag):
        if tag in ("td", "th") and self.cell is not None:
            self.row.append(self.cell)
            self.cell = None
        elif tag == "tr" and self.row is not None:
            self.table.append(self.row)
            self.row = None
        elif tag == "table":
            self.table = None
        elif tag == "ul":
            self.in_notes = False
        elif tag == "li" and self.note is not None:
            self.notes.append(self.note)
            self.note = None

    def handle_data(self, data):
        if self.cell is not None:
            self.cell[0] += data.replace("\xad", "")
        if self.note is not None:
            self.note += data


def read_html(path):
    with open(path, encoding="utf-8") as file:
        text = file.read()
    assert "url(" not in text and "@import" not in text and "http" not in text, "something from elsewhere"
    page = Page()
    page.feed(text)
    page.close()
    runs = [[cells[1][0], cells[3][0], "true" if cells[7][0] == "yes" else "false"]
            for cells in page.tables["runs"][1:]]
    heads = [cell[0] for cell in page.tables["calls"][0]]
    rows = []
    for cells in page.tables["calls"][1:]:
        at = {head: cell for head, cell in zip(heads, cells)}
        row = [at["Origin"][0], at["Class"][0], at["Native"][1]["data-name"], at["Native"][1]["data-descriptor"],
               at["Version"][0], at["Calls"][0]]
        each = [at[head][0] for head in heads if head.startswith("Run ")]
        if each:
            row.append("runs:" + ",".join(each))
        if "In all" in at and at["In all"][0] != "-":
            row += [at["In all"][0], at["Mean"][0]]
        rows.append(row)
    return runs if len(runs) > 1 else [], rows, page.notes


form, path, schema = sys.argv[1], sys.argv[2], sys.argv[3]
if form == "json":
    runs, rows, notes = read_json(path, schema)
elif form == "csv":
    runs, rows, notes = read_csv(path)
elif form == "html":
    runs, rows, notes = read_html(path)
else:
    raise SystemExit("unknown form " + form)
for run in runs:
    print("run|" + "|".join(run))
for row in rows:
    print("|".join(row))
for note in notes:
    print("note: " + note)
