#pragma once
// Integers stored in file images: little-endian (dBase headers, index pages,
// memo blocks, skin packs, bitmap headers) and big-endian (sort keys, FoxPro
// memo headers, PNG chunks). Callers check that the bytes lie inside their
// buffer before reading; these only assemble and split them.
#include "Types.h"

// `bytes` (1 to 8) little-endian bytes as an unsigned number.
inline UInt64 GetLE(const Byte* p, int bytes)
{
    UInt64 v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

// The same bytes read as a two's-complement number of their width.
inline Int64 GetLESigned(const Byte* p, int bytes)
{
    UInt64 v = GetLE(p, bytes);
    if (bytes < 8 && (v >> (bytes * 8 - 1)) != 0)
        v |= ~UInt64(0) << (bytes * 8);
    return static_cast<Int64>(v);
}

// The low `bytes` bytes of v, little-endian.
inline void PutLE(Byte* p, int bytes, UInt64 v)
{
    for (int i = 0; i < bytes; ++i, v >>= 8)
        p[i] = static_cast<Byte>(v);
}

inline Word GetLE16(const Byte* p) { return static_cast<Word>(GetLE(p, 2)); }
inline Cardinal GetLE32(const Byte* p) { return static_cast<Cardinal>(GetLE(p, 4)); }
inline void PutLE16(Byte* p, Word v) { PutLE(p, 2, v); }
inline void PutLE32(Byte* p, Cardinal v) { PutLE(p, 4, v); }

// `bytes` (1 to 8) big-endian bytes as an unsigned number.
inline UInt64 GetBE(const Byte* p, int bytes)
{
    UInt64 v = 0;
    for (int i = 0; i < bytes; ++i)
        v = (v << 8) | p[i];
    return v;
}

// The low `bytes` bytes of v, big-endian.
inline void PutBE(Byte* p, int bytes, UInt64 v)
{
    for (int i = bytes - 1; i >= 0; --i, v >>= 8)
        p[i] = static_cast<Byte>(v);
}

inline Word GetBE16(const Byte* p) { return static_cast<Word>(GetBE(p, 2)); }
inline Cardinal GetBE32(const Byte* p) { return static_cast<Cardinal>(GetBE(p, 4)); }
inline void PutBE32(Byte* p, Cardinal v) { PutBE(p, 4, v); }
