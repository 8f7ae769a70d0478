#pragma once
// Checks that a class's information belongs to the C++ class it stands for:
// the name given to XMLT_CLASS is the class's own (the compiler's type name
// of a global class is its length and name), the parent chain ends at
// TObject, and an instance the virtual constructor builds is of exactly that
// class and answers with it.
#include <gtest/gtest.h>

#include <string>
#include <typeinfo>

#include "classlib/core/Component.h"

inline void ExpectClassIdentity(TClass cls)
{
    SCOPED_TRACE(cls->ClassName());
    const std::type_info* type = cls->DeclaredType();
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(std::string(type->name()), std::to_string(cls->ClassName().size()) + cls->ClassName());
    TClass root = cls;
    while (root->ClassParent())
        root = root->ClassParent();
    EXPECT_EQ(root, TObject::StaticClass());
    if (!cls->CanCreate())
        return;
    TObject* made = cls->Create(nullptr);
    EXPECT_TRUE(typeid(*made) == *type) << typeid(*made).name();
    EXPECT_EQ(made->ClassType(), cls);
    made->Free();
}
