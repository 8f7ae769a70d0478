/*
 * Keeps the designer's registries and implements the property editors that turn stored property
 * values into text and back. The registries are created on first request, filled with the built-in
 * editors when the unit starts and freed when it ends. An editor is first bound to a selection
 * with SetTarget; after that its getters read the first object, while its setters write to every
 * object that has the property and lets it be written. GetValues fills the shared value list,
 * which Edit steps through and the list drawing reads, so it has to run before an item is drawn.
 */
#include "report/model/qvbDsgnIntf.h"

#include "classlib/controls/Forms.h"
#include "classlib/controls/Menus.h"
#include "classlib/controls/StdCtrls.h"
#include "classlib/core/Conversions.h"
#include "classlib/core/Exceptions.h"
#include "classlib/core/DateTime.h"
#include "classlib/core/FormatSettings.h"
#include "classlib/core/StringList.h"
#include "classlib/core/Strings.h"
#include "classlib/core/Units.h"
#include "classlib/core/WinApi.h"
#include <commdlg.h>
#undef GetObject
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/Canvas.h"
#include "classlib/graphics/Colors.h"
#include "classlib/graphics/GraphicsObjects.h"

namespace {

// Each registry pointer stays null until its getter is first called. The dot matrix filter
// differs: it is handed in from outside, may be null, and is not freed here.
TqvbObjectCollection* objectRegistry = nullptr;
TqvbComponentEditorCollection* componentEditorRegistry = nullptr;
TqvbPropertyEditorCollection* propertyEditorRegistry = nullptr;
TqvbExportFilterCollection* exportFilterRegistry = nullptr;
TObject* dotMatrixExportFilter = nullptr;

// Takes the slot by reference so that the new object is stored in it. Once the slot has been freed
// and set to null, another call creates a fresh, empty registry.
template <class T>
T* Singleton(T*& slot)
{
    if (!slot)
        slot = new T;
    return slot;
}

// By name, so that the data-set and dialog classes need not be linked in.
bool DescendsFrom(TClass cls, std::initializer_list<const char*> names)
{
    // The search starts with the class itself and climbs to the root, so a class matches its own
    // name as well as an ancestor's. A null class matches nothing.
    for (; cls; cls = cls->ClassParent())
        for (const char* name : names)
            if (SameText(cls->ClassName(), name))
                return true;
    return false;
}

} // namespace

TqvbObjectCollection* GetObjectRegistry()
{
    return Singleton(objectRegistry);
}

TqvbComponentEditorCollection* GetComponentEditorRegistry()
{
    return Singleton(componentEditorRegistry);
}

TqvbPropertyEditorCollection* GetPropertyEditorRegistry()
{
    return Singleton(propertyEditorRegistry);
}

namespace {
TqvbReportDesigner* reportDesigner = nullptr;
}

TqvbReportDesigner* GetReportDesigner() { return reportDesigner; }

// Replaces the previous designer without freeing it. Passing null leaves none registered.
void RegisterReportDesigner(TqvbReportDesigner* designer) { reportDesigner = designer; }

TqvbExportFilterCollection* GetExportFilterRegistry()
{
    return Singleton(exportFilterRegistry);
}

TObject* DotMatrixExportFilter() { return dotMatrixExportFilter; }

void SetDotMatrixExportFilter(TObject* filter) { dotMatrixExportFilter = filter; }

