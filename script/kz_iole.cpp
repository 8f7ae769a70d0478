/*
 * Carries out a script's call, read or assignment of an object's member through IDispatch.
 * GetValue and SetValue gather the stored parameter values into one Variant array and pass it to
 * CallMember, which does the COM work. There the object comes from parentValue_, the name is
 * looked up anew for the call, and the arguments go into a fixed buffer that clears itself. A
 * result other than S_OK becomes an exception with the server's error text.
 */
#include "script/kz_iole.h"

#include <oaidl.h>
#include "classlib/core/Scoped.h"
#include "classlib/core/Conversions.h"
#include "classlib/core/Exceptions.h"
#include "classlib/core/Format.h"
#include "classlib/core/WinApi.h"

TkzOLEHelper::TkzOLEHelper(const String& memberName) : TkzCustomHelper(memberName, String(), kvVariant) {}

Variant TkzOLEHelper::GetValue()
{
    const int n = Count();
    Variant args = n > 0 ? VarArrayCreate({0, n - 1}, varVariant) : Variant();
    for (int i = 0; i < n; ++i)
        args[i] = Params(i)->StoredValue();
    return CallMember(args, n, DISPATCH_METHOD);
}

void TkzOLEHelper::SetValue(const Variant& value)
{
    const int n = Count();
    // Both bounds count, so 0 to n gives n + 1 slots: with two parameters, slots 0 and 1 hold them
    // and slot 2 the assigned value. The value counts towards MaxArgs, which leaves a put at most
    // 63 parameters.
    Variant args = VarArrayCreate({0, n}, varVariant);
    for (int i = 0; i < n; ++i)
        args[i] = Params(i)->StoredValue();
    args[n] = value;
    CallMember(args, n + 1, DISPATCH_PROPERTYPUT);
}

namespace {

// Clears the argument VARIANTs whatever way the call ends.
struct TArgBuffer {
    VARIANTARG Args[TkzOLEHelper::MaxArgs];
    // Stays 0 until the slots have been through VariantInit, since clearing an uninitialised
    // VARIANT would free garbage pointers.
    int Count = 0;
    ~TArgBuffer()
    {
        for (int i = 0; i < Count; ++i)
            VariantClear(&Args[i]);
    }
};

String ErrorText(HRESULT hr, const String& member, const EXCEPINFO& info)
{
    WideString text = WideString(L"OLE error ") + VarToWideStr(Variant(IntToHex(static_cast<Cardinal>(hr), 8))) +
                      L": " + VarToWideStr(Variant(member)) + L": " +
                      VarToWideStr(Variant(SysErrorMessage(static_cast<Cardinal>(hr))));
    if (info.bstrSource)
        text += WideString(L"\r\nSource        ::  ") + info.bstrSource;
    if (info.bstrDescription)
        text += WideString(L"\r\nDescription ::  ") + info.bstrDescription;
    if (info.bstrHelpFile)
        text += WideString(L"\r\nHelp File     ::  ") + info.bstrHelpFile;
    return Variant(text).AsString();
}

} // namespace

Variant TkzOLEHelper::CallMember(const Variant& args, int count, unsigned short flags)
{
    if (count > MaxArgs)
        throw Exception(Format("OLE call of %s with %d arguments: at most %d are allowed", Name(), count, MaxArgs));
    const WideString wideName = VarToWideStr(Variant(Name()));
    const LCID locale = GetThreadLocale();
    auto* held = static_cast<IUnknown*>(parentValue_.AsDispatch());
    if (!held)
        throw Exception(Format("OLE error: %s called on a nil object", Name()));
    // A value holding another interface is asked for its automation one:
    // called through the wrong interface, it would run unknown code. One
    // that has none fails as the Variant conversion to it fails.
    IDispatch* dispatch = nullptr;
    if (parentValue_.VarType() == varDispatch) {
        dispatch = static_cast<IDispatch*>(held);
        // Matches the reference QueryInterface hands out in the other branch, so the one Release
        // below fits both.
        dispatch->AddRef();
    } else if (FAILED(held->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch))) || !dispatch) {
        throw EVariantTypeCastError(Format(SysConst::SVarTypeCouldNotConvert, VarTypeAsText(parentValue_.VarType()),
                                           VarTypeAsText(varDispatch)));
    }
    TScopeExit release([dispatch]() noexcept { dispatch->Release(); });
    DISPID id = DISPID_UNKNOWN;
    LPOLESTR names[1] = {const_cast<LPOLESTR>(wideName.c_str())};
    // An unknown name shows up as the failure of the call itself.
    dispatch->GetIDsOfNames(IID_NULL, names, 1, locale, &id);

    // The arguments go in from the top: every slot is emptied first, so a
    // conversion that raises part-way leaves only valid slots to clear.
    TArgBuffer buffer;
    for (int i = 0; i < count; ++i)
        VariantInit(&buffer.Args[i]);
    buffer.Count = count;
    // IDispatch takes arguments last first: of three, element 0 goes to slot 2 and element 2 to
    // slot 0. In a put this brings the assigned value to slot 0, where the named argument must
    // stand.
    for (int i = 0; i < count; ++i)
        args.GetElement({i}).ToOleVariant(&buffer.Args[count - 1 - i]);
    DISPPARAMS params{};
    params.rgvarg = count > 0 ? buffer.Args : nullptr;
    params.cArgs = static_cast<UINT>(count);
    DISPID putId = DISPID_PROPERTYPUT;
    if (flags == DISPATCH_PROPERTYPUT) {
        params.rgdispidNamedArgs = &putId;
        params.cNamedArgs = 1;
    }
    VARIANT result;
    VariantInit(&result);
    const bool wantResult = needResult_ && flags != DISPATCH_PROPERTYPUT;
    // Script syntax does not tell a method from a property being read, so a used result asks for
    // either; an unused one asks for a method alone.
    const WORD callFlags = wantResult && flags == DISPATCH_METHOD ? DISPATCH_METHOD | DISPATCH_PROPERTYGET : flags;
    EXCEPINFO info{};
    const HRESULT hr =
        dispatch->Invoke(id, IID_NULL, 0, callFlags, &params, wantResult ? &result : nullptr, &info, nullptr);
    if (hr != S_OK) {
        // The text has to be built before the BSTRs it reads are freed. Those the server left
        // unset are still null from the zeroed info, which SysFreeString accepts.
        const String message = ErrorText(hr, Name(), info);
        SysFreeString(info.bstrSource);
        SysFreeString(info.bstrDescription);
        SysFreeString(info.bstrHelpFile);
        VariantClear(&result);
        throw Exception(message);
    }
    Variant value = wantResult ? Variant::FromOleVariant(&result) : Variant::Null();
    VariantClear(&result);
    return value;
}
