#pragma once
// Field objects: one per column a data set shows. A field reads and writes
// its value through the data set in the field's native buffer format:
//
//   type                  bytes  native value
//   ftString              Size+1 text, zero-terminated
//   ftSmallint            2      signed 16-bit integer
//   ftWord                2      unsigned 16-bit integer
//   ftInteger, ftAutoInc  4      signed 32-bit integer
//   ftLargeint            8      signed 64-bit integer
//   ftFloat, ftCurrency   8      double (a currency field holds the amount)
//   ftBoolean             2      16-bit flag, 0 false, anything else true
//   ftDate                4      days, 1 January of year 1 being day 1
//   ftTime                4      milliseconds since midnight
//   ftDateTime            8      double: milliseconds since day 0 of ftDate
//   ftMemo, ftBlob        0      none: the data travel through a blob stream
//
// A data set answers "no value" (Null) by returning false from its field
// read; writing no buffer stores Null.
#include "DBTypes.h"
#include "classlib/core/Component.h"
#include "classlib/core/Currency.h"
#include "classlib/core/DateTime.h"
#include "classlib/core/Variant.h"

class TDataSet;
class TField;
class TStream;

using TFieldNotifyEvent = TMethod<void(TField* Sender)>;
using TFieldGetTextEvent = TMethod<void(TField* Sender, String& Text, bool DisplayText)>;
using TFieldSetTextEvent = TMethod<void(TField* Sender, const String& Text)>;

struct TTimeStamp {
    int Time; // milliseconds since midnight
    int Date; // days, 1 January of year 1 being 1
};
TTimeStamp DateTimeToTimeStamp(TDateTime value);
TDateTime TimeStampToDateTime(const TTimeStamp& value);
double TimeStampToMSecs(const TTimeStamp& value);
TTimeStamp MSecsToTimeStamp(double msecs);

class TField : public TComponent {
    XMLT_CLASS(TField, TComponent)

    explicit TField(TComponent* owner);
    ~TField() override;

    TDataSet* DataSet() const { return dataSet_; }
    // Moves the field into the data set's field list (nil: out of it);
    // the data set must be closed.
    void SetDataSet(TDataSet* value);

    const String& FieldName() const { return fieldName_; }
    void SetFieldName(const String& value);
    // Storage position from 1; 0 for calculated fields; set by the data set.
    int FieldNo() const { return fieldNo_; }
    void SetFieldNo(int value) { fieldNo_ = value; }
    // Position in the data set's field list.
    int Index() const;
    void SetIndex(int value);

    TFieldType DataType() const { return dataType_; }
    int Size() const { return size_; }
    virtual void SetSize(int value);
    // Bytes of the native buffer.
    virtual int DataSize() const { return 0; }

