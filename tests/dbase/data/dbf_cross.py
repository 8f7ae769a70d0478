"""Cross-check of DBF files with an independent reader.

  make  <dir>: writes tables for the engine to read
  check <dir>: reads the tables the engine wrote
  upper <dir>: writes a table of code page 1251 and, into upper.keys (in
               that code page), its names upper-cased in the order of an
               index on them, each with its record number
The outcome goes to <dir>/<mode>.txt: "OK" or what went wrong.
"""
import datetime
import os
import sys
import traceback

import dbf

MEMO = "Memo text " * 100 + "end"


def make(folder):
    t = dbf.Table(os.path.join(folder, "p3.dbf"),
                  "name C(20); amount N(10,2); born D; ok L; note M", dbf_type="db3", codepage="cp866")
    t.open(dbf.READ_WRITE)
    t.append(("Иванов", 1234.56, dbf.Date(1980, 1, 31), True, MEMO))
    t.append(("Пётр", -7.5, None, False, ""))
    t.close()
    t = dbf.Table(os.path.join(folder, "pf.dbf"), "name C(10); note M", dbf_type="fp")
    t.open(dbf.READ_WRITE)
    t.append(("fox", MEMO))
    t.append(("short", "x"))
    t.close()
    t = dbf.Table(os.path.join(folder, "pv.dbf"),
                  "cnt I; price B; money Y; stamp T; note M", dbf_type="vfp")
    t.open(dbf.READ_WRITE)
    t.append((-123456, 3.25, 12.5, dbf.DateTime(2010, 3, 31, 12, 30, 15), MEMO))
    t.close()


def expect(what, got, wanted):
    if got != wanted:
        raise AssertionError("%s: %r, expected %r" % (what, got, wanted))


def check(folder):
    t = dbf.Table(os.path.join(folder, "e3.dbf"), codepage="cp866")
    t.open(dbf.READ_ONLY)
    expect("e3 records", len(t), 3)
    for i, r in enumerate(t):
        expect("e3 name %d" % i, r.name.rstrip(), "запись %d" % (i + 1))
        expect("e3 amount %d" % i, float(r.amount), 1.25 * (i + 1))
        expect("e3 born %d" % i, r.born, datetime.date(2024, 2, 29))
        expect("e3 ok %d" % i, r.ok, i % 2 == 0)
        expect("e3 note %d" % i, r.note.rstrip(), (MEMO * (i + 1)) if i < 2 else "")
    t.close()
    t = dbf.Table(os.path.join(folder, "ev.dbf"))
    t.open(dbf.READ_ONLY)
    expect("ev records", len(t), 1)
    r = t[0]
    expect("ev cnt", r.cnt, 77)
    expect("ev price", r.price, -0.5)
    expect("ev money", float(r.money), 99.9999)
    expect("ev stamp", r.stamp, datetime.datetime(2024, 2, 29, 23, 59, 58))
    expect("ev note", r.note.rstrip(), MEMO)
    t.close()


def upper(folder):
    names = ["иванов", "Петров", "яков", "ёлкин", "щукин", "abc", "эдуард", "юрий", "ярослав", "Жанна",
             "рыбаков", "сидоров", "тихонов", "фёдор", "цой", "чехов", "шишкин", "ъ", "ы", "ь"]
    t = dbf.Table(os.path.join(folder, "u.dbf"), "name C(20)", dbf_type="db3", codepage="cp1251")
    t.open(dbf.READ_WRITE)
    for n in names:
        t.append((n,))
    index = t.create_index(lambda rec: rec.name.upper())
    lines = ["%s %d" % (rec.name.strip().upper(), dbf.recno(rec) + 1) for rec in index]
    t.close()
    with open(os.path.join(folder, "upper.keys"), "w", encoding="cp1251", newline="\n") as f:
        f.write("\n".join(lines) + "\n")


def main():
    mode, folder = sys.argv[1], sys.argv[2]
    try:
        {"make": make, "check": check, "upper": upper}[mode](folder)
        outcome = "OK"
    except Exception:
        outcome = traceback.format_exc()
    # Written whole, then renamed: the caller polls for the file.
    with open(os.path.join(folder, mode + ".tmp"), "w", encoding="utf-8") as f:
        f.write(outcome)
    os.replace(os.path.join(folder, mode + ".tmp"), os.path.join(folder, mode + ".txt"))


main()
