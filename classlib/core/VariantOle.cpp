// Conversion between Variant and the Win32 VARIANT record for automation.
// Object references keep all 64 bits (VT_I8); arrays become safe arrays of
// VARIANT with the same bounds, dimension 1 first.
#include <oaidl.h>

#include "classlib/core/Exceptions.h"
#include "classlib/core/Variant.h"
#include "classlib/core/VariantInternal.h"
#include "classlib/core/WinApi.h"
#include "classlib/core/Scoped.h"

namespace {

// Any failure code ends as the same cast error, so the HRESULT itself is lost to the caller.
// Success codes other than S_OK pass.
void CheckHr(HRESULT hr)
{
    if (FAILED(hr))
        throw EVariantError(SysConst::SInvalidVarCast);
}

void ToOle(const Variant& v, VARIANT& out);

// Builds the safe array completely before out sees it. ToOle has already set out to VT_EMPTY, so a
// throw from here leaves nothing half-built in it. Elements go back through ToOle, which lets an
// array element itself be an array.
void ArrayToOle(const Variant& v, VARIANT& out)
{
    const VarArrayData& a = VariantAccess::Array(v);
    std::vector<SAFEARRAYBOUND> bounds;
    // A safe array bound is a count plus a lower bound, not a pair of limits. For example, -1..1
    // becomes 1 - (-1) + 1 = 3 elements starting at -1.
    for (const TVarArrayBound& b : a.Bounds)
        bounds.push_back({static_cast<ULONG>(b.HighBound - b.LowBound + 1), b.LowBound});
    SAFEARRAY* sa = SafeArrayCreate(VT_VARIANT, static_cast<UINT>(bounds.size()), bounds.data());
    if (!sa)
        throw EVariantArrayCreateError(SysConst::SVarArrayCreate);
    // Both sides store the first index fastest: copy element by element.
    VARIANT* data = nullptr;
    if (FAILED(SafeArrayAccessData(sa, reinterpret_cast<void**>(&data)))) {
        SafeArrayDestroy(sa);
        throw EVariantArrayCreateError(SysConst::SVarArrayCreate);
    }
    // A locked array cannot be destroyed: the data is given back first.
    TScopeExit destroyOnError([sa] { SafeArrayDestroy(sa); });
    {
        // The inner block exists for this guard: it unlocks the data at the closing brace, or
        // during unwinding before destroyOnError runs. Destroying the array then also clears the
        // elements converted so far.
        TScopeExit unaccess([sa] { SafeArrayUnaccessData(sa); });
        for (size_t i = 0; i < a.Elements.size(); ++i)
            ToOle(a.Elements[i], data[i]);
    }
    // From here the array belongs to out, and whoever clears that VARIANT frees it.
    destroyOnError.Dismiss();
    out.vt = VT_ARRAY | VT_VARIANT;
    out.parray = sa;
}

void ToOle(const Variant& v, VARIANT& out)
{
    // VariantInit only marks the record empty and frees nothing, so out must not hold a string,
    // array or reference that still needs releasing.
    VariantInit(&out);
    if (v.IsArray())
        return ArrayToOle(v, out);
    switch (v.VarType()) {
    case varEmpty: out.vt = VT_EMPTY; break;
    case varNull: out.vt = VT_NULL; break;
    case varSmallint: out.vt = VT_I2; out.iVal = static_cast<SHORT>(v.AsInt64()); break;
    case varInteger: out.vt = VT_I4; out.lVal = static_cast<LONG>(v.AsInt64()); break;
    case varSingle: out.vt = VT_R4; out.fltVal = static_cast<float>(v.AsDouble()); break;
    case varDouble: out.vt = VT_R8; out.dblVal = v.AsDouble(); break;
    // The raw 64-bit value moves across unscaled, here and in FromOle, so both types must count in
    // the same fraction of a unit.
    case varCurrency: out.vt = VT_CY; out.cyVal.int64 = v.AsCurrency().Raw(); break;
    case varDate: out.vt = VT_DATE; out.date = v.AsDouble(); break;
    case varBoolean: out.vt = VT_BOOL; out.boolVal = v.AsBoolean() ? VARIANT_TRUE : VARIANT_FALSE; break;
    case varShortInt: out.vt = VT_I1; out.cVal = static_cast<CHAR>(v.AsInt64()); break;
    case varByte: out.vt = VT_UI1; out.bVal = static_cast<BYTE>(v.AsInt64()); break;
    case varWord: out.vt = VT_UI2; out.uiVal = static_cast<USHORT>(v.AsInt64()); break;
    case varLongWord: out.vt = VT_UI4; out.ulVal = static_cast<ULONG>(v.AsInt64()); break;
    case varInt64: out.vt = VT_I8; out.llVal = v.AsInt64(); break;
    case varUInt64: out.vt = VT_UI8; out.ullVal = v.AsUInt64(); break;
    case varString: case varOleStr: {
        WideString w = v.AsWideString();
        // The length is passed explicitly, so null characters inside the text survive.
        out.bstrVal = SysAllocStringLen(w.data(), static_cast<UINT>(w.size()));
        if (!out.bstrVal)
            throw EOutOfMemory(SysConst::SOutOfMemory);
        // The type is set only after the allocation succeeded; on failure out stays VT_EMPTY and
        // can still be cleared.
        out.vt = VT_BSTR;
        break;
    }
    case varDispatch: case varUnknown: {
        IUnknown* p = static_cast<IUnknown*>(v.AsDispatch());
        // The VARIANT gets a reference of its own, which VariantClear later releases. A null
        // reference keeps its type and is passed on as a null pointer.
        if (p)
            p->AddRef();
        if (v.VarType() == varDispatch) {
            out.vt = VT_DISPATCH;
            out.pdispVal = static_cast<IDispatch*>(p);
        } else {
            out.vt = VT_UNKNOWN;
            out.punkVal = p;
        }
        break;
    }
    default:
        VarCastError(v.VarType(), varVariant);
    }
}

Variant FromOle(const VARIANT& in);

// Reads a safe array of any element type FromOle understands into a Variant array. The caller
// keeps ownership of sa, which is neither changed nor destroyed.
Variant ArrayFromOle(SAFEARRAY* sa)
{
    UINT dims = SafeArrayGetDim(sa);
    std::vector<TVarArrayBound> bounds;
    // The safe array functions number dimensions from 1, while bounds and index count from 0.
    for (UINT d = 1; d <= dims; ++d) {
        LONG lo = 0, hi = -1;
        CheckHr(SafeArrayGetLBound(sa, d, &lo));
        CheckHr(SafeArrayGetUBound(sa, d, &hi));
        bounds.push_back({static_cast<int>(lo), static_cast<int>(hi)});
    }
    // The result is an array of variants even for a typed source such as VT_I4; each element
    // carries its own type instead.
    Variant result = VariantAccess::MakeArray(bounds, varVariant);
    VarArrayData& a = VariantAccess::Array(result);
    VARTYPE vt = VT_EMPTY;
    CheckHr(SafeArrayGetVartype(sa, &vt));
    // Element by element through VARIANT: copies strings and references.
    std::vector<LONG> index(dims);
    for (size_t i = 0; i < a.Elements.size(); ++i) {
        size_t rest = i;
        // Turns the flat position into one index per dimension, the first varying fastest. With
        // bounds 0..1 and 1..3, position 3 gives 3 % 2 = 1 and leaves 1, then 1 + 1 % 3 = 2, so
        // the element is (1, 2).
        for (UINT d = 0; d < dims; ++d) {
            size_t len = static_cast<size_t>(bounds[d].HighBound - bounds[d].LowBound + 1);
            index[d] = bounds[d].LowBound + static_cast<LONG>(rest % len);
            rest /= len;
        }
        VARIANT e;
        VariantInit(&e);
        // An array of VARIANT delivers whole records with their own type. A typed array delivers
        // only the bare value, so it is written into the union and the type is added afterwards.
        if (vt == VT_VARIANT) {
            CheckHr(SafeArrayGetElement(sa, index.data(), &e));
        } else {
            CheckHr(SafeArrayGetElement(sa, index.data(), &e.lVal)); // the union starts at one address
            e.vt = vt;
        }
        // Frees the copied string or reference on each pass, also when FromOle throws.
        TScopeExit cleanup([&] { VariantClear(&e); });
        a.Elements[i] = FromOle(e);
    }
    return result;
}

Variant FromOle(const VARIANT& in)
{
    // Must come before the array test and the switch, since the by-reference flag is combined with
    // the other type bits. VariantCopyInd follows the pointer into a local copy, and that copy is
    // converted and then cleared.
    if (in.vt & VT_BYREF) {
        VARIANT copy;
        VariantInit(&copy);
        CheckHr(VariantCopyInd(&copy, const_cast<VARIANT*>(&in)));
        Variant r;
        TScopeExit cleanup([&] { VariantClear(&copy); });
        r = FromOle(copy);
        return r;
    }
    // Tested as a bit because the element type shares the same field. An array type without an
    // array becomes Null.
    if (in.vt & VT_ARRAY)
        return in.parray ? ArrayFromOle(in.parray) : Variant::Null();
    switch (in.vt) {
    case VT_EMPTY: return Variant();
    case VT_NULL: return Variant::Null();
    case VT_I2: return Variant::FromInteger(in.iVal, varSmallint);
    case VT_I4: case VT_INT: return Variant(static_cast<int>(in.lVal));
    case VT_R4: return VarAsType(Variant(static_cast<double>(in.fltVal)), varSingle);
    case VT_R8: return Variant(in.dblVal);
    case VT_CY: return Variant(Currency::FromRaw(in.cyVal.int64));
    case VT_DATE: return Variant::FromDate(in.date);
    // A null BSTR is a valid empty string. Otherwise the stored length is used, which keeps
    // embedded nulls.
    case VT_BSTR: return Variant(WideString(in.bstrVal ? in.bstrVal : L"", in.bstrVal ? SysStringLen(in.bstrVal) : 0));
    case VT_BOOL: return Variant(in.boolVal != VARIANT_FALSE);
    case VT_I1: return Variant::FromInteger(in.cVal, varShortInt);
    case VT_UI1: return Variant::FromInteger(in.bVal, varByte);
    case VT_UI2: return Variant::FromInteger(in.uiVal, varWord);
    case VT_UI4: case VT_UINT: return Variant::FromInteger(in.ulVal, varLongWord);
    case VT_I8: return Variant(static_cast<long long>(in.llVal));
    case VT_UI8: return Variant(static_cast<unsigned long long>(in.ullVal));
    case VT_DISPATCH: return Variant::FromDispatch(in.pdispVal);
    case VT_UNKNOWN: return VarAsType(Variant::FromDispatch(in.punkVal), varUnknown);
    // The code is stored as a signed 32-bit integer and only then relabelled as an error, so its
    // bits are unchanged: 0x80020004 is held as -2147352572.
    case VT_ERROR: {
        Variant r = Variant::FromInteger(static_cast<LONG>(in.scode), varInteger);
        VariantAccess::SetType(r, varError);
        return r;
    }
    default:
        throw EVariantBadVarTypeError(SysConst::SVarBadType);
    }
}

} // namespace

// The pointer must address a real VARIANT with nothing left to free, because it is overwritten
// without being cleared.
void Variant::ToOleVariant(void* oleVariant) const { ToOle(*this, *static_cast<VARIANT*>(oleVariant)); }

Variant Variant::FromOleVariant(const void* oleVariant) { return FromOle(*static_cast<const VARIANT*>(oleVariant)); }
