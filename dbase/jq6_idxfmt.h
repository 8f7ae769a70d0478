#pragma once
// Pieces shared by the single-order index formats (".ntx", ".ndx") and the
// multiple-index format (".mdx"): little-endian fields, the walk over the
// table that fills a rebuild's sort, and the hook that keeps the rightmost
// node of a tree whose interior pages hold real keys.
#include <functional>
#include "dbase/jq6_indx.h"

class TjqSort;

namespace jq6_idxfmt {

inline Cardinal GetLE(const Byte* p, int n)
{
    Cardinal v = 0;
    for (int i = n - 1; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

inline void PutLE(Byte* p, int n, Cardinal v)
{
    for (int i = 0; i < n; ++i)
        p[i] = static_cast<Byte>(v >> (8 * i));
}

// Adds the key of every record of the tag's table that passes its FOR
// condition to sort, with status reports (phase 1); the table's record and
// buffer are restored afterwards, also on failure. Answers the record count.
Integer CollectKeys(JQobjIndexTag* tag, TjqSort& sort, bool trim);

// Takes every key back from sort (status reports, phase 2) and hands it on
// with its record number in tree order: a descending sort gives equal keys
// in falling record order, so each run of them is turned round.
void DrainSorted(JQobjIndexTag* tag, TjqSort& sort, Integer records,
                 const std::function<void(const JQobjIndexKeyData&)>& add);

} // namespace jq6_idxfmt
