#pragma once
// An ordered list of wide (UTF-16) lines, each with an object (or a small
// integer such as line flags) beside it.
#include <vector>
#include "classlib/core/Persistent.h"
#include "classlib/core/Types.h"

class TWideStringList : public TPersistent {
    XMLT_CLASS(TWideStringList, TPersistent)

    int Count() const { return static_cast<int>(items_.size()); }
    // Indexes outside the list raise EStringListError.
    WideString Strings(int index) const;
    void SetStrings(int index, const WideString& s);
    TObject* Objects(int index) const;
    void SetObjects(int index, TObject* obj);
    // The object slot as an integer, for lists that keep flags in it.
    NativeInt Data(int index) const;
    void SetData(int index, NativeInt value);

    int Add(const WideString& s);
    int AddObject(const WideString& s, TObject* obj);
    void Insert(int index, const WideString& s);
    void Delete(int index);
    void Clear();
    void AddStrings(const TWideStringList* other);

    // Every line followed by CR LF.
    WideString Text() const;
    // Lines end at CR LF, LF or CR; a break at the very end adds no line.
    void SetText(const WideString& text);

    // Takes the lines of another wide list, or of a TStrings widened in the
    // system code page.
    void Assign(TPersistent* source) override;

private:
    struct Item {
        WideString text;
        NativeInt data;
    };
    void CheckIndex(int index) const;

    std::vector<Item> items_;
};
