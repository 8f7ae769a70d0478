/*
 * Converts between the native bytes of a data set's columns and the types a program works with:
 * text, integers, floats, Booleans, dates and blobs. A typed setter checks and converts its value,
 * packs it into a buffer and passes it to SetData, which hands it to the data set; a typed getter
 * goes the other way through GetData, whose false result means null. Blobs bypass this path and
 * use streams opened by the data set. TField supplies the common rules and raises an access error
 * for conversions that a subclass does not override. A field and its data set's TFields list are
 * tied together in SetDataSet and parted there or in the destructor, and structural changes
 * require the data set to be inactive.
 */
#include "Fields.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "DBConsts.h"
#include "classlib/core/Rounding.h"
#include "DataSet.h"
#include "classlib/core/DateTime.h"
#include "classlib/core/Format.h"
#include "classlib/core/FormatSettings.h"
#include "classlib/core/Streams.h"
#include "classlib/core/Strings.h"
#include "classlib/core/Scoped.h"

// --- time stamps -------------------------------------------------------------

TTimeStamp DateTimeToTimeStamp(TDateTime value)
{
    // The day and the time of day are split toward zero, so the fraction counts away from day
    // zero: -1.25 becomes day DateDelta - 1 with 21,600,000 ms (six hours). TimeStampToDateTime
    // relies on the same convention.
    double whole = std::trunc(value);
    TTimeStamp ts;
    ts.Time = static_cast<int>(RoundHalfEven(std::fabs(value - whole) * MSecsPerDay));
    ts.Date = DateDelta + static_cast<int>(whole);
    // Rounding can yield a full day when the value lies within half a millisecond of midnight. The
    // carry moves the date by one, away from zero, so that Time stays below one day.
    if (ts.Time >= static_cast<int>(MSecsPerDay)) {
        ts.Time -= static_cast<int>(MSecsPerDay);
        ts.Date += value < 0 ? -1 : 1;
    }
    return ts;
}

TDateTime TimeStampToDateTime(const TTimeStamp& value)
{
    double days = value.Date - DateDelta;
    double frac = value.Time / static_cast<double>(MSecsPerDay);
    // Before day zero the time is subtracted, which undoes the split above: -1 day and six hours
    // give -1.25, not -0.75.
    return days < 0 ? days - frac : days + frac;
}

double TimeStampToMSecs(const TTimeStamp& value)
{
    return static_cast<double>(value.Date) * MSecsPerDay + value.Time;
}

TTimeStamp MSecsToTimeStamp(double msecs)
{
    TTimeStamp ts;
    // Floor keeps the remainder from going negative, even for a negative count; a fraction of a
    // millisecond is then cut off.
    ts.Date = static_cast<int>(std::floor(msecs / MSecsPerDay));
    ts.Time = static_cast<int>(msecs - static_cast<double>(ts.Date) * MSecsPerDay);
    return ts;
}

// --- field types -----------------------------------------------------------------

TClass DefaultFieldClass(TFieldType type)
{
    switch (type) {
    case ftString:
    case ftFixedChar:
        return TStringField::StaticClass();
    case ftSmallint:
        return TSmallintField::StaticClass();
    case ftInteger:
        return TIntegerField::StaticClass();
    case ftWord:
        return TWordField::StaticClass();
    case ftAutoInc:
        return TAutoIncField::StaticClass();
    case ftLargeint:
        return TLargeintField::StaticClass();
    case ftBoolean:
        return TBooleanField::StaticClass();
    case ftFloat:
        return TFloatField::StaticClass();
    case ftCurrency:
        return TCurrencyField::StaticClass();
    case ftDate:
        return TDateField::StaticClass();
    case ftTime:
        return TTimeField::StaticClass();
    case ftDateTime:
        return TDateTimeField::StaticClass();
    case ftBlob:
    case ftGraphic:
    case ftTypedBinary:
        return TBlobField::StaticClass();
    case ftMemo:
    case ftFmtMemo:
        return TMemoField::StaticClass();
    // A null class tells the caller that no field can be made for the type; TFieldDef::CreateField
    // turns it into an error.
    default:
        return nullptr;
    }
}

String FieldTypeName(TFieldType type)
{
    const TTypeInfo* info = GetTypeInfo(static_cast<const TFieldType*>(nullptr));
    // The enumerator's ordinal indexes the name table, and substr drops the two-letter prefix:
    // ftString gives "String".
    return info->EnumNames[static_cast<std::size_t>(type)].substr(2);
}

// --- TField ----------------------------------------------------------------------

TField::TField(TComponent* owner) : TComponent(owner) {}

TField::~TField()
{
    // Leaves the list directly instead of through SetDataSet, so the inactive check, which may
    // raise, does not run during destruction.
    if (dataSet_)
        dataSet_->Fields()->Remove(this);
}

