/*
 * Holds one graphic of any registered class and chooses that class by file extension, by the class
 * of an assigned graphic, or by a class name in a stream. The registry, shared by all pictures and
 * guarded by a lock, maps extensions to classes. New graphics are completed before Take makes them
 * the current one, so a failed file load or copy leaves the old picture. Take is where the held
 * graphic is replaced and its changes are connected to the picture's own OnChange.
 */
#include "Picture.h"

#include <memory>
#include <mutex>
#include <vector>

#include "Bitmap.h"
#include "Icon.h"
#include "Jpeg.h"
#include "Metafile.h"
#include "classlib/core/Filer.h"
#include "classlib/core/Format.h"
#include "classlib/core/Streams.h"
#include "classlib/core/Strings.h"
#include "classlib/core/Scoped.h"

namespace {
struct FileFormat {
    String Extension; // lower case, no dot
    String Description;
    TClass GraphicClass;
};

// Lock guards Formats. The order of entries matters, because lookups let the latest one win.
struct FormatRegistry {
    std::mutex Lock;
    std::vector<FileFormat> Formats;

    FormatRegistry()
    {
        // The formats this library reads itself.
        Formats.push_back({"bmp", "Bitmaps", TBitmap::StaticClass()});
        Formats.push_back({"ico", "Icons", TIcon::StaticClass()});
        Formats.push_back({"emf", "Enhanced Metafiles", TMetafile::StaticClass()});
        // One entry per extension, so a class that reads two of them appears twice.
        Formats.push_back({"jpg", "JPEG Image File", TJPEGImage::StaticClass()});
        Formats.push_back({"jpeg", "JPEG Image File", TJPEGImage::StaticClass()});
    }
};

// Built on the first call, so formats may be registered from static initialisers in other source
// files.
FormatRegistry& Registry()
{
    static FormatRegistry registry;
    return registry;
}

String NormalExtension(String ext)
{
    if (!ext.empty() && ext[0] == '.')
        ext.erase(0, 1);
    return LowerCase(ext);
}

// The last separator must be a dot: "a.tar.gz" gives "gz", while "C:\my.dir\file" stops at the
// backslash and gives an empty string.
String ExtensionOf(const String& fileName)
{
    std::size_t dot = fileName.find_last_of(".\\/:");
    if (dot == String::npos || fileName[dot] != '.')
        return String();
    return fileName.substr(dot + 1);
}
} // namespace

TPicture::~TPicture()
{
    delete graphic_;
}

void TPicture::RegisterFileFormat(const String& extension, const String& description, TClass graphicClass)
{
    // Objects of a registered class are later cast to TGraphic without a check, so other classes
    // must be kept out here.
    if (!graphicClass || !graphicClass->InheritsFrom(TGraphic::StaticClass()))
        throw EInvalidGraphic(Format(SGraphics::SUnknownExtension, extension));
    FormatRegistry& r = Registry();
    std::lock_guard<std::mutex> guard(r.Lock);
    r.Formats.push_back({NormalExtension(extension), description, graphicClass});
}

void TPicture::UnregisterGraphicClass(TClass graphicClass)
{
    FormatRegistry& r = Registry();
    std::lock_guard<std::mutex> guard(r.Lock);
    std::erase_if(r.Formats, [&](const FileFormat& f) { return f.GraphicClass == graphicClass; });
}

TClass TPicture::GraphicClassOf(const String& extension)
{
    String ext = NormalExtension(extension);
    FormatRegistry& r = Registry();
    std::lock_guard<std::mutex> guard(r.Lock);
    // Searching from the back lets a later registration override a built-in format.
    for (auto it = r.Formats.rbegin(); it != r.Formats.rend(); ++it)
        if (it->Extension == ext)
            return it->GraphicClass;
    return nullptr;
}

// Builds a file dialog filter of the classes that descend from graphicClass. With the built-in
// formats, TJPEGImage gives "All (*.jpg;*.jpeg)|*.jpg;*.jpeg|JPEG Image File (*.jpg)|*.jpg|JPEG
// Image File (*.jpeg)|*.jpeg".
String TPicture::GraphicFilter(TClass graphicClass)
{
    FormatRegistry& r = Registry();
    std::lock_guard<std::mutex> guard(r.Lock);
    String all, each;
    for (const FileFormat& f : r.Formats) {
        if (!f.GraphicClass->InheritsFrom(graphicClass))
            continue;
        String mask = "*." + f.Extension;
        all += all.empty() ? mask : ";" + mask;
        each += "|" + f.Description + " (" + mask + ")|" + mask;
    }
    if (all.empty())
        return String();
    return "All (" + all + ")|" + all + each;
}

// Takes ownership of graphic, which may be nullptr. The old graphic is deleted only after graphic_
// points at the new one, and OnChange comes last, so a handler finds the new state.
void TPicture::Take(TGraphic* graphic)
{
    TGraphic* old = graphic_;
    graphic_ = graphic;
    if (graphic_)
        graphic_->OnChange = TNotifyEvent(this, &TPicture::GraphicChanged);
    delete old;
    if (OnChange)
        OnChange(this);
}

