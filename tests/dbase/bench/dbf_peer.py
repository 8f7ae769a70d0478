"""The index benchmark's workload on python3-dbf, the peer its figures are
printed beside: plain appends, appends with an in-memory index kept up to
date (it stands in for the tag), the index built anew, random seeks and a
walk in index order. Writes seconds of processor time per phase and the
peak memory to the result file.

    dbf_peer.py records seeks folder result
"""
import os
import random
import resource
import sys
import time

import dbf

FIELDS = [("snils", 14), ("fm", 40), ("im", 40), ("ot", 40), ("typ", 14), ("regnom", 14), ("kateg", 4),
          ("otchkv", 1), ("otchgod", 4), ("nachiss", 12), ("nachisn", 12), ("uplachs", 12), ("uplachn", 12),
          ("otchkvkr", 1), ("otchgodkr", 4)]
VALUES = ["", "Иванов", "Пётр", "Сергеевич", "ИСХОДНАЯ", "087-001-000001", "НР", "1", "2010", "1234.56", "0.00",
          "1234.56", "0.00", "", ""]

def snils(r):
    n = (r * 2654435761) % (1 << 32) % 1000000007
    return "%03u-%03u-%03u %02u" % (n // 1000000 % 1000, n // 1000 % 1000, n % 1000, n % 97)

def row(r):
    v = list(VALUES)
    v[0] = snils(r)
    return tuple(v)

def key(rec):
    return rec.regnom + rec.snils + rec.kateg + rec.otchgod + rec.otchkv

def make(path):
    spec = "; ".join("%s C(%d)" % f for f in FIELDS)
    t = dbf.Table(path, spec, codepage="cp1251")
    t.open(dbf.READ_WRITE)
    return t

n, seeks, folder, result = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3], sys.argv[4]
clock = time.process_time
t0 = clock()
t = make(os.path.join(folder, "peer_plain.dbf"))
for r in range(1, n + 1):
    t.append(row(r))
t.close()
plain = clock() - t0

t = make(os.path.join(folder, "peer_tag.dbf"))
index = t.create_index(key)
t0 = clock()
for r in range(1, n + 1):
    t.append(row(r))
append = clock() - t0

t0 = clock()
index = t.create_index(key)
reindex = clock() - t0

rnd = random.Random(1)
found = 0
t0 = clock()
for i in range(seeks):
    r = 1 + rnd.randrange(n)
    k = "087-001-000001" + snils(r) + "НР  2010" + "1"
    found += 1 if index.index_search(k) is not False else 0
seek = clock() - t0

t0 = clock()
walked = 0
for rec in index:
    walked += 1
walk = clock() - t0
t.close()
peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024.0
with open(result + ".tmp", "w") as out:
    out.write("plain %.3f\nappend %.3f\nreindex %.3f\nseek %.3f\nwalk %.3f\npeak %.1f\nfound %d\nwalked %d\n" %
      (plain, append, reindex, seek, walk, peak, found, walked))
os.rename(result + ".tmp", result)
for name in ("peer_plain.dbf", "peer_tag.dbf"):
    os.remove(os.path.join(folder, name))
