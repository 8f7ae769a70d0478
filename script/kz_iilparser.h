#pragma once
// The compiler object of one compile. Its first stage walks the selected
// language's grammar over the source text and writes the intermediate
// program: an XML document in which every construct is an element carrying
// its source position. The second stage turns that document into runtime
// objects (TkzILCompiler, kz_icompiler.h).
#include <memory>
#include <unordered_map>
#include <unordered_set>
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
    // and its "line:column" position into the script (both empty on success)
    // and keeps them (ErrorText, ErrorLocation).
    bool SourceToIntermediate(const String& source);
    // The same, taking the text over instead of copying it.
    bool SourceToIntermediate(String&& source);
    // Second stage: builds the intermediate program into the script's
    // symbols and main block; errors are stored like the first stage's.
    // Consumes the document: each statement is freed once built.
    void CompileIntermediate();

    TkzXMLDocument* Grammar() const { return grammar_.get(); }
    TkzXMLDocument* Intermediate() const { return intermediate_.get(); }
    TkzParser* Scanner() { return &scanner_; }
    // The scanner over a used unit's text as it was read, for the texts of
    // its positions; nil for a unit not read here.
    TkzParser* UnitScanner(const String& unitName) const;
    const String& LanguageName() const { return languageName_; }
    bool DeclarationsRequired() const { return declarationsRequired_; }
    TStringList* UsesList() { return &usesList_; }
    const String& UnitName() const { return unitName_; }
    // The message and position of the last walk's error; empty after a walk
    // that succeeded.
    const String& ErrorText() const { return walkErrorText_; }
    const String& ErrorLocation() const { return walkErrorPosition_; }

private:
    struct Item;

    // The walk over the text the scanner was just given.
    bool WalkSource();
    void CompileGrammar();
    int CompileItem(TkzXMLItem* element, bool isRule);
    bool MatchItem(int index);
    bool RunLoop(const Item& item, int start);
    bool TryChild(int child, unsigned char next);
    void ComputeFirstSets();
    unsigned char NextChar();
    void EmitNode(const Item& item, bool success, int start, int& startCount);
    int OutCount() const;
    void CutBack(int count);
    void AppendLeaf(const String* name, const String& value);
    void AppendFormattedText(const String& text);
    void RecordError(const Item& item, int start);
    void DiscardError(int attemptStart);
    void IncludeUnits(int& startCount);
    void IncludeUnit(const String& fileName, const String& position, int& startCount);
    // A used unit stands where it cannot be read: the error stands for the
    // whole text, at the position in this text.
    void FailUnit(const String& text, const String& position);
    // A used unit's parser takes the language this one has compiled.
    void ShareLanguage(const TkzILParser& other);
    String LoadUnitText(const String& fileName);
    bool TokenEquals(const String& token, const String& text) const;
    int FirstToken(int start);

    TkzScript* script_;
    std::unique_ptr<TkzXMLDocument> grammar_;
    std::unique_ptr<TkzXMLDocument> intermediate_;
    String languageName_;
    bool declarationsRequired_ = true;
    TkzParser scanner_;
    String unitName_;
    // The parser of the whole text: a used unit's parser shares its lists.
    TkzILParser* top_ = this;
    // The units included so far (the top's), as named and in upper case.
    TStringList usesList_;
    std::unordered_set<String> included_;
    // The texts of the units read (the top's), by upper-case name.
    std::unordered_map<String, std::unique_ptr<TkzParser>> unitScanners_;
    // The units being read, outermost first (the top's): a unit met again
    // among them uses itself.
    std::vector<String> open_;

    // The grammar, flattened for the walk: this parser's own or the one it
    // shares (a used unit's parser walks its includer's).
    std::vector<Item> ownItems_;
    const std::vector<Item>* items_ = &ownItems_;
    int programRule_ = -1;
    TkzXMLItem* types_ = nullptr;

    // One walk. Errors are kept as the message and the text offset where
    // they were met; position texts are made only for the one reported.
    // The output: the intermediate document's root, whose children form
    // the list that nodes wrap and failures cut back.
    TkzXMLItem* out_ = nullptr;
    const String* errorText_ = nullptr;
    int errorOffset_ = 0;
    // An included unit that failed: its message and position stand as given.
    bool unitFailed_ = false;
    String unitErrorText_;
    String unitErrorPosition_;
    // What the walk reported last.
    String walkErrorText_;
    String walkErrorPosition_;
    // The farthest error of a failed attempt that something else replaced.
    const String* candidateText_ = nullptr;
    int candidateOffset_ = 0;
    // The walk recurses once per item: text nested deeper than this ends it
    // with an error instead of overflowing the stack.
    int depth_ = 0;
    int tooDeepOffset_ = 0; // 0 while the limit was not reached
    // Where an element's attribute text is put together: the item copies
    // it, so one buffer serves every element without a heap block each.
    String scratch_;
};
