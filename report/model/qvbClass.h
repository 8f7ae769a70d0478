#pragma once
// The base of every report object: the object tree (owner is the report,
// parent is the containing object), bounds in report pixels (96 per inch),
// the font with parent-font inheritance, the naming rules and the report
// XML load and save entry points; and the printable object with the output
// contract the engine relies on (prepare, fetch data, draw, restore).
#include <memory>
#include <vector>
#include "classlib/core/Component.h"
#include "report/model/qvbUtils.h"

class TFont;
class TList;
class TCanvas;
class TStream;
class TqvbReport;
class TqvbPage;
class TqvbDataSet;
class TqvbBand;

XMLT_ENUM(TqvbRestriction, rfDontModify, rfDontSize, rfDontMove, rfDontDelete, rfDontEdit)
XMLT_SET(TqvbRestrictions, TqvbRestriction)
XMLT_ENUM(TqvbAlign, baNone, baLeft, baRight, baCenter, baWidth, baBottom, baClient)

// Script event handlers are named by strings: procedures of the report script.
using TqvbNotifyEvent = String;
using TqvbPreviewClickEvent = String;
using TqvbCloseQueryEvent = String;
using TqvbKeyEvent = String;
using TqvbKeyPressEvent = String;

// Component style bits.
inline constexpr Byte qvbStoreInPreparedPages = 2;
inline constexpr Byte qvbStoreFullAttributes = 4;

class TqvbComponent : public TComponent {
    XMLT_CLASS(TqvbComponent, TComponent)

    // With a report object as owner, the owner becomes that object's report
    // and the given object the parent.
    explicit TqvbComponent(TComponent* owner);
    ~TqvbComponent() override;

    // Designer palette variant: the object is built with the designing flag
    // already on (its constructors see it), then the flags (shape and line
    // kinds) are applied through ApplyPaletteFlags. A report designer's
    // palette calls it; this program builds its reports from files.
    static TqvbComponent* CreateWithFlags(TClass cls, TComponent* owner, Word flags);
    virtual void ApplyPaletteFlags(Word) {}

    TqvbComponent* Parent() const { return parent_; }
    virtual void SetParent(TqvbComponent* value);

    // Bounds in report pixels. Extended is a 64-bit double here, not an
    // 80-bit float: its 15 digits hold any page far finer than the 0.0001
    // to which report geometry is compared.
    Extended Left() const { return left_; }
    Extended Top() const { return top_; }
    Extended Width() const { return width_; }
    Extended Height() const { return height_; }
    virtual void SetLeft(Extended value);
    virtual void SetTop(Extended value);
    virtual void SetWidth(Extended value);
    virtual void SetHeight(Extended value);
    void SetBounds(Extended aLeft, Extended aTop, Extended aWidth, Extended aHeight);

    TFont* Font() const { return font_; }
    virtual void SetFont(TFont* value);
    bool ParentFont() const { return parentFont_; }
    virtual void SetParentFont(bool value);
    bool IsFontStored() const { return !parentFont_; }

    int GroupIndex() const { return groupIndex_; }
    void SetGroupIndex(int value) { groupIndex_ = value; }
    TqvbRestrictions Restrictions() const { return restrictions_; }
    void SetRestrictions(TqvbRestrictions value) { restrictions_ = value; }
    bool Visible() const { return visible_; }
    virtual void SetVisible(bool value) { visible_ = value; }
    const String& Description() const { return description_; }
    void SetDescription(const String& value) { description_ = value; }