    TFieldKind FieldKind() const { return fieldKind_; }
    void SetFieldKind(TFieldKind value);
    bool Calculated() const { return fieldKind_ == fkCalculated; }
    void SetCalculated(bool value) { SetFieldKind(value ? fkCalculated : fkData); }
    bool Lookup() const { return fieldKind_ == fkLookup; }
    // A lookup field shows LookupResultField of the LookupDataSet record
    // whose LookupKeyFields equal this data set's KeyFields.
    TDataSet* LookupDataSet() const { return lookupDataSet_; }
    void SetLookupDataSet(TDataSet* value);
    const String& KeyFields() const { return keyFields_; }
    void SetKeyFields(const String& value) { keyFields_ = value; }
    const String& LookupKeyFields() const { return lookupKeyFields_; }
    void SetLookupKeyFields(const String& value) { lookupKeyFields_ = value; }
    const String& LookupResultField() const { return lookupResultField_; }
    void SetLookupResultField(const String& value) { lookupResultField_ = value; }
    bool Required() const { return required_; }
    void SetRequired(bool value) { required_ = value; }
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool value) { readOnly_ = value; }
    bool Visible() const { return visible_; }
    void SetVisible(bool value) { visible_ = value; }
    // Texts of this field are converted between ANSI and OEM by data sets
    // that store OEM text.
    bool Transliterate() const { return transliterate_; }
    void SetTransliterate(bool value) { transliterate_ = value; }
    String DisplayLabel() const { return displayLabel_.empty() ? fieldName_ : displayLabel_; }
    void SetDisplayLabel(const String& value) { displayLabel_ = value; }
    String DisplayName() const { return DisplayLabel(); }
    int DisplayWidth() const { return displayWidth_ > 0 ? displayWidth_ : DefaultDisplayWidth(); }
    void SetDisplayWidth(int value) { displayWidth_ = value; }
    bool IsDisplayLabelStored() const { return !displayLabel_.empty(); }
    bool IsDisplayWidthStored() const { return displayWidth_ > 0; }
    // Place of the has-value byte of a calculated field in the calculated area.
    int Offset() const { return offset_; }
    void SetOffset(int value) { offset_ = value; }

    bool CanModify() const;
    bool IsIndexField() const;
    virtual bool IsBlob() const { return false; }
    virtual bool IsNull() const;

    // Value accessors; the field classes convert, the base refuses with
    // "Cannot access field '%s' as type %s".
    String AsString() const { return GetAsString(); }
    void SetAsString(const String& value) { SetAsStringValue(value); }
    Integer AsInteger() const { return GetAsInteger(); }
    void SetAsInteger(Integer value) { SetAsIntegerValue(value); }
    Int64 AsLargeInt() const { return GetAsLargeInt(); }
    void SetAsLargeInt(Int64 value) { SetAsLargeIntValue(value); }
    double AsFloat() const { return GetAsFloat(); }
    void SetAsFloat(double value) { SetAsFloatValue(value); }
    Currency AsCurrency() const { return GetAsCurrency(); }
    void SetAsCurrency(const Currency& value) { SetAsCurrencyValue(value); }
    bool AsBoolean() const { return GetAsBoolean(); }
    void SetAsBoolean(bool value) { SetAsBooleanValue(value); }
    TDateTime AsDateTime() const { return GetAsDateTime(); }
    void SetAsDateTime(TDateTime value) { SetAsDateTimeValue(value); }
    // Null when the field has no value.
    Variant AsVariant() const { return GetAsVariant(); }
    void SetAsVariant(const Variant& value);
    Variant Value() const { return GetAsVariant(); }
    void SetValue(const Variant& value) { SetAsVariant(value); }
    // Edit text and display text, through OnGetText / OnSetText when set.
    String Text() const;
    void SetText(const String& value);
    String DisplayText() const;
    void Clear() { SetData(nullptr); }
    // The value before the current edit began, as the data set keeps it.
    Variant OldValue() const;

    // Native buffer access through the data set.
    bool GetData(void* buffer) const;
    void SetData(const void* buffer);
    // Runs OnValidate before the data set stores a new value; the event
    // reads the new value through the field.
    void Validate(const void* buffer);
    // Told by the data set after a value was stored.
    virtual void Change();

    TFieldNotifyEvent OnChange;
    TFieldNotifyEvent OnValidate;
    TFieldGetTextEvent OnGetText;
    TFieldSetTextEvent OnSetText;

    // A field is written inside its data set in form texts.
    bool HasParent() const override { return true; }
    TComponent* GetParentComponent() const override;
    void SetParentComponent(TComponent* value) override;

    XMLT_PUBLISHED;

protected:
    void SetDataType(TFieldType value) { dataType_ = value; }
    void Notification(TComponent* component, TOperation operation) override;
    [[noreturn]] void AccessError(const char* typeName) const;
    void CheckInactive() const;
    virtual int DefaultDisplayWidth() const { return 10; }

    virtual String GetAsString() const;
    virtual void SetAsStringValue(const String& value);
    virtual Integer GetAsInteger() const;
    virtual void SetAsIntegerValue(Integer value);
    virtual Int64 GetAsLargeInt() const { return GetAsInteger(); }
    virtual void SetAsLargeIntValue(Int64 value);
    virtual double GetAsFloat() const;
    virtual void SetAsFloatValue(double value);
    virtual Currency GetAsCurrency() const { return Currency(GetAsFloat()); }
    virtual void SetAsCurrencyValue(const Currency& value) { SetAsFloatValue(value.ToDouble()); }
    virtual bool GetAsBoolean() const;
    virtual void SetAsBooleanValue(bool value);
    virtual TDateTime GetAsDateTime() const;
    virtual void SetAsDateTimeValue(TDateTime value);
    virtual Variant GetAsVariant() const;
    virtual void SetVarValue(const Variant& value);
    // The text shown or edited; the default is AsString.
    virtual String GetText(bool displayText) const;

