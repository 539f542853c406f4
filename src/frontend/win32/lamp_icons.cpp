#include "frontend/win32/lamp_icons.h"

#include <algorithm>
#include <functional>
#include <map>
#include <utility>

#include "shell/status_light.h"

namespace tamix::win32 {

namespace {

constexpr int kPictureSize = 32;

COLORREF Ref(controls::Color c) {
    return RGB(c.r, c.g, c.b);
}

std::array<controls::Color, 3> ColoursOfPicture(int picture) {
    const StatusTriple status = StatusOfPicture(picture);
    std::array<controls::Color, 3> colours;
    for (int i = 0; i < kComponentCount; ++i) {
        colours[static_cast<size_t>(i)] = PictureLampColor(status[static_cast<size_t>(i)]);
    }
    return colours;
}

// An icon drawn by paint into a 32-bit bitmap, every pixel opaque unless paint leaves it black
// and transparent is asked for.
HICON MakeIcon(int size, const std::function<void(HDC, int)>& paint, bool clearOutside) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = size;
    info.bmiHeader.biHeight = -size;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC screen = ::GetDC(nullptr);
    HBITMAP colour = ::CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ::ReleaseDC(nullptr, screen);
    if (!colour || !bits) {
        return nullptr;
    }
    HDC dc = ::CreateCompatibleDC(nullptr);
    HGDIOBJ old = ::SelectObject(dc, colour);
    // A colour no drawing uses marks what stays outside the picture.
    constexpr COLORREF kOutside = RGB(255, 0, 255);
    HBRUSH outside = ::CreateSolidBrush(kOutside);
    RECT all{0, 0, size, size};
    ::FillRect(dc, &all, outside);
    ::DeleteObject(outside);
    paint(dc, size);
    ::GdiFlush();
    auto* pixels = static_cast<uint32_t*>(bits);
    for (int i = 0; i < size * size; ++i) {
        const bool unpainted = (pixels[i] & 0xFFFFFF) == 0xFF00FF;
        pixels[i] = unpainted && clearOutside ? 0 : (pixels[i] | 0xFF000000u);
    }
    ::SelectObject(dc, old);
    ::DeleteDC(dc);
    HBITMAP mask = ::CreateBitmap(size, size, 1, 1, nullptr);
    ICONINFO icon{};
    icon.fIcon = TRUE;
    icon.hbmColor = colour;
    icon.hbmMask = mask;
    HICON made = ::CreateIconIndirect(&icon);
    ::DeleteObject(colour);
    ::DeleteObject(mask);
    return made;
}

HICON Cached(int key, int size, const std::function<HICON()>& make) {
    static std::map<std::pair<int, int>, HICON> icons;
    auto [it, fresh] = icons.try_emplace({key, size}, nullptr);
    if (fresh) {
        it->second = make();
    }
    return it->second;
}

}  // namespace