void TqvbObjectCollection::AddObjectClass(TClass classRef, TBitmap* buttonBitmap, Byte category,
                                          int buttonImageIndex, Word flags, const String& categoryName,
                                          const String& buttonHint)
{
    // Only the pair of class and flags counts as a duplicate. The same class with other flags gets
    // an item of its own, while a repeated pair is ignored even if its hint, bitmap or category
    // differ.
    for (int i = 0; i < Count(); ++i)
        if (GetItem(i)->ClassRef == classRef && GetItem(i)->Flags == flags)
            return;
    RegisterClasses({classRef});
    auto* item = static_cast<TqvbObjectItem*>(Add());
    item->ClassRef = classRef;
    item->ButtonBitmap = buttonBitmap;
    item->ButtonImageIndex = buttonImageIndex;
    item->ButtonHint = buttonHint;
    item->CategoryName = categoryName;
    item->Flags = flags;
    // Category 0 is worked out from the class, so that a data component or
    // a dialog control registered without one lands among its own kind,
    // not among the report objects.
    if (category == 0) {
        if (DescendsFrom(classRef, {"TqvbDataSet", "TqvbCustomDatabase"}))
            category = qvbCategoryData;
        else if (DescendsFrom(classRef, {"TqvbDialogControl", "TqvbDialogComponent"}))
            category = qvbCategoryDialog;
        else
            category = qvbCategoryReport;
    }
    item->Category = category;
    if (buttonBitmap)
        buttonBitmap->FreeContext(); // kept dormant until a designer shows it
}

void TqvbObjectCollection::RemoveObjectClass(TClass classRef)
{
    // Runs backwards because Delete moves the later items down. The loop does not stop at the
    // first hit, since one class can have several items with different flags.
    for (int i = Count() - 1; i >= 0; --i)
        if (GetItem(i)->ClassRef == classRef)
            Delete(i);
}

void TqvbComponentEditorCollection::AddEditor(TClass componentClass, TClass editorClass)
{
    // Nothing is checked for duplicates, so registering the same pair twice leaves two items in
    // the order of the calls.
    auto* item = static_cast<TqvbComponentEditorItem*>(Add());
    item->ComponentClass = componentClass;
    item->EditorClass = editorClass;
}

void TqvbPropertyEditorCollection::AddPropertyEditor(const String& propertyType, TClass componentClass,
                                                     TClass editorClass, const String& propertyName)
{
    // The criteria are stored as given, including a null class or an empty property name. As with
    // component editors, repeated registrations are kept.
    auto* item = static_cast<TqvbPropertyEditorItem*>(Add());
    item->PropertyType = propertyType;
    item->ComponentClass = componentClass;
    item->EditorClass = editorClass;
    item->PropertyName = propertyName;
}

// --- property editors -------------------------------------------------------

TqvbPropertyEditor::TqvbPropertyEditor() : values_(new TStringList) {}

TqvbPropertyEditor::~TqvbPropertyEditor()
{
    // The value list is the only thing the editor owns; the edited objects belong to others and
    // must outlive its use of them.
    delete values_;
}

// Fills two parallel lists, so that props_[i] describes the property of objects_[i]. The lookup is
// done per object because a selection can mix classes. The setters expect that an entry may be
// null where an object has no such property.
void TqvbPropertyEditor::SetTarget(const std::vector<TPersistent*>& objects, const String& propertyName)
{
    objects_ = objects;
    props_.clear();
    for (TPersistent* obj : objects_)
        props_.push_back(::GetPropInfo(obj, propertyName));
}

String TqvbPropertyEditor::GetName() const
{
    const TPropInfo* info = GetPropInfo();
    return info ? info->Name : String();
}

TPersistent* TqvbPropertyEditor::GetComponent() const
{
    // The first object speaks for the whole selection: the value shown is its value, even if the
    // others differ.
    return objects_.empty() ? nullptr : objects_[0];
}

const TPropInfo* TqvbPropertyEditor::GetPropInfo() const
{
    return props_.empty() ? nullptr : props_[0];
}

Int64 TqvbPropertyEditor::GetOrdValue() const
{
    // Needs a bound target that has the property, since neither the object nor the property
    // information is checked here. The same holds for the float and string getters.
    return GetOrdProp(GetComponent(), GetPropInfo());
}

double TqvbPropertyEditor::GetFloatValue() const
{
    return GetFloatProp(GetComponent(), GetPropInfo());
}

String TqvbPropertyEditor::GetStrValue() const
{
    return GetStrProp(GetComponent(), GetPropInfo());
}

// Objects without the property, or with a read-only one, are passed over silently, so one value
// can be given to a mixed selection.
void TqvbPropertyEditor::SetOrdValue(Int64 value)
{
    for (std::size_t i = 0; i < objects_.size(); ++i)
        if (props_[i] && props_[i]->Writable())
            SetOrdProp(objects_[i], props_[i], value);
}