void TField::Publish(TPublisher& p)
{
    p.Property("FieldName", &TField::FieldName, &TField::SetFieldName);
    p.Property("DisplayLabel", &TField::DisplayLabel, &TField::SetDisplayLabel).Stored(&TField::IsDisplayLabelStored);
    p.Property("DisplayWidth", &TField::DisplayWidth, &TField::SetDisplayWidth).Stored(&TField::IsDisplayWidthStored);
    p.Property("FieldKind", &TField::FieldKind, &TField::SetFieldKind).Default(fkData);
    // Not stored, because the position follows from the order of the field list.
    p.Property("Index", &TField::Index, &TField::SetIndex).Stored(false);
    p.Property("ReadOnly", &TField::ReadOnly, &TField::SetReadOnly).Default(false);
    p.Property("Required", &TField::Required, &TField::SetRequired).Default(false);
    p.Property("Size", &TField::Size, &TField::SetSize).Default(0);
    p.Property("Visible", &TField::Visible, &TField::SetVisible).Default(true);
    p.Property("LookupDataSet", &TField::LookupDataSet, &TField::SetLookupDataSet);
    p.Property("KeyFields", &TField::KeyFields, &TField::SetKeyFields);
    p.Property("LookupKeyFields", &TField::LookupKeyFields, &TField::SetLookupKeyFields);
    p.Property("LookupResultField", &TField::LookupResultField, &TField::SetLookupResultField);
    p.Property("Transliterate", &TField::Transliterate, &TField::SetTransliterate);
    p.Property("OnChange", &TField::OnChange);
    p.Property("OnGetText", &TField::OnGetText);
    p.Property("OnSetText", &TField::OnSetText);
    p.Property("OnValidate", &TField::OnValidate);
}

void TField::CheckInactive() const
{
    if (dataSet_)
        dataSet_->CheckInactive();
}

void TField::SetDataSet(TDataSet* value)
{
    if (value == dataSet_)
        return;
    // The old and the new data set must both be inactive, and the name must be free in the new
    // one. All checks come before the first change, so a refused move leaves the field where it
    // was. A field without a name skips the duplicate test; SetFieldName makes it later.
    CheckInactive();
    if (value) {
        value->CheckInactive();
        if (!fieldName_.empty() && value->FindField(fieldName_))
            DatabaseErrorFmt(DBConsts::SDuplicateFieldName, fieldName_);
    }
    if (dataSet_)
        dataSet_->Fields()->Remove(this);
    dataSet_ = value;
    if (dataSet_)
        dataSet_->Fields()->Add(this);
}

void TField::SetLookupDataSet(TDataSet* value)
{
    if (value == lookupDataSet_)
        return;
    // A field may not look up values in the data set it belongs to.
    if (value && value == dataSet_)
        DatabaseError(DBConsts::SCircularDataLink);
    if (lookupDataSet_)
        lookupDataSet_->RemoveFreeNotification(this);
    lookupDataSet_ = value;
    // Registers for the notice that Notification waits for; without it lookupDataSet_ would dangle
    // once that data set is destroyed.
    if (lookupDataSet_)
        lookupDataSet_->FreeNotification(this);
}

void TField::Notification(TComponent* component, TOperation operation)
{
    TComponent::Notification(component, operation);
    if (operation == opRemove && component == lookupDataSet_)
        lookupDataSet_ = nullptr;
}

void TField::SetFieldName(const String& value)
{
    // A change of case only is let through without a search, because the search ignores case and
    // would find this very field.
    if (dataSet_ && !AnsiSameText(value, fieldName_) && dataSet_->FindField(value))
        DatabaseErrorFmt(DBConsts::SDuplicateFieldName, value);
    fieldName_ = value;
}

int TField::Index() const
{
    return dataSet_ ? dataSet_->Fields()->IndexOf(this) : -1;
}

void TField::SetIndex(int value)
{
    if (dataSet_)
        dataSet_->Fields()->SetFieldIndex(this, value);
}

void TField::SetSize(int value)
{
    CheckInactive();
    size_ = value;
}

void TField::SetFieldKind(TFieldKind value)
{
    if (value == fieldKind_)
        return;
    // Setting the kind it already has returns earlier and so works on an open data set too; a real
    // change does not.
    CheckInactive();
    fieldKind_ = value;
}

TComponent* TField::GetParentComponent() const
{
    return dataSet_;
}

void TField::SetParentComponent(TComponent* value)
{
    // While loading, a null parent is ignored. At other times null, or a parent that is not a data
    // set, detaches the field.
    if (ComponentState().Contains(csLoading) && !value)
        return;
    SetDataSet(dynamic_cast<TDataSet*>(value));
}

bool TField::CanModify() const
{
    if (readOnly_ || !dataSet_)
        return false;
    // Values of these kinds are derived rather than entered, so they stay read-only even when the
    // data set can be modified.
    if (fieldKind_ == fkCalculated || fieldKind_ == fkLookup)
        return false;
    return dataSet_->CanModify();
}

bool TField::IsIndexField() const
{
    return dataSet_ && fieldKind_ == fkData && dataSet_->IsIndexField(const_cast<TField*>(this));
}

