/*
 * Describes the columns and indexes of a data set as named collection items, and turns a column
 * description into a live field object. The two collections fill themselves on demand: Update
 * calls back into the data set, which supplies the definitions, and a flag keeps it from being
 * asked again until someone resets it. Lookups by name ignore case and come in two forms, IndexOf
 * returning -1 and Find raising an error.
 */
#include "FieldDefs.h"

#include "DBConsts.h"
#include "DataSet.h"
#include "Fields.h"
#include "classlib/core/Strings.h"
#include "classlib/core/Scoped.h"

TFieldDef::TFieldDef(TCollection* collection) : TCollectionItem(collection)
{
    // Index 0 becomes field number 1. The number is not published, so a definition read from a
    // stream gets it here.
    fieldNo_ = Index() + 1;
}

void TFieldDef::Publish(TPublisher& p)
{
    p.Property("Name", &TFieldDef::Name, &TFieldDef::SetName);
    p.Property("DataType", &TFieldDef::DataType, &TFieldDef::SetDataType).Default(ftUnknown);
    p.Property("Size", &TFieldDef::Size, &TFieldDef::SetSize).Default(0);
    p.Property("Required", &TFieldDef::Required, &TFieldDef::SetRequired).Default(false);
}

TClass TFieldDef::FieldClass() const
{
    return DefaultFieldClass(dataType_);
}

TField* TFieldDef::CreateField(TComponent* owner)
{
    TClass cls = FieldClass();
    // Types that DefaultFieldClass does not map end here, with the definition's name in the error.
    if (!cls)
        DatabaseErrorFmt(DBConsts::SFieldTypeMismatch, name_);
    // The holder frees the half-built field if a later step raises, for instance when SetDataSet
    // finds a duplicate name or an open data set. The name must be set before SetDataSet, since
    // that check uses it.
    TOwned<TField> field(static_cast<TField*>(CreateComponent(cls, owner)));
    field->SetSize(size_);
    field->SetFieldName(name_);
    field->SetRequired(required_);
    if (auto* defs = dynamic_cast<TFieldDefs*>(Collection()))
        field->SetDataSet(defs->DataSet());
    field->SetFieldNo(fieldNo_);
    return field.release();
}

void TFieldDef::Assign(TPersistent* source)
{
    if (auto* s = dynamic_cast<TFieldDef*>(source)) {
        name_ = s->name_;
        dataType_ = s->dataType_;
        size_ = s->size_;
        required_ = s->required_;
        // The source's number is copied too, so it need not match this item's own position.
        fieldNo_ = s->fieldNo_;
        Changed(false);
        return;
    }
    TCollectionItem::Assign(source);
}

TFieldDefs::TFieldDefs(TDataSet* dataSet) : TCollection(TFieldDef::StaticClass(), dataSet), dataSet_(dataSet) {}

TFieldDef* TFieldDefs::Add(const String& name, TFieldType dataType, int size, bool required)
{
    // Both checks run before the item is created, so a refused name leaves the collection
    // unchanged.
    if (name.empty())
        DatabaseError(DBConsts::SFieldNameMissing);
    if (IndexOf(name) >= 0)
        DatabaseErrorFmt(DBConsts::SDuplicateFieldName, name);
    TFieldDef* def = AddFieldDef();
    def->SetName(name);
    def->SetDataType(dataType);
    def->SetSize(size);
    def->SetRequired(required);
    // Count() already includes the new item: the third definition gets number 3.
    def->SetFieldNo(Count());
    return def;
}

int TFieldDefs::IndexOf(const String& name) const
{
    for (int i = 0; i < Count(); ++i)
        if (AnsiSameText(Items(i)->Name(), name))
            return i;
    return -1;
}

TFieldDef* TFieldDefs::Find(const String& name) const
{
    int i = IndexOf(name);
    if (i < 0)
        DatabaseErrorFmt(DBConsts::SFieldNotFound, name);
    return Items(i);
}

void TFieldDefs::Update()
{
    if (updated_ || !dataSet_)
        return;
    dataSet_->BuildFieldDefs();
    // Set only after the build returns, so if it raises, the next Update tries again.
    updated_ = true;
}

TIndexDef::TIndexDef(TCollection* collection) : TCollectionItem(collection) {}

void TIndexDef::Publish(TPublisher& p)
{
    p.Property("Name", &TIndexDef::Name, &TIndexDef::SetName);
    p.Property("Fields", &TIndexDef::Fields, &TIndexDef::SetFields);
    p.Property("Expression", &TIndexDef::Expression, &TIndexDef::SetExpression);
    p.Property("Options", &TIndexDef::Options, &TIndexDef::SetOptions).Default(TIndexOptions());
}

// An index is either over fields or over an expression, never both.
void TIndexDef::SetFields(const String& value)
{
    fields_ = value;
    // An empty value leaves an existing expression and its ixExpression flag alone.
    if (!value.empty()) {
        expression_.clear();
        options_.Exclude(ixExpression);
    }
    Changed(false);
}

void TIndexDef::SetExpression(const String& value)
{
    expression_ = value;
    if (!value.empty()) {
        fields_.clear();
        options_.Include(ixExpression);
    } else
        options_.Exclude(ixExpression);
    Changed(false);
}

void TIndexDef::Assign(TPersistent* source)
{
    if (auto* s = dynamic_cast<TIndexDef*>(source)) {
        // Members are copied directly, so the setters' mutual clearing does not run and Changed is
        // called once.
        name_ = s->name_;
        fields_ = s->fields_;
        expression_ = s->expression_;
        options_ = s->options_;
        Changed(false);
        return;
    }
    TCollectionItem::Assign(source);
}

TIndexDefs::TIndexDefs(TDataSet* dataSet) : TCollection(TIndexDef::StaticClass(), dataSet), dataSet_(dataSet) {}

TIndexDef* TIndexDefs::Add(const String& name, const String& fields, TIndexOptions options)
{
    TIndexDef* def = AddIndexDef();
    def->SetName(name);
    // With ixExpression in the options, the fields argument carries the expression text.
    if (options.Contains(ixExpression))
        def->SetExpression(fields);
    else
        def->SetFields(fields);
    // Must come last: it replaces the whole set, including the ixExpression flag that the setters
    // above adjust.
    def->SetOptions(options);
    return def;
}

int TIndexDefs::IndexOf(const String& name) const
{
    for (int i = 0; i < Count(); ++i)
        if (AnsiSameText(Items(i)->Name(), name))
            return i;
    return -1;
}

TIndexDef* TIndexDefs::Find(const String& name) const
{
    int i = IndexOf(name);
    if (i < 0)
        DatabaseErrorFmt(DBConsts::SIndexNotFound, name);
    return Items(i);
}

void TIndexDefs::Update()
{
    if (updated_ || !dataSet_)
        return;
    dataSet_->UpdateIndexDefs();
    updated_ = true;
}