void TqvbPropertyEditor::SetFloatValue(double value)
{
    for (std::size_t i = 0; i < objects_.size(); ++i)
        if (props_[i] && props_[i]->Writable())
            SetFloatProp(objects_[i], props_[i], value);
}

void TqvbPropertyEditor::SetStrValue(const String& value)
{
    for (std::size_t i = 0; i < objects_.size(); ++i)
        if (props_[i] && props_[i]->Writable())
            SetStrProp(objects_[i], props_[i], value);
}

void TqvbPropertyEditor::AddValue(const String& text)
{
    values_->Add(text);
}

void TqvbPropertyEditor::GetValues()
{
    // Overrides call this first: it empties the list, so that repeated calls do not pile up
    // values, and sets the sorting before values are added.
    values_->Clear();
    values_->SetSorted((GetAttributes() & paSortList) != 0);
}

bool TqvbPropertyEditor::Edit()
{
    GetValues();
    if (values_->Count() == 0)
        return false;
    // Steps to the value after the current one. With three values, index 0 leads to 1, index 2
    // wraps to 0, and a current value not in the list (-1) also starts at 0.
    int i = values_->IndexOf(GetValue());
    SetValue(values_->Strings(i < 0 || i == values_->Count() - 1 ? 0 : i + 1));
    return true;
}

namespace {
// The canvas an owner-drawn list draws its items on: the combo box's, set
// to the item's device context while its OnDrawItem runs. The class
// library's list box draws no items itself, so it has none.
TCanvas* ItemCanvas(TWinControl* control)
{
    if (auto* combo = dynamic_cast<TCustomComboBox*>(control))
        return combo->Canvas();
    throw EInvalidOperation("Control draws no list items: " + (control ? control->ClassName() : String("nil")));
}
} // namespace

void TqvbPropertyEditor::DrawListBoxItem(TWinControl* control, int index, bool, const TRect& rect)
{
    TCanvas* canvas = ItemCanvas(control);
    canvas->FillRect(rect);
    // The text starts past a space about as wide as the item is high, where derived editors draw a
    // sample such as the colour square.
    canvas->TextOut(rect.Left + ItemHeight + 4, rect.Top + 1, values_->Strings(index));
    // Set after the text for the derived editors, whose sample is framed in this pen.
    canvas->Pen()->SetColor(static_cast<TColor>(0x808080));
}

void TqvbPropertyEditor::DrawItem(TCanvas* canvas, const TRect& rect)
{
    canvas->TextOut(rect.Left + ItemHeight - 2, rect.Top + 1, GetValue());
}

String TqvbIntegerProperty::GetValue()
{
    return IntToStr(GetOrdValue());
}

void TqvbIntegerProperty::SetValue(const String& text)
{
    // The text is converted before any object is written, so a conversion that raises an exception
    // leaves the whole selection as it was.
    SetOrdValue(StrToInt(text));
}

String TqvbClassProperty::GetValue()
{
    const TPropInfo* info = GetPropInfo();
    // Shows the type instead of a value, for example (TFont), or empty brackets if there is no
    // property.
    return "(" + (info ? info->PropType->Name : String()) + ")";
}

String TqvbColorProperty::GetValue()
{
    return ColorToString(static_cast<TColor>(GetOrdValue()));
}

void TqvbColorProperty::SetValue(const String& text)
{
    TColor color;
    // Names are tried first, then the text is read as a number, so what GetValue shows for an
    // unnamed colour can be entered again.
    SetOrdValue(IdentToColor(text, color) ? color : StrToInt(text));
}

void TqvbColorProperty::GetValues()
{
    TqvbPropertyEditor::GetValues();
    // The named colours: the standard ones, then the system colours.
    static const TColor standard[] = {clBlack, clMaroon, clGreen, clOlive, clNavy, clPurple, clTeal, clGray,
                                      clSilver, clRed, clLime, clYellow, clBlue, clFuchsia, clAqua, clWhite,
                                      clMoneyGreen, clSkyBlue, clCream, clMedGray, clNone, clDefault};
    String ident;
    for (TColor c : standard)
        if (ColorToIdent(c, ident))
            AddValue(ident);
    // System colours are the Windows colour index with the top byte set to FF, so index 5 gives
    // 0xFF000005. Indexes without a name are left out.
    for (int i = 0; i <= 30; ++i)
        if (ColorToIdent(static_cast<TColor>(0xFF000000u | static_cast<unsigned>(i)), ident))
            AddValue(ident);
}

