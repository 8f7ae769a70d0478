// Guarded by a macro, not #pragma once: the precompiled header holds this
// file, and one made in another clone (a ccache hit) names it by that
// clone's path, so only a macro keeps it from being read twice.
#ifndef XMLT_CLASSLIB_CORE_TYPES_H
#define XMLT_CLASSLIB_CORE_TYPES_H
// Basic types of the class library: 8-bit strings in the system code page,
// UTF-16 wide strings, fixed-size integers and the root object.
#include <cstdint>
#include <string>

using String = std::string;        // 8-bit text in the system code page
using AnsiString = std::string;
using RawByteString = std::string; // bytes with no code page attached
using WideString = std::wstring;   // UTF-16 (wchar_t is 16 bits on Windows)
using WideChar = wchar_t;
using AnsiChar = char;

using Byte = std::uint8_t;
using Word = std::uint16_t;
using Cardinal = std::uint32_t;
using LongWord = std::uint32_t;
using Integer = std::int32_t;
using Int64 = std::int64_t;
using UInt64 = std::uint64_t;
using NativeInt = std::intptr_t;
using NativeUInt = std::uintptr_t;
using Extended = double;

// The root object with its class information.
#include "Object.h"

#endif // XMLT_CLASSLIB_CORE_TYPES_H
