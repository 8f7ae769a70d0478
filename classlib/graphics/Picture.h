#pragma once
// A holder of one picture of any registered format. Formats register a
// graphic class under a file extension; LoadFromFile picks the class by the
// file's extension.
#include "Graphic.h"

class TBitmap;
class TIcon;
class TMetafile;

class TPicture : public TPersistent {
    XMLT_CLASS(TPicture, TPersistent)

    TPicture() = default;
    ~TPicture() override;

    // nullptr when empty.
    TGraphic* Graphic() const { return graphic_; }
    // Holds a copy of Value (a new object of its class); nullptr empties.
    void SetGraphic(TGraphic* value);
    // The picture as that class: replaces a picture of another class by an
    // empty one of this class.
    TBitmap* Bitmap();
    TIcon* Icon();
    TMetafile* Metafile();
    int Width() const;
    int Height() const;

    // Raises EInvalidGraphic "Unknown picture file extension (.%s)" when no
    // class is registered for the extension; the old picture stays then.
    void LoadFromFile(const String& fileName);
    void SaveToFile(const String& fileName);
    void Assign(TPersistent* source) override;

    // Streams the picture as "Data": the graphic's class name (one length
    // byte, then the name) followed by what the graphic saves. An empty
    // picture stores nothing; a block of an unknown class or damaged data
    // raises EInvalidGraphic and leaves the picture empty.
    void DefineProperties(TFiler* filer) override;
    void ReadData(TStream* stream);
    void WriteData(TStream* stream);

    TNotifyEvent OnChange;

    // Extension without the dot, any case; a later registration of the same
    // extension wins. The class must descend from TGraphic.
    static void RegisterFileFormat(const String& extension, const String& description, TClass graphicClass);
    static void UnregisterGraphicClass(TClass graphicClass);
    // nullptr when the extension has no class.
    static TClass GraphicClassOf(const String& extension);
    // An open-dialog filter of the formats of that class and its
    // descendants: "All (*.bmp;*.ico)|*.bmp;*.ico|Bitmaps (*.bmp)|*.bmp".
    static String GraphicFilter(TClass graphicClass);

private:
    void Take(TGraphic* graphic);
    void GraphicChanged(TObject* sender);
    template <class T>
    T* As();

    TGraphic* graphic_ = nullptr;
};
