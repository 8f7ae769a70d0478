#pragma once
// Private to the Variant implementation files: the array payload and the
// shared error and conversion helpers.
#include <vector>

#include "Variant.h"

// Array payload. Elements are stored with the first index varying fastest,
// the order of a safe array, so an OLE conversion is a straight copy.
struct VarArrayData {
    TVarType ElementType = varVariant;
    std::vector<TVarArrayBound> Bounds;
    std::vector<Variant> Elements;
};

struct VariantAccess {
    static void SetType(Variant& v, TVarType type);
    static String& Text(Variant& v) { return v.Text(); }
    static const String& Text(const Variant& v) { return v.Text(); }
    static const WideString& WideText(const Variant& v) { return v.WideText(); }
    // Raises "Variant is not an array" for a scalar.
    static VarArrayData& Array(const Variant& v);
    static Variant MakeArray(std::vector<TVarArrayBound> bounds, TVarType elementType);
    // Raises the index error for a wrong count or an index outside its bounds.
    static size_t Offset(const VarArrayData& a, const int* indices, size_t n);
};

[[noreturn]] void VarCastError(TVarType from, TVarType to);
[[noreturn]] void VarOverflowError(TVarType from, TVarType to);
[[noreturn]] void VarInvalidOp();
bool VarIsIntegerType(TVarType t);
// Integer text, or a float text (locale separator) rounded half to even.
bool VarTextToInt64(const String& text, Int64& out);
// v as a 64-bit integer; `target` names the type in a conversion error.
Int64 VarToInt64For(const Variant& v, TVarType target);