    bool IsDesigning() const { return designing_; }
    void SetDesigningFlag(bool value) { designing_ = value; }
    bool LoadingFlag() const { return loading_; }
    void SetLoadingFlag(bool value) { loading_ = value; }
    bool WritingFlag() const { return writing_; }
    void SetWritingFlag(bool value) { writing_ = value; }
    bool PrintingFlag() const { return printing_; }
    void SetPrintingFlag(bool value) { printing_ = value; }
    bool AncestorFlag() const { return ancestor_; }
    void SetAncestorFlag(bool value) { ancestor_ = value; }
    // The component style's two flags: the object is stored in prepared
    // pages (set by the constructor), and stored there with its full
    // attribute text rather than its differences from the design object.
    bool ShownInPreview() const { return (style_ & qvbStoreInPreparedPages) != 0; }
    void SetShownInPreview(bool value) { SetStyleFlag(qvbStoreInPreparedPages, value); }
    bool WriteAllAttributes() const { return (style_ & qvbStoreFullAttributes) != 0; }
    void SetWriteAllAttributes(bool value) { SetStyleFlag(qvbStoreFullAttributes, value); }
    const String& AliasName() const { return aliasName_; }
    void SetAliasName(const String& value) { aliasName_ = value; }
    // The stem of generated names ("Memo" for Memo1, Memo2): the class name
    // without "Tqvb" and "View" unless a class sets its own.
    String NameStem() const;
    TqvbComponent* SourceComponent() const { return source_; }
    void SetSourceComponent(TqvbComponent* value) { source_ = value; }
    TqvbBand* EngineBand() const { return engineBand_; }
    void SetEngineBand(TqvbBand* value) { engineBand_ = value; }

    const std::vector<TqvbComponent*>& GetChildList() const { return children_; }
    int ChildCount() const { return static_cast<int>(children_.size()); }
    TqvbComponent* Child(int index) const { return children_.at(index); }
    // Moves a child to another place in the child list.
    void SetChildIndex(TqvbComponent* child, int index);

    // Display name of the object kind; the class name here. C++ has no
    // virtual functions of a class, so the name is asked of an object.
    virtual String GetKindName() const { return ClassName(); }
    virtual void ArrangeAlignedChildren();
    virtual void PrepareForRun() {}
    // Frees the children except those an ancestor report introduced, which
    // are cleared in turn.
    virtual void Clear();
    virtual void LoadFromStream(TStream* stream);
    virtual void SaveToStream(TStream* stream, bool saveChildren = true, bool keepClassNamesOfInherited = false,
                              bool writeAllValues = false);
    virtual void HandleEngineNotify(TObject*) {}
    // Hooks a report designer calls while it edits the object and drops
    // objects into containers; nothing in this program designs reports. The
    // bases do nothing and take no object in.
    virtual void DesignerChanged() {}
    virtual bool DesignerContains(TqvbComponent*) { return false; }
    virtual bool DesignerAccepts(TqvbComponent*, Extended, Extended) { return false; }
    virtual void DesignerInsertAt(TqvbComponent*, Extended, Extended) {}
    virtual void DesignerMoveTo(TqvbComponent*, Extended, Extended) {}
    // Compact attribute text against the design object (prepared pages).
    virtual void DiffAttributes(TqvbComponent* source, String& text);

    TqvbReport* GetReport() const;
    TqvbPage* GetPage() const;
    Extended GetAbsLeft() const;
    Extended GetAbsTop() const;
    // Every descendant, depth first, without the object itself.
    const std::vector<TqvbComponent*>& GetAllObjects();
    // The lists scripts read as Objects (the children) and AllObjects:
    // each object's own, refilled on every read.
    TList* ScriptObjects(bool all);
    TqvbComponent* FindObject(const String& name);
    void CreateUniqueName();
    bool IsLoading() const;
    bool IsAncestorObject() const;
    TqvbDataSet* FindDataSet(TqvbDataSet* current, const String& name);
    // Points link at value, moving this object's free notification with it
    // (so the link is cleared when value is freed).
    template <class T>
    void Relink(T*& link, T* value)
    {
        if (link == value)
            return;
        if (link)
            link->RemoveFreeNotification(this);
        link = value;
        if (link)
            link->FreeNotification(this);
    }
    // Relinks a data set and keeps its user name as linkName.
    void LinkDataSet(TqvbDataSet*& link, String& linkName, TqvbDataSet* value);
    void CloneFrom(TqvbComponent* source, bool keepClassNamesOfInherited = false);
    void Assign(TPersistent* source) override;
    void SetName(const String& newName) override;

    void FullAttributeText(TqvbComponent* source, String& text);
    void DiffCommonAttributes(TqvbComponent* source, String& text);

