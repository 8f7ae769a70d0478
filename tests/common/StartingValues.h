#pragma once
// Checks that a class starts with the defaults it declares: the writer
// leaves out a value equal to the declared default, so a class that starts
// elsewhere (a descendant that changes its ancestor's starting value without
// declaring the default again) loses that value on the way through a form
// text: it loads back as the starting value.
#include <memory>

#include <gtest/gtest.h>

#include "classlib/core/Component.h"
#include "classlib/core/Exceptions.h"
#include "classlib/core/TypInfo.h"

// Owner: what the object is made in (components that live only on a form
// want one).
inline void ExpectStartsWithItsDefaults(TClass cls, TComponent* owner = nullptr)
{
    if (!cls->CanCreate())
        return;
    SCOPED_TRACE(cls->ClassName());
    TObject* made = nullptr;
    const TPropInfo* asked = nullptr;
    // An item is made in a collection of its class, which frees it.
    std::unique_ptr<TCollection> items;
    // A class that cannot be made or read is named, and the others are
    // still checked.
    try {
        if (cls->InheritsFrom(TCollectionItem::StaticClass())) {
            items = std::make_unique<TCollection>(cls);
            made = items->Add();
        } else {
            made = cls->Create(owner);
        }
        for (const TPropInfo* info : GetPropList(cls)) {
            switch (info->Kind()) {
            case tkInteger: case tkInt64: case tkChar: case tkWChar: case tkEnumeration: case tkSet:
                break;
            default:
                continue;
            }
            asked = info;
            if (!info->HasDefault || !info->Writable() || !IsStoredProp(made, info))
                continue;
            EXPECT_EQ(GetOrdProp(made, info), info->DefaultValue)
                << cls->ClassName() << "." << info->Name << " starts away from its declared default";
        }
    } catch (const Exception& e) {
        ADD_FAILURE() << cls->ClassName() << (asked ? String(".") + asked->Name : String()) << ": "
                      << e.Message.c_str();
    }
    if (made && !items)
        made->Free();
}
