#pragma once
// What the report library offers a report designer and add-on object kinds:
// registries of report object classes, component editors, property editors
// and export filters, and the bases of property and component editors with
// the standard property editors. No designer exists in this system; the
// registries are still filled (object kinds, the rich-text editor) and read
// (the preview looks for export filters).
#include <vector>
#include "classlib/core/Component.h"
#include "classlib/core/TypInfo.h"
#include "classlib/graphics/GraphicsTypes.h"

class TBitmap;
class TPopupMenu;
class TMenuItem;
class TStringList;
class TCanvas;
class TWinControl;
struct TRect;

// Categories of report object classes.
constexpr Byte qvbCategoryData = 1;
constexpr Byte qvbCategoryReport = 2;
constexpr Byte qvbCategoryDialog = 4;

class TqvbObjectItem : public TCollectionItem {
    XMLT_CLASS(TqvbObjectItem, TCollectionItem)
    explicit TqvbObjectItem(TCollection* collection) : TCollectionItem(collection) {}

    TClass ClassRef = nullptr;
    TBitmap* ButtonBitmap = nullptr; // not owned
    int ButtonImageIndex = -1;
    String ButtonHint;
    String CategoryName;
    Word Flags = 0;
    Byte Category = 0;
};

class TqvbObjectCollection : public TCollection {
    XMLT_CLASS(TqvbObjectCollection, TCollection)
    TqvbObjectCollection() : TCollection(TqvbObjectItem::StaticClass()) {}

    TqvbObjectItem* GetItem(int index) const { return static_cast<TqvbObjectItem*>(Items(index)); }
    // Nothing when the class is there already with the same flags. A
    // category of 0 is derived from the class: data components, dialog
    // controls, report objects.
    void AddObjectClass(TClass classRef, TBitmap* buttonBitmap, Byte category = 0, int buttonImageIndex = -1,
                        Word flags = 0, const String& categoryName = String(), const String& buttonHint = String());
    void RemoveObjectClass(TClass classRef);
};

class TqvbComponentEditorItem : public TCollectionItem {
    XMLT_CLASS(TqvbComponentEditorItem, TCollectionItem)
    explicit TqvbComponentEditorItem(TCollection* collection) : TCollectionItem(collection) {}
    TClass ComponentClass = nullptr;
    TClass EditorClass = nullptr;
};

class TqvbComponentEditorCollection : public TCollection {
    XMLT_CLASS(TqvbComponentEditorCollection, TCollection)
    TqvbComponentEditorCollection() : TCollection(TqvbComponentEditorItem::StaticClass()) {}
    TqvbComponentEditorItem* GetItem(int index) const { return static_cast<TqvbComponentEditorItem*>(Items(index)); }
    void AddEditor(TClass componentClass, TClass editorClass);
};

// Property types are named as the class library's type information names
// them ("Integer", "string", "TColor", a class name).
class TqvbPropertyEditorItem : public TCollectionItem {
    XMLT_CLASS(TqvbPropertyEditorItem, TCollectionItem)
    explicit TqvbPropertyEditorItem(TCollection* collection) : TCollectionItem(collection) {}
    String PropertyType;
    TClass ComponentClass = nullptr; // nil: any
    String PropertyName;             // empty: any
    TClass EditorClass = nullptr;
};

class TqvbPropertyEditorCollection : public TCollection {
    XMLT_CLASS(TqvbPropertyEditorCollection, TCollection)
    TqvbPropertyEditorCollection() : TCollection(TqvbPropertyEditorItem::StaticClass()) {}
    TqvbPropertyEditorItem* GetItem(int index) const { return static_cast<TqvbPropertyEditorItem*>(Items(index)); }
    void AddPropertyEditor(const String& propertyType, TClass componentClass, TClass editorClass,
                           const String& propertyName);
    int EventEditorIndex = -1;
};

class TqvbExportFilterItem : public TCollectionItem {
    XMLT_CLASS(TqvbExportFilterItem, TCollectionItem)
    explicit TqvbExportFilterItem(TCollection* collection) : TCollectionItem(collection) {}
    TObject* Filter = nullptr;
};

class TqvbExportFilterCollection : public TCollection {
    XMLT_CLASS(TqvbExportFilterCollection, TCollection)
    TqvbExportFilterCollection() : TCollection(TqvbExportFilterItem::StaticClass()) {}
    TqvbExportFilterItem* GetItem(int index) const { return static_cast<TqvbExportFilterItem*>(Items(index)); }
};

