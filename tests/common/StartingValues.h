#pragma once
// Checks that a class starts with the defaults it declares: the writer
// leaves out a value equal to the declared default, so a class that starts
// elsewhere (a descendant that changes its ancestor's starting value without
// declaring the default again) loses that value on the way through a form
// text: it loads back as the starting value.
#include <gtest/gtest.h>

#include "classlib/core/Component.h"
#include "classlib/core/TypInfo.h"

inline void ExpectStartsWithItsDefaults(TClass cls)
{
    if (!cls->CanCreate())
        return;
    SCOPED_TRACE(cls->ClassName());
    TObject* made = cls->Create(nullptr);
    for (const TPropInfo* info : GetPropList(cls)) {
        switch (info->Kind()) {
        case tkInteger: case tkInt64: case tkChar: case tkWChar: case tkEnumeration: case tkSet:
            break;
        default:
            continue;
        }
        if (!info->HasDefault || !info->Writable() || !IsStoredProp(made, info))
            continue;
        EXPECT_EQ(GetOrdProp(made, info), info->DefaultValue)
            << cls->ClassName() << "." << info->Name << " starts away from its declared default";
    }
    made->Free();
}
