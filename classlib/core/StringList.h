#pragma once
// String lists of the class library: the abstract TStrings (text, comma and
// delimited forms, name=value pairs, loading and saving) and TStringList,
// the concrete list with sorting, duplicates control and change events.
#include <vector>
#include "Events.h"
#include "Persistent.h"
#include "Types.h"

class TStream;
class TStringList;

enum TDuplicates { dupIgnore, dupAccept, dupError };

// Returns <0, 0 or >0 as the item at index1 sorts before, with or after the
// item at index2.
using TStringListSortCompare = int (*)(TStringList* list, int index1, int index2);

class TStrings : public TPersistent {
    XMLT_CLASS(TStrings, TPersistent)

    ~TStrings() override = default;

    // --- the storage a descendant provides --------------------------------
    virtual int Count() const = 0;
    virtual String Strings(int index) const = 0;
    virtual void SetStrings(int index, const String& s);
    virtual TObject* Objects(int index) const;
    virtual void SetObjects(int index, TObject* obj);
    virtual void Clear() = 0;
    virtual void Delete(int index) = 0;
    virtual void Insert(int index, const String& s) = 0;
    virtual void InsertObject(int index, const String& s, TObject* obj);

    String operator[](int index) const { return Strings(index); }

    // --- operations built on the storage ------------------------------------
    virtual int Add(const String& s);
    virtual int AddObject(const String& s, TObject* obj);
    virtual void AddStrings(TStrings* strings);
    // Copies the strings, objects and text settings of another list; a
    // null source empties the list.
    void Assign(TPersistent* source) override;
    void Assign(TStrings* source) { Assign(static_cast<TPersistent*>(source)); }
    // Same count and the same strings, compared exactly.
    bool Equals(TStrings* strings) const;
    virtual int IndexOf(const String& s) const;
    virtual int IndexOfName(const String& name) const;
    virtual int IndexOfObject(TObject* obj) const;
    virtual void Exchange(int index1, int index2);
    virtual void Move(int curIndex, int newIndex);

    // --- name=value lines --------------------------------------------------
    // The part before the first separator; "" when the line has none.
    String Names(int index) const;
    // The part after "name=" of the first line with that name; "" when none.
    String Values(const String& name) const;
    // Replaces or appends "name=value"; an empty value deletes the line.
    void SetValues(const String& name, const String& value);
    // The part after the first separator; "" when the line has none.
    String ValueFromIndex(int index) const;
    void SetValueFromIndex(int index, const String& value);
    char NameValueSeparator() const { return nameValueSeparator_; }
    void SetNameValueSeparator(char c) { nameValueSeparator_ = c; }

    // --- single-string forms -------------------------------------------------
    // Items joined by Delimiter; an item holding a blank or control
    // character, QuoteChar or Delimiter is quoted with inner quotes doubled.
    // A list of one empty item gives two quote characters.
    String DelimitedText() const;
    // Blanks and Delimiter separate items unless quoted; with StrictDelimiter
    // only Delimiter does and blanks are kept.
    void SetDelimitedText(const String& value);
    // DelimitedText with ',' and '"' whatever Delimiter and QuoteChar are.
    String CommaText() const;
    void SetCommaText(const String& value);
    char Delimiter() const { return delimiter_; }
    void SetDelimiter(char c) { delimiter_ = c; }
    char QuoteChar() const { return quoteChar_; }
    void SetQuoteChar(char c) { quoteChar_ = c; }
    bool StrictDelimiter() const { return strictDelimiter_; }
    void SetStrictDelimiter(bool value) { strictDelimiter_ = value; }

    // Every line followed by CR LF, the last one too.
    virtual String Text() const;
    // Lines end at CR LF, LF or CR; a last line without a break counts, a
    // break at the very end adds no empty line.
    virtual void SetText(const String& text);

