#pragma once
// A list of equal-sized images over the system image list, with masks.
// Stands in for the class library's image list, which does not exist yet:
// only what the report library draws with.
#include "classlib/core/Types.h"
#include "classlib/graphics/Colors.h"

class TBitmap;
class TCanvas;
class TCustomImageList;

class TqvbImageList : public TObject {
public:
    TqvbImageList(int width, int height);
    ~TqvbImageList() override;

    int Width() const { return width_; }
    int Height() const { return height_; }
    int Count() const;
    void Clear();
    // Adds the bitmap with every pixel of maskColor see-through; answers the
    // new image's index.
    int AddMasked(TBitmap* bitmap, TColor maskColor);
    void Draw(TCanvas* canvas, int x, int y, int index);
    // Puts the same pictures, see-through where masked, into a class-library
    // image list (menus draw from those).
    void CopyTo(TCustomImageList* target) const;
    // HIMAGELIST
    void* Handle() const { return handle_; }

private:
    int width_;
    int height_;
    void* handle_;
};
