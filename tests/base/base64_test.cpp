/*
 * Checks base64 encoding and decoding against known texts, malformed texts and bad arguments.
 * EncodeText and DecodeText first ask for a size, allocate from it and pass that same size to the
 * conversion, so every round trip also checks that the two calls agree. The size argument is exact
 * on the way in and, for encoding, holds the text length on the way out. Wrong arguments are
 * reported as kBadArgument, while malformed text still decodes with kDone.
 */
#include "zem/base/base64.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace zem {
namespace {

using B64 = CBase64Converter;

std::string EncodeText(const std::string& data) {
    // The size covers four characters for each started group of three bytes plus the terminator,
    // so 4 bytes need 2 * 4 + 1 = 9.
    int size = B64::GetEncodeBufferSize(static_cast<int>(data.size()));
    std::vector<char> text(static_cast<size_t>(size), '#');
    EXPECT_EQ(B64::EncodeTo(reinterpret_cast<const uint8_t*>(data.data()), static_cast<int>(data.size()),
                            text.data(), &size),
              B64::kDone);
    // On success the size has changed from the buffer size to the length without the terminator,
    // for example from 5 to 4 for three bytes.
    EXPECT_EQ(static_cast<size_t>(size), std::strlen(text.data()));
    return std::string(text.data());
}

// Decodes through the checked form into a buffer guarded on both sides.
std::string DecodeText(const char* text) {
    int size = B64::GetDecodedLength(text);
    EXPECT_GE(size, 0);
    // Eight guard bytes lie on each side of the output. For an empty result the buffer still holds
    // 16 bytes, so the pointer handed to DecodeTo is not null.
    std::vector<uint8_t> buffer(static_cast<size_t>(size) + 16, 0xEE);
    EXPECT_EQ(B64::DecodeTo(text, buffer.data() + 8, &size), B64::kDone);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(buffer[static_cast<size_t>(i)], 0xEE);
    // The rear guard is found from the buffer's own size because DecodeTo receives a pointer to
    // size and may change it.
    for (size_t i = buffer.size() - 8; i < buffer.size(); ++i) EXPECT_EQ(buffer[i], 0xEE) << "overrun";
    return std::string(reinterpret_cast<const char*>(buffer.data() + 8), static_cast<size_t>(size));
}

TEST(Base64, BufferSizes) {
    // A negative count and one whose text would not fit an int both give 0. Zero bytes still need
    // 1 for the terminator, so 0 cannot be mistaken for a valid size.
    struct Case {
        int n;
        int size;
    } cases[] = {{0, 1}, {1, 5}, {2, 5}, {3, 5}, {4, 9}, {6, 9}, {7, 13}, {-1, 0}, {0x7FFFFFFF, 0}};
    for (const auto& c : cases) EXPECT_EQ(B64::GetEncodeBufferSize(c.n), c.size) << c.n;
    EXPECT_EQ(B64::GetDecodedLength("YQ=="), 1);
    EXPECT_EQ(B64::GetDecodedLength("YWI="), 2);
    EXPECT_EQ(B64::GetDecodedLength("YWJj"), 3);
    EXPECT_EQ(B64::GetDecodedLength(""), 0);
    EXPECT_EQ(B64::GetDecodedLength(nullptr), 0);
}

TEST(Base64, EncodesAndDecodesTheStandardAlphabet) {
    // The bytes FB FF split into the six-bit values 62, 63 and 60, which covers the two
    // non-alphanumeric characters '+' and '/'.
    struct Case {
        const char* plain;
        const char* encoded;
    } cases[] = {{"", ""},
                 {"a", "YQ=="},
                 {"ab", "YWI="},
                 {"abc", "YWJj"},
                 {"abcd", "YWJjZA=="},
                 {"\xfb\xff", "+/8="},
                 {"Crimp force 1234 N", "Q3JpbXAgZm9yY2UgMTIzNCBO"}};
    for (const auto& c : cases) {
        EXPECT_EQ(EncodeText(c.plain), c.encoded);
        EXPECT_EQ(DecodeText(c.encoded), c.plain);
    }
    // 256 bytes are 85 full groups and one byte left over, so this also ends in "==". The zero
    // byte at the front does not cut the data short because EncodeText passes the string's size.
    std::string all;
    for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
    EXPECT_EQ(DecodeText(EncodeText(all).c_str()), all);
}

TEST(Base64, DecodeSkipsForeignCharactersAndIgnoresATrailingPartialGroup) {
    EXPECT_EQ(DecodeText("YW\r\nJj"), "abc");
    EXPECT_EQ(DecodeText(" Y W J j \n"), "abc");
    EXPECT_EQ(DecodeText("YWJj\xC3\xA4YQ"), "abc");  // bytes above 127 are skipped
    // Without its padding the trailing "YQ" is an unfinished group and adds nothing, although
    // "YQ==" would give "a".
    EXPECT_EQ(DecodeText("YWJjYQ"), "abc");
}

// Malformed texts once made the decode write past its buffer or gave a negative length.
TEST(Base64, MalformedInputStaysInsideItsBuffer) {
    for (const char* text : {"AAAA==", "AAAA=", "YQ=", "==", "=", "===", "====", "A===", "=AAA",
                             "YQ==YQ==", "YWJj=", "AAAAAA==AA", "\x80\xff==", "YQ==\r\n"}) {
        const int length = B64::GetDecodedLength(text);
        EXPECT_GE(length, 0) << text;
        // The result is dropped here; the call matters for the guard bytes it checks.
        DecodeText(text);
        uint8_t* bytes = nullptr;
        int count = -1;
        ASSERT_EQ(B64::DecodeAlloc(text, &bytes, &count), B64::kDone);
        EXPECT_GE(count, 0);
        // GetDecodedLength is an upper bound for such texts, so the real count may be smaller.
        EXPECT_LE(count, length);
        // The caller owns the array even when count is 0.
        delete[] bytes;
    }
    // Padding after a complete group adds no bytes. The length is given explicitly because the
    // expected bytes are zeros.
    EXPECT_EQ(DecodeText("AAAA=="), std::string(3, '\0'));
    EXPECT_EQ(DecodeText("YQ="), "");
    EXPECT_EQ(DecodeText("=="), "");
    uint8_t small[2] = {0xEE, 0xEE};
    // The last argument limits the output: the text holds six bytes, but one is written and the
    // second keeps its 0xEE.
    EXPECT_EQ(B64::Decode("YWJjYWJj", small, 1), 1);
    EXPECT_EQ(small[0], 'a');
    EXPECT_EQ(small[1], 0xEE);
}

TEST(Base64, CheckedFormsRejectBadArgumentsBeforeTouchingAnything) {
    const uint8_t data[] = {'a', 'b', 'c'};
    char text[8];
    std::memset(text, '#', sizeof text);
    // Three bytes need exactly 5, so even a larger size of 6 is refused, and both the text and the
    // size stay as they were.
    int size = B64::GetEncodeBufferSize(3) + 1;
    EXPECT_EQ(B64::EncodeTo(data, 3, text, &size), B64::kBadArgument);
    EXPECT_EQ(text[0], '#');
    EXPECT_EQ(size, 6);
    // The size is now correct, so the null pointers below are what causes the refusal.
    size = 5;
    EXPECT_EQ(B64::EncodeTo(nullptr, 3, text, &size), B64::kBadArgument);
    EXPECT_EQ(B64::EncodeTo(data, 3, nullptr, &size), B64::kBadArgument);
    EXPECT_EQ(B64::EncodeTo(data, 3, text, nullptr), B64::kBadArgument);
    EXPECT_EQ(B64::EncodeTo(data, -1, text, &size), B64::kBadArgument);

    uint8_t bytes[4] = {9, 9, 9, 9};
    size = 3;
    EXPECT_EQ(B64::DecodeTo(nullptr, bytes, &size), B64::kBadArgument);
    size = 2;
    EXPECT_EQ(B64::DecodeTo("YWJj", bytes, &size), B64::kBadArgument);
    EXPECT_EQ(bytes[0], 9);
    EXPECT_EQ(B64::DecodeTo("YWJj", nullptr, &size), B64::kBadArgument);
    EXPECT_EQ(B64::DecodeTo("YWJj", bytes, nullptr), B64::kBadArgument);
}

TEST(Base64, AllocatingForms) {
    const uint8_t data[] = {'a', 'b'};
    char* text = nullptr;
    int length = 0;
    ASSERT_EQ(B64::EncodeAlloc(data, 2, &text, &length), B64::kDone);
    EXPECT_STREQ(text, "YWI=");
    // This length leaves out the terminator, whereas AllocEncodeBuffer below returns the full size
    // including it.
    EXPECT_EQ(length, 4);
    uint8_t* bytes = nullptr;
    int count = 0;
    ASSERT_EQ(B64::DecodeAlloc(text, &bytes, &count), B64::kDone);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(std::memcmp(bytes, "ab", 2), 0);
    delete[] text;
    delete[] bytes;
    char* buffer = nullptr;
    EXPECT_EQ(B64::AllocEncodeBuffer(4, &buffer), 9);
    EXPECT_EQ(buffer[8], '\0');
    delete[] buffer;
    EXPECT_EQ(B64::DecodeAlloc(nullptr, &bytes, &count), B64::kBadArgument);
}

TEST(Base64Coding, BreaksLinesAfterEvery72Characters) {
    std::vector<uint8_t> data(108, 0);  // 144 characters: two full lines
    CBase64Coding coding;
    // The buffer needs 144 characters, two line breaks of two characters and the terminator, 149
    // in all. The last full line gets its break too.
    std::vector<char> text(static_cast<size_t>(CBase64Coding::GetBufferSize(108)), '#');
    EXPECT_EQ(coding.Encode(data.data(), 108, text.data()), 1);
    const std::string line(72, 'A');
    EXPECT_EQ(std::string(text.data()), line + "\r\n" + line + "\r\n");
    EXPECT_EQ(text.size(), std::strlen(text.data()) + 1);

    // A line shorter than 72 characters gets no break.
    std::vector<char> shortText(static_cast<size_t>(CBase64Coding::GetBufferSize(1)));
    coding.Encode(reinterpret_cast<const uint8_t*>("a"), 1, shortText.data());
    EXPECT_STREQ(shortText.data(), "YQ==");
}

}  // namespace
}  // namespace zem