void TPicture::GraphicChanged(TObject*)
{
    // An edit of the graphic itself is passed on with the picture as sender.
    if (OnChange)
        OnChange(this);
}

// The caller keeps value; the picture holds a copy, created through the class of value so that a
// descendant stays one. If Assign raises, the copy is freed and the old graphic remains.
void TPicture::SetGraphic(TGraphic* value)
{
    if (value == graphic_)
        return;
    TOwned<TGraphic> copy;
    if (value) {
        copy.reset(static_cast<TGraphic*>(value->ClassType()->Create()));
        copy->Assign(value);
    }
    Take(copy.release());
}

template <class T>
T* TPicture::As()
{
    // The class must be exactly T. Anything else, a descendant of T included, is discarded for a
    // new empty T, so merely asking can lose the picture.
    if (auto* t = dynamic_cast<T*>(graphic_); t && graphic_->ClassType() == T::StaticClass())
        return t;
    Take(new T());
    return static_cast<T*>(graphic_);
}

TBitmap* TPicture::Bitmap()
{
    // A descendant (a decoded PNG) is already a bitmap.
    if (auto* b = dynamic_cast<TBitmap*>(graphic_))
        return b;
    return As<TBitmap>();
}

TIcon* TPicture::Icon()
{
    return As<TIcon>();
}

TMetafile* TPicture::Metafile()
{
    return As<TMetafile>();
}

int TPicture::Width() const
{
    return graphic_ ? graphic_->Width() : 0;
}

int TPicture::Height() const
{
    return graphic_ ? graphic_->Height() : 0;
}

void TPicture::LoadFromFile(const String& fileName)
{
    String ext = ExtensionOf(fileName);
    // The extension alone decides the class; the contents are first looked at by the graphic's own
    // loader.
    TClass cls = GraphicClassOf(ext);
    if (!cls)
        throw EInvalidGraphic(Format(SGraphics::SUnknownExtension, ext));
    TOwned<TGraphic> graphic(static_cast<TGraphic*>(cls->Create()));
    graphic->LoadFromFile(fileName);
    Take(graphic.release());
}

void TPicture::SaveToFile(const String& fileName)
{
    if (graphic_)
        graphic_->SaveToFile(fileName);
}

void TPicture::Assign(TPersistent* source)
{
    if (!source) {
        SetGraphic(nullptr);
        return;
    }
    if (auto* p = dynamic_cast<TPicture*>(source)) {
        SetGraphic(p->graphic_);
        return;
    }
    if (auto* g = dynamic_cast<TGraphic*>(source)) {
        SetGraphic(g);
        return;
    }
    TPersistent::Assign(source);
}

void TPicture::DefineProperties(TFiler* filer)
{
    TPersistent::DefineProperties(filer);
    filer->DefineBinaryProperty(
        "Data", [this](TStream* s) { ReadData(s); }, [this](TStream* s) { WriteData(s); },
        graphic_ && !graphic_->Empty());
}

// Writes a length byte, the class name and then the graphic's own format: for the name TIcon that
// is 5, the five letters and the .ico image. ReadData expects the same order.
void TPicture::WriteData(TStream* stream)
{
    if (!graphic_)
        return;
    String name = graphic_->ClassName();
    auto length = static_cast<Byte>(name.size());
    stream->WriteBuffer(&length, 1);
    stream->WriteBuffer(name.data(), length);
    graphic_->SaveToStream(stream);
}

void TPicture::ReadData(TStream* stream)
{
    // A picture that cannot be read is left empty, not half read.
    TScopeExit emptyOnError([this] { SetGraphic(nullptr); });
    {
        Byte length = 0;
        // No data at all is a valid empty picture, not an error, so the guard is dismissed and the
        // graphic is cleared directly.
        if (stream->Size() - stream->Position() <= 0) {
            emptyOnError.Dismiss();
            SetGraphic(nullptr);
            return;
        }
        stream->ReadBuffer(&length, 1);
        String name(length, '\0');
        if (length)
            stream->ReadBuffer(name.data(), length);
        // Only the graphic classes this library knows are built from a name
        // found in a file.
        TClass cls = nullptr;
        {
            FormatRegistry& r = Registry();
            std::lock_guard<std::mutex> guard(r.Lock);
            // The loop runs to the end, so the last matching entry counts; case is ignored.
            for (const FileFormat& f : r.Formats)
                if (SameText(f.GraphicClass->ClassName(), name))
                    cls = f.GraphicClass;
        }
        if (!cls)
            throw EInvalidGraphic(Format(SGraphics::SUnknownExtension, name));
        std::unique_ptr<TGraphic> graphic(static_cast<TGraphic*>(cls->Create()));
        // The graphic reads itself while still held locally, and it is taken over only when that
        // has succeeded.
        graphic->LoadFromStream(stream);
        Take(graphic.release());
    }
    emptyOnError.Dismiss();
}