private:
    friend class TDataSet;
    TDataSet* dataSet_ = nullptr;
    String fieldName_;
    String displayLabel_;
    int fieldNo_ = 0;
    TFieldType dataType_ = ftUnknown;
    int size_ = 0;
    TFieldKind fieldKind_ = fkData;
    bool required_ = false;
    bool readOnly_ = false;
    bool visible_ = true;
    bool transliterate_ = false;
    int displayWidth_ = 0;
    int offset_ = 0;
    TDataSet* lookupDataSet_ = nullptr;
    String keyFields_;
    String lookupKeyFields_;
    String lookupResultField_;
    bool validating_ = false;
    const void* validateBuffer_ = nullptr;
};

class TStringField : public TField {
    XMLT_CLASS(TStringField, TField)

    explicit TStringField(TComponent* owner);
    int DataSize() const override { return Size() + 1; }
    // Reads the text; false when the field has no value.
    bool GetValue(String& value) const;

protected:
    int DefaultDisplayWidth() const override { return Size(); }
    String GetAsString() const override;
    void SetAsStringValue(const String& value) override;
    Integer GetAsInteger() const override;
    void SetAsIntegerValue(Integer value) override { SetAsStringValue(IntToStr(value)); }
    double GetAsFloat() const override;
    void SetAsFloatValue(double value) override;
    bool GetAsBoolean() const override;
    void SetAsBooleanValue(bool value) override { SetAsStringValue(value ? "T" : "F"); }
    TDateTime GetAsDateTime() const override;
    void SetAsDateTimeValue(TDateTime value) override;
    Variant GetAsVariant() const override;
};

// Integers of 16, 32 and 64 bits share the conversions; the buffer width and
// range follow the data type.
class TIntegerField : public TField {
    XMLT_CLASS(TIntegerField, TField)

    explicit TIntegerField(TComponent* owner);
    int DataSize() const override;
    bool GetValue(Int64& value) const;
    Int64 MinValue() const;
    Int64 MaxValue() const;

protected:
    String GetAsString() const override;
    void SetAsStringValue(const String& value) override;
    Integer GetAsInteger() const override;
    void SetAsIntegerValue(Integer value) override { SetAsLargeIntValue(value); }
    Int64 GetAsLargeInt() const override;
    void SetAsLargeIntValue(Int64 value) override;
    double GetAsFloat() const override;
    void SetAsFloatValue(double value) override;
    Variant GetAsVariant() const override;
    void SetVarValue(const Variant& value) override;
    [[noreturn]] void RangeError(Int64 value) const;
};

class TSmallintField : public TIntegerField {
    XMLT_CLASS(TSmallintField, TIntegerField)
    explicit TSmallintField(TComponent* owner);
};

class TWordField : public TIntegerField {
    XMLT_CLASS(TWordField, TIntegerField)
    explicit TWordField(TComponent* owner);
};

class TAutoIncField : public TIntegerField {
    XMLT_CLASS(TAutoIncField, TIntegerField)
    explicit TAutoIncField(TComponent* owner);
};

class TLargeintField : public TIntegerField {
    XMLT_CLASS(TLargeintField, TIntegerField)
    explicit TLargeintField(TComponent* owner);
};

class TFloatField : public TField {
    XMLT_CLASS(TFloatField, TField)

    explicit TFloatField(TComponent* owner);
    int DataSize() const override { return sizeof(double); }
    bool GetValue(double& value) const;
    // Shown as money in the user's currency format.
    bool IsCurrency() const { return currency_; }
    void SetCurrency(bool value) { currency_ = value; }
    // FormatFloat pattern of the display text; empty for the general format.
    const String& DisplayFormat() const { return displayFormat_; }
    void SetDisplayFormat(const String& value) { displayFormat_ = value; }
    int Precision() const { return precision_; }
    void SetPrecision(int value) { precision_ = value; }

    XMLT_PUBLISHED;

protected:
    String GetAsString() const override;
    void SetAsStringValue(const String& value) override;
    Integer GetAsInteger() const override;
    Int64 GetAsLargeInt() const override;
    double GetAsFloat() const override;
    void SetAsFloatValue(double value) override;
    void SetAsIntegerValue(Integer value) override { SetAsFloatValue(value); }
    void SetAsLargeIntValue(Int64 value) override { SetAsFloatValue(static_cast<double>(value)); }
    Variant GetAsVariant() const override;
    void SetVarValue(const Variant& value) override;
    String GetText(bool displayText) const override;

private:
    bool currency_ = false;
    String displayFormat_;
    int precision_ = 15;
};

class TCurrencyField : public TFloatField {
    XMLT_CLASS(TCurrencyField, TFloatField)
    explicit TCurrencyField(TComponent* owner);

protected:
    Variant GetAsVariant() const override;
};

class TBooleanField : public TField {
    XMLT_CLASS(TBooleanField, TField)

