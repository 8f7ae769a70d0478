#pragma once
// Field definitions (what a data set's storage holds, in storage order) and
// index definitions (the orders a data set can present its records in).
#include "DBTypes.h"
#include "classlib/core/Component.h"

class TDataSet;
class TField;

class TFieldDef : public TCollectionItem {
    XMLT_CLASS(TFieldDef, TCollectionItem)

    explicit TFieldDef(TCollection* collection);

    const String& Name() const { return name_; }
    void SetName(const String& value) { name_ = value; Changed(false); }
    TFieldType DataType() const { return dataType_; }
    void SetDataType(TFieldType value) { dataType_ = value; Changed(false); }
    int Size() const { return size_; }
    void SetSize(int value) { size_ = value; Changed(false); }
    bool Required() const { return required_; }
    void SetRequired(bool value) { required_ = value; Changed(false); }
    // Position of the field in storage, from 1.
    int FieldNo() const { return fieldNo_; }
    void SetFieldNo(int value) { fieldNo_ = value; }

    // The field class that serves this type (nil for types without one).
    TClass FieldClass() const;
    // A field of that class for the data set, owned by owner.
    TField* CreateField(TComponent* owner);

    void Assign(TPersistent* source) override;
    XMLT_PUBLISHED;

protected:
    String GetDisplayName() const override { return name_; }

private:
    String name_;
    TFieldType dataType_ = ftUnknown;
    int size_ = 0;
    bool required_ = false;
    int fieldNo_ = 0;
};

class TFieldDefs : public TCollection {
    XMLT_CLASS(TFieldDefs, TCollection)

    explicit TFieldDefs(TDataSet* dataSet);

    TDataSet* DataSet() const { return dataSet_; }
    TFieldDef* Items(int index) const { return static_cast<TFieldDef*>(TCollection::Items(index)); }
    TFieldDef* AddFieldDef() { return static_cast<TFieldDef*>(TCollection::Add()); }
    // Adds a definition numbered after the last one.
    TFieldDef* Add(const String& name, TFieldType dataType, int size = 0, bool required = false);
    // Any case; -1 when absent.
    int IndexOf(const String& name) const;
    TFieldDef* Find(const String& name) const; // raises "Field '%s' not found"
    bool Updated() const { return updated_; }
    void SetUpdated(bool value) { updated_ = value; }
    // Asks the data set to build the definitions when they are not current.
    void Update();

private:
    TDataSet* dataSet_;
    bool updated_ = false;
};

XMLT_ENUM(TIndexOption, ixPrimary, ixUnique, ixDescending, ixCaseInsensitive, ixExpression, ixNonMaintained)
XMLT_SET(TIndexOptions, TIndexOption)

class TIndexDef : public TCollectionItem {
    XMLT_CLASS(TIndexDef, TCollectionItem)

    explicit TIndexDef(TCollection* collection);

    const String& Name() const { return name_; }
    void SetName(const String& value) { name_ = value; Changed(false); }
    // ";"-separated field names; empty for an expression index.
    const String& Fields() const { return fields_; }
    void SetFields(const String& value);
    const String& Expression() const { return expression_; }
    void SetExpression(const String& value);
    TIndexOptions Options() const { return options_; }
    void SetOptions(TIndexOptions value) { options_ = value; Changed(false); }

    void Assign(TPersistent* source) override;
    XMLT_PUBLISHED;

protected:
    String GetDisplayName() const override { return name_; }

private:
    String name_;
    String fields_;
    String expression_;
    TIndexOptions options_;
};

class TIndexDefs : public TCollection {
    XMLT_CLASS(TIndexDefs, TCollection)

    explicit TIndexDefs(TDataSet* dataSet);

    TIndexDef* Items(int index) const { return static_cast<TIndexDef*>(TCollection::Items(index)); }
    TIndexDef* AddIndexDef() { return static_cast<TIndexDef*>(TCollection::Add()); }
    TIndexDef* Add(const String& name, const String& fields, TIndexOptions options);
    int IndexOf(const String& name) const;
    TIndexDef* Find(const String& name) const; // raises "Index '%s' not found"
    bool Updated() const { return updated_; }
    void SetUpdated(bool value) { updated_ = value; }
    // Asks the data set to describe its indexes when they are not current.
    void Update();

private:
    TDataSet* dataSet_;
    bool updated_ = false;
};
