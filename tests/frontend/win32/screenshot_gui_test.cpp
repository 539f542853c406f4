// Each tab drawn by Wine for the run's X display, read back from the window into a bitmap.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "frontend/win32/control_view.h"
#include "win32_test_window.h"

namespace tamix::win32 {
namespace {

// The window's client area as 32-bit pixels, top row first.
struct Shot {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;

    uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x] & 0xFFFFFF; }
    // Distinct colours inside a box of the picture, counted up to a limit.
    size_t Colours(const RECT& box, size_t limit) const {
        std::set<uint32_t> seen;
        for (int y = std::max(0, int(box.top)); y < std::min(height, int(box.bottom)); ++y) {
            for (int x = std::max(0, int(box.left)); x < std::min(width, int(box.right)); ++x) {
                seen.insert(At(x, y));
                if (seen.size() >= limit) {
                    return seen.size();
                }
            }
        }
        return seen.size();
    }
    void Save(const std::filesystem::path& file) const {
        BITMAPFILEHEADER header{};
        BITMAPINFOHEADER info{};
        info.biSize = sizeof(info);
        info.biWidth = width;
        info.biHeight = -height;
        info.biPlanes = 1;
        info.biBitCount = 32;
        const DWORD bytes = static_cast<DWORD>(pixels.size() * 4);
        header.bfType = 0x4D42;
        header.bfOffBits = sizeof(header) + sizeof(info);
        header.bfSize = header.bfOffBits + bytes;
        // Opaque: GDI leaves the fourth byte as it finds it, which viewers take for transparency.
        std::vector<uint32_t> opaque = pixels;
        for (uint32_t& pixel : opaque) {
            pixel |= 0xFF000000u;
        }
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(&header), sizeof(header));
        out.write(reinterpret_cast<const char*>(&info), sizeof(info));
        out.write(reinterpret_cast<const char*>(opaque.data()), bytes);
    }
};

Shot Capture(HWND window) {
    ::RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    RECT client{};
    ::GetClientRect(window, &client);
    Shot shot;
    shot.width = client.right;
    shot.height = client.bottom;
    shot.pixels.resize(static_cast<size_t>(shot.width) * shot.height);
    // From the window's own surface: other tests' windows on the display do not come into it.
    HDC source = ::GetDC(window);
    HDC memory = ::CreateCompatibleDC(source);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = shot.width;
    info.bmiHeader.biHeight = -shot.height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bitmap = ::CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = ::SelectObject(memory, bitmap);
    ::BitBlt(memory, 0, 0, shot.width, shot.height, source, 0, 0, SRCCOPY);
    ::GdiFlush();
    std::copy_n(static_cast<uint32_t*>(bits), shot.pixels.size(), shot.pixels.begin());
    ::SelectObject(memory, old);
    ::DeleteObject(bitmap);
    ::DeleteDC(memory);
    ::ReleaseDC(window, source);
    return shot;
}

// A control's box in the main window's client coordinates.
RECT BoxIn(HWND main, HWND control) {
    RECT box{};
    ::GetWindowRect(control, &box);
    ::MapWindowPoints(nullptr, main, reinterpret_cast<POINT*>(&box), 2);
    return box;
}

const std::vector<std::string> kUpgradeControls = {
    "nPath(0)", "nPath(2)",   "cmd_nBrowse(0)", "cmd_nBrowse(2)", "oPath(0)",    "oPath(2)",
    "oPath(3)", "optMode(0)", "optMode(2)",     "chk_Opts(0)",    "chk_Opts(2)", "UpdateNow"};
const std::vector<std::string> kRandomizerControls = {
    "opt_Rnd(0)", "opt_Rnd(2)",     "Command2",       "cmdParam",    "rIni",
    "rEnd",       "rAdd(0)",        "rAdd(1)",        "txtMxD(0)",   "txtMxD(1)",
    "lstDay",     "txt_Time(0)",    "ScrollTime(0)",  "txt_Time(1)", "ScrollTime(1)",
    "cmbRstrt",   "cmdCalendar(0)", "cmdCalendar(1)", "lstRnd",      "lstDTRands"};

