#pragma once
// Character and entity references of the XML library: decoding, escaping and
// the table of HTML character entity names.
#include "classlib/core/Types.h"

class TStringList;

// Decodes the five XML entities and numeric references in UTF-8 text; the
// characters are written as UTF-8.
String DecodeXmlReferencesUtf8(const String& text);
// The same for text in the system's single-byte code page; decoded
// characters the code page lacks are lost.
String DecodeXmlReferencesAnsi(const String& text);
// Replaces the five markup characters by references, numeric ones when asked.
String EscapeXmlText(const String& text, bool numeric);

// The HTML character entity names with their code points as object values;
// sorted, case-sensitive. Built when the XML library starts.
TStringList* HtmlEntityTable();
void InitializeHtmlEntityTable();
void FinalizeHtmlEntityTable();