namespace {
// The colour's square at the left of an item rectangle, framed in the
// canvas's pen; the brush is given back as it was.
void DrawColorSquare(TCanvas* canvas, const TRect& rect, TColor color)
{
    const TColor brush = canvas->Brush()->Color();
    // Leaves two pixels free above and below: an item 16 high gets a square of 12.
    const int side = rect.Height() - 4;
    canvas->Brush()->SetColor(color);
    canvas->Rectangle(rect.Left + 2, rect.Top + 2, rect.Left + 2 + side, rect.Top + 2 + side);
    canvas->Brush()->SetColor(brush);
}
} // namespace

void TqvbColorProperty::DrawListBoxItem(TWinControl* control, int index, bool selected, const TRect& rect)
{
    // The inherited drawing has to come first, because it fills the whole item and would wipe out
    // the square; it also sets the frame's pen.
    TqvbPropertyEditor::DrawListBoxItem(control, index, selected, rect);
    TColor color;
    if (IdentToColor(values_->Strings(index), color))
        DrawColorSquare(ItemCanvas(control), rect, color);
}

void TqvbColorProperty::DrawItem(TCanvas* canvas, const TRect& rect)
{
    TqvbPropertyEditor::DrawItem(canvas, rect);
    // The inherited DrawItem leaves the pen alone, unlike the list version, so the frame colour is
    // set here.
    canvas->Pen()->SetColor(static_cast<TColor>(0x808080));
    DrawColorSquare(canvas, rect, static_cast<TColor>(GetOrdValue()));
}

void TqvbFontNameProperty::GetValues()
{
    TqvbPropertyEditor::GetValues();
    TStringList* values = values_;
    HDC dc = GetDC(nullptr);
    LOGFONTA lf = {};
    lf.lfCharSet = DEFAULT_CHARSET;
    // The callback has to be a plain function and can capture nothing, so the list travels through
    // the LPARAM argument.
    EnumFontFamiliesExA(
        dc, &lf,
        [](const LOGFONTA* font, const TEXTMETRICA*, DWORD, LPARAM data) -> int {
            auto* list = reinterpret_cast<TStringList*>(data);
            // Windows reports a face once for each character set it supports, hence the test for
            // names already listed. Names starting with @ are the variants for vertical writing
            // and are skipped.
            if (font->lfFaceName[0] != '@' && list->IndexOf(font->lfFaceName) < 0)
                list->Add(font->lfFaceName);
            // A non-zero answer keeps the enumeration going; zero would end it after the first
            // font.
            return 1;
        },
        reinterpret_cast<LPARAM>(values), 0);
    ReleaseDC(nullptr, dc);
}

namespace {

// Used in both directions and for the drop-down list, so a line added here is shown, accepted and
// offered alike.
const struct {
    int value;
    const char* name;
} charsetNames[] = {
    {ANSI_CHARSET, "ANSI_CHARSET"}, {DEFAULT_CHARSET, "DEFAULT_CHARSET"}, {SYMBOL_CHARSET, "SYMBOL_CHARSET"},
    {MAC_CHARSET, "MAC_CHARSET"}, {SHIFTJIS_CHARSET, "SHIFTJIS_CHARSET"}, {HANGEUL_CHARSET, "HANGEUL_CHARSET"},
    {JOHAB_CHARSET, "JOHAB_CHARSET"}, {GB2312_CHARSET, "GB2312_CHARSET"},
    {CHINESEBIG5_CHARSET, "CHINESEBIG5_CHARSET"}, {GREEK_CHARSET, "GREEK_CHARSET"},
    {TURKISH_CHARSET, "TURKISH_CHARSET"}, {VIETNAMESE_CHARSET, "VIETNAMESE_CHARSET"},
    {HEBREW_CHARSET, "HEBREW_CHARSET"}, {ARABIC_CHARSET, "ARABIC_CHARSET"}, {BALTIC_CHARSET, "BALTIC_CHARSET"},
    {RUSSIAN_CHARSET, "RUSSIAN_CHARSET"}, {THAI_CHARSET, "THAI_CHARSET"},
    {EASTEUROPE_CHARSET, "EASTEUROPE_CHARSET"}, {OEM_CHARSET, "OEM_CHARSET"},
};

// The index is the stored value, so mrCancel is 2 and mrYes is 6. The order must not change, and
// the limit of 10 in GetValue and SetValue has to follow the length.
const char* const modalResultNames[] = {"mrNone", "mrOk",  "mrCancel", "mrAbort",   "mrRetry",   "mrIgnore",
                                        "mrYes",  "mrNo",  "mrAll",    "mrNoToAll", "mrYesToAll"};

} // namespace