// Fills buffer with the native value and returns false for null. A null buffer asks only whether
// there is a value, which is how IsNull uses it. The buffer must hold DataSize() bytes.
bool TField::GetData(void* buffer) const
{
    if (!dataSet_)
        DatabaseErrorFmt(DBConsts::SDataSetMissing, DisplayName());
    // While OnValidate runs, the field reads the value about to be stored.
    if (validating_) {
        if (buffer && validateBuffer_ && DataSize() > 0)
            std::memcpy(buffer, validateBuffer_, static_cast<std::size_t>(DataSize()));
        // A null pending buffer means that the field is about to be set to null.
        return validateBuffer_ != nullptr;
    }
    return dataSet_->ReadFieldValue(const_cast<TField*>(this), buffer);
}

void TField::SetData(const void* buffer)
{
    if (!dataSet_)
        DatabaseErrorFmt(DBConsts::SDataSetMissing, DisplayName());
    dataSet_->WriteFieldValue(this, buffer);
}

void TField::Validate(const void* buffer)
{
    if (!OnValidate)
        return;
    validating_ = true;
    validateBuffer_ = buffer;
    // Resets the flag even when OnValidate raises to reject the value; otherwise later reads would
    // go on using the caller's buffer, which may be gone. The pointer itself need not be cleared,
    // as GetData looks at it only while the flag is set.
    TScopeExit cleanup([&] { validating_ = false; });
    OnValidate(this);
}

void TField::Change()
{
    if (OnChange)
        OnChange(this);
}

bool TField::IsNull() const
{
    return !GetData(nullptr);
}

void TField::AccessError(const char* typeName) const
{
    // Always throws, which is why the value-returning accessors below can end with a call to it.
    throw EDatabaseError(Format(DBConsts::SFieldAccessError, DisplayName(), String(typeName)));
}

String TField::GetAsString() const
{
    AccessError("String");
}

void TField::SetAsStringValue(const String&)
{
    AccessError("String");
}

Integer TField::GetAsInteger() const
{
    AccessError("Integer");
}

void TField::SetAsIntegerValue(Integer)
{
    AccessError("Integer");
}

void TField::SetAsLargeIntValue(Int64 value)
{
    // Fields without their own 64-bit setter go through the Integer one, so the value must fit
    // first: 2147483648 raises instead of wrapping.
    if (value < std::numeric_limits<Integer>::min() || value > std::numeric_limits<Integer>::max())
        AccessError("LargeInt");
    SetAsIntegerValue(static_cast<Integer>(value));
}

double TField::GetAsFloat() const
{
    AccessError("Float");
}

void TField::SetAsFloatValue(double)
{
    AccessError("Float");
}

bool TField::GetAsBoolean() const
{
    AccessError("Boolean");
}

void TField::SetAsBooleanValue(bool)
{
    AccessError("Boolean");
}

TDateTime TField::GetAsDateTime() const
{
    AccessError("DateTime");
}

void TField::SetAsDateTimeValue(TDateTime)
{
    AccessError("DateTime");
}

Variant TField::GetAsVariant() const
{
    AccessError("Variant");
}

void TField::SetVarValue(const Variant& value)
{
    // The general route is through text; subclasses override it to take numbers without a detour.
    SetAsString(value.AsString());
}

void TField::SetAsVariant(const Variant& value)
{
    // Both null and empty variants clear the field, so SetVarValue sees neither from here.
    if (value.IsNull() || value.IsEmpty())
        Clear();
    else
        SetVarValue(value);
}

String TField::GetText(bool) const
{
    return GetAsString();
}

String TField::Text() const
{
    String text;
    // A handler replaces the standard text completely, and its last argument tells display (true)
    // from editing (false). GetText is not called in that case.
    if (OnGetText)
        OnGetText(const_cast<TField*>(this), text, false);
    else
        text = GetText(false);
    return text;
}

String TField::DisplayText() const
{
    String text;
    if (OnGetText)
        OnGetText(const_cast<TField*>(this), text, true);
    else
        text = GetText(true);
    return text;
}

Variant TField::OldValue() const
{
    if (!dataSet_)
        DatabaseErrorFmt(DBConsts::SDataSetMissing, DisplayName());
    // Switches the data set to the state in which reads deliver the old value, so the ordinary
    // GetAsVariant can be reused. The scope guard restores the previous state even if the read
    // raises.
    TDataSetState saved = dataSet_->SetTempState(dsOldValue);
    Variant result;
    TScopeExit cleanup([&] { dataSet_->RestoreState(saved); });
    result = GetAsVariant();
    return result;
}

void TField::SetText(const String& value)
{
    if (OnSetText)
        OnSetText(this, value);
    else
        SetAsString(value);
}

// --- TStringField ------------------------------------------------------------------

TStringField::TStringField(TComponent* owner) : TField(owner)
{
    SetDataType(ftString);
    // The default width, in force until a field definition or the program sets another.
    SetSize(20);
    SetTransliterate(true);
}

