#pragma once
// The application's three report definitions as its main form's text holds
// them, read into a host that stands in for the main form: the reports,
// their data sets and the two value handlers answering "element" from the
// lines the application collected.
#include <sstream>
#include "classlib/core/Files.h"
#include "classlib/core/Filer.h"
#include "classlib/core/StringList.h"
#include "classlib/core/Strings.h"
#include "report/model/qvbDataSet.h"
#include "report/model/qvbReport.h"

class TReportsHost : public TComponent {
    XMLT_CLASS(TReportsHost, TComponent)
    explicit TReportsHost(TComponent* owner) : TComponent(owner) {}
    TStringList OutLines, ItogiLines;
    void qvbReport1GetValue(const String& name, Variant& value) { Answer(name, value, OutLines, "qvbUserDataSet1"); }
    void qvbReport3GetValue(const String& name, Variant& value) { Answer(name, value, ItogiLines, "qvbUserDataSet2"); }
    XMLT_PUBLISHED
    {
        p.Method("qvbReport1GetValue", &TReportsHost::qvbReport1GetValue);
        p.Method("qvbReport3GetValue", &TReportsHost::qvbReport3GetValue);
    }

private:
    void Answer(const String& name, Variant& value, TStringList& lines, const char* rows)
    {
        auto* ds = static_cast<TqvbUserDataSet*>(FindComponent(rows));
        if (SameText(name, "element"))
            value = Variant(lines.Strings(ds->RecNo()));
    }
};

// The report components of the program's main form text (the blocks of its
// direct children whose classes are the report library's), under a root the
// host's class names; the form's controls need libraries these tests lack.
inline String AppReportsText()
{
    TFileStream f(String(XMLT_TEST_DATA) + "/../../../../app/Unit1.frm.txt", fmOpenRead);
    String form(static_cast<std::size_t>(f.Size()), '\0');
    f.Read(form.data(), static_cast<Int64>(form.size()));
    std::istringstream in(form);
    String text = "object Form1: TReportsHost\r\n", line;
    bool inside = false;
    // The rich-text object belongs to the engine library: left out here.
    String skipUntil;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!skipUntil.empty()) {
            if (line == skipUntil)
                skipUntil.clear();
            continue;
        }
        if (size_t at = line.find("object "); at != String::npos && line.find(": TqvbRichView") != String::npos) {
            skipUntil = String(at, ' ') + "end";
            continue;
        }
        if (line.rfind("  object ", 0) == 0)
            inside = line.find(": Tqvb") != String::npos;
        if (inside)
            text += line + "\r\n";
        if (line == "  end")
            inside = false;
    }
    return text + "end\r\n";
}

// A new host holding the application's reports; the caller frees it.
inline TReportsHost* NewAppReportsHost()
{
    RegisterClass(TReportsHost::StaticClass());
    auto* host = new TReportsHost(nullptr);
    ReadComponentText(AppReportsText(), host);
    return host;
}
