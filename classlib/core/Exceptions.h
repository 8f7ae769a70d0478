/*
 * Defines a tree of exception classes rooted in Exception, and the texts they are thrown with. The
 * classes made by the macro add no state to their base, so they differ by type alone, and a
 * handler decides how wide a family it takes by the base it names. EInOutError and EOSError carry
 * an error code as well. Texts with a %s or %d marker are templates that the thrower fills in
 * first, since Exception stores the string it is given unchanged.
 */
#pragma once
// The class library's exception classes and their message texts.
#include <exception>
#include "Types.h"

// Derives from std::exception, so code that knows nothing of this library can still catch these
// errors and read their text.
class Exception : public std::exception {
public:
    // Takes the text by value and moves it into place; being explicit, it keeps a plain string
    // from turning into an exception unasked.
    explicit Exception(String message) : Message(std::move(message)) {}
    ~Exception() override = default;
    // The pointer belongs to Message: it holds only while the exception object lives and Message
    // is not changed.
    const char* what() const noexcept override { return Message.c_str(); }

    String Message;
    // No constructor takes this value; it starts at 0 and has to be set on the object afterwards.
    int HelpContext = 0;
};

// Declares an exception class with the constructors of its base.
#define XMLT_EXCEPTION(name, base)        \
    class name : public base {            \
    public:                               \
        using base::base;                 \
    }

// A handler for Exception catches this one too, so code that shows messages has to catch EAbort
// before it to keep the abort silent.
XMLT_EXCEPTION(EAbort, Exception);
XMLT_EXCEPTION(EConvertError, Exception);
XMLT_EXCEPTION(EListError, Exception);
XMLT_EXCEPTION(EStringListError, EListError);
XMLT_EXCEPTION(EStreamError, Exception);
XMLT_EXCEPTION(EFileStreamError, EStreamError);
// Open and create failures differ by type. EFileStreamError takes both, and EStreamError takes
// these together with the read and write errors.
XMLT_EXCEPTION(EFOpenError, EFileStreamError);
XMLT_EXCEPTION(EFCreateError, EFileStreamError);
XMLT_EXCEPTION(EReadError, EStreamError);
XMLT_EXCEPTION(EWriteError, EStreamError);
XMLT_EXCEPTION(EResNotFound, Exception);
XMLT_EXCEPTION(EIniFileException, Exception);
// Parent of the arithmetic errors, floating-point ones under EMathError and integer ones under
// EIntError. A handler for EZeroDivide therefore does not see an integer division by zero, which
// is EDivByZero.
XMLT_EXCEPTION(EExternal, Exception);
XMLT_EXCEPTION(EMathError, EExternal);
XMLT_EXCEPTION(EZeroDivide, EMathError);
XMLT_EXCEPTION(EOverflow, EMathError);
XMLT_EXCEPTION(EInvalidOp, EMathError);
XMLT_EXCEPTION(EIntError, EExternal);
XMLT_EXCEPTION(EDivByZero, EIntError);
XMLT_EXCEPTION(ERangeError, EIntError);
XMLT_EXCEPTION(EIntOverflow, EIntError);
XMLT_EXCEPTION(EInvalidOperation, Exception);
XMLT_EXCEPTION(EInvalidPointer, Exception);
XMLT_EXCEPTION(EInvalidCast, Exception);
XMLT_EXCEPTION(EOutOfMemory, Exception);
// A window, timer or GDI object the system refused to make.
XMLT_EXCEPTION(EOutOfResources, EOutOfMemory);
XMLT_EXCEPTION(EDatabaseError, Exception);

// Declares its own constructor instead of inheriting the base's, so it cannot be thrown without an
// error code.
class EInOutError : public Exception {
public:
    EInOutError(String message, int errorCode) : Exception(std::move(message)), ErrorCode(errorCode) {}
    int ErrorCode;
};

class EOSError : public Exception {
public:
    // The code stays an unsigned Cardinal here, although the message shows it as a signed int; 0
    // means that no system error was known.
    EOSError(String message, Cardinal errorCode) : Exception(std::move(message)), ErrorCode(errorCode) {}
    Cardinal ErrorCode;
};

// The class library's own message texts.
namespace SysConst {
// The markers have to agree in number, order and type with the arguments of the code that fills
// them, so a change here needs a look at each use.
inline constexpr const char* SInvalidInteger = "'%s' is not a valid integer value";
inline constexpr const char* SInvalidFloat = "'%s' is not a valid floating point value";
// Worded like SInvalidFloat, so the message alone does not tell a currency failure from a
// floating-point one.
inline constexpr const char* SInvalidCurrency = "'%s' is not a valid floating point value";
inline constexpr const char* SInvalidDate = "'%s' is not a valid date";
inline constexpr const char* SInvalidTime = "'%s' is not a valid time";
inline constexpr const char* SInvalidDateTime = "'%s' is not a valid date and time";
inline constexpr const char* SInvalidBoolean = "'%s' is not a valid boolean value";
inline constexpr const char* SDateEncodeError = "Invalid argument to date encode";
inline constexpr const char* STimeEncodeError = "Invalid argument to time encode";
inline constexpr const char* SInvalidFormat = "Format '%s' invalid or incompatible with argument";
inline constexpr const char* SArgumentMissing = "No argument for format '%s'";
// Takes the offending index: 7 gives "List index out of bounds (7)".
inline constexpr const char* SListIndexError = "List index out of bounds (%d)";
inline constexpr const char* SListCapacityError = "List capacity out of bounds (%d)";
inline constexpr const char* SListCountError = "List count out of bounds (%d)";
inline constexpr const char* SDuplicateString = "String list does not allow duplicates";
inline constexpr const char* SSortedListError = "Operation not allowed on sorted list";
inline constexpr const char* SFOpenError = "Cannot open file \"%s\"";
inline constexpr const char* SFCreateError = "Cannot create file \"%s\"";
inline constexpr const char* SReadError = "Stream read error";
inline constexpr const char* SWriteError = "Stream write error";
inline constexpr const char* SMemoryStreamError = "Out of memory while expanding memory stream";
inline constexpr const char* SResNotFound = "Resource %s not found";
inline constexpr const char* SIniFileWriteError = "Unable to write to %s";
inline constexpr const char* SOperationAborted = "Operation aborted";
// Takes the code first, then the system's text, which goes on a line of its own.
inline constexpr const char* SOSError = "System Error.  Code: %d.\r\n%s";
inline constexpr const char* SUnkOSError = "A call to an OS function failed";
inline constexpr const char* SInOutError = "I/O error %d";
inline constexpr const char* SDivByZero = "Division by zero";
inline constexpr const char* SRangeError = "Range check error";
inline constexpr const char* SIntOverflow = "Integer overflow";
inline constexpr const char* SZeroDivide = "Floating point division by zero";
inline constexpr const char* SOverflow = "Floating point overflow";
inline constexpr const char* SInvalidOp = "Invalid floating point operation";
inline constexpr const char* SOutOfMemory = "Out of memory";
inline constexpr const char* SInvalidPointer = "Invalid pointer operation";
} // namespace SysConst