namespace {

// The native buffer of a string field: on the stack for the usual widths.
class TextBuffer {
public:
    explicit TextBuffer(int size)
    {
        const std::size_t n = static_cast<std::size_t>(size);
        // Sizes up to 256 bytes use the array inside the object; larger ones go to the heap and
        // are freed with the object.
        if (n > sizeof small_) {
            large_.reset(new char[n]);
            data_ = large_.get();
        }
        // Zero filling matters for writes: a text shorter than the field is stored with zero bytes
        // after it, and GetValue finds its end by the first of them.
        std::memset(data_, 0, n);
    }
    char* Data() { return data_; }

private:
    char small_[256];
    std::unique_ptr<char[]> large_;
    char* data_ = small_;
};

} // namespace

bool TStringField::GetValue(String& value) const
{
    TextBuffer buf(DataSize());
    if (!GetData(buf.Data()))
        return false;
    // A data set storing texts in another code page converts them here.
    if (Transliterate())
        DataSet()->TranslateText(buf.Data(), buf.Data(), false);
    // The text ends at the first zero byte, or at Size() bytes when it fills the whole field.
    value.assign(buf.Data(), strnlen(buf.Data(), static_cast<std::size_t>(Size())));
    return true;
}

String TStringField::GetAsString() const
{
    String s;
    // Null and empty text look alike here; GetAsVariant keeps them apart.
    return GetValue(s) ? s : String();
}

void TStringField::SetAsStringValue(const String& value)
{
    TextBuffer buf(DataSize());
    // Text beyond Size() bytes is cut without an error: "abcdef" in a field of size 3 is stored as
    // "abc".
    std::memcpy(buf.Data(), value.data(), std::min(value.size(), static_cast<std::size_t>(Size())));
    // The conversion runs in place, with true for the way into the data set and false in GetValue
    // for the way out.
    if (Transliterate())
        DataSet()->TranslateText(buf.Data(), buf.Data(), true);
    SetData(buf.Data());
}

Integer TStringField::GetAsInteger() const
{
    String s = Trim(GetAsString());
    Integer v;
    if (!TryStrToInt(s, v))
        throw EDatabaseError(Format(DBConsts::SInvalidIntegerValue, s, DisplayName()));
    return v;
}

double TStringField::GetAsFloat() const
{
    String s = Trim(GetAsString());
    double v;
    if (!TryStrToFloat(s, v))
        throw EDatabaseError(Format(DBConsts::SInvalidFloatValue, s, DisplayName()));
    return v;
}

void TStringField::SetAsFloatValue(double value)
{
    SetAsStringValue(FloatToStr(value));
}

bool TStringField::GetAsBoolean() const
{
    String s = GetAsString();
    if (s.empty())
        return false;
    // Only the first character counts, in either case: "yes" and "T" are true, while "1" and "
    // true" with its leading space are false.
    char c = static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
    return c == 'T' || c == 'Y';
}

TDateTime TStringField::GetAsDateTime() const
{
    return StrToDateTime(GetAsString());
}

void TStringField::SetAsDateTimeValue(TDateTime value)
{
    SetAsStringValue(DateTimeToStr(value));
}

Variant TStringField::GetAsVariant() const
{
    String s;
    return GetValue(s) ? Variant(s) : Variant::Null();
}

// --- integers ----------------------------------------------------------------------

TIntegerField::TIntegerField(TComponent* owner) : TField(owner)
{
    SetDataType(ftInteger);
}

TSmallintField::TSmallintField(TComponent* owner) : TIntegerField(owner)
{
    SetDataType(ftSmallint);
}

TWordField::TWordField(TComponent* owner) : TIntegerField(owner)
{
    SetDataType(ftWord);
}

TAutoIncField::TAutoIncField(TComponent* owner) : TIntegerField(owner)
{
    SetDataType(ftAutoInc);
}

TLargeintField::TLargeintField(TComponent* owner) : TIntegerField(owner)
{
    SetDataType(ftLargeint);
}

// One class serves all the integer types. The data type set by each subclass's constructor selects
// the storage width here and the limits below, and GetValue and SetAsLargeIntValue must agree with
// that choice.
int TIntegerField::DataSize() const
{
    switch (DataType()) {
    case ftSmallint:
    case ftWord:
        return 2;
    case ftLargeint:
        return 8;
    default:
        return 4;
    }
}

Int64 TIntegerField::MinValue() const
{
    switch (DataType()) {
    case ftSmallint:
        return std::numeric_limits<std::int16_t>::min();
    case ftWord:
        return 0;
    case ftLargeint:
        return std::numeric_limits<Int64>::min();
    default:
        return std::numeric_limits<Integer>::min();
    }
}

Int64 TIntegerField::MaxValue() const
{
    switch (DataType()) {
    case ftSmallint:
        return std::numeric_limits<std::int16_t>::max();
    case ftWord:
        return std::numeric_limits<Word>::max();
    case ftLargeint:
        return std::numeric_limits<Int64>::max();
    default:
        return std::numeric_limits<Integer>::max();
    }
}

