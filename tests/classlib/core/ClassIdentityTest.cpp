/*
 * Checks the runtime class information of the core classes: the name, the parent, and whether a
 * class can be created through its reference. The first test walks a table of class references and
 * needs no objects. The second makes objects the ordinary way and asks them for their class
 * through base pointers, so both ways to the same information are covered.
 */
#include <gtest/gtest.h>

#include "classlib/core/DataModule.h"
#include "classlib/core/Filer.h"
#include "classlib/core/IniFiles.h"
#include "classlib/core/Lists.h"
#include "classlib/core/StringList.h"
#include "classlib/core/Streams.h"
#include "tests/common/ClassIdentity.h"

TEST(ClassIdentity, EveryCoreClassAnswersWithItsOwnName)
{
    struct Case {
        TClass cls;
        const char* name;
        // Null for the root, which has no parent.
        const char* parent;
        // What CanCreate must answer. False doesn't mean that no object can exist: TMemIniFile has
        // false here, yet the next test constructs one directly.
        bool creatable;
    } cases[] = {
        {TObject::StaticClass(), "TObject", nullptr, true},
        {TPersistent::StaticClass(), "TPersistent", "TObject", true},
        {TComponent::StaticClass(), "TComponent", "TPersistent", true},
        {TDataModule::StaticClass(), "TDataModule", "TComponent", true},
        {TCollectionItem::StaticClass(), "TCollectionItem", "TPersistent", true},
        {TCollection::StaticClass(), "TCollection", "TPersistent", false},
        {TStrings::StaticClass(), "TStrings", "TPersistent", false},
        {TStringList::StaticClass(), "TStringList", "TStrings", true},
        {TList::StaticClass(), "TList", "TObject", true},
        {TObjectList::StaticClass(), "TObjectList", "TList", true},
        {TStream::StaticClass(), "TStream", "TObject", false},
        {THandleStream::StaticClass(), "THandleStream", "TStream", false},
        {TFileStream::StaticClass(), "TFileStream", "THandleStream", false},
        {TCustomMemoryStream::StaticClass(), "TCustomMemoryStream", "TStream", false},
        {TMemoryStream::StaticClass(), "TMemoryStream", "TCustomMemoryStream", true},
        {TStringStream::StaticClass(), "TStringStream", "TStream", true},
        {TResourceStream::StaticClass(), "TResourceStream", "TCustomMemoryStream", false},
        {TFiler::StaticClass(), "TFiler", "TObject", false},
        {TReader::StaticClass(), "TReader", "TFiler", true},
        {TWriter::StaticClass(), "TWriter", "TFiler", true},
        {TCustomIniFile::StaticClass(), "TCustomIniFile", "TObject", false},
        {TIniFile::StaticClass(), "TIniFile", "TCustomIniFile", false},
        {TMemIniFile::StaticClass(), "TMemIniFile", "TCustomIniFile", false},
    };
    // A new core class needs a row of its own here, as nothing in this loop finds classes by
    // itself.
    for (const Case& c : cases) {
        EXPECT_EQ(c.cls->ClassName(), c.name);
        // Both sides turn a missing parent into an empty text. This keeps the root from being
        // dereferenced through null, and a class that wrongly has no parent fails the comparison
        // instead of crashing.
        EXPECT_EQ(c.cls->ClassParent() ? c.cls->ClassParent()->ClassName() : "", c.parent ? c.parent : "") << c.name;
        EXPECT_EQ(c.cls->CanCreate(), c.creatable) << c.name;
        ExpectClassIdentity(c.cls);
    }
}

TEST(ClassIdentity, ObjectsMadeInCodeAnswerWithTheirOwnClass)
{
    TMemoryStream memory;
    TStringList strings;
    TObjectList objects;
    TMemIniFile ini("");
    // Held as TObject pointers, so the right name can come only from the object itself and not
    // from the type of the variable.
    const TObject* made[] = {&memory, &strings, &objects, &ini};
    const char* names[] = {"TMemoryStream", "TStringList", "TObjectList", "TMemIniFile"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(made[i]->ClassName(), names[i]);
        // The check reports by throwing, so passing means that nothing is thrown.
        EXPECT_NO_THROW(CheckClassDeclared(made[i])) << names[i];
    }
}