    // Component streaming: children are written inside their parent.
    bool HasParent() const override { return parent_ != nullptr; }
    TComponent* GetParentComponent() const override { return parent_; }
    void SetParentComponent(TComponent* value) override;
    void GetChildren(TGetChildProc proc, TComponent* root) override;
    TComponent* GetChildOwner() override { return this; }
    void Loaded() override;

    XMLT_PUBLISHED;

protected:
    virtual void HandleFontChange(TObject* sender);
    // Used by descendants that derive their stem otherwise (dialog controls).
    void SetNameStem(const String& value) { nameStem_ = value; }
    // Width and height set directly, past the bound setters and the
    // restrictions they keep.
    void StoreSize(Extended width, Extended height)
    {
        width_ = width;
        height_ = height;
    }
    void Notification(TComponent* component, TOperation operation) override;

private:
    static TComponent* OwnerFor(TComponent* owner);
    void SetStyleFlag(Byte flag, bool value) { style_ = value ? Byte(style_ | flag) : Byte(style_ & ~flag); }
    void AddAll(std::vector<TqvbComponent*>& list) const;

    TFont* font_;
    std::vector<TqvbComponent*> children_;
    std::vector<TqvbComponent*> all_;
    std::unique_ptr<TList> scriptChildren_, scriptAll_;
    TqvbComponent* parent_ = nullptr;
    Extended left_ = 0, top_ = 0, width_ = 0, height_ = 0;
    bool parentFont_ = false;
    int groupIndex_ = 0;
    bool designing_ = false, loading_ = false, printing_ = false, writing_ = false;
    TqvbRestrictions restrictions_;
    bool visible_ = true;
    String description_;
    bool ancestor_ = false;
    Byte style_ = qvbStoreInPreparedPages;
    String aliasName_;
    String nameStem_;
    TqvbComponent* source_ = nullptr;
    TqvbFloatRect saved_{0, 0, 0, 0};
    TqvbBand* engineBand_ = nullptr;

    friend class TqvbReportComponent;
};

// A printable report object.
class TqvbReportComponent : public TqvbComponent {
    XMLT_CLASS(TqvbReportComponent, TqvbComponent)

    explicit TqvbReportComponent(TComponent* owner) : TqvbComponent(owner) {}

    TqvbNotifyEvent OnAfterData;
    TqvbNotifyEvent OnAfterPrint;
    TqvbNotifyEvent OnBeforePrint;
    TqvbPreviewClickEvent OnPreviewClick;
    TqvbPreviewClickEvent OnPreviewDblClick;
    // Objects that move down with this one (the engine's).
    std::vector<TqvbReportComponent*> ShiftList;

    virtual void DrawOnCanvas(TCanvas* canvas, Extended scaleX, Extended scaleY, Extended offsetX,
                              Extended offsetY) = 0;
    virtual void PrepareForPrint();
    virtual void FetchData() {}
    virtual void RestoreAfterPrint();
    virtual void GetPlainText(WideString& text) { text.clear(); }
    virtual void GetAbsBounds(TqvbFloatRect& rect) const;

    XMLT_PUBLISHED;
};

// Not stored in prepared pages; 28 x 28 on a designer's page.
class TqvbDialogComponent : public TqvbReportComponent {
    XMLT_CLASS(TqvbDialogComponent, TqvbReportComponent)

    explicit TqvbDialogComponent(TComponent* owner);
    ~TqvbDialogComponent() override;

    TComponent* Component() const { return component_; }
    void SetComponent(TComponent* value) { component_ = value; }

    void DrawOnCanvas(TCanvas* canvas, Extended scaleX, Extended scaleY, Extended offsetX, Extended offsetY) override;
    // The designer position "pLeft"/"pTop", only for objects of a report.
    void DefineProperties(TFiler* filer) override;

private:
    TComponent* component_ = nullptr; // owned
};

// x rounded to 8 decimals (ties to even).
Extended RoundTo8Decimals(Extended x);
bool FloatsDiffer(Extended a, Extended b);

// The library-wide lock of thread-safe loading and dialog-page teardown.
void qvbLockClass();
void qvbUnlockClass();