// Widens the stored bytes to 64 bits by data type. The same two bytes FF FF read as -1 in a
// smallint field and as 65535 in a word field. For null, value is left untouched.
bool TIntegerField::GetValue(Int64& value) const
{
    alignas(8) unsigned char buf[8] = {};
    if (!GetData(buf))
        return false;
    switch (DataType()) {
    case ftSmallint: {
        std::int16_t v;
        std::memcpy(&v, buf, sizeof v);
        value = v;
        break;
    }
    case ftWord: {
        Word v;
        std::memcpy(&v, buf, sizeof v);
        value = v;
        break;
    }
    case ftLargeint:
        std::memcpy(&value, buf, sizeof value);
        break;
    default: {
        Integer v;
        std::memcpy(&v, buf, sizeof v);
        value = v;
        break;
    }
    }
    return true;
}

void TIntegerField::RangeError(Int64 value) const
{
    throw EDatabaseError(Format(DBConsts::SFieldRangeError, IntToStr(value), DisplayName(), IntToStr(MinValue()),
                                IntToStr(MaxValue())));
}

void TIntegerField::SetAsLargeIntValue(Int64 value)
{
    // Checked before narrowing, so the casts below lose nothing.
    if (value < MinValue() || value > MaxValue())
        RangeError(value);
    alignas(8) unsigned char buf[8] = {};
    switch (DataSize()) {
    case 2: {
        // Serves word fields as well: 65535 becomes -1 here, but its bytes are FF FF, which
        // GetValue reads back as 65535.
        auto v = static_cast<std::int16_t>(value);
        std::memcpy(buf, &v, sizeof v);
        break;
    }
    case 8:
        std::memcpy(buf, &value, sizeof value);
        break;
    default: {
        auto v = static_cast<Integer>(value);
        std::memcpy(buf, &v, sizeof v);
        break;
    }
    }
    SetData(buf);
}

Int64 TIntegerField::GetAsLargeInt() const
{
    Int64 v = 0;
    // Null reads as 0; callers that must tell the two apart use IsNull or GetAsVariant.
    return GetValue(v) ? v : 0;
}

Integer TIntegerField::GetAsInteger() const
{
    Int64 v = GetAsLargeInt();
    // Only a large integer field can hold a value that fails this test.
    if (v < std::numeric_limits<Integer>::min() || v > std::numeric_limits<Integer>::max())
        AccessError("Integer");
    return static_cast<Integer>(v);
}

String TIntegerField::GetAsString() const
{
    Int64 v;
    return GetValue(v) ? IntToStr(v) : String();
}

void TIntegerField::SetAsStringValue(const String& value)
{
    String s = Trim(value);
    // Blank text means null, not zero.
    if (s.empty()) {
        Clear();
        return;
    }
    Int64 v;
    // Parsed as 64 bits whatever the field's width, so 40000 in a smallint field gets the range
    // error with its limits rather than "not an integer".
    if (!TryStrToInt64(s, v))
        throw EDatabaseError(Format(DBConsts::SInvalidIntegerValue, value, DisplayName()));
    SetAsLargeIntValue(v);
}

double TIntegerField::GetAsFloat() const
{
    return static_cast<double>(GetAsLargeInt());
}

void TIntegerField::SetAsFloatValue(double value)
{
    // Ties go to the even neighbour: 2.5 is stored as 2 and 3.5 as 4.
    double r = RoundHalfEven(value);
    // The condition is negated so that NaN, for which both comparisons are false, is refused as
    // well.
    if (!(r >= static_cast<double>(MinValue()) && r <= static_cast<double>(MaxValue())))
        throw EDatabaseError(Format(DBConsts::SFieldRangeError, FloatToStr(value), DisplayName(),
                                    IntToStr(MinValue()), IntToStr(MaxValue())));
    SetAsLargeIntValue(static_cast<Int64>(r));
}

Variant TIntegerField::GetAsVariant() const
{
    Int64 v;
    if (!GetValue(v))
        return Variant::Null();
    switch (DataType()) {
    // The variant keeps the width of the field's type instead of widening every value to 64 bits.
    case ftSmallint:
        return Variant::FromInteger(v, varSmallint);
    case ftWord:
        return Variant::FromInteger(v, varWord);
    case ftLargeint:
        return Variant(static_cast<long long>(v));
    default:
        return Variant(static_cast<int>(v));
    }
}

void TIntegerField::SetVarValue(const Variant& value)
{
    // Strings take the text route, so a blank one clears the field and a malformed one gets the
    // field's own error.
    if (value.IsString())
        SetAsStringValue(value.AsString());
    else
        SetAsLargeIntValue(value.AsInt64());
}

// --- floats and money ----------------------------------------------------------------

TFloatField::TFloatField(TComponent* owner) : TField(owner)
{
    SetDataType(ftFloat);
}

TCurrencyField::TCurrencyField(TComponent* owner) : TFloatField(owner)
{
    SetDataType(ftCurrency);
    SetCurrency(true);
}

