#pragma once
// The compiler object of one compile. Its first stage walks the selected
// language's grammar over the source text and writes the intermediate
// program: an XML document in which every construct is an element carrying
// its source position. The second stage (turning that document into
// runtime objects) is still to come.
#include <memory>
#include <vector>
#include "classlib/core/StringList.h"
#include "script/kz_iparser.h"

class TkzScript;
class TkzXMLDocument;
class TkzXMLItem;

class TkzILParser {
public:
    explicit TkzILParser(TkzScript* script);
    ~TkzILParser();

    // Selects the grammar registered under the name and configures the
    // scanner from it; raises Exception(SLangNotFound) for an unknown name.
    void LoadLanguage(const String& name);
    // True when the intermediate document was built. Stores the error text
    // and its "line:column" position into the script (both empty on success).
    bool SourceToIntermediate(const String& source);

    TkzXMLDocument* Grammar() const { return grammar_.get(); }
    TkzXMLDocument* Intermediate() const { return intermediate_.get(); }
    TkzParser* Scanner() { return &scanner_; }
    const String& LanguageName() const { return languageName_; }
    bool DeclarationsRequired() const { return declarationsRequired_; }
    TStringList* UsesList() { return &usesList_; }
    const String& UnitName() const { return unitName_; }

private:
    struct Item;
    struct Output;

    void CompileGrammar();
    int CompileItem(TkzXMLItem* element, bool isRule);
    bool Match(int index);
    bool RunLoop(const Item& item, int start);
    bool TryChild(int child);
    void EmitNode(const Item& item, bool success, int start, size_t& startCount);
    void AppendLeaf(const Item& item, const String& token);
    void AppendFormattedText(const String& text);
    void RecordError(const Item& item, int start);
    void DiscardError();
    void IncludeUnits(size_t& startCount);
    void IncludeUnit(const String& fileName, size_t& startCount);
    String LoadUnitText(const String& fileName);
    bool TokenEquals(const String& token, const String& text) const;
    String NodePosition(int start);
    void BuildIntermediate();

    TkzScript* script_;
    std::unique_ptr<TkzXMLDocument> grammar_;
    std::unique_ptr<TkzXMLDocument> intermediate_;
    String languageName_;
    bool declarationsRequired_ = true;
    TkzParser scanner_;
    String unitName_;
    TStringList usesList_;

    // The grammar, flattened for the walk.
    std::vector<Item> items_;
    int programRule_ = -1;
    TkzXMLItem* types_ = nullptr;

    // One walk.
    std::vector<String> output_;
    String errorText_;
    String errorPosition_;
    int errorOffset_ = 0;
    bool unitFailed_ = false;
    // The farthest error of a failed attempt that something else replaced.
    String candidateText_;
    String candidatePosition_;
    int candidateOffset_ = 0;
};
