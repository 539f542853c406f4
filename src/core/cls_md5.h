#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tamix {

// MD5 (RFC 1321) with the operations the settings key needs. One object per digest: MD5Init,
// MD5Update as often as needed, MD5Final, then GetValues.
class clsMD5 {
  public:
    clsMD5() { MD5Init(); }

    void MD5Init();
    void MD5Update(int32_t count, const uint8_t* bytes);
    void MD5Final();
    // A, B, C, D, each as its four bytes from the least significant one, two uppercase digits each.
    std::string GetValues() const;
    // One byte per character, digested from a fresh start.
    std::string DigestStrToHexStr(std::string_view text);

    std::string RegisterA() const { return std::to_string(static_cast<int32_t>(a_)); }
    std::string RegisterB() const { return std::to_string(static_cast<int32_t>(b_)); }
    std::string RegisterC() const { return std::to_string(static_cast<int32_t>(c_)); }
    std::string RegisterD() const { return std::to_string(static_cast<int32_t>(d_)); }

    static uint32_t LongLeftRotate(uint32_t value, int32_t bits);

  private:
    void Transform(const uint8_t* block);

    uint32_t a_ = 0, b_ = 0, c_ = 0, d_ = 0;
    std::array<uint8_t, 64> buffer_{};
    uint64_t byteCount_ = 0;  // 64 bits, so the length stays right past 2 GiB
};

}  // namespace tamix