void TFloatField::Publish(TPublisher& p)
{
    p.Property("Currency", &TFloatField::IsCurrency, &TFloatField::SetCurrency);
    p.Property("DisplayFormat", &TFloatField::DisplayFormat, &TFloatField::SetDisplayFormat);
    p.Property("Precision", &TFloatField::Precision, &TFloatField::SetPrecision).Default(15);
}

bool TFloatField::GetValue(double& value) const
{
    // Read into a local first, so the caller's variable stays unchanged when the field is null.
    double v = 0;
    if (!GetData(&v))
        return false;
    value = v;
    return true;
}

String TFloatField::GetAsString() const
{
    double v;
    // Uses precision_ as the number of digits and ignores the currency setting; currency signs
    // appear only in GetText for display.
    return GetValue(v) ? FloatToStrF(v, ffGeneral, precision_, 0) : String();
}

void TFloatField::SetAsStringValue(const String& value)
{
    String s = Trim(value);
    if (s.empty()) {
        Clear();
        return;
    }
    double v;
    if (!TryStrToFloat(s, v))
        throw EDatabaseError(Format(DBConsts::SInvalidFloatValue, value, DisplayName()));
    SetAsFloatValue(v);
}

double TFloatField::GetAsFloat() const
{
    double v = 0;
    return GetValue(v) ? v : 0.0;
}

Integer TFloatField::GetAsInteger() const
{
    double v = RoundHalfEven(GetAsFloat());
    // Written as a negation so that NaN raises the access error instead of reaching the cast.
    if (!(v >= std::numeric_limits<Integer>::min() && v <= std::numeric_limits<Integer>::max()))
        AccessError("Integer");
    return static_cast<Integer>(v);
}

Int64 TFloatField::GetAsLargeInt() const
{
    return static_cast<Int64>(RoundHalfEven(GetAsFloat()));
}

void TFloatField::SetAsFloatValue(double value)
{
    SetData(&value);
}

Variant TFloatField::GetAsVariant() const
{
    double v;
    return GetValue(v) ? Variant(v) : Variant::Null();
}

void TFloatField::SetVarValue(const Variant& value)
{
    if (value.IsString())
        SetAsStringValue(value.AsString());
    else
        SetAsFloatValue(value.AsDouble());
}

// For display, an explicit format wins over the currency style, and general notation is the
// fallback. For editing, general notation is used throughout, so the user does not have to type
// around a currency sign or a display format.
String TFloatField::GetText(bool displayText) const
{
    double v;
    if (!GetValue(v))
        return String();
    if (displayText && !displayFormat_.empty())
        return FormatFloat(displayFormat_, v);
    if (displayText && currency_)
        return FloatToStrF(v, ffCurrency, precision_, FormatSettings.CurrencyDecimals);
    return FloatToStrF(v, ffGeneral, precision_, 0);
}

Variant TCurrencyField::GetAsVariant() const
{
    double v;
    // Overrides the float version only to give the variant the Currency type; storage stays a
    // double.
    return GetValue(v) ? Variant(Currency(v)) : Variant::Null();
}

// --- Booleans ----------------------------------------------------------------------

TBooleanField::TBooleanField(TComponent* owner) : TField(owner)
{
    SetDataType(ftBoolean);
}

void TBooleanField::Publish(TPublisher& p)
{
    p.Property("DisplayValues", &TBooleanField::DisplayValues, &TBooleanField::SetDisplayValues);
}

void TBooleanField::SetDisplayValues(const String& value)
{
    displayValues_ = value;
    // "Yes;No" gives "Yes" for true and "No" for false. Only the first semicolon separates, so
    // "A;B;C" makes the false text "B;C". Without one, the whole string is the true text and false
    // shows as empty.
    std::size_t semi = value.find(';');
    if (semi == String::npos) {
        textTrue_ = value;
        textFalse_.clear();
    } else {
        textTrue_ = value.substr(0, semi);
        textFalse_ = value.substr(semi + 1);
    }
}

bool TBooleanField::GetValue(bool& value) const
{
    Word w = 0;
    if (!GetData(&w))
        return false;
    // Any non-zero word counts as true, not just the 0xFFFF that SetAsBooleanValue writes.
    value = w != 0;
    return true;
}

bool TBooleanField::GetAsBoolean() const
{
    bool v = false;
    // Null reads as false.
    return GetValue(v) && v;
}

void TBooleanField::SetAsBooleanValue(bool value)
{
    // The flag is stored as the 16-bit true of the platform: all bits set.
    Word w = value ? 0xFFFF : 0;
    SetData(&w);
}

String TBooleanField::GetAsString() const
{
    bool v;
    if (!GetValue(v))
        return String();
    return v ? textTrue_ : textFalse_;
}

