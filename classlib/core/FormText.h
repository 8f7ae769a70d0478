#pragma once
// The text form of a component tree (a form resource), parsed into a tree
// of values and printed back. The shape:
//
//   object Form1: TForm1              object header: name and class name
//     Caption = 'Main'#1055'...'      strings: quoted, '' for a quote, #n
//       + 'continued'                   for a code point; '+' joins parts
//     Width = 709                     integers: decimal, -5, $FF
//     Ratio = 1.25                    floats: always with '.'
//     Align = alBottom                identifiers: enumerations, True/False,
//     OnClick = Button2Click            nil, Null, handlers, references
//     PopupMenu = Form1.PopupMenu1      (dotted)
//     Font.Style = [fsBold, fsItalic] sets; dotted property paths
//     Lines.Strings = ( 'a' 'b' )     lists of values
//     Items = < item Caption = 'x' end item end >   collections
//     Data = { 0A1B2C }               binary data in hex
//     object Button1: TButton         nested components
//     end
//   end
//
// The text is read as UTF-8; a byte sequence that is not UTF-8 counts as
// one character of the system code page. The writer emits plain ASCII.
// Syntax errors raise EParserError "Line %d: ...".
#include <vector>

#include "Exceptions.h"
#include "Types.h"

XMLT_EXCEPTION(EParserError, EReadError);

enum TValueType {
    vaNull, vaList, vaInteger, vaInt64, vaExtended, vaString, vaWString, vaIdent, vaFalse, vaTrue, vaBinary,
    vaSet, vaNil, vaCollection
};

struct TFormProperty;

// One collection item: "item ... end".
struct TFormItem {
    int Line = 0;
    std::vector<TFormProperty> Props;
};

struct TFormValue {
    TValueType Type = vaNull;
    int Line = 0;
    Int64 Int = 0;                   // vaInteger, vaInt64
    double Float = 0;                // vaExtended
    WideString Str;                  // vaString, vaWString (vaWString: a code above 255)
    String Ident;                    // vaIdent (possibly dotted)
    std::vector<String> SetItems;    // vaSet
    String Bytes;                    // vaBinary
    std::vector<TFormValue> List;    // vaList
    std::vector<TFormItem> Items;    // vaCollection

    // Builders used by the writer.
    static TFormValue Integer(Int64 v);
    static TFormValue Float64(double v);
    static TFormValue Text(const WideString& w);
    static TFormValue Identifier(const String& name);
};

struct TFormProperty {
    String Name; // dotted path, "Font.Style"
    TFormValue Value;
    int Line = 0;
};

struct TFormObject {
    String Name; // empty for "object TClass"
    String ClassName;
    int Line = 0;
    std::vector<TFormProperty> Props;
    std::vector<TFormObject> Children;
};

// Parses one object with everything nested in it; text after its "end"
// other than blanks is an error.
TFormObject ParseFormText(const String& text);
// The text of an object tree, lines ending in CR LF.
String FormatFormText(const TFormObject& object);
// One value alone, as it stands right of "Name = " (for serializers that
// keep values in a format of their own); EParserError for bad syntax.
TFormValue ParseFormValue(const String& text);
String FormatFormValue(const TFormValue& value);
// A float as the text form writes it: '.' whatever the locale, shortest
// digits that read back to the same value.
String FormFloatToText(double v);