String TqvbFontCharsetProperty::GetValue()
{
    Int64 v = GetOrdValue();
    for (const auto& c : charsetNames)
        if (c.value == v)
            return c.name;
    // A value outside the table is shown as a number, which SetValue accepts in turn.
    return IntToStr(v);
}

void TqvbFontCharsetProperty::SetValue(const String& text)
{
    for (const auto& c : charsetNames)
        if (SameText(text, c.name)) {
            SetOrdValue(c.value);
            return;
        }
    SetOrdValue(StrToInt(text));
}

void TqvbFontCharsetProperty::GetValues()
{
    TqvbPropertyEditor::GetValues();
    for (const auto& c : charsetNames)
        AddValue(c.name);
}

String TqvbModalResultProperty::GetValue()
{
    Int64 v = GetOrdValue();
    return v >= 0 && v <= 10 ? String(modalResultNames[v]) : IntToStr(v);
}

void TqvbModalResultProperty::SetValue(const String& text)
{
    // Clearing the text stores 0, the value of mrNone.
    if (text.empty()) {
        SetOrdValue(0);
        return;
    }
    for (int i = 0; i <= 10; ++i)
        if (SameText(text, modalResultNames[i])) {
            SetOrdValue(i);
            return;
        }
    SetOrdValue(StrToInt(text));
}

void TqvbModalResultProperty::GetValues()
{
    TqvbPropertyEditor::GetValues();
    for (const char* name : modalResultNames)
        AddValue(name);
}

// --- shortcuts and cursors -------------------------------------------------
// Key names and shift bits are the menus' (classlib/controls/Menus.h).

namespace {

// Pairs are searched by value or name, never by position, so their order matters only for the list
// offered to the user.
const struct {
    int value;
    const char* name;
} cursorNames[] = {
    {0, "crDefault"},    {-1, "crNone"},      {-2, "crArrow"},     {-3, "crCross"},     {-4, "crIBeam"},
    {-5, "crSize"},      {-6, "crSizeNESW"},  {-7, "crSizeNS"},    {-8, "crSizeNWSE"},  {-9, "crSizeWE"},
    {-10, "crUpArrow"},  {-11, "crHourGlass"}, {-12, "crDrag"},    {-13, "crNoDrop"},   {-14, "crHSplit"},
    {-15, "crVSplit"},   {-16, "crMultiDrag"}, {-17, "crSQLWait"}, {-18, "crNo"},       {-19, "crAppStart"},
    {-20, "crHelp"},     {-21, "crHandPoint"}, {-22, "crSizeAll"},
};

} // namespace