// A text matches when it is the start of one of the two display texts.
void TBooleanField::SetAsStringValue(const String& value)
{
    // Must come before the prefix test, since an empty text is a prefix of everything.
    if (value.empty()) {
        Clear();
        return;
    }
    auto starts = [&](const String& text) {
        // Case is ignored, and an empty display text matches nothing; with "Yes;No", "y" sets true
        // and "NO" sets false.
        return !text.empty() && value.size() <= text.size() && AnsiSameText(text.substr(0, value.size()), value);
    };
    // The false text is tried first, so it wins when both begin alike: with "On;Off", "o" sets
    // false.
    if (starts(textFalse_))
        SetAsBooleanValue(false);
    else if (starts(textTrue_))
        SetAsBooleanValue(true);
    else
        throw EDatabaseError(Format(DBConsts::SInvalidBoolValue, value, DisplayName()));
}

Variant TBooleanField::GetAsVariant() const
{
    bool v;
    return GetValue(v) ? Variant(v) : Variant::Null();
}

// --- dates and times ---------------------------------------------------------------

TDateTimeField::TDateTimeField(TComponent* owner) : TField(owner)
{
    SetDataType(ftDateTime);
}

TDateField::TDateField(TComponent* owner) : TDateTimeField(owner)
{
    SetDataType(ftDate);
}

TTimeField::TTimeField(TComponent* owner) : TDateTimeField(owner)
{
    SetDataType(ftTime);
}

void TDateTimeField::Publish(TPublisher& p)
{
    p.Property("DisplayFormat", &TDateTimeField::DisplayFormat, &TDateTimeField::SetDisplayFormat);
}

int TDateTimeField::DataSize() const
{
    // A combined value is a double counting milliseconds; a date alone is a 32-bit day number and
    // a time alone a 32-bit count of milliseconds since midnight.
    return DataType() == ftDateTime ? 8 : 4;
}

bool TDateTimeField::GetValue(TDateTime& value) const
{
    alignas(8) unsigned char buf[8] = {};
    if (!GetData(buf))
        return false;
    TTimeStamp ts{0, 0};
    switch (DataType()) {
    case ftDate:
        std::memcpy(&ts.Date, buf, 4);
        break;
    case ftTime:
        std::memcpy(&ts.Time, buf, 4);
        // DateDelta stands for day zero, so only the fraction remains: 21,600,000 ms reads as
        // 0.25, six in the morning.
        ts.Date = DateDelta;
        break;
    default: {
        double ms;
        std::memcpy(&ms, buf, sizeof ms);
        // The count includes the days up to DateDelta; TimeStampToDateTime takes that offset off
        // again below.
        ts = MSecsToTimeStamp(ms);
        break;
    }
    }
    value = TimeStampToDateTime(ts);
    return true;
}

TDateTime TDateTimeField::GetAsDateTime() const
{
    TDateTime v = 0;
    // Null reads as 0.0, the same as day zero at midnight; GetAsVariant tells them apart.
    return GetValue(v) ? v : 0.0;
}

void TDateTimeField::SetAsDateTimeValue(TDateTime value)
{
    TTimeStamp ts = DateTimeToTimeStamp(value);
    alignas(8) unsigned char buf[8] = {};
    // Each type keeps only its own part. Storing 45000.75 in a date field drops the 18 hours and
    // reads back as 45000; in a time field the day is dropped and it reads back as 0.75.
    switch (DataType()) {
    case ftDate:
        std::memcpy(buf, &ts.Date, 4);
        break;
    case ftTime:
        std::memcpy(buf, &ts.Time, 4);
        break;
    default: {
        double ms = TimeStampToMSecs(ts);
        std::memcpy(buf, &ms, sizeof ms);
        break;
    }
    }
    SetData(buf);
}

void TDateTimeField::SetAsStringValue(const String& value)
{
    String s = Trim(value);
    if (s.empty()) {
        Clear();
        return;
    }
    TDateTime v;
    // The parser follows the field type, and the error below names the same kind of value.
    bool ok = DataType() == ftDate ? TryStrToDate(s, v) : DataType() == ftTime ? TryStrToTime(s, v)
                                                                             : TryStrToDateTime(s, v);
    if (!ok)
        throw EConvertError(Format(DataType() == ftTime ? SysConst::SInvalidTime
                                   : DataType() == ftDate ? SysConst::SInvalidDate
                                                          : SysConst::SInvalidDateTime,
                                   value));
    SetAsDateTimeValue(v);
}

Variant TDateTimeField::GetAsVariant() const
{
    TDateTime v;
    return GetValue(v) ? Variant::FromDate(v) : Variant::Null();
}

String TDateTimeField::GetText(bool displayText) const
{
    TDateTime v;
    if (!GetValue(v))
        return String();
    // The display format applies to display only; editing uses the standard text for the type,
    // which matches the parser chosen in SetAsStringValue.
    if (displayText && !displayFormat_.empty())
        return FormatDateTime(displayFormat_, v);
    switch (DataType()) {
    case ftDate:
        return DateToStr(v);
    case ftTime:
        return TimeToStr(v);
    default:
        return DateTimeToStr(v);
    }
}

// --- blobs -------------------------------------------------------------------------

TBlobField::TBlobField(TComponent* owner) : TField(owner)
{
    SetDataType(ftBlob);
}

