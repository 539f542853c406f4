#include "platform/win32/instance_lock.h"

#include <windows.h>
// After windows.h, which it needs.
#include <sddl.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/win32/system/wide_text.h"

namespace platform {

namespace {

// Every user may wait on the mutex (SYNCHRONIZE | MUTEX_MODIFY_STATE) and read the holder's note
// (SECTION_QUERY | SECTION_MAP_READ); the system and administrators may do anything.
constexpr const wchar_t* kMutexAccess = L"D:P(A;;GA;;;SY)(A;;GA;;;BA)(A;;0x00100001;;;WD)";
constexpr const wchar_t* kNoteAccess = L"D:P(A;;GA;;;SY)(A;;GA;;;BA)(A;;0x00000005;;;WD)";

constexpr uint32_t kNoteMagic = 0x584D4154;  // "TAMX"

struct HolderNote {
    uint32_t Magic;
    uint32_t Pid;
    wchar_t User[128];
};

class SecurityAttributes {
  public:
    explicit SecurityAttributes(const wchar_t* sddl) {
        attributes_.nLength = sizeof attributes_;
        attributes_.bInheritHandle = FALSE;
        if (::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor_,
                                                                   nullptr)) {
            attributes_.lpSecurityDescriptor = descriptor_;
        }
    }
    ~SecurityAttributes() {
        if (descriptor_ != nullptr) {
            ::LocalFree(descriptor_);
        }
    }
    SecurityAttributes(const SecurityAttributes&) = delete;
    SecurityAttributes& operator=(const SecurityAttributes&) = delete;
    SECURITY_ATTRIBUTES* Get() { return &attributes_; }

