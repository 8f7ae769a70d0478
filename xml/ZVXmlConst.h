#pragma once
// The XML library's exception and message texts.
#include "classlib/core/Exceptions.h"

XMLT_EXCEPTION(EZVXMLDocError, Exception);

namespace ZVXmlConst {
inline constexpr const char* SParseError = "Xml Parse error";
// Follows every error met while parsing (" (строка N, столбец M)", where
// the construct begins): the bare text would leave whoever reads it to
// search a pack of megabytes for the damage. Callers that compare the text
// itself find it first, unchanged.
inline constexpr const char* SAtLineColumn = "%s (строка %d, столбец %d)";
inline constexpr const char* SDocumentActive = "Document is active";
inline constexpr const char* SNoActiveDocument = "No active document";
inline constexpr const char* SInvalidParameter = "The parameter is incorrect";
inline constexpr const char* SInvalidNodeType = "Invalid node type";
inline constexpr const char* SNotSingleTextNode = "Element does not contain a single text node";
inline constexpr const char* SInvalidNodeOperation = "This operation can not be performed with a node of type %s";
inline constexpr const char* SOneTopLevelElement = "Only one top level element is allowed in an XML document";
inline constexpr const char* SOneAttributeChild = "Only one child is allowed in an attribute node";
inline constexpr const char* SNodeListIndexError = "Node list index out of bounds (%d)";
inline constexpr const char* SNodeListCapacityError = "Node list capacity out of bounds (%d)";
inline constexpr const char* SNodeListCountError = "Node list count out of bounds (%d)";
inline constexpr const char* SNodeNotFound = "Node \"%s\" not found";
} // namespace ZVXmlConst
