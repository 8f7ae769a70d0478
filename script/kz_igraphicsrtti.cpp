// Script binding of the class library's graphics: fonts, pens, brushes,
// canvases, graphics, pictures, metafiles and bitmaps.
#include "classlib/core/WinApi.h"
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/Canvas.h"
#include "classlib/graphics/Colors.h"
#include "classlib/graphics/GraphicsObjects.h"
#include "classlib/graphics/Metafile.h"
#include "classlib/graphics/Picture.h"
#include "classlib/core/Units.h"
#include "script/kz_irttitools.h"

namespace {

// Offers fonts, pens, brushes, canvases, graphics, pictures, metafiles and bitmaps to scripts. The
// constructor registers colours, enumerations, classes and members and binds them to three
// handlers of this object, which later select a branch by class and name and call the library
// object. Unlike plain method calls, constructors also arrive in CallMethod, where they are
// settled before an instance is needed. Arguments travel by position, so the prototypes in the
// constructor and the index numbers in CallMethod must be changed together.
class TFunctions : public TkzRTTIModule {
public:
    // The handlers registered here keep pointing at this object, so it must not be destroyed while
    // the script can still call them.
    explicit TFunctions(TkzScript* script);

private:
    // Handles constructors, ordinary methods and the reads and writes of Pixels.
    Variant CallMethod(TObject* instance, TClass cls, const String& name, TkzMethodHelper* caller);
    Variant GetProperty(TObject* instance, TClass cls, const String& name);
    // Height and Width of TGraphic are the only properties registered with a setter.
    void SetProperty(TObject* instance, TClass cls, const String& name, const Variant& value);
};

// Keeps the library's own colour type; the conversion to a script integer is made once, at
// registration.
struct NamedColor {
    const char* name;
    TColor value;
};

// The fixed colours first, then the system colours and the two special
// values, as scripts have always listed them.
const NamedColor Colors[] = {
    {"clBlack", clBlack}, {"clMaroon", clMaroon}, {"clGreen", clGreen}, {"clOlive", clOlive},
    {"clNavy", clNavy}, {"clPurple", clPurple}, {"clTeal", clTeal}, {"clGray", clGray},
    {"clSilver", clSilver}, {"clRed", clRed}, {"clLime", clLime}, {"clYellow", clYellow},
    {"clBlue", clBlue}, {"clFuchsia", clFuchsia}, {"clAqua", clAqua}, {"clWhite", clWhite},
    {"clMoneyGreen", clMoneyGreen}, {"clSkyBlue", clSkyBlue}, {"clCream", clCream}, {"clMedGray", clMedGray},
    {"clActiveBorder", clActiveBorder}, {"clActiveCaption", clActiveCaption}, {"clAppWorkSpace", clAppWorkSpace},
    {"clBackground", clBackground}, {"clBtnFace", clBtnFace}, {"clBtnHighlight", clBtnHighlight},
    {"clBtnShadow", clBtnShadow}, {"clBtnText", clBtnText}, {"clCaptionText", clCaptionText},
    {"clDefault", clDefault}, {"clGradientActiveCaption", clGradientActiveCaption},
    {"clGradientInactiveCaption", clGradientInactiveCaption}, {"clGrayText", clGrayText},
    {"clHighlight", clHighlight}, {"clHighlightText", clHighlightText}, {"clHotLight", clHotLight},
    {"clInactiveBorder", clInactiveBorder}, {"clInactiveCaption", clInactiveCaption},
    {"clInactiveCaptionText", clInactiveCaptionText}, {"clInfoBk", clInfoBk}, {"clInfoText", clInfoText},
    {"clMenu", clMenu}, {"clMenuBar", clMenuBar}, {"clMenuHighlight", clMenuHighlight}, {"clMenuText", clMenuText},
    {"clNone", clNone}, {"clScrollBar", clScrollBar}, {"cl3DDkShadow", cl3DDkShadow}, {"cl3DLight", cl3DLight},
    {"clWindow", clWindow}, {"clWindowFrame", clWindowFrame}, {"clWindowText", clWindowText},
};

// TGraphic is registered before TMetafile and TBitmap, and TCanvas before TMetafileCanvas, because
// the later ones name the earlier ones as ancestors.
TFunctions::TFunctions(TkzScript* script) : TkzRTTIModule(script)
{
    const TkzCallMethodEvent call(this, &TFunctions::CallMethod);
    const TkzGetPropertyEvent get(this, &TFunctions::GetProperty);
    const TkzSetPropertyEvent set(this, &TFunctions::SetProperty);
    // Scripts hold colours as integers. Pixels converts the same way in both directions, so a
    // colour read from a canvas can be compared with these constants.
    for (const NamedColor& c : Colors)
        script->AddConst(c.name, "Integer", Variant(static_cast<int>(c.value)));
    // A set, because a font can be bold and italic at once; the pitch below is a single choice.
    script->AddEnumSet("TFontStyles", "fsBold, fsItalic, fsUnderline, fsStrikeout");
    script->AddEnum("TFontPitch", "fpDefault, fpVariable, fpFixed");
    script->AddEnum("TPenStyle", "psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame");
    // One list in two literals. The first must keep its closing comma and blank, or two mode names
    // would merge.
    script->AddEnum("TPenMode", "pmBlack, pmWhite, pmNop, pmNot, pmCopy, pmNotCopy, pmMergePenNot, pmMaskPenNot, "
                                "pmMergeNotPen, pmMaskNotPen, pmMerge, pmNotMerge, pmMask, pmNotMask, pmXor, pmNotXor");
    // These names share the bs prefix with the border styles of the forms binding, but no name
    // occurs in both lists.
    script->AddEnum("TBrushStyle",
                    "bsSolid, bsClear, bsHorizontal, bsVertical, bsFDiagonal, bsBDiagonal, bsCross, bsDiagCross");

    // Only the constructor is added by hand for these three. CallMethod creates them only because
    // its CREATE branch lists their classes.
    script->AddClass(TFont::StaticClass(), "TPersistent")->AddConstructor("constructor Create", call);
    script->AddClass(TPen::StaticClass(), "TPersistent")->AddConstructor("constructor Create", call);
    script->AddClass(TBrush::StaticClass(), "TPersistent")->AddConstructor("constructor Create", call);

    TkzClassVariable* c = script->AddClass(TCanvas::StaticClass(), "TPersistent");
    c->AddConstructor("constructor Create", call);
    // The parameter order fixes the argument numbers. Draw has its graphic third, as argument 2,
    // while StretchDraw spells its rectangle out as four integers, which moves the graphic to
    // argument 4.
    for (const char* m :
         {"procedure Draw(X, Y: Integer; Graphic: TGraphic)", "procedure Ellipse(X1, Y1, X2, Y2: Integer)",
          "procedure LineTo(X, Y: Integer)", "procedure MoveTo(X, Y: Integer)",
          "procedure Rectangle(X1, Y1, X2, Y2: Integer)", "procedure RoundRect(X1, Y1, X2, Y2, X3, Y3: Integer)",
          "procedure StretchDraw(X1, Y1, X2, Y2: Integer; Graphic: TGraphic)",
          "function TextHeight(const Text: string): Integer", "procedure TextOut(X, Y: Integer; const Text: string)",
          "function TextWidth(const Text: string): Integer"})
        c->AddMethod(m, call);
    // Two indexes, X and Y. Both accesses go to CallMethod, as PIXELS.GET and PIXELS.SET.
    c->AddIndexProperty("Pixels", "Integer, Integer", "TColor", call);

    c = script->AddClass(TGraphic::StaticClass(), "TPersistent");
    c->AddConstructor("constructor Create", call);
    c->AddMethod("procedure LoadFromFile(const Filename: string)", call);
    c->AddMethod("procedure SaveToFile(const Filename: string)", call);
    c->AddProperty("Height", "Integer", get, set);
    c->AddProperty("Width", "Integer", get, set);

    // A picture does not descend from TGraphic here, so it needs its own file methods and its own
    // branches in the handlers. Its size can be read but not set.
    c = script->AddClass(TPicture::StaticClass(), "TPersistent");
    c->AddMethod("procedure LoadFromFile(const Filename: string)", call);
    c->AddMethod("procedure SaveToFile(const Filename: string)", call);
    c->AddProperty("Height", "Integer", get);
    c->AddProperty("Width", "Integer", get);

    // Neither TMetafile nor TBitmap registers a constructor of its own; creating them relies on
    // the one registered for TGraphic.
    script->AddClass(TMetafile::StaticClass(), "TGraphic");
    c = script->AddClass(TMetafileCanvas::StaticClass(), "TCanvas");
    // This canvas needs a metafile to draw into, so it has its own prototype beside the
    // parameterless one of TCanvas.
    c->AddConstructor("constructor Create(AMetafile: TMetafile; ReferenceDevice: Integer)", call);
    c = script->AddClass(TBitmap::StaticClass(), "TGraphic");
    c->AddProperty("Canvas", "TCanvas", get);
}

Variant TFunctions::CallMethod(TObject* instance, TClass cls, const String& name, TkzMethodHelper* caller)
{
    const String member = kzMemberName(cls, caller->Name());
    // Comes before any use of kzSelf, since a constructor has no finished object to work on yet.
    if (kzIs(name, "CREATE")) {
        // Kept apart from the classes below because it takes two arguments, while those are
        // created with an empty argument list.
        if (cls == TMetafileCanvas::StaticClass()) {
            auto* metafile = kzArg<TMetafile>(caller, 0, true);
            // A device context is a handle: kept whole on 64-bit Windows.
            const auto device = reinterpret_cast<HDC>(static_cast<NativeUInt>(caller->GetParam(1).AsInt64()));
            return kzObjectValue(New<TMetafileCanvas>(metafile, device));
        }
        // The class registered with the constructor only admits the call; kzConstructedClass
        // supplies the class that is really created. That matters for TGraphic, whose constructor
        // also stands for its descendants.
        if (cls == TFont::StaticClass() || cls == TPen::StaticClass() || cls == TBrush::StaticClass() ||
            cls == TCanvas::StaticClass() || cls == TGraphic::StaticClass())
            return kzObjectValue(kzConstructedClass(cls, caller)->CreateWith({}));
        // A class not listed above creates nothing and yields 0, so a newly registered constructor
        // must be added to the test.
        return Variant(0);
    }
    if (cls == TCanvas::StaticClass()) {
        // Every canvas operation works on an existing object. As an example of the argument
        // numbers, StretchDraw(10, 20, 110, 70, G) builds the rectangle from arguments 0 to 3, 100
        // wide and 50 high, and takes G from argument 4.
        auto* canvas = kzSelf<TCanvas>(instance, member);
        if (kzIs(name, "DRAW"))
            canvas->Draw(kzIntArg(caller, 0), kzIntArg(caller, 1), kzArg<TGraphic>(caller, 2, true));
        else if (kzIs(name, "ELLIPSE"))
            canvas->Ellipse(kzIntArg(caller, 0), kzIntArg(caller, 1), kzIntArg(caller, 2), kzIntArg(caller, 3));
        else if (kzIs(name, "LINETO"))
            canvas->LineTo(kzIntArg(caller, 0), kzIntArg(caller, 1));
        else if (kzIs(name, "MOVETO"))
            canvas->MoveTo(kzIntArg(caller, 0), kzIntArg(caller, 1));
        else if (kzIs(name, "RECTANGLE"))
            canvas->Rectangle(kzIntArg(caller, 0), kzIntArg(caller, 1), kzIntArg(caller, 2), kzIntArg(caller, 3));
        else if (kzIs(name, "ROUNDRECT"))
            canvas->RoundRect(kzIntArg(caller, 0), kzIntArg(caller, 1), kzIntArg(caller, 2), kzIntArg(caller, 3),
                              kzIntArg(caller, 4), kzIntArg(caller, 5));
        else if (kzIs(name, "STRETCHDRAW"))
            canvas->StretchDraw(Rect(kzIntArg(caller, 0), kzIntArg(caller, 1), kzIntArg(caller, 2), kzIntArg(caller, 3)),
                                kzArg<TGraphic>(caller, 4, true));
        else if (kzIs(name, "TEXTHEIGHT"))
            return Variant(canvas->TextHeight(kzStrArg(caller, 0)));
        else if (kzIs(name, "TEXTOUT"))
            canvas->TextOut(kzIntArg(caller, 0), kzIntArg(caller, 1), kzStrArg(caller, 2));
        else if (kzIs(name, "TEXTWIDTH"))
            return Variant(canvas->TextWidth(kzStrArg(caller, 0)));
        else if (kzIs(name, "PIXELS.GET"))
            return Variant(static_cast<int>(canvas->Pixels(kzIntArg(caller, 0), kzIntArg(caller, 1))));
        else if (kzIs(name, "PIXELS.SET"))
            canvas->SetPixels(kzIntArg(caller, 0), kzIntArg(caller, 1), static_cast<TColor>(kzIntArg(caller, 2)));
    } else if (cls == TGraphic::StaticClass()) {
        // Loading and saving go through the TGraphic pointer, so bitmaps and metafiles need no
        // branches of their own.
        auto* graphic = kzSelf<TGraphic>(instance, member);
        if (kzIs(name, "LOADFROMFILE"))
            graphic->LoadFromFile(kzStrArg(caller, 0));
        else if (kzIs(name, "SAVETOFILE"))
            graphic->SaveToFile(kzStrArg(caller, 0));
    } else if (cls == TPicture::StaticClass()) {
        auto* picture = kzSelf<TPicture>(instance, member);
        if (kzIs(name, "LOADFROMFILE"))
            picture->LoadFromFile(kzStrArg(caller, 0));
        else if (kzIs(name, "SAVETOFILE"))
            picture->SaveToFile(kzStrArg(caller, 0));
    }
    // Reached after procedures and after names no branch knows; the functions above have already
    // returned their value.
    return Variant(0);
}

// Sizes are answered separately for TGraphic and TPicture, because the two are not related and the
// class must match exactly.
Variant TFunctions::GetProperty(TObject* instance, TClass cls, const String& name)
{
    const String member = kzMemberName(cls, name);
    if (cls == TGraphic::StaticClass()) {
        auto* graphic = kzSelf<TGraphic>(instance, member);
        if (kzIs(name, "HEIGHT"))
            return Variant(graphic->Height());
        if (kzIs(name, "WIDTH"))
            return Variant(graphic->Width());
    } else if (cls == TPicture::StaticClass()) {
        auto* picture = kzSelf<TPicture>(instance, member);
        if (kzIs(name, "HEIGHT"))
            return Variant(picture->Height());
        if (kzIs(name, "WIDTH"))
            return Variant(picture->Width());
    } else if (cls == TBitmap::StaticClass()) {
        // Canvas is registered for TBitmap alone; other graphics reach drawing differently, a
        // metafile through a TMetafileCanvas.
        if (kzIs(name, "CANVAS"))
            return kzObjectValue(kzSelf<TBitmap>(instance, member)->Canvas());
    }
    return Variant(0);
}

void TFunctions::SetProperty(TObject* instance, TClass cls, const String& name, const Variant& value)
{
    // Leaving early is enough because no other class here has a writable property. One added
    // elsewhere would be ignored until this test is widened.
    if (cls != TGraphic::StaticClass())
        return;
    auto* graphic = kzSelf<TGraphic>(instance, kzMemberName(cls, name));
    if (kzIs(name, "HEIGHT"))
        graphic->SetHeight(value.AsInteger());
    else if (kzIs(name, "WIDTH"))
        graphic->SetWidth(value.AsInteger());
}

} // namespace

// Makes a new module for the given script on each call and keeps no pointer to it.
TkzRTTIModule* kzCreateGraphicsRTTI(TkzScript* script) { return new TFunctions(script); }

namespace {

// Adds the factory, not a module: the modules themselves are made later, when the factory is
// called with a script.
void RegisterModule() { AddRTTIModule(&kzCreateGraphicsRTTI); }
void UnregisterModule() { RemoveRTTIModule(&kzCreateGraphicsRTTI); }

} // namespace

// The binding units start in the order ini files, core classes, dialogs,
// graphics, forms: each appends its module to the list scripts get.
extern const TUnitRegistration kz_igraphicsrttiUnit;
// Starts at urScript + 8, one place before the forms binding, which uses TCanvas as a property
// type. The extern line before it makes the constant visible outside this source file.
const TUnitRegistration kz_igraphicsrttiUnit("kz_igraphicsrtti", urScript + 8, &RegisterModule, &UnregisterModule,
                                             {"kz_iinterpreter"});
