#include "frontend/win32/win32_dialogs.h"

#include <vector>

#include "base/product.h"
#include "frontend/win32/message_loop.h"
#include "platform/win32/system/wide_text.h"

namespace tamix::win32 {

namespace {

UINT IconStyle(platform::MsgIcon icon) {
    switch (icon) {
        case platform::MsgIcon::Critical:
            return MB_ICONERROR;
        case platform::MsgIcon::Exclamation:
        case platform::MsgIcon::Warning:
            return MB_ICONWARNING;
        case platform::MsgIcon::Question:
            return MB_ICONQUESTION;
        case platform::MsgIcon::Information:
            return MB_ICONINFORMATION;
        case platform::MsgIcon::None:
            break;
    }
    return 0;
}

struct ButtonChoice {
    int id;
    platform::MsgAnswer answer;
};

std::vector<ButtonChoice> ButtonsOf(platform::MsgButtons buttons, UINT& style) {
    using platform::MsgAnswer;
    switch (buttons) {
        case platform::MsgButtons::Ok:
            style = MB_OK;
            return {{IDOK, MsgAnswer::Ok}};
        case platform::MsgButtons::OkCancel:
            style = MB_OKCANCEL;
            return {{IDOK, MsgAnswer::Ok}, {IDCANCEL, MsgAnswer::Cancel}};
        case platform::MsgButtons::YesNo:
            style = MB_YESNO;
            return {{IDYES, MsgAnswer::Yes}, {IDNO, MsgAnswer::No}};
        case platform::MsgButtons::YesNoCancel:
            style = MB_YESNOCANCEL;
            return {{IDYES, MsgAnswer::Yes}, {IDNO, MsgAnswer::No}, {IDCANCEL, MsgAnswer::Cancel}};
    }
    style = MB_OK;
    return {{IDOK, MsgAnswer::Ok}};
}

// What closing the box without a button means: Cancel where there is one, else the default.
platform::MsgAnswer EscapeAnswer(const std::vector<ButtonChoice>& choices, int defaultButton) {
    for (const ButtonChoice& c : choices) {
        if (c.answer == platform::MsgAnswer::Cancel) {
            return c.answer;
        }
    }
    return choices[static_cast<size_t>(defaultButton)].answer;
}

std::wstring WindowsPath(const std::string& path) {
    std::wstring wide = base::Widen(path);
    for (wchar_t& c : wide) {
        if (c == L'/') {
            c = L'\\';
        }
    }
    return wide;
}

}  // namespace

std::wstring Win32FileFilter(const std::string& filter) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        const size_t bar = filter.find('|', start);
        parts.push_back(filter.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos) {
            break;
        }
        start = bar + 1;
    }
    std::wstring out;
    for (size_t i = 0; i + 1 < parts.size(); i += 2) {
        const std::string patterns = parts[i + 1] == "*" ? "*.*" : parts[i + 1];
        out += base::Widen(parts[i]);
        out += L'\0';
        out += base::Widen(patterns);
        out += L'\0';
    }
    out += L'\0';
    return out;
}

HWND Win32Dialogs::Owner() const {
    return owner_ && ::IsWindowVisible(owner_) && !::IsIconic(owner_) ? owner_ : nullptr;
}

platform::MsgAnswer Win32Dialogs::MsgBox(const std::string& text, platform::MsgIcon icon,
                                         platform::MsgButtons buttons, int defaultButton,
                                         const std::string& title) {
    UINT style = 0;
    const std::vector<ButtonChoice> choices = ButtonsOf(buttons, style);
    if (defaultButton < 0 || defaultButton >= static_cast<int>(choices.size())) {
        defaultButton = 0;
    }
    static constexpr UINT kDefaults[] = {MB_DEFBUTTON1, MB_DEFBUTTON2, MB_DEFBUTTON3};
    style |= IconStyle(icon) | kDefaults[defaultButton] | MB_SETFOREGROUND;
    HWND owner = Owner();
    if (!owner) {
        // No window to sit on (in the tray, or not shown yet): the box must not hide behind others.
        style |= MB_TOPMOST;
    }
    const std::wstring wideText = base::Widen(text);
    const std::wstring wideTitle = base::Widen(title.empty() ? std::string(base::kProductName) : title);
    int answer = 0;
    {
        ModalService keepServing;
        answer = ::MessageBoxW(owner, wideText.c_str(), wideTitle.c_str(), style);
    }
    for (const ButtonChoice& c : choices) {
        if (c.id == answer) {
            return c.answer;
        }
    }
    return EscapeAnswer(choices, defaultButton);
}

std::string Win32Dialogs::OpenFile(const std::string& title, const std::string& filter,
                                   const std::string& initialFolder) {
    const std::wstring filters = Win32FileFilter(filter);
    const std::wstring wideTitle = base::Widen(title);
    std::wstring folder = WindowsPath(initialFolder);
    std::vector<wchar_t> file(32768, L'\0');
    // A file's path starts in its folder, with its name filled in.
    const DWORD attributes = folder.empty() ? INVALID_FILE_ATTRIBUTES : ::GetFileAttributesW(folder.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        const size_t slash = folder.find_last_of(L'\\');
        const std::wstring name = slash == std::wstring::npos ? folder : folder.substr(slash + 1);
        folder = slash == std::wstring::npos ? std::wstring() : folder.substr(0, slash);
        name.copy(file.data(), std::min(name.size(), file.size() - 1));
    }
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof(dialog);
    dialog.hwndOwner = Owner();
    dialog.lpstrFilter = filters.c_str();
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = file.data();
    dialog.nMaxFile = static_cast<DWORD>(file.size());
    dialog.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
    dialog.lpstrTitle = wideTitle.empty() ? nullptr : wideTitle.c_str();
    dialog.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
    BOOL chosen = FALSE;
    {
        ModalService keepServing;
        chosen = ::GetOpenFileNameW(&dialog);
    }
    return chosen ? base::Narrow(file.data()) : std::string();
}

int Win32Dialogs::AnswerOpenBoxes() {
    int answered = 0;
    ::EnumThreadWindows(
        ::GetCurrentThreadId(),
        [](HWND window, LPARAM count) {
            wchar_t name[16] = {};
            ::GetClassNameW(window, name, 16);
            if (std::wstring(name) != L"#32770" || !::IsWindowVisible(window)) {
                return TRUE;
            }
            // Esc where the box has a Cancel button, else its default button.
            HWND cancel = ::GetDlgItem(window, IDCANCEL);
            const LRESULT defaultId = ::SendMessageW(window, DM_GETDEFID, 0, 0);
            const int id =
                cancel ? IDCANCEL : (HIWORD(defaultId) == DC_HASDEFID ? LOWORD(defaultId) : IDCANCEL);
            ::PostMessageW(window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
            ++*reinterpret_cast<int*>(count);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&answered));
    return answered;
}

}  // namespace tamix::win32