class Win32ScreenshotTest : public testing::Win32WindowTest {
  protected:
    // Laid out: each control of the tab is shown, with room to be used, inside the window, and none
    // covers another.
    void ExpectLaidOut(const std::vector<std::string>& names, int tab) {
        RECT client{};
        ::GetClientRect(window->Hwnd(), &client);
        std::vector<std::pair<std::string, RECT>> places;
        for (const std::string& name : names) {
            HWND control = window->ControlOf(name);
            ASSERT_NE(control, nullptr) << name;
            EXPECT_TRUE(::IsWindowVisible(control)) << "tab " << tab << ": " << name;
            RECT box = BoxIn(window->Hwnd(), control);
            // A drop-down list's window reaches below its box.
            if (WindowClass(control) == WC_COMBOBOXW) {
                COMBOBOXINFO combo{};
                combo.cbSize = sizeof(combo);
                ::GetComboBoxInfo(control, &combo);
                box.bottom = box.top + (combo.rcItem.bottom + combo.rcItem.top);
            }
            EXPECT_GE(box.right - box.left, 12) << name;
            EXPECT_GE(box.bottom - box.top, 12) << name;
            EXPECT_TRUE(box.left >= 0 && box.top >= 0 && box.right <= client.right &&
                        box.bottom <= client.bottom)
                << name << " lies outside the window";
            for (const auto& [other, rect] : places) {
                RECT both{};
                EXPECT_FALSE(::IntersectRect(&both, &rect, &box)) << name << " covers " << other;
            }
            places.emplace_back(name, box);
        }
    }
    static std::wstring WindowClass(HWND hwnd) {
        wchar_t name[64] = {};
        ::GetClassNameW(hwnd, name, 64);
        return name;
    }

    void ShootEachTab(const std::string& prefix, int minWidth) {
        // One server of each state word.
        Get<controls::Button>("bStart", 0).Caption("Stop");
        Get<controls::Button>("bStart", 0).BackColor({0, 192, 0});
        Get<controls::Label>("Sem", 0).BackColor({0, 192, 0});
        Get<controls::Label>("Sem", 1).BackColor({255, 0, 0});
        std::string answer;
        for (const char* command : {"rule base_exp_rate 50 150", "rule item_rate_card 100 300",
                                    "calendar add Mon 07:05 yes", "calendar add Sat 22:30 no"}) {
            ASSERT_TRUE(fx.principal().ConsoleCommand(command, answer)) << command;
        }
        Get<controls::TextBox>("nPath", 0).Text("C:\\builds\\login-server.exe");
        const std::filesystem::path out = std::filesystem::path(TAMIX_BINARY_DIR) / "gui-screenshots";
        std::filesystem::create_directories(out);
        // A text of each tab whose drawing is looked for in the picture.
        const char* texts[] = {"Sem(0)", "Exes(0)", "nPath(0)", "cmdParam"};
        for (int tab = 0; tab < 4; ++tab) {
            SelectTab(tab);
            // Wine hands the drawing to the X server in its own time.
            for (int i = 0; i < 5; ++i) {
                ::Sleep(40);
                Pump();
            }
            const Shot shot = Capture(window->Hwnd());
            shot.Save(out / (prefix + "-tab" + std::to_string(tab) + ".bmp"));
            EXPECT_GE(shot.width, minWidth) << "tab " << tab;
            // A blank or unpainted window has one or two colours; a drawn tab has text, frames, controls.
            EXPECT_GE(shot.Colours({0, 0, shot.width, shot.height}, 8), 8u) << "tab " << tab;
            // The label in front of the control (the state word for a lamp) is drawn: its place holds
            // more than the background.
            HWND label = tab == 0 ? window->StateWord(0) : window->CaptionOf(texts[tab]);
            ASSERT_NE(label, nullptr) << texts[tab];
            EXPECT_GE(shot.Colours(BoxIn(window->Hwnd(), label), 2), 2u)
                << "tab " << tab << ": no text drawn";
            if (tab >= 2) {
                ExpectLaidOut(tab == 2 ? kUpgradeControls : kRandomizerControls, tab);
            }
        }
    }
};

TEST_F(Win32ScreenshotTest, EachTabIsDrawnWithItsTextAndLaidOut) {
    ::SetWindowPos(window->Hwnd(), nullptr, 0, 0, 760, 560, SWP_NOZORDER | SWP_NOMOVE);
    Pump();
    ShootEachTab("win32-96dpi", 700);
}

TEST_F(Win32ScreenshotTest, AtTwiceTheDpiEverythingIsTwiceAsLarge) {
    HWND startAll = window->ControlOf("bStart(3)");
    const RECT before = BoxIn(window->Hwnd(), startAll);
    RECT frame{};
    ::GetWindowRect(window->Hwnd(), &frame);
    // The window moved onto a monitor at 200 %: Windows suggests the new frame.
    RECT suggested{frame.left, frame.top, frame.left + 1520, frame.top + 1100};
    ::SendMessageW(window->Hwnd(), 0x02E0 /* WM_DPICHANGED */, MAKEWPARAM(192, 192),
                   reinterpret_cast<LPARAM>(&suggested));
    Pump();
    EXPECT_EQ(window->Dpi(), 192);
    const RECT after = BoxIn(window->Hwnd(), startAll);
    const int heightBefore = before.bottom - before.top;
    const int heightAfter = after.bottom - after.top;
    EXPECT_GE(heightAfter, heightBefore * 17 / 10) << heightBefore << " -> " << heightAfter;
    ShootEachTab("win32-192dpi", 1400);
}

}  // namespace
}  // namespace tamix::win32
