// The table's functions and field variables of the expression language.
#include "dbase/jq6_dbflink.h"

#include "dbase/SysPelm.h"
#include "dbase/jq6_dbf.h"

// Lets expressions read a table's current record. No value is kept here: each Evaluate asks the
// table anew and sets value and type together, so a result follows whatever record the table
// stands on. The functions that take a field name turn it into text through NameArgument, then
// look it up in the table. The table is held by plain pointer and not owned, so it must outlive
// these objects.
TjqlDBFFieldVars::TjqlDBFFieldVars(JQO_dBaseFld* table, Integer fieldNumber, const String& names)
    : TjqUserDefFieldVar(names, table->FieldWidth(fieldNumber)), Table(table), FieldNumber(fieldNumber)
{
}

void TjqlDBFFieldVars::Evaluate(Variant& value, Byte& type)
{
    switch (Table->FieldTypeOf(FieldNumber)) {
    case 'C':
        value = Table->TextByNumber(FieldNumber);
        type = jqtText;
        break;
    case 'D':
        value = static_cast<double>(Table->DateByNumber(FieldNumber));
        type = jqtDate;
        break;
    case 'N':
    case 'F':
        value = Table->NumberByNumber(FieldNumber);
        type = jqtNumber;
        break;
    case 'L':
        value = Table->LogicalByNumber(FieldNumber);
        type = jqtBoolean;
        break;
    case 'M':
        // The length is asked first, so an empty memo gives empty text without a read.
        value = Table->MemoLength(FieldNumber) > 0 ? Table->ReadMemoText(FieldNumber) : String();
        type = jqtText;
        break;
    default:
        // Binary fields such as 'I' or 'B' land here too, and yield their raw text rather than a
        // number.
        value = Table->TextByNumber(FieldNumber);
        type = jqtMemo;
        break;
    }
}

String TjqlDBFFunction::NameArgument(TjqExpFunction* node)
{
    Variant arg;
    // An empty argument gives an empty name, which the callers still look up.
    if (node->ArgumentValue(0, arg, jqtText) == jqtEmpty)
        return String();
    return UpperCaseLocale(arg.AsString());
}

void TjqlDBFRecNo::Evaluate(TjqExpFunction*, Variant& value, Byte& type)
{
    value = static_cast<double>(Table->RecordNumber);
    type = jqtNumber;
}

void TjqlDBFDeleted::Evaluate(TjqExpFunction*, Variant& value, Byte& type)
{
    value = Table->IsDeleted();
    type = jqtBoolean;
}

void TjqlDBFBOF::Evaluate(TjqExpFunction*, Variant& value, Byte& type)
{
    // The flag is as the table's last move left it; asking moves nothing.
    value = Table->AtBOF;
    type = jqtBoolean;
}

void TjqlDBFEOF::Evaluate(TjqExpFunction*, Variant& value, Byte& type)
{
    value = Table->AtEOF;
    type = jqtBoolean;
}

void TjqlDBFType::Evaluate(TjqExpFunction* node, Variant& value, Byte& type)
{
    const Integer field = Table->FindField(NameArgument(node));
    value = String(1, Table->FieldTypeOf(field));
    type = jqtText;
}

void TjqlDBFLen::Evaluate(TjqExpFunction* node, Variant& value, Byte& type)
{
    const Integer field = Table->FindField(NameArgument(node));
    // Byte 16 of a dBase field descriptor holds the field's length, so this is the declared width,
    // not the length of the current text.
    value = static_cast<double>(Table->Descriptor(field)[16]);
    type = jqtNumber;
}

void TjqlDBFFieldNo::Evaluate(TjqExpFunction* node, Variant& value, Byte& type)
{
    value = static_cast<double>(Table->FieldNumber(NameArgument(node)));
    type = jqtNumber;
}