TMemoField::TMemoField(TComponent* owner) : TBlobField(owner)
{
    SetDataType(ftMemo);
    SetTransliterate(true);
}

void TBlobField::Publish(TPublisher& p)
{
    p.Property("BlobType", &TBlobField::BlobType, &TBlobField::SetBlobType).Default(ftBlob);
}

// The common entry to blob data: raises when the field has no data set or when the data set
// returns no stream. The caller owns the result, and the stream closes when that pointer goes out
// of scope.
static std::unique_ptr<TStream> OpenBlob(const TBlobField* field, TBlobStreamMode mode)
{
    if (!field->DataSet())
        DatabaseErrorFmt(DBConsts::SDataSetMissing, field->DisplayName());
    std::unique_ptr<TStream> s(field->DataSet()->CreateBlobStream(const_cast<TBlobField*>(field), mode));
    if (!s)
        throw EDatabaseError(Format(DBConsts::SFieldAccessError, field->DisplayName(), String("Blob")));
    return s;
}

String TBlobField::GetAsString() const
{
    std::unique_ptr<TStream> s = OpenBlob(this, bmRead);
    String text(static_cast<std::size_t>(s->Size()), '\0');
    // Shrinks the text to the bytes actually read, in case the stream delivers fewer than its
    // size.
    if (!text.empty())
        text.resize(static_cast<std::size_t>(s->Read(text.data(), static_cast<Int64>(text.size()))));
    return text;
}

void TBlobField::SetAsStringValue(const String& value)
{
    // The stream is opened for writing even for an empty value; only the write itself is skipped.
    std::unique_ptr<TStream> s = OpenBlob(this, bmWrite);
    if (!value.empty())
        s->WriteBuffer(value.data(), static_cast<Int64>(value.size()));
}

void TBlobField::LoadFromStream(TStream* stream)
{
    std::unique_ptr<TStream> s = OpenBlob(this, bmWrite);
    s->CopyFrom(stream, 0);
}

void TBlobField::SaveToStream(TStream* stream) const
{
    std::unique_ptr<TStream> s = OpenBlob(this, bmRead);
    // An empty blob adds nothing to the target stream.
    if (s->Size() > 0)
        stream->CopyFrom(s.get(), 0);
}

Variant TBlobField::GetAsVariant() const
{
    // Tested first, so that null does not come out as an empty string and no stream is opened for
    // it.
    if (IsNull())
        return Variant::Null();
    return Variant(GetAsString());
}

String TBlobField::GetText(bool) const
{
    // Binary data has no readable form, so the placeholder stands in for editing as well as for
    // display.
    return "(BLOB)";
}

String TMemoField::GetText(bool displayText) const
{
    // Lists show the placeholder without reading the memo; an editor gets the full text.
    return displayText ? "(MEMO)" : GetAsString();
}

// --- the field list -------------------------------------------------------------------

TFields::~TFields() = default;

TField* TFields::Fields(int index) const
{
    if (index < 0 || index >= Count())
        DatabaseError(DBConsts::SFieldIndexError);
    return list_[static_cast<std::size_t>(index)];
}

// Returns the first field whose name matches in any case, or null; FieldByName is the variant that
// raises.
TField* TFields::FindField(const String& fieldName) const
{
    for (TField* f : list_)
        if (AnsiSameText(f->FieldName(), fieldName))
            return f;
    return nullptr;
}

TField* TFields::FieldByName(const String& fieldName) const
{
    TField* f = FindField(fieldName);
    if (!f)
        DatabaseErrorFmt(DBConsts::SFieldNotFound, fieldName);
    return f;
}

TField* TFields::FieldByNumber(int fieldNo) const
{
    for (TField* f : list_)
        if (f->FieldNo() == fieldNo)
            return f;
    // Null when no field has the number. Field numbers are storage positions and are independent
    // of the order in this list.
    return nullptr;
}

int TFields::IndexOf(const TField* field) const
{
    auto it = std::find(list_.begin(), list_.end(), field);
    return it == list_.end() ? -1 : static_cast<int>(it - list_.begin());
}

void TFields::Add(TField* field)
{
    // Makes no checks: TField::SetDataSet has already tested for duplicates and an inactive data
    // set, so fields should join through it.
    list_.push_back(field);
}

void TFields::Remove(TField* field)
{
    // A field that is not in the list is ignored.
    list_.erase(std::remove(list_.begin(), list_.end(), field), list_.end());
}

void TFields::SetFieldIndex(TField* field, int value)
{
    int cur = IndexOf(field);
    if (cur < 0)
        return;
    // Out-of-range positions go to the nearest end instead of raising. After the erase the list is
    // one shorter, so the largest value, Count() - 1, inserts at the end.
    value = std::clamp(value, 0, Count() - 1);
    list_.erase(list_.begin() + cur);
    // The value is the final position, counted after the removal: moving A to 2 in A, B, C, D
    // gives B, C, A, D.
    list_.insert(list_.begin() + value, field);
}
