#pragma once
// Conversions between numbers, Booleans and text with the class library's
// rules: locale decimal separator, "$"/"0x" hexadecimal, general float format
// with 15 significant digits, FormatFloat picture strings.
#include "Types.h"

struct TFormatSettings;

// Integers ----------------------------------------------------------------
String IntToStr(Int64 value);
// Upper-case hexadecimal, padded with zeros to at least `digits` digits.
// A negative value shows its 64-bit two's complement.
String IntToHex(Int64 value, int digits);

// Leading and trailing blanks, a sign and a "$", "0x" or "0X" hexadecimal
// prefix are accepted. StrToInt checks the 32-bit range.
Integer StrToInt(const String& s);
Integer StrToIntDef(const String& s, Integer def);
bool TryStrToInt(const String& s, Integer& value);
Int64 StrToInt64(const String& s);
Int64 StrToInt64Def(const String& s, Int64 def);
bool TryStrToInt64(const String& s, Int64& value);

// Floats ------------------------------------------------------------------
enum TFloatFormat : int { ffGeneral, ffExponent, ffFixed, ffNumber, ffCurrency };
enum TFloatValue { fvExtended, fvCurrency };

// General format with 15 significant digits.
String FloatToStr(Extended value);
String FloatToStr(Extended value, const TFormatSettings& settings);
String FloatToStrF(Extended value, TFloatFormat format, int precision, int digits);
String FloatToStrF(Extended value, TFloatFormat format, int precision, int digits,
                   const TFormatSettings& settings);
// Picture formats: "0", "#", ".", ",", "E+"/"E-"/"e+"/"e-", quoted literals,
// up to three sections "positive;negative;zero".
String FormatFloat(const String& format, Extended value);
String FormatFloat(const String& format, Extended value, const TFormatSettings& settings);

// Only the settings' decimal separator is accepted; blanks around the number
// and an exponent are allowed. Errors raise EConvertError(SInvalidFloat).
Extended StrToFloat(const String& s);
Extended StrToFloat(const String& s, const TFormatSettings& settings);
Extended StrToFloatDef(const String& s, Extended def);
Extended StrToFloatDef(const String& s, Extended def, const TFormatSettings& settings);
bool TryStrToFloat(const String& s, Extended& value);
bool TryStrToFloat(const String& s, Extended& value, const TFormatSettings& settings);
bool TextToFloat(const char* text, Extended& value);
bool TextToFloat(const char* text, Extended& value, const TFormatSettings& settings);

// Booleans ----------------------------------------------------------------
// "-1"/"0", or "True"/"False" when useBoolStrs.
String BoolToStr(bool value, bool useBoolStrs = false);
// Accepts "True"/"False" (any case) and any integer (non-zero is true).
bool StrToBool(const String& s);
bool TryStrToBool(const String& s, bool& value);
