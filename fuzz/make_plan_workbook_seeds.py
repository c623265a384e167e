"""Writes the planned pass fuzzer's workbook seeds into fuzz/plan_seeds.

make_plan_workbook_seeds.py BUILD

BUILD is a build directory with tolvek and makeboard.  A board of the
demo's first three users, its plan as a workbook as tolvek writes it, and
as Calc (through e2e/calc_session.py), Gnumeric (ssconvert) and openpyxl
save it; each seed twice: the workbook whole, and its parts for the
fuzzer to pack (plan_fuzzer.cc's input).
"""

import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zipfile

RECORD = 1016
PARTS = ["xl/workbook.xml", "xl/_rels/workbook.xml.rels",
         "xl/worksheets/sheet1.xml", "xl/sharedStrings.xml", "xl/styles.xml"]


def seed(flags, plan, base):
    return bytes([flags]) + struct.pack("<H", len(plan)) + plan + base


def recipe(path):
    out = b""
    with zipfile.ZipFile(path) as z:
        for name in PARTS:
            if name in z.namelist():
                text = z.read(name)
                out += bytes([len(name)]) + name.encode() + \
                    struct.pack("<H", len(text)) + text
    return out


def main():
    build = os.path.abspath(sys.argv[1])
    here = os.path.dirname(os.path.abspath(__file__))
    seeds = os.path.join(here, "plan_seeds")
    work = tempfile.mkdtemp()
    try:
        subprocess.run([build + "/tools/makeboard", work], check=True)
        users = os.path.join(work, "USERS.BBS")
        with open(users, "rb") as f:
            base = f.read()[:3 * RECORD]
        with open(users, "wb") as f:
            f.write(base)
        env = dict(os.environ, RA=work, LANG="C.UTF-8")
        book = os.path.join(work, "tolvek.xlsx")
        subprocess.run([build + "/driver/tolvek", "--dry-run", "--xlsx=" + book],
                       check=True, env=env, stdout=subprocess.DEVNULL)
        made = {"tolvek": book}
        made["calc"] = os.path.join(work, "calc.xlsx")
        subprocess.run(["/usr/bin/python3",
                        os.path.join(here, "..", "e2e", "calc_session.py"),
                        os.path.join(work, "profile"), book, made["calc"],
                        "E3=0301234567", "E4#3.2"], check=True)
        made["gnumeric"] = os.path.join(work, "gnumeric.xlsx")
        subprocess.run(["/usr/bin/ssconvert", book, made["gnumeric"]],
                       check=True, stderr=subprocess.DEVNULL)
        made["openpyxl"] = os.path.join(work, "openpyxl.xlsx")
        subprocess.run(["/usr/bin/python3", "-c",
                        "import openpyxl, sys\n"
                        "b = openpyxl.load_workbook(sys.argv[1])\n"
                        "b.save(sys.argv[2])\n", book, made["openpyxl"]],
                       check=True)
        for maker, path in made.items():
            with open(path, "rb") as f:
                whole = f.read()
            with open(os.path.join(seeds, "workbook-" + maker), "wb") as f:
                f.write(seed(0, whole, base))
            with open(os.path.join(seeds, "workbook-parts-" + maker), "wb") as f:
                f.write(seed(16, recipe(path), base))
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