  private:
    PSECURITY_DESCRIPTOR descriptor_ = nullptr;
    SECURITY_ATTRIBUTES attributes_{};
};

// The root as the system resolves it: the real path of the folder (links, short names and case as
// stored), else its full path; upper-cased, with one trailing "\".
std::wstring CanonicalRoot(std::string_view root) {
    const std::wstring wide = base::WidePath(root);
    std::wstring path;
    HANDLE folder = ::CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (folder != INVALID_HANDLE_VALUE) {
        std::vector<wchar_t> buffer(MAX_PATH);
        DWORD n = ::GetFinalPathNameByHandleW(folder, buffer.data(), static_cast<DWORD>(buffer.size()), 0);
        if (n >= buffer.size()) {
            buffer.resize(n + 1);
            n = ::GetFinalPathNameByHandleW(folder, buffer.data(), static_cast<DWORD>(buffer.size()), 0);
        }
        if (n > 0 && n < buffer.size()) {
            path.assign(buffer.data(), n);
        }
        ::CloseHandle(folder);
    }
    if (path.empty()) {
        std::vector<wchar_t> buffer(32768);
        const DWORD n =
            ::GetFullPathNameW(wide.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
        path = n > 0 && n < buffer.size() ? std::wstring(buffer.data(), n) : wide;
    }
    if (path.rfind(L"\\\\?\\UNC\\", 0) == 0) {
        path = L"\\\\" + path.substr(8);
    } else if (path.rfind(L"\\\\?\\", 0) == 0) {
        path = path.substr(4);
    }
    while (!path.empty() && path.back() == L'\\') {
        path.pop_back();
    }
    path += L'\\';
    std::wstring upper(path.size() * 2 + 1, L'\0');
    const int n =
        ::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, path.c_str(), static_cast<int>(path.size()),
                        upper.data(), static_cast<int>(upper.size()), nullptr, nullptr, 0);
    if (n <= 0) {
        return path;
    }
    upper.resize(static_cast<std::size_t>(n));
    return upper;
}

// FNV-1a, 64 bits: enough that two roots never share a name, and no path character in it.
uint64_t Hash(std::wstring_view text) {
    uint64_t hash = 14695981039346656037ull;
    for (wchar_t c : text) {
        const auto unit = static_cast<uint16_t>(c);
        for (int shift : {0, 8}) {
            hash ^= (unit >> shift) & 0xFFu;
            hash *= 1099511628211ull;
        }
    }
    return hash;
}

// The holder's pid and user from its note; the holder writes it just after it took the mutex, so a
// moment is allowed for that.
bool ReadHolder(const std::wstring& first, const std::wstring& name, InstanceLockResult& result) {
    for (int attempt = 0; attempt < 20; ++attempt) {
        for (const std::wstring& space : {first, std::wstring(L"Local\\")}) {
            HANDLE mapping = ::OpenFileMappingW(FILE_MAP_READ, FALSE, (space + name + L"-holder").c_str());
            if (mapping == nullptr) {
                continue;
            }
            HolderNote note{};
            if (const void* view = ::MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, sizeof note)) {
                std::memcpy(&note, view, sizeof note);
                ::UnmapViewOfFile(view);
            }
            ::CloseHandle(mapping);
            if (note.Magic == kNoteMagic && note.Pid != 0) {
                note.User[127] = L'\0';
                result.HolderPid = note.Pid;
                result.HolderUser = base::Narrow(note.User);
                return true;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

std::string ErrorText(DWORD code) {
    return base::SystemErrorText(code) + " (error " + std::to_string(code) + ")";
}

}  // namespace

Win32InstanceLock::Win32InstanceLock(std::string space) : space_(base::Widen(space)) {}

Win32InstanceLock::~Win32InstanceLock() {
    if (mutex_ != nullptr) {
        ::ReleaseMutex(static_cast<HANDLE>(mutex_));
        ::CloseHandle(static_cast<HANDLE>(mutex_));
    }
    if (mapping_ != nullptr) {
        ::CloseHandle(static_cast<HANDLE>(mapping_));
    }
}

std::string Win32InstanceLock::ObjectName(std::string_view key, std::string_view root) {
    const uint64_t hash = root.empty() ? Hash(L"key:" + base::Widen(key)) : Hash(CanonicalRoot(root));
    static const char* kHex = "0123456789ABCDEF";
    std::string name = "Tamix-Launcher-";
    for (int shift = 60; shift >= 0; shift -= 4) {
        name += kHex[(hash >> shift) & 15];
    }
    return name;
}

void Win32InstanceLock::TellHolder(const std::wstring& name, std::string& notice) {
    SecurityAttributes access(kNoteAccess);
    std::string refused;
    for (const std::wstring& space : {space_, std::wstring(L"Local\\")}) {
        HANDLE mapping = ::CreateFileMappingW(INVALID_HANDLE_VALUE, access.Get(), PAGE_READWRITE, 0,
                                              sizeof(HolderNote), (space + name + L"-holder").c_str());
        if (mapping == nullptr) {
            refused = ErrorText(::GetLastError());
            continue;
        }
        void* view = ::MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, sizeof(HolderNote));
        if (view == nullptr) {
            ::CloseHandle(mapping);
            continue;
        }
        HolderNote note{};
        note.Magic = kNoteMagic;
        note.Pid = ::GetCurrentProcessId();
        DWORD size = 128;
        if (!::GetUserNameW(note.User, &size)) {
            note.User[0] = L'\0';
        }
        std::memcpy(view, &note, sizeof note);
        ::UnmapViewOfFile(view);
        mapping_ = mapping;
        if (space != space_ && notice.empty()) {
            notice = "other users' launchers are kept out but are not told this one's pid (" +
                     base::Narrow(space_ + name) + "-holder: " + refused + ")";
        }
        return;
    }
}

InstanceLockResult Win32InstanceLock::Acquire(std::string_view key, std::string_view root) {
    InstanceLockResult result;
    if (mutex_ != nullptr) {
        result.Held = true;
        return result;
    }
    const std::wstring name = base::Widen(ObjectName(key, root));
    SecurityAttributes access(kMutexAccess);
    std::string refused;
    for (const std::wstring& space : {space_, std::wstring(L"Local\\")}) {
        const std::wstring full = space + name;
        HANDLE mutex = ::CreateMutexExW(access.Get(), full.c_str(), 0, SYNCHRONIZE | MUTEX_MODIFY_STATE);
        if (mutex == nullptr) {
            const DWORD error = ::GetLastError();
            refused += (refused.empty() ? "" : "; ") + base::Narrow(full) + ": " + ErrorText(error);
            continue;
        }
        // WAIT_ABANDONED: the last holder ended without letting go (crashed, killed); it is ours now.
        const DWORD wait = ::WaitForSingleObject(mutex, 0);
        if (wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED) {
            mutex_ = mutex;
            result.Held = true;
            if (space != space_) {
                result.Notice = "only launchers of this session are kept out (" + refused + ")";
            }
            TellHolder(name, result.Notice);
            return result;
        }
        if (wait == WAIT_TIMEOUT) {
            ::CloseHandle(mutex);
            ReadHolder(space_, name, result);
            return result;
        }
        refused += (refused.empty() ? "" : "; ") + base::Narrow(full) + ": " + ErrorText(::GetLastError());
        ::CloseHandle(mutex);
    }
    result.Error = refused;
    return result;
}

std::unique_ptr<InstanceLock> MakeWin32InstanceLock() {
    return std::make_unique<Win32InstanceLock>();
}

}  // namespace platform
