#include "common/Scrambler.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace duvelin {
namespace {

std::string Bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values)
        s.push_back(static_cast<char>(v));
    return s;
}

TEST(Scramble, IsItsOwnInverseForEveryByteValue) {
    std::string all;
    for (int b = 0; b < 256; ++b)
        all.push_back(static_cast<char>(b));
    for (const std::string& key :
         std::vector<std::string>{"k", "xy", "qhwtrvmzkpldsbnxea", std::string("\0\xff", 2)}) {
        const std::string scrambled = Scramble(all, key);
        EXPECT_EQ(scrambled.size(), all.size());
        EXPECT_EQ(Scramble(scrambled, key), all) << "key " << key;
    }
}

TEST(Scramble, RepeatsTheKeyFromItsFirstByte) {
    struct Case {
        std::string data, key, expected;
    };
    const Case cases[] = {
        {"", "abc", ""},
        {"a", "a", Bytes({0})},
        // data longer than the key: byte 4 uses key byte 1 again
        {Bytes({1, 2, 3, 4, 5}), Bytes({0x10, 0x20, 0x40}), Bytes({0x11, 0x22, 0x43, 0x14, 0x25})},
        // data exactly as long as the key, and a multiple of it
        {Bytes({1, 1, 1}), Bytes({1, 2, 4}), Bytes({0, 3, 5})},
        {Bytes({0, 0, 0, 0, 0, 0}), Bytes({7, 8, 9}), Bytes({7, 8, 9, 7, 8, 9})},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Scramble(c.data, c.key), c.expected);
}

TEST(Scramble, PasswordBytesUseTheUserKeyCyclically) {
    // A user name of 5 bytes and a password of 12: bytes 1-5, 6-10 and 11-12 use user-key bytes 1-5,
    // 1-5 and 1-2.
    const std::string userName = "a@b.c";
    const std::string userKey = Scramble(userName, CredentialKey());
    const std::string password = "passwort1234";
    const std::string stored = ScramblePassword(password, userName);
    ASSERT_EQ(stored.size(), password.size());
    for (std::size_t i = 0; i < password.size(); ++i)
        EXPECT_EQ(static_cast<unsigned char>(stored[i]),
                  static_cast<unsigned char>(password[i] ^ userKey[i % 5]))
            << "byte " << i + 1;
}

TEST(Scramble, LongUserNamesWrapTheCredentialKey) {
    const std::string userName = "ein.sehr.langer.name@beispiel.example"; // longer than 18 bytes
    const std::string userKey = Scramble(userName, CredentialKey());
    EXPECT_EQ(userKey[18], static_cast<char>(userName[18] ^ CredentialKey()[0]));
}

TEST(Scramble, StoredPasswordMayHoldNulAndRestoresWhole) {
    const std::string userName = "x@y.z";
    const std::string userKey = Scramble(userName, CredentialKey());
    // A password byte equal to the user-key byte at its position is stored as 0.
    const std::string password = std::string(1, userKey[0]) + "rest" + std::string(1, userKey[0]);
    const std::string stored = ScramblePassword(password, userName);
    EXPECT_EQ(stored[0], '\0');
    EXPECT_EQ(stored[5], '\0');
    EXPECT_EQ(ScramblePassword(stored, userName), password);
}

TEST(Scramble, AnotherUserNameRestoresOtherText) {
    const std::string stored = ScramblePassword("geheim", "anna@firma.example");
    EXPECT_NE(ScramblePassword(stored, "otto@firma.example"), "geheim");
    EXPECT_EQ(ScramblePassword(stored, "anna@firma.example"), "geheim");
}

// The stored form of a password, written down once for the default key: a build that changed the
// scrambling would no longer restore the passwords its users have stored.
TEST(CredentialKey, StoredPasswordBytesArePinned) {
    EXPECT_EQ(Scramble("anna@firma.example", "qhwtrvmzkpldsbnxea"),
              "\x10\x06\x19\x15\x32\x10\x04\x08\x06\x11\x42\x01\x0b\x03\x03\x08\x09\x04");
    if (CredentialKey() != "qhwtrvmzkpldsbnxea")
        GTEST_SKIP() << "built with another credential key";
    EXPECT_EQ(ScramblePassword("Geheim!23", "anna@firma.example"), "\x57\x63\x71\x70\x5b\x7d\x25\x3a\x35");
    EXPECT_EQ(ScramblePassword("Geh eim&=1\xc3\xa4", "verwaltung@kunde-beispiel.example"),
              "\x40\x68\x6d\x23\x76\x73\x74\x29\x38\x26\xef\xab");
}

// Passwords of 18 bytes and more, whose bytes run past the end of the user key (first case) and use
// the user-key bytes beyond the credential key's 18 letters (second case). The stored bytes were
// worked out once, outside this program, for the default key.
TEST(Scramble, LongPasswordsAreStoredAsWorkedOut) {
    if (CredentialKey() != "qhwtrvmzkpldsbnxea")
        GTEST_SKIP() << "the stored bytes below belong to the default credential key";
    struct Case {
        std::string userName, password, stored;
    };
    const Case cases[] = {
        {"anna@b.example", "Sommer2026!Geheimnis",
         Bytes({0x43, 0x69, 0x74, 0x78, 0x57, 0x66, 0x71, 0x2f, 0x21, 0x27,
                0x20, 0x53, 0x7a, 0x6f, 0x75, 0x6f, 0x74, 0x7b, 0x5b, 0x67})},
        {"ein.sehr.langer.name@beispiel.example", "abcdefghijklmnopqrstuvwxyz",
         Bytes({0x75, 0x63, 0x7a, 0x3e, 0x64, 0x75, 0x62, 0x60, 0x2c, 0x76, 0x66, 0x66, 0x79,
                0x69, 0x73, 0x26, 0x7a, 0x72, 0x6f, 0x79, 0x42, 0x60, 0x60, 0x67, 0x67, 0x70})},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ScramblePassword(c.password, c.userName), c.stored) << c.userName;
        EXPECT_EQ(ScramblePassword(c.stored, c.userName), c.password) << c.userName;
    }
}

} // namespace
} // namespace duvelin
