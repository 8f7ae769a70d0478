#pragma once
// A picture of a window as the screen shows it, as a BMP file in the build's
// screenshots folder (beside the program's folder); tools/preview-screenshots.sh
// turns them into PNGs.
#include <vector>

#include "classlib/controls/Forms.h"
#include "classlib/core/Files.h"
#include "classlib/core/Streams.h"
#include "classlib/core/WinApi.h"

inline void SaveScreenshot(HWND wnd, const char* name)
{
    String program = "Z:" + String(XMLT_PROGRAM);
    for (char& c : program)
        if (c == '/')
            c = '\\';
    String dir = ExtractFilePath(program) + "..\\screenshots\\";
    CreateDirectoryA(dir.c_str(), nullptr);
    // Painted now, so that the picture shows what the user sees.
    RedrawWindow(wnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_FRAME);
    Application->ProcessMessages();
    RECT r;
    GetWindowRect(wnd, &r);
    int w = r.right - r.left, h = r.bottom - r.top;
    HDC screen = GetWindowDC(wnd);
    HDC mem = CreateCompatibleDC(screen);
    HBITMAP bmp = CreateCompatibleBitmap(screen, w, h);
    HGDIOBJ old = SelectObject(mem, bmp);
    BitBlt(mem, 0, 0, w, h, screen, 0, 0, SRCCOPY);
    SelectObject(mem, old);
    BITMAPINFOHEADER info{};
    info.biSize = sizeof(info);
    info.biWidth = w;
    info.biHeight = h;
    info.biPlanes = 1;
    info.biBitCount = 24;
    info.biCompression = BI_RGB;
    int stride = (w * 3 + 3) & ~3;
    std::vector<char> pixels(static_cast<size_t>(stride) * h);
    GetDIBits(mem, bmp, 0, h, pixels.data(), reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS);
    DeleteObject(bmp);
    DeleteDC(mem);
    ReleaseDC(wnd, screen);
    BITMAPFILEHEADER file{};
    file.bfType = 0x4D42;
    file.bfOffBits = sizeof(file) + sizeof(info);
    file.bfSize = file.bfOffBits + static_cast<DWORD>(pixels.size());
    TFileStream out(dir + name + ".bmp", fmCreate);
    out.WriteBuffer(&file, sizeof(file));
    out.WriteBuffer(&info, sizeof(info));
    out.WriteBuffer(pixels.data(), static_cast<Int64>(pixels.size()));
}