void PaintLamps(HDC dc, int left, int top, int size, const std::array<controls::Color, 3>& lamps) {
    if (size <= 0) {
        return;
    }
    RECT square{left, top, left + size, top + size};
    ::FillRect(dc, &square, static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
    const int margin = size / kPictureSize;
    const int row = std::max(1, (size - 2 * margin) / 3);
    const int first = top + (size - 3 * row) / 2;
    const int lamp = std::max(1, row - std::max(1, row / 9));
    const bool letters = size >= kPictureSize;
    const int gap = std::max(1, size / 16);
    const int letterLeft = left + (letters ? (size - (lamp + gap + lamp)) / 2 : (size - lamp) / 2);
    const int lampLeft = letters ? letterLeft + lamp + gap : letterLeft;
    HFONT font = nullptr;
    HGDIOBJ oldFont = nullptr;
    if (letters) {
        font = ::CreateFontW(-std::max(1, row * 8 / 10), 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE,
                             DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY,
                             DEFAULT_PITCH, L"Tahoma");
        oldFont = ::SelectObject(dc, font);
        ::SetBkMode(dc, TRANSPARENT);
        ::SetTextColor(dc, RGB(255, 255, 255));
    }
    static constexpr std::array<const wchar_t*, 3> kLetters{L"L", L"C", L"M"};
    HGDIOBJ oldPen = ::SelectObject(dc, ::GetStockObject(NULL_PEN));
    for (int i = 0; i < 3; ++i) {
        const int y = first + i * row;
        if (letters) {
            RECT cell{letterLeft, y, letterLeft + lamp, y + row};
            ::DrawTextW(dc, kLetters[static_cast<size_t>(i)], 1, &cell,
                        DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        }
        HBRUSH brush = ::CreateSolidBrush(Ref(lamps[static_cast<size_t>(i)]));
        HGDIOBJ oldBrush = ::SelectObject(dc, brush);
        const int lampTop = y + (row - lamp) / 2;
        // The null pen draws one pixel short on the right and bottom.
        ::Ellipse(dc, lampLeft, lampTop, lampLeft + lamp + 1, lampTop + lamp + 1);
        ::SelectObject(dc, oldBrush);
        ::DeleteObject(brush);
    }
    ::SelectObject(dc, oldPen);
    if (font) {
        ::SelectObject(dc, oldFont);
        ::DeleteObject(font);
    }
}

HICON LampIcon(int picture, int size) {
    if (picture < 0 || picture >= kLampPictureCount) {
        picture = kAllStoppedPicture;
    }
    return Cached(picture, size, [picture, size] {
        const auto colours = ColoursOfPicture(picture);
        return MakeIcon(
            size, [&](HDC dc, int side) { PaintLamps(dc, 0, 0, side, colours); }, false);
    });
}

HICON LauncherIcon(int size) {
    return Cached(-1, size, [size] {
        // The program's own icon resource where it has one, drawn otherwise.
        if (HANDLE icon =
                ::LoadImageW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1), IMAGE_ICON, size, size, 0)) {
            return static_cast<HICON>(icon);
        }
        const std::array<controls::Color, 3> colours{PictureLampColor(0), PictureLampColor(1),
                                                     PictureLampColor(2)};
        return MakeIcon(
            size, [&](HDC dc, int side) { PaintLamps(dc, 0, 0, side, colours); }, false);
    });
}

HICON UnloadIcon(int size) {
    return Cached(-2, size, [size] {
        return MakeIcon(
            size,
            [](HDC dc, int side) {
                // The lamps stay lit (the servers keep running); the arrow is the launcher going.
                const int tile = side * 5 / 8;
                const controls::Color running = PictureLampColor(0);
                PaintLamps(dc, 0, (side - tile) / 2, tile, {running, running, running});
                const int mid = side / 2;
                const int head = side * 22 / 100;
                const int shaft = std::max(1, side * 8 / 100);
                const POINT arrow[] = {{side * 40 / 100, mid - shaft}, {side - head, mid - shaft},
                                       {side - head, mid - head},      {side - 1, mid},
                                       {side - head, mid + head},      {side - head, mid + shaft},
                                       {side * 40 / 100, mid + shaft}};
                // A white rim keeps the arrow apart from light and dark buttons alike.
                HPEN pen = ::CreatePen(PS_SOLID, std::max(1, side / 16), RGB(255, 255, 255));
                HBRUSH brush = ::CreateSolidBrush(RGB(0, 90, 200));
                HGDIOBJ oldPen = ::SelectObject(dc, pen);
                HGDIOBJ oldBrush = ::SelectObject(dc, brush);
                ::Polygon(dc, arrow, static_cast<int>(std::size(arrow)));
                ::SelectObject(dc, oldPen);
                ::SelectObject(dc, oldBrush);
                ::DeleteObject(pen);
                ::DeleteObject(brush);
            },
            true);
    });
}

}  // namespace tamix::win32
