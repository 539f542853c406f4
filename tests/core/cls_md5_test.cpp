/*
 * Checks clsMD5 against known digests, once through the single-call string digest and once through
 * the MD5Init, MD5Update, MD5Final and GetValues sequence, which has to run in that order because
 * the object holds the state between calls. Further cases pin the starting registers and the left
 * rotation. The last test covers the settings key, a digest of the server folder's path taken
 * after its separators are replaced.
 */
#include "core/cls_md5.h"

#include <gtest/gtest.h>

#include <string>

#include "core/settings_store.h"

namespace tamix {
namespace {

struct DigestCase {
    // Owns its characters, because the repeated-letter inputs are built from temporaries that end
    // with the initializer.
    std::string text;
    const char* digest;
};

// RFC 1321's test suite, and lengths around the padding boundary (55, 56, 63, 64, 65 bytes).
TEST(clsMD5Test, DigestsMatchTheReferenceValues) {
    // With 55 bytes the 0x80 marker and the 8-byte length still fit one 64-byte block (55 + 1 + 8
    // = 64); with 56 they spill into a second.
    const DigestCase cases[] = {
        {"", "D41D8CD98F00B204E9800998ECF8427E"},
        {"a", "0CC175B9C0F1B6A831C399E269772661"},
        {"abc", "900150983CD24FB0D6963F7D28E17F72"},
        {"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
        {"abcdefghijklmnopqrstuvwxyz", "C3FCD3D76192E4007DFB496CCA67E13B"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "D174AB98D277D9F5A5611C2C9F419D9F"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57EDF4A22BE3C955AC49DA2E2107B67A"},
        {std::string(55, 'a'), "EF1772B6DFF9A122358552954AD0DF65"},
        {std::string(56, 'a'), "3B0C8AC703F828B04C6C197006D17218"},
        {std::string(63, 'a'), "B06521F39153D618550606BE297466D5"},
        {std::string(64, 'a'), "014842D480B571495A4A0363793F7367"},
        {std::string(65, 'a'), "C743A45E0D2E6A95CB859ADAE0248435"},
        {std::string(1000, 'a'), "CABE45DCC9AE5B66BA86600CCA6B8BA8"},
    };
    for (const DigestCase& c : cases) {
        clsMD5 md5;
        EXPECT_EQ(md5.DigestStrToHexStr(c.text), c.digest) << "length " << c.text.size();
    }
}

TEST(clsMD5Test, FeedingInPiecesGivesTheSameDigest) {
    const std::string text =
        "12345678901234567890123456789012345678901234567890123456789012345678901234567890";
    clsMD5 md5;
    md5.MD5Init();
    // 80 characters in steps of 7 give eleven full pieces and a last one of 3, so the block
    // boundary at byte 64 falls inside the tenth piece (bytes 63 to 69).
    for (size_t at = 0; at < text.size(); at += 7) {
        const std::string piece = text.substr(at, 7);
        md5.MD5Update(static_cast<int32_t>(piece.size()), reinterpret_cast<const uint8_t*>(piece.data()));
    }
    md5.MD5Final();
    EXPECT_EQ(md5.GetValues(), "57EDF4A22BE3C955AC49DA2E2107B67A");
}

TEST(clsMD5Test, RegistersAreSignedDecimalWords) {
    clsMD5 md5;
    md5.MD5Init();
    EXPECT_EQ(md5.RegisterA(), "1732584193");   // 0x67452301
    // A word with its top bit set comes out negative: 4023233417 - 4294967296 = -271733879.
    EXPECT_EQ(md5.RegisterB(), "-271733879");   // 0xefcdab89
    EXPECT_EQ(md5.RegisterC(), "-1732584194");  // 0x98badcfe
    EXPECT_EQ(md5.RegisterD(), "271733878");    // 0x10325476
}

TEST(clsMD5Test, LongLeftRotateWorksModulo32) {
    EXPECT_EQ(clsMD5::LongLeftRotate(0x80000001u, 1), 0x00000003u);
    EXPECT_EQ(clsMD5::LongLeftRotate(0x12345678u, 0), 0x12345678u);
    EXPECT_EQ(clsMD5::LongLeftRotate(0x12345678u, 32), 0x12345678u);
    // 36 modulo 32 is 4, so the leading hex digit 1 moves to the end.
    EXPECT_EQ(clsMD5::LongLeftRotate(0x12345678u, 36), 0x23456781u);
}

TEST(SettingsKeyTest, ReplacesSeparatorsBeforeHashing) {
    // 'D:\Games\Server\' is digested as 'D__Games_Server_'.
    EXPECT_EQ(SettingsStore::DeriveSettingsKey("D:\\Games\\Server\\"), "4A8078CD0B5E67B85595F314ACCC731E");
    EXPECT_EQ(SettingsStore::DeriveSettingsKey("/tmp/root/"), "98EF8A80AA7B09AC510F8B79148D84D5");
    // Another folder, another key.
    EXPECT_NE(SettingsStore::DeriveSettingsKey("/tmp/root2/"),
              SettingsStore::DeriveSettingsKey("/tmp/root/"));
}

}  // namespace
}  // namespace tamix
