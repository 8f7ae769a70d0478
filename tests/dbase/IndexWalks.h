#pragma once
// Walkers over the trees of the single-order and multiple-index files as
// they are on disk, read through the index's page cache but decoded apart
// from the engine.
#include <cstring>
#include <functional>
#include "classlib/core/Format.h"
#include "classlib/core/Strings.h"
#include "dbase/jq6_mdx.h"
#include "dbase/jq6_ndx.h"
#include "dbase/jq6_ntx.h"
#include "tests/dbase/IndexModel.h"

namespace index_walks {

inline unsigned Le(const Byte* p, int n)
{
    unsigned v = 0;
    for (int i = n - 1; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

// Walks the blocks as they are in the file (through the index's page
// cache): counts and entries within the block, child 0 exactly in leaves,
// every interior key the last key of its child, keys ascending, all leaves
// at one depth. Numeric keys are shown with two decimals.
inline IndexWalk WalkNdx(JQobjIndexFile& file)
{
    IndexWalk walk;
    Byte h[512];
    file.ReadPage(0, h, 512);
    const unsigned root = Le(h, 4), keyLength = Le(h + 12, 2), max = Le(h + 14, 2), entry = Le(h + 18, 2);
    const bool numeric = Le(h + 16, 2) == 1;
    std::vector<double> numbers;
    auto keyOf = [&](const Byte* at) {
        if (!numeric)
            return TrimRight(String(reinterpret_cast<const char*>(at), keyLength));
        double x;
        std::memcpy(&x, at, 8);
        return FormatFixedText(x, 0, 2);
    };
    int leafDepth = -1;
    std::function<String(unsigned, int)> visit = [&](unsigned block, int depth) -> String {
        Byte p[512];
        if (depth > 20 || block == 0 || !file.ReadPage(static_cast<Integer>(block) * 512, p, 512)) {
            walk.Fault = Format("bad block %u", block);
            return String();
        }
        const unsigned n = Le(p, 4);
        const bool leaf = Le(p + 4, 4) == 0;
        if (n > max || 4 + (leaf ? n : n + 1) * entry > 512) {
            walk.Fault = Format("block %u holds %u keys", block, n);
            return String();
        }
        String last;
        if (leaf) {
            if (leafDepth >= 0 && leafDepth != depth)
                walk.Fault = "leaves at different depths";
            leafDepth = depth;
            for (unsigned i = 0; i < n; ++i) {
                const Byte* at = p + 4 + i * entry;
                if (Le(at, 4) != 0)
                    walk.Fault = Format("leaf %u has a child", block);
                last = keyOf(at + 8);
                walk.Keys.push_back({last, static_cast<Integer>(Le(at + 4, 4))});
                if (numeric) {
                    double x;
                    std::memcpy(&x, at + 8, 8);
                    numbers.push_back(x);
                }
            }
            return last;
        }
        for (unsigned i = 0; i <= n && walk.Fault.empty(); ++i) {
            const Byte* at = p + 4 + i * entry;
            last = visit(Le(at, 4), depth + 1);
            if (i < n && last != keyOf(at + 8))
                walk.Fault = Format("block %u: key %u is not the last of its child", block, i);
        }
        return last;
    };
    visit(root, 0);
    walk.Depth = leafDepth + 1;
    for (std::size_t i = 1; i < walk.Keys.size() && walk.Fault.empty(); ++i)
        if (numeric ? numbers[i - 1] > numbers[i] : walk.Keys[i - 1].first > walk.Keys[i].first)
            walk.Fault = Format("keys out of order at %d", static_cast<int>(i));
    return walk;
}

// Walks the pages as they are in the file (through the index's page cache):
// counts within the page's maximum, item offsets inside the page, child 0
// exactly in leaves, keys in order, all leaves at one depth.
inline IndexWalk WalkNtx(JQobjIndexFile& file)
{
    IndexWalk walk;
    Byte h[1024];
    file.ReadPage(0, h, 1024);
    auto le = [](const Byte* p, int n) {
        unsigned v = 0;
        for (int i = n - 1; i >= 0; --i)
            v = (v << 8) | p[i];
        return v;
    };
    const unsigned root = le(h + 4, 4), entry = le(h + 12, 2), keyLength = le(h + 14, 2), max = le(h + 18, 2);
    const bool descending = h[280] == 1;
    int leafDepth = -1;
    std::function<void(unsigned, int)> visit = [&](unsigned page, int depth) {
        if (depth > 20 || page % 1024 != 0 || page == 0) {
            walk.Fault = Format("bad page %u", page);
            return;
        }
        Byte p[1024];
        if (!file.ReadPage(static_cast<Integer>(page), p, 1024)) {
            walk.Fault = Format("page %u unreadable", page);
            return;
        }
        const unsigned n = le(p, 2);
        if (n > max)
            walk.Fault = Format("page %u holds %u keys", page, n);
        auto item = [&](unsigned slot) { return p + le(p + 2 + 2 * slot, 2); };
        const bool leaf = le(item(0), 4) == 0;
        if (leaf) {
            if (leafDepth >= 0 && leafDepth != depth)
                walk.Fault = "leaves at different depths";
            leafDepth = depth;
        }
        for (unsigned i = 0; i <= n && walk.Fault.empty(); ++i) {
            if (le(p + 2 + 2 * i, 2) + entry > 1024) {
                walk.Fault = Format("page %u: item %u outside", page, i);
                return;
            }
            const Byte* it = item(i);
            if (!leaf)
                visit(le(it, 4), depth + 1);
            else if (i < n && le(it, 4) != 0)
                walk.Fault = Format("leaf %u has a child", page);
            if (i < n)
                walk.Keys.push_back({TrimRight(String(reinterpret_cast<const char*>(it + 8), keyLength)),
                                     static_cast<Integer>(le(it + 4, 4))});
        }
    };
    visit(root, 0);
    walk.Depth = leafDepth + 1;
    for (std::size_t i = 1; i < walk.Keys.size() && walk.Fault.empty(); ++i)
        if (descending ? walk.Keys[i - 1].first < walk.Keys[i].first : walk.Keys[i - 1].first > walk.Keys[i].first)
            walk.Fault = Format("keys out of order at %d", static_cast<int>(i));
    return walk;
}

// Walks the nodes of the tag as they are in the file (through the page
// cache): counts and entries within the node, interior exactly when the
// pointer after the last key is set, every interior key the last key of its
// child, keys in the tag's order, all leaves at one depth. Numeric keys are
// unpacked and shown with two decimals.
inline IndexWalk WalkMdx(JQobjIndexFile& file, const String& tagName)
{
    IndexWalk walk;
    Byte h[1024];
    file.ReadPage(512, h, 512);
    unsigned header = 0;
    for (unsigned n = 1; n <= 47 && !header; ++n) {
        Byte table[2048];
        file.ReadPage(0, table, 2048);
        if (tagName == reinterpret_cast<const char*>(table + 512 + 32 * n + 4))
            header = Le(table + 512 + 32 * n, 4);
    }
    if (!header) {
        walk.Fault = "no tag " + tagName;
        return walk;
    }
    file.ReadPage(static_cast<Integer>(header) * 512, h, 1024);
    const unsigned root = Le(h, 4), keyLength = Le(h + 12, 2), max = Le(h + 14, 2), entry = Le(h + 18, 2);
    const char type = static_cast<char>(h[9]);
    const bool descending = (h[8] & 0x08) != 0;
    std::vector<double> numbers;
    auto keyOf = [&](const Byte* at, double* number) {
        if (type == 'C')
            return TrimRight(String(reinterpret_cast<const char*>(at), keyLength));
        double x = 0;
        if (type == 'D')
            std::memcpy(&x, at, 8);
        else
            JQobjMDXTag::UnpackNumber(at, x);
        if (number)
            *number = x;
        return FormatFixedText(x, 0, 2);
    };
    int leafDepth = -1;
    std::function<String(unsigned, int)> visit = [&](unsigned block, int depth) -> String {
        Byte p[1024];
        if (depth > 20 || block < 4 || !file.ReadPage(static_cast<Integer>(block) * 512, p, 1024)) {
            walk.Fault = Format("bad block %u", block);
            return String();
        }
        const unsigned n = Le(p, 4);
        if (n > max || 8 + (n + 1) * entry > 1024) {
            walk.Fault = Format("block %u holds %u keys", block, n);
            return String();
        }
        const bool leaf = Le(p + 8 + n * entry, 4) == 0;
        String last;
        if (leaf) {
            if (leafDepth >= 0 && leafDepth != depth)
                walk.Fault = "leaves at different depths";
            leafDepth = depth;
            for (unsigned i = 0; i < n; ++i) {
                const Byte* at = p + 8 + i * entry;
                double x = 0;
                last = keyOf(at + 4, &x);
                numbers.push_back(x);
                walk.Keys.push_back({last, static_cast<Integer>(Le(at, 4))});
            }
            return last;
        }
        for (unsigned i = 0; i <= n && walk.Fault.empty(); ++i) {
            const Byte* at = p + 8 + i * entry;
            last = visit(Le(at, 4), depth + 1);
            if (i < n && last != keyOf(at + 4, nullptr))
                walk.Fault = Format("block %u: key %u is not the last of its child", block, i);
        }
        return last;
    };
    visit(root, 0);
    walk.Depth = leafDepth + 1;
    for (std::size_t i = 1; i < walk.Keys.size() && walk.Fault.empty(); ++i) {
        const int r = type == 'C' ? walk.Keys[i - 1].first.compare(walk.Keys[i].first)
                                  : (numbers[i - 1] < numbers[i] ? -1 : numbers[i - 1] > numbers[i]);
        if (descending ? r < 0 : r > 0)
            walk.Fault = Format("keys out of order at %d", static_cast<int>(i));
    }
    return walk;
}

} // namespace index_walks

using index_walks::Le;
using index_walks::WalkMdx;
using index_walks::WalkNdx;
using index_walks::WalkNtx;