TqvbObjectCollection* GetObjectRegistry();
TqvbComponentEditorCollection* GetComponentEditorRegistry();
TqvbPropertyEditorCollection* GetPropertyEditorRegistry();
TqvbExportFilterCollection* GetExportFilterRegistry();
// The dot-matrix export filter: nil unless such a filter registered itself
// (it stands in the export filter registry as well). Not owned; the filter
// clears it when it goes. The preview leaves it out of its export menu and
// exports dot-matrix reports through it in place of the text export.
TObject* DotMatrixExportFilter();
void SetDotMatrixExportFilter(TObject* filter);

class TqvbReport;

// The report designer a program registers (this program has none). The
// report's OpenDesigner and OpenDesignerForPage hand their reports to it.
class TqvbReportDesigner {
public:
    virtual ~TqvbReportDesigner() = default;
    // Shows the report's pages for editing, modally or as an MDI child.
    virtual void Open(TqvbReport* report, bool modal, bool mdiChild) = 0;
    // Edits the report's first page modally; true when it was changed.
    virtual bool EditPage(TqvbReport* report) = 0;
};

// The registered designer, nil when none; not owned.
TqvbReportDesigner* GetReportDesigner();
void RegisterReportDesigner(TqvbReportDesigner* designer);

// Attribute bits of property editors.
constexpr int paValueList = 1;
constexpr int paSortList = 2;
constexpr int paDialog = 4;
constexpr int paMultiSelect = 8;
constexpr int paSubProperties = 16;
constexpr int paReadOnly = 32;
constexpr int paOwnerDrawn = 64;

class TqvbPropertyEditor : public TObject {
    XMLT_CLASS(TqvbPropertyEditor, TObject)
    TqvbPropertyEditor();
    ~TqvbPropertyEditor() override;

    // Edits property name of every object given.
    void SetTarget(const std::vector<TPersistent*>& objects, const String& propertyName);

    // Sets the value after the current one in the value list; false when
    // the list is empty.
    virtual bool Edit();
    virtual int GetAttributes() { return paMultiSelect; }
    virtual String GetName() const;
    virtual int GetExtraListBoxSize() { return ItemHeight + 2; }
    virtual String GetValue() { return "(Unknown)"; }
    virtual void GetValues();
    virtual void SetValue(const String&) {}
    // Item index of the value list in rect of the drop-down list control,
    // an owner-drawn combo box, from its OnDrawItem: drawn on the combo's
    // canvas, which wraps the item's device context and whose brush the
    // combo has set for the item's state. The rectangle is filled, the text
    // put after room for a picture of ItemHeight. Raises EInvalidOperation
    // for a control that draws no items of its own.
    virtual void DrawListBoxItem(TWinControl* control, int index, bool selected, const TRect& rect);
    // The current value in rect of the inspector's canvas.
    virtual void DrawItem(TCanvas* canvas, const TRect& rect);

    TPersistent* GetComponent() const;
    const TPropInfo* GetPropInfo() const;
    Int64 GetOrdValue() const;
    double GetFloatValue() const;
    String GetStrValue() const;
    // On every edited object whose property can be written.
    void SetOrdValue(Int64 value);
    void SetFloatValue(double value);
    void SetStrValue(const String& value);
    void AddValue(const String& text);
    TStringList* Values() const { return values_; }

    TObject* Designer = nullptr;
    int ItemHeight = 16;

protected:
    std::vector<TPersistent*> objects_;
    std::vector<const TPropInfo*> props_;
    TStringList* values_;
};

class TqvbIntegerProperty : public TqvbPropertyEditor {
    XMLT_CLASS(TqvbIntegerProperty, TqvbPropertyEditor)
    String GetValue() override;
    void SetValue(const String& text) override;
};

class TqvbStringProperty : public TqvbPropertyEditor {
    XMLT_CLASS(TqvbStringProperty, TqvbPropertyEditor)
    String GetValue() override { return GetStrValue(); }
    void SetValue(const String& text) override { SetStrValue(text); }
};

class TqvbClassProperty : public TqvbPropertyEditor {
    XMLT_CLASS(TqvbClassProperty, TqvbPropertyEditor)
    int GetAttributes() override { return 56; }
    String GetValue() override;
};