const std::vector<Word>& StandardShortCuts()
{
    // Built on the first call and kept, so the returned reference stays valid. It holds 108
    // entries: 26 letters with Ctrl, 26 with Ctrl+Alt, 12 function keys in four variants, and 8
    // editing combinations.
    static const std::vector<Word> list = [] {
        std::vector<Word> v;
        for (Word k = 'A'; k <= 'Z'; ++k)
            v.push_back(scCtrl | k);
        for (Word k = 'A'; k <= 'Z'; ++k)
            v.push_back(scCtrl | scAlt | k);
        // The combined modifiers are cast back to Word because the | operator yields an int, and
        // the list needs elements of one type.
        for (Word mods : {Word(0), scCtrl, scShift, Word(scShift | scCtrl)})
            for (Word k = VK_F1; k <= VK_F12; ++k)
                v.push_back(mods | k);
        v.insert(v.end(), {VK_INSERT, Word(scShift | VK_INSERT), Word(scCtrl | VK_INSERT), VK_DELETE,
                           Word(scShift | VK_DELETE), Word(scCtrl | VK_DELETE), Word(scAlt | VK_BACK),
                           Word(scShift | scAlt | VK_BACK)});
        return v;
    }();
    return list;
}

String CursorToString(int cursor)
{
    for (const auto& c : cursorNames)
        if (c.value == cursor)
            return c.name;
    return IntToStr(cursor);
}

bool IdentToCursor(const String& ident, int& cursor)
{
    for (const auto& c : cursorNames)
        if (SameText(ident, c.name)) {
            cursor = c.value;
            return true;
        }
    // On failure the caller's variable is left unset, so it may be read only after true.
    return false;
}

String TqvbShortCutProperty::GetValue()
{
    Word sc = static_cast<Word>(GetOrdValue());
    // Zero means no shortcut and gets a readable entry, which SetValue turns back into zero, as it
    // does with empty text.
    return sc == 0 ? String("(None)") : ShortCutToText(sc);
}

void TqvbShortCutProperty::SetValue(const String& text)
{
    SetOrdValue(text.empty() || SameText(text, "(None)") ? 0 : TextToShortCut(text));
}

void TqvbShortCutProperty::GetValues()
{
    TqvbPropertyEditor::GetValues();
    // Added by hand because the standard list has no entry for zero; without it the list would
    // offer no way to remove a shortcut.
    AddValue("(None)");
    for (Word sc : StandardShortCuts())
        AddValue(ShortCutToText(sc));
}

String TqvbCursorProperty::GetValue()
{
    return CursorToString(static_cast<int>(GetOrdValue()));
}

void TqvbCursorProperty::SetValue(const String& text)
{
    int cursor;
    SetOrdValue(IdentToCursor(text, cursor) ? cursor : StrToInt(text));
}

void TqvbCursorProperty::GetValues()
{
    TqvbPropertyEditor::GetValues();
    for (const auto& c : cursorNames)
        AddValue(c.name);
}

bool TqvbFontProperty::Edit()
{
    // The first object's font fills the dialog. If the property holds no font, nothing is opened
    // and the answer is false.
    auto* font = dynamic_cast<TFont*>(GetObjectProp(GetComponent(), GetPropInfo()));
    if (!font)
        return false;
    LOGFONTA lf = {};
    GetObjectA(font->Handle(), sizeof(lf), &lf);
    CHOOSEFONTA cf = {};
    cf.lStructSize = sizeof(cf);
    cf.hwndOwner = GetActiveWindow();
    cf.lpLogFont = &lf;
    // Screen fonts only: printer fonts need the printer's device context,
    // and reports draw through the screen font mapped onto the printer.
    cf.Flags = CF_SCREENFONTS | CF_EFFECTS | CF_INITTOLOGFONTSTRUCT | CF_FORCEFONTEXIST;
    // The dialog needs a real RGB value, so a system colour is resolved here. After OK the fonts
    // hold that fixed colour, even if only the size was changed.
    cf.rgbColors = ColorToRGB(font->Color());
    // False also covers Cancel; no font has been touched by then.
    if (!ChooseFontA(&cf))
        return false;
    TFont chosen;
    chosen.SetHandle(CreateFontIndirectA(&lf));
    chosen.SetColor(static_cast<TColor>(cf.rgbColors));
    // Each object keeps its own font object and only copies the chosen settings into it, so the
    // selection does not end up sharing one font.
    for (std::size_t i = 0; i < objects_.size(); ++i)
        if (auto* f = dynamic_cast<TFont*>(GetObjectProp(objects_[i], props_[i])))
            f->Assign(&chosen);
    return true;
}

