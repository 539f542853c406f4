#include "control/win32/pipe_security.h"

#include <aclapi.h>
#include <sddl.h>

#include <vector>

#include "platform/win32/system/wide_text.h"

namespace control {

PipeSecurity::~PipeSecurity() {
    if (descriptor_ != nullptr) {
        ::LocalFree(descriptor_);
    }
}

std::wstring CurrentUserSid() {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) {
        return L"";
    }
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> buffer(size);
    std::wstring text;
    if (size > 0 && ::GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
        const auto* user = reinterpret_cast<const TOKEN_USER*>(buffer.data());
        wchar_t* sid = nullptr;
        if (::ConvertSidToStringSidW(user->User.Sid, &sid)) {
            text = sid;
            ::LocalFree(sid);
        }
    }
    ::CloseHandle(token);
    return text;
}

bool PipeSecurity::Make(std::string& error) {
    const std::wstring user = CurrentUserSid();
    if (user.empty()) {
        error = "cannot tell which user this launcher runs as: " + base::SystemErrorText(::GetLastError());
        return false;
    }
    // Owner the user; a protected list: network logons denied, then full access for the user,
    // SYSTEM and the administrators, and nobody else.
    const std::wstring sddl =
        L"O:" + user + L"D:P(D;;GA;;;NU)(A;;GA;;;" + user + L")(A;;GA;;;SY)(A;;GA;;;BA)";
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor_,
                                                                nullptr)) {
        descriptor_ = nullptr;
        error = "cannot make the pipe's security descriptor: " + base::SystemErrorText(::GetLastError());
        return false;
    }
    attributes_.nLength = sizeof(attributes_);
    attributes_.lpSecurityDescriptor = descriptor_;
    attributes_.bInheritHandle = FALSE;  // the servers started later must not hold the pipe
    return true;
}

bool PipeOwnedByTrusted(HANDLE pipe, std::string& why) {
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const DWORD result = ::GetSecurityInfo(pipe, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION, &owner,
                                           nullptr, nullptr, nullptr, &descriptor);
    if (result != ERROR_SUCCESS || owner == nullptr) {
        why = "cannot read the pipe's owner: " + base::SystemErrorText(result);
        return false;
    }
    bool trusted = false;
    wchar_t* text = nullptr;
    std::wstring ownerText;
    if (::ConvertSidToStringSidW(owner, &text)) {
        ownerText = text;
        ::LocalFree(text);
    }
    const std::wstring self = CurrentUserSid();
    trusted = !ownerText.empty() && (ownerText == self || ownerText == L"S-1-5-18" /* SYSTEM */ ||
                                     ownerText == L"S-1-5-32-544" /* the administrators */);
    ::LocalFree(descriptor);
    if (!trusted) {
        why = "the pipe belongs to another user (" + base::Narrow(ownerText) + "), not to this one";
    }
    return trusted;
}

}  // namespace control