    // Text form, bytes as they are (no code page conversion).
    virtual void LoadFromFile(const String& fileName);
    virtual void LoadFromStream(TStream* stream);
    virtual void SaveToFile(const String& fileName);
    virtual void SaveToStream(TStream* stream);

    // --- batching changes ----------------------------------------------------
    void BeginUpdate();
    void EndUpdate();
    int UpdateCount() const { return updateCount_; }

protected:
    // Called with true when the outermost BeginUpdate starts a batch and
    // with false when its EndUpdate finishes it.
    virtual void SetUpdateState(bool updating);
    // Comparison used for searching by text: the locale's case-insensitive
    // collation unless a descendant says otherwise.
    virtual int CompareStrings(const String& s1, const String& s2) const;
    [[noreturn]] static void Error(const char* msg, int data);
    [[noreturn]] static void Error(const char* msg);

private:
    int updateCount_ = 0;
    char delimiter_ = ',';
    char quoteChar_ = '"';
    char nameValueSeparator_ = '=';
    bool strictDelimiter_ = false;
};

// The class library's string list. Indexes out of range raise
// EStringListError("List index out of bounds (n)").
// Sorted lists keep their order on Add and refuse Insert and SetStrings;
// OnChanging / OnChange fire around every change unless a BeginUpdate
// batch is open, and once around the whole batch.
class TStringList : public TStrings {
    XMLT_CLASS(TStringList, TStrings)

    TStringList() = default;
    explicit TStringList(bool ownsObjects) : ownsObjects_(ownsObjects) {}
    ~TStringList() override;

    int Count() const override { return static_cast<int>(items_.size()); }
    String Strings(int index) const override;
    void SetStrings(int index, const String& s) override;
    TObject* Objects(int index) const override;
    void SetObjects(int index, TObject* obj) override;
    void Clear() override;
    void Delete(int index) override;
    void Insert(int index, const String& s) override;
    void InsertObject(int index, const String& s, TObject* obj) override;
    int Add(const String& s) override;
    int AddObject(const String& s, TObject* obj) override;
    int IndexOf(const String& s) const override;
    String Text() const override;
    void Exchange(int index1, int index2) override;
    // Refused on a sorted list before anything moves.
    void Move(int curIndex, int newIndex) override;

    // Binary search of a sorted list: true when s is present; index is the
    // first matching item (dupAccept) or a matching one, else where s would
    // be inserted.
    virtual bool Find(const String& s, int& index) const;
    // No-op on a list that is already Sorted.
    virtual void Sort();
    virtual void CustomSort(TStringListSortCompare compare);

    bool Sorted() const { return sorted_; }
    void SetSorted(bool value);
    TDuplicates Duplicates() const { return duplicates_; }
    void SetDuplicates(TDuplicates value) { duplicates_ = value; }
    bool CaseSensitive() const { return caseSensitive_; }
    // A sorted list is sorted again by the new rule.
    void SetCaseSensitive(bool value);
    bool OwnsObjects() const { return ownsObjects_; }
    void SetOwnsObjects(bool value) { ownsObjects_ = value; }

    // Compares two texts by this list's rule (locale collation, with or
    // without case), as sorting and searching do.
    int CompareStrings(const String& s1, const String& s2) const override;

    TNotifyEvent OnChange;
    TNotifyEvent OnChanging;

protected:
    virtual void Changed();
    virtual void Changing();
    void SetUpdateState(bool updating) override;
    virtual void InsertItem(int index, const String& s, TObject* obj);

private:
    struct Item {
        String text;
        TObject* object;
    };
    void CheckIndex(int index) const;
    void QuickSort(int l, int r, TStringListSortCompare compare);

    // Lines a cleared short list keeps for the next ones (at most
    // kKeptLines; never of a list that owns its objects).
    static constexpr std::size_t kKeptLines = 16;
    std::vector<Item> items_;
    std::vector<String> spare_;
    TDuplicates duplicates_ = dupIgnore;
    bool sorted_ = false;
    bool caseSensitive_ = false;
    bool ownsObjects_ = false;
};
