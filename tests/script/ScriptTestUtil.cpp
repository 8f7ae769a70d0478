/*
 * Runs source text through the parser's first stage and moves whole files in and out of strings.
 * ParseProgram ties a parser to a local script, which collects the error and its place, and copies
 * the outcome into a ParseResult before both are gone. StripPositions then reduces the program
 * text to what two languages can share.
 */
#include "ScriptTestUtil.h"

#include <regex>
#include "classlib/core/Files.h"
#include "classlib/core/Streams.h"
#include "script/kz_iilparser.h"
#include "script/kz_iinterpreter.h"
#include "script/kz_ixml.h"

ParseResult ParseProgram(const String& language, const String& source, const String& unitFolder)
{
    TkzScript script;
    script.UnitSearchPath()->SetStrings(0, unitFolder);
    TkzILParser parser(&script);
    parser.LoadLanguage(language);
    ParseResult r;
    r.ok = parser.SourceToIntermediate(source);
    r.error = script.ErrorText();
    r.location = script.ErrorLocation();
    if (r.ok) {
        parser.Intermediate()->SetAutoIndent(true);
        r.il = parser.Intermediate()->SaveToText();
    }
    return r;
}

String StripPositions(const String& il)
{
    // The blank before the attribute goes with it: e pos="1:2" pos1="1:5" leaves just e.
    static const std::regex positions(" pos1?=\"[0-9:]*\"");
    // A dot would not match the line breaks of indented text.
    static const std::regex types("<types>[\\s\\S]*</types>|<types/>");
    return std::regex_replace(std::regex_replace(il, positions, ""), types, "");
}

String DataPath(const String& name)
{
    // The Unix folder through Wine's drive for the file system root.
    return "Z:" + String(XMLT_TEST_DATA) + "/" + name;
}

bool ReadFileText(const String& path, String& text)
{
    if (!FileExists(path))
        return false;
    TFileStream stream(path, fmOpenRead);
    text.resize(static_cast<size_t>(stream.Size()));
    if (!text.empty())
        stream.ReadBuffer(text.data(), static_cast<Int64>(text.size()));
    return true;
}

void WriteFileText(const String& path, const String& text)
{
    TFileStream stream(path, fmCreate);
    stream.WriteBuffer(text.data(), static_cast<Int64>(text.size()));
}