class TqvbNameProperty : public TqvbStringProperty {
    XMLT_CLASS(TqvbNameProperty, TqvbStringProperty)
    int GetAttributes() override { return 0; }
};

class TqvbColorProperty : public TqvbIntegerProperty {
    XMLT_CLASS(TqvbColorProperty, TqvbIntegerProperty)
    int GetAttributes() override { return 73; }
    String GetValue() override;
    void SetValue(const String& text) override;
    void GetValues() override;
    // Both add a square of the colour in front of the text.
    void DrawListBoxItem(TWinControl* control, int index, bool selected, const TRect& rect) override;
    void DrawItem(TCanvas* canvas, const TRect& rect) override;
};

class TqvbFontNameProperty : public TqvbStringProperty {
    XMLT_CLASS(TqvbFontNameProperty, TqvbStringProperty)
    int GetAttributes() override { return 11; }
    void GetValues() override;
};

class TqvbFontCharsetProperty : public TqvbIntegerProperty {
    XMLT_CLASS(TqvbFontCharsetProperty, TqvbIntegerProperty)
    int GetAttributes() override { return 11; }
    String GetValue() override;
    void SetValue(const String& text) override;
    void GetValues() override;
};

class TqvbModalResultProperty : public TqvbIntegerProperty {
    XMLT_CLASS(TqvbModalResultProperty, TqvbIntegerProperty)
    int GetAttributes() override { return 9; }
    String GetValue() override;
    void SetValue(const String& text) override;
    void GetValues() override;
};

class TqvbShortCutProperty : public TqvbPropertyEditor {
    XMLT_CLASS(TqvbShortCutProperty, TqvbPropertyEditor)
    int GetAttributes() override { return 9; }
    String GetValue() override;
    void SetValue(const String& text) override;
    void GetValues() override;
};

class TqvbCursorProperty : public TqvbIntegerProperty {
    XMLT_CLASS(TqvbCursorProperty, TqvbIntegerProperty)
    int GetAttributes() override { return 11; }
    String GetValue() override;
    void SetValue(const String& text) override;
    void GetValues() override;
};

// The font dialog (screen fonts; the chosen font must exist) on the edited
// font; true when the user confirmed.
class TqvbFontProperty : public TqvbClassProperty {
    XMLT_CLASS(TqvbFontProperty, TqvbClassProperty)
    int GetAttributes() override { return 60; }
    bool Edit() override;
};

class TqvbDateTimeProperty : public TqvbPropertyEditor {
    XMLT_CLASS(TqvbDateTimeProperty, TqvbPropertyEditor)
    String GetValue() override;
    void SetValue(const String& text) override;
};

class TqvbDateProperty : public TqvbPropertyEditor {
    XMLT_CLASS(TqvbDateProperty, TqvbPropertyEditor)
    String GetValue() override;
    void SetValue(const String& text) override;
};

class TqvbTimeProperty : public TqvbPropertyEditor {
    XMLT_CLASS(TqvbTimeProperty, TqvbPropertyEditor)
    String GetValue() override;
    void SetValue(const String& text) override;
};

// Shortcut values and texts ("Ctrl+A", "Shift+Ctrl+F1", "Alt+BkSp"): the
// virtual key with Shift 0x2000, Ctrl 0x4000 and Alt 0x8000.
String ShortCutToText(Word shortCut);
// 0 for a text that names no shortcut.
Word TextToShortCut(const String& text);
// The 108 shortcuts a designer offers, in its order.
const std::vector<Word>& StandardShortCuts();
String CursorToString(int cursor);
// False when the text names no cursor.
bool IdentToCursor(const String& ident, int& cursor);

class TqvbComponentEditor : public TObject {
    XMLT_CLASS(TqvbComponentEditor, TObject)
    TqvbComponentEditor() = default;

    virtual bool EditComponent() { return false; }
    virtual bool HasEditDialog() { return false; }
    virtual void FillMenu() {}
    virtual bool ExecuteMenuItem(int /*tag*/, bool /*checked*/) { return false; }
    // A new item of the context menu, owned by it and appended to it.
    TMenuItem* AddMenuItem(const String& caption, int tag, bool checked);

    TComponent* Component = nullptr;
    TObject* Designer = nullptr;
    TPopupMenu* Menu = nullptr;
};