    explicit TBooleanField(TComponent* owner);
    int DataSize() const override { return sizeof(Word); }
    bool GetValue(bool& value) const;
    // "True;False" by default: the texts of true and false.
    const String& DisplayValues() const { return displayValues_; }
    void SetDisplayValues(const String& value);

    XMLT_PUBLISHED;

protected:
    String GetAsString() const override;
    void SetAsStringValue(const String& value) override;
    bool GetAsBoolean() const override;
    void SetAsBooleanValue(bool value) override;
    Integer GetAsInteger() const override { return GetAsBoolean() ? 1 : 0; }
    Variant GetAsVariant() const override;
    void SetVarValue(const Variant& value) override { SetAsBooleanValue(value.AsBoolean()); }

private:
    String displayValues_ = "True;False";
    String textTrue_ = "True";
    String textFalse_ = "False";
};

// Dates, times and both: ftDateTime by default, ftDate and ftTime below.
class TDateTimeField : public TField {
    XMLT_CLASS(TDateTimeField, TField)

    explicit TDateTimeField(TComponent* owner);
    int DataSize() const override;
    bool GetValue(TDateTime& value) const;
    // FormatDateTime pattern of the display text; empty for the locale's.
    const String& DisplayFormat() const { return displayFormat_; }
    void SetDisplayFormat(const String& value) { displayFormat_ = value; }

    XMLT_PUBLISHED;

protected:
    String GetAsString() const override { return GetText(false); }
    void SetAsStringValue(const String& value) override;
    TDateTime GetAsDateTime() const override;
    void SetAsDateTimeValue(TDateTime value) override;
    double GetAsFloat() const override { return GetAsDateTime(); }
    void SetAsFloatValue(double value) override { SetAsDateTimeValue(value); }
    Variant GetAsVariant() const override;
    void SetVarValue(const Variant& value) override { SetAsDateTimeValue(value.AsDate()); }
    String GetText(bool displayText) const override;

private:
    String displayFormat_;
};

class TDateField : public TDateTimeField {
    XMLT_CLASS(TDateField, TDateTimeField)
    explicit TDateField(TComponent* owner);
};

class TTimeField : public TDateTimeField {
    XMLT_CLASS(TTimeField, TDateTimeField)
    explicit TTimeField(TComponent* owner);
};

// Memo and binary data: read and written whole through the data set's blob
// stream.
class TBlobField : public TField {
    XMLT_CLASS(TBlobField, TField)

    explicit TBlobField(TComponent* owner);
    bool IsBlob() const override { return true; }
    TFieldType BlobType() const { return DataType(); }
    void SetBlobType(TFieldType value) { SetDataType(value); }
    void LoadFromStream(TStream* stream);
    void SaveToStream(TStream* stream) const;

    XMLT_PUBLISHED;

protected:
    String GetAsString() const override;
    void SetAsStringValue(const String& value) override;
    Variant GetAsVariant() const override;
    void SetVarValue(const Variant& value) override { SetAsStringValue(value.AsString()); }
    String GetText(bool displayText) const override;
};

class TMemoField : public TBlobField {
    XMLT_CLASS(TMemoField, TBlobField)
    explicit TMemoField(TComponent* owner);

protected:
    String GetText(bool displayText) const override;
};

// The fields of one data set in display order; the list does not own them
// (their owner does; a field leaving its data set leaves the list).
class TFields : public TObject {
public:
    explicit TFields(TDataSet* dataSet) : dataSet_(dataSet) {}
    ~TFields() override;

    TDataSet* DataSet() const { return dataSet_; }
    int Count() const { return static_cast<int>(list_.size()); }
    // Raises "Field index out of range".
    TField* Fields(int index) const;
    TField* operator[](int index) const { return Fields(index); }
    // Any case; nil when absent.
    TField* FindField(const String& fieldName) const;
    // Raises "Field '%s' not found".
    TField* FieldByName(const String& fieldName) const;
    // The field with that storage number (from 1); nil when absent.
    TField* FieldByNumber(int fieldNo) const;
    int IndexOf(const TField* field) const;
    void Add(TField* field);
    void Remove(TField* field);
    void Clear() { list_.clear(); }
    void SetFieldIndex(TField* field, int value);

private:
    TDataSet* dataSet_;
    std::vector<TField*> list_;
};

// The class that serves a field type by default (nil when none does).
TClass DefaultFieldClass(TFieldType type);
// Name of a field type as messages show it ("String", "Integer"...).
String FieldTypeName(TFieldType type);
