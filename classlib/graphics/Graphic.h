#pragma once
// A picture of some format that can draw itself on a canvas and travel
// through streams. Descendants register under file extensions with TPicture.
#include "classlib/core/Component.h"
#include "classlib/core/Exceptions.h"
#include "GraphicsTypes.h"

class TCanvas;
class TStream;

XMLT_EXCEPTION(EInvalidGraphic, Exception);
XMLT_EXCEPTION(EInvalidGraphicOperation, Exception);

namespace SGraphics {
inline constexpr const char* SInvalidBitmap = "Bitmap image is not valid";
inline constexpr const char* SInvalidIcon = "Icon image is not valid";
inline constexpr const char* SInvalidMetafile = "Metafile is not valid";
inline constexpr const char* SInvalidPixelFormat = "Invalid pixel format";
inline constexpr const char* SScanLine = "Scan line index out of range";
inline constexpr const char* SNoCanvas = "Canvas does not allow drawing";
inline constexpr const char* SOutOfResources = "Out of system resources";
inline constexpr const char* SUnknownExtension = "Unknown picture file extension (.%s)";
inline constexpr const char* SChangeIconSize = "Cannot change the size of an icon";
} // namespace SGraphics

// Stages of a long load reported through OnProgress.
enum TProgressStage { psStarting, psRunning, psEnding };
using TProgressEvent = TMethod<void(TObject* Sender, TProgressStage Stage, Byte PercentDone, bool RedrawNow,
                                    const TRect& R, const String& Msg)>;

class TGraphic : public TPersistent {
    XMLT_CLASS(TGraphic, TPersistent)

    TGraphic() = default;

    virtual bool Empty() const = 0;
    virtual int Width() const = 0;
    virtual void SetWidth(int value) = 0;
    virtual int Height() const = 0;
    virtual void SetHeight(int value) = 0;
    virtual void SetSize(int width, int height);
    virtual bool Transparent() const { return transparent_; }
    virtual void SetTransparent(bool value);
    bool Modified() const { return modified_; }
    void SetModified(bool value);

    // Draws the picture into Rect of the canvas, stretched to fill it; what
    // TCanvas::Draw and StretchDraw call.
    virtual void Draw(TCanvas* canvas, const TRect& rect) = 0;

    // The stream is read from its current position.
    virtual void LoadFromStream(TStream* stream) = 0;
    virtual void SaveToStream(TStream* stream) = 0;
    void LoadFromFile(const String& fileName);
    void SaveToFile(const String& fileName);

    TNotifyEvent OnChange;
    TProgressEvent OnProgress;

protected:
    // Tells OnProgress how a long operation stands.
    virtual void Progress(TObject* sender, TProgressStage stage, Byte percentDone, bool redrawNow, const TRect& r,
                          const String& msg);
    // Marks the picture modified and tells OnChange.
    virtual void Changed();

private:
    bool transparent_ = false;
    bool modified_ = false;
};