String TqvbDateTimeProperty::GetValue()
{
    double v = GetFloatValue();
    // Zero stands for no date and is shown as empty text; SetValue maps empty text back to zero,
    // so the pair is consistent.
    if (v == 0)
        return String();
    String s;
    DateTimeToString(s, "c", v);
    return s;
}

void TqvbDateTimeProperty::SetValue(const String& text)
{
    SetFloatValue(text.empty() ? 0 : StrToDateTime(text));
}

String TqvbDateProperty::GetValue()
{
    double v = GetFloatValue();
    // Uses the short date format of the current settings, so the text follows the user's locale.
    // Zero is shown as empty here too.
    return v == 0 ? String() : FormatDateTime(FormatSettings.ShortDateFormat, v);
}

void TqvbDateProperty::SetValue(const String& text)
{
    SetFloatValue(text.empty() ? 0 : StrToDate(text));
}

String TqvbTimeProperty::GetValue()
{
    double v = GetFloatValue();
    // Midnight is stored as 0 and therefore appears as empty text. Noon is 0.5 and is written in
    // the long time format.
    return v == 0 ? String() : FormatDateTime(FormatSettings.LongTimeFormat, v);
}

void TqvbTimeProperty::SetValue(const String& text)
{
    SetFloatValue(text.empty() ? 0 : StrToTime(text));
}

// --- component editors ------------------------------------------------------

TMenuItem* TqvbComponentEditor::AddMenuItem(const String& caption, int tag, bool checked)
{
    // Menu must be set before this is called. It becomes the item's owner, and the item is also
    // appended to its entries; the tag tells the items apart when one is chosen.
    auto* item = new TMenuItem(Menu);
    item->SetCaption(caption);
    item->SetTag(tag);
    item->SetChecked(checked);
    Menu->Items()->Add(item);
    return item;
}

// --- unit -------------------------------------------------------------------

namespace {

void InitializeDsgnIntf()
{
    TqvbPropertyEditorCollection* r = GetPropertyEditorRegistry();
    r->AddPropertyEditor("TComponentName", nullptr, TqvbNameProperty::StaticClass(), "Name");
    r->AddPropertyEditor("TColor", nullptr, TqvbColorProperty::StaticClass(), String());
    r->AddPropertyEditor("TFont", nullptr, TqvbFontProperty::StaticClass(), String());
    // String and Integer are too general to claim for one editor, so these two entries also name
    // the TFont class and the property. Most of the others are tied to a type of their own and
    // leave class and name open.
    r->AddPropertyEditor("string", TFont::StaticClass(), TqvbFontNameProperty::StaticClass(), "Name");
    r->AddPropertyEditor("Integer", TFont::StaticClass(), TqvbFontCharsetProperty::StaticClass(), "Charset");
    r->AddPropertyEditor("TModalResult", nullptr, TqvbModalResultProperty::StaticClass(), String());
    r->AddPropertyEditor("TShortCut", nullptr, TqvbShortCutProperty::StaticClass(), String());
    r->AddPropertyEditor("TCursor", nullptr, TqvbCursorProperty::StaticClass(), String());
    r->AddPropertyEditor("TDateTime", nullptr, TqvbDateTimeProperty::StaticClass(), String());
    r->AddPropertyEditor("TDate", nullptr, TqvbDateProperty::StaticClass(), String());
    r->AddPropertyEditor("TTime", nullptr, TqvbTimeProperty::StaticClass(), String());
}

// Frees only what the getters created; a registry that was never requested is still null. The
// report designer and the dot matrix filter were passed in and are left to their owners.
void FinalizeDsgnIntf()
{
    FreeAndNil(objectRegistry);
    FreeAndNil(componentEditorRegistry);
    FreeAndNil(propertyEditorRegistry);
    FreeAndNil(exportFilterRegistry);
}

// Constructing this object at program start hands over the two functions above. No other code here
// calls them, so without it the built-in editors would not be registered.
const TUnitRegistration dsgnIntfUnit("qvbDsgnIntf", urReport + 1, &InitializeDsgnIntf, &FinalizeDsgnIntf);

} // namespace
