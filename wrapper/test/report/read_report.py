"""Reads a report file back with Python's own readers (json, csv, html.parser;
JSON also checked against the schema given) and prints a line per native,
origin|class|name|descriptor|version|calls (and, with time, the time in the
form's own units: total|mean), then one per note; fails on anything the
form does not allow."""
import csv
import datetime
import html.parser
import json
import sys

import jsonschema

form, path, schema = sys.argv[1], sys.argv[2], sys.argv[3]
rows, notes = [], []
if form == "json":
    with open(path, encoding="utf-8") as file:
        report = json.load(file)
    with open(schema, encoding="utf-8") as file:
        jsonschema.validate(report, json.load(file))
    assert report["format"] == 1, report
    assert sorted(report["vm"]) == ["processor", "release", "vendor"], report["vm"]
    start, end = (datetime.datetime.fromisoformat(report[t].replace("Z", "+00:00")) for t in ("start", "end"))
    assert start <= end, (start, end)
    for block in report["blocks"]:
        for native in block["natives"]:
            assert isinstance(native["calls"], int) and isinstance(native["version"], int), native
            rows.append([block["origin"], native["class"], native["name"], native["descriptor"],
                         str(native["version"]), str(native["calls"])]
                        + ([str(native["nanos"]), str(native["meanNanos"])] if "nanos" in native else []))
    notes = report["notes"]
elif form == "csv":
    with open(path, newline="", encoding="utf-8") as file:
        table = list(csv.reader(file, strict=True))
    assert table[0] == ["origin", "class", "method", "descriptor", "version", "calls", "nanos", "mean_nanos"], table[0]
    rows = [row if row[6] else row[:6] for row in table[1:]]
elif form == "html":
    class Page(html.parser.HTMLParser):
        def __init__(self):
            super().__init__()
            self.table, self.cell, self.row, self.note = False, None, None, None

        def handle_starttag(self, tag, attrs):
            assert tag not in ("link", "img", "iframe") and not (tag == "script" and dict(attrs).get("src")), tag
            if tag == "table" and dict(attrs).get("id") == "calls":
                self.table = True
            elif tag == "tr" and self.table:
                self.row = []
            elif tag == "td" and self.row is not None:
                self.cell = ""
            elif tag == "li":
                self.note = ""

        def handle_endtag(self, tag):
            if tag == "td" and self.cell is not None:
                self.row.append(self.cell)
                self.cell = None
            elif tag == "tr" and self.row:
                rows.append(self.row)
                self.row = None
            elif tag == "table":
                self.table = False
            elif tag == "li":
                notes.append(self.note)
                self.note = None

        def handle_data(self, data):
            if self.cell is not None:
                self.cell += data
            if self.note is not None:
                self.note += data

    with open(path, encoding="utf-8") as file:
        page = file.read()
    assert "url(" not in page and "@import" not in page and "http" not in page, "something from elsewhere"
    Page().feed(page)
else:
    raise SystemExit("unknown form " + form)
for row in rows:
    print("|".join(row))
for note in notes:
    print("note: " + note)