// Raises the silent exception that ends an operation without a message.
[[noreturn]] void Abort();
// Raises EOSError for GetLastError() (or the given code) with the system's text.
[[noreturn]] void RaiseLastOSError();
// Code 0 throws as well, with SUnkOSError as its text, so control does not come back from this
// call.
[[noreturn]] void RaiseLastOSError(Cardinal errorCode);
// The system's text for an error code (FormatMessage), without the trailing line break.
String SysErrorMessage(Cardinal errorCode);

// Variant errors.
XMLT_EXCEPTION(EVariantError, Exception);
// This class and the Variant errors after it are siblings: a handler for EVariantError takes them
// all, while one for a single class leaves the others alone.
XMLT_EXCEPTION(EVariantTypeCastError, EVariantError);
XMLT_EXCEPTION(EVariantOverflowError, EVariantError);
XMLT_EXCEPTION(EVariantInvalidOpError, EVariantError);
XMLT_EXCEPTION(EVariantInvalidArgError, EVariantError);
XMLT_EXCEPTION(EVariantBadVarTypeError, EVariantError);
XMLT_EXCEPTION(EVariantBadIndexError, EVariantError);
XMLT_EXCEPTION(EVariantArrayCreateError, EVariantError);
XMLT_EXCEPTION(EVariantNotAnArrayError, EVariantError);

namespace SysConst {
// Reopening the namespace puts these texts beside their exception classes; they share one scope
// with the earlier ones, so a name cannot be used twice.
inline constexpr const char* SInvalidVarCast = "Invalid variant type conversion";
inline constexpr const char* SInvalidVarOp = "Invalid variant operation";
// The source type comes first and the target type second.
inline constexpr const char* SVarTypeCouldNotConvert = "Could not convert variant of type (%s) into type (%s)";
inline constexpr const char* SVarTypeConvertOverflow = "Overflow while converting variant of type (%s) into type (%s)";
inline constexpr const char* SVarBadType = "Invalid variant type";
inline constexpr const char* SVarInvalid = "Invalid argument";
inline constexpr const char* SVarArrayBounds = "Variant or safe array index out of bounds";
inline constexpr const char* SVarArrayCreate = "Error creating variant or safe array";
inline constexpr const char* SVarNotArray = "Variant is not an array";
} // namespace SysConst

// Components, class registry and published properties.
XMLT_EXCEPTION(EComponentError, Exception);
// A filer error is also a stream error, so a handler for EStreamError catches a missing class too,
// but not EComponentError or EPropertyError.
XMLT_EXCEPTION(EFilerError, EStreamError);
XMLT_EXCEPTION(EClassNotFound, EFilerError);
XMLT_EXCEPTION(EPropertyError, Exception);

namespace SysConst {
inline constexpr const char* SInvalidName = "'%s' is not a valid component name";
inline constexpr const char* SDuplicateName = "A component named %s already exists";
inline constexpr const char* SClassNotFound = "Class %s not found";
inline constexpr const char* SDuplicateClass = "A class named %s already exists";
inline constexpr const char* SUnknownProperty = "Property %s does not exist";
inline constexpr const char* SReadOnlyProperty = "Property %s is read-only";
inline constexpr const char* SInvalidPropertyType = "Invalid property type: %s";
inline constexpr const char* SInvalidPropertyValue = "Invalid property value";
inline constexpr const char* SInvalidPropertyElement = "Invalid property element: %s";
inline constexpr const char* SMethodNotFound = "Method %s does not exist";
inline constexpr const char* SAssignError = "Cannot assign a %s to a %s";
inline constexpr const char* SAbstractClass = "Cannot create an instance of class %s";
// The dollar sign is part of the text, so the argument is the value without one.
inline constexpr const char* SInvalidObject = "Invalid object reference: $%s";
// The arguments are the class name, the expected count and the given count. The next text starts
// with the argument's number instead, and the class name comes second.
inline constexpr const char* SCreateArgCount = "%s.Create takes %d argument(s), %d given";
inline constexpr const char* SCreateArgType = "Argument %d of %s.Create must be %s";
inline constexpr const char* SClassUndeclared = "Class %s does not declare its class information";
} // namespace SysConst
