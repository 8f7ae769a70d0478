#pragma once
// The statement table's layout (fifteen character fields) for the
// benchmarks, and an empty table file of it.
#include <cstring>
#include "classlib/core/Types.h"

struct BenchField {
    const char* name;
    int width;
};

// Widths the packs need; the application fixes only some of them.
inline const BenchField kIshd[] = {{"snils", 14},   {"fm", 40},       {"im", 40},      {"ot", 40},
                                   {"typ", 14},     {"regnom", 14},   {"kateg", 4},    {"otchkv", 1},
                                   {"otchgod", 4},  {"nachiss", 12},  {"nachisn", 12}, {"uplachs", 12},
                                   {"uplachn", 12}, {"otchkvkr", 1},  {"otchgodkr", 4}};

inline String EmptyIshd()
{
    const int count = static_cast<int>(sizeof kIshd / sizeof kIshd[0]);
    int recordLength = 1;
    for (const BenchField& f : kIshd)
        recordLength += f.width;
    const int headerLength = 32 + 32 * count + 1;
    String file(static_cast<std::size_t>(headerLength), '\0');
    file[0] = 0x03;
    file[8] = static_cast<char>(headerLength & 0xFF);
    file[9] = static_cast<char>(headerLength >> 8);
    file[10] = static_cast<char>(recordLength & 0xFF);
    file[11] = static_cast<char>(recordLength >> 8);
    for (int i = 0; i < count; ++i) {
        char* d = file.data() + 32 + 32 * i;
        std::memcpy(d, kIshd[i].name, std::strlen(kIshd[i].name));
        d[11] = 'C';
        d[16] = static_cast<char>(kIshd[i].width);
    }
    file[static_cast<std::size_t>(headerLength - 1)] = 0x0D;
    return file + "\x1A";
}
