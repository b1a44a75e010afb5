/*
 * Checks checksums, hex text, date pictures, file helpers, picture storage, sorting and curve
 * resampling against fixed results. The file tests work in a temporary folder, and the
 * PictureStore fixture makes that folder the program folder so that stored pictures land there.
 * The sorting and resampling tests also cover null, empty and extreme input.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "platform/program_folder.h"
#include "tests/support/temp_dir.h"
#include "zem/base/array_helpers.h"
#include "zem/base/crc32.h"
#include "zem/base/date_time.h"
#include "zem/base/file_helpers.h"
#include "zem/base/hex_text.h"

namespace zem {
namespace {

TEST(Crc32, CheckValueAlsoWhenFedInPieces) {
    const char* digits = "123456789";
    EXPECT_EQ(UpdateCrc32(0, digits, 9), 0xCBF43926u);
    // The result of one call is a valid start value for the next, so data can arrive in pieces of
    // any length, down to the single bytes below.
    EXPECT_EQ(UpdateCrc32(UpdateCrc32(0, digits, 4), digits + 4, 5), 0xCBF43926u);
    uint32_t crc = 0;
    for (int i = 0; i < 9; ++i) crc = UpdateCrc32(crc, digits + i, 1);
    EXPECT_EQ(crc, 0xCBF43926u);
    EXPECT_EQ(UpdateCrc32(0, "", 0), 0u);
    EXPECT_EQ(UpdateCrc32(0, "The quick brown fox jumps over the lazy dog", 43), 0x414FA339u);
    // Null data leaves the running checksum unchanged, whatever the length says.
    EXPECT_EQ(UpdateCrc32(0x1234, nullptr, 5), 0x1234u);
}

TEST(HexText, BytesAndBack) {
    const uint8_t bytes[] = {0x00, 0xAB};
    EXPECT_EQ(BytesToHex(bytes, 2), "00AB");
    EXPECT_EQ(BytesToHex(bytes, 0), "");
    EXPECT_EQ(BytesToHex(nullptr, 2), "");
    // The result holds one byte for each pair of digits in the given length plus a closing zero,
    // so length 4 gives 3 bytes.
    EXPECT_EQ(HexToBytes("00ab", 4), (std::vector<uint8_t>{0x00, 0xAB, 0x00}));
    EXPECT_EQ(HexToBytes("FF10", 4), (std::vector<uint8_t>{0xFF, 0x10, 0x00}));
    // The odd last digit is dropped: 3 / 2 = 1 byte, then the closing zero.
    EXPECT_EQ(HexToBytes("abc", 3), (std::vector<uint8_t>{0xAB, 0x00}));
    // A length beyond the text reads only what is there.
    EXPECT_EQ(HexToBytes("ab", 8), (std::vector<uint8_t>{0xAB, 0, 0, 0, 0}));
    EXPECT_EQ(HexToBytes(nullptr, 4), (std::vector<uint8_t>{0}));
}

TEST(HexText, CodePageToCharset) {
    // The pages 65001 and 0 have no charset of their own and give 1. The 0 for page 1252 is a real
    // charset, so it does not signal failure.
    const std::pair<int, int> cases[] = {
        {874, 222},  {932, 128},  {936, 134},  {949, 129},  {950, 136},  {1250, 238}, {1251, 204}, {1252, 0},
        {1253, 161}, {1254, 162}, {1255, 177}, {1256, 178}, {1257, 186}, {1258, 163}, {65001, 1},  {0, 1}};
    for (auto [page, charset] : cases) EXPECT_EQ(CodePageToCharset(page), charset) << page;
}

SystemTime Sample() {
    SystemTime t;
    t.wYear = 2026;
    t.wMonth = 12;
    t.wDay = 7;
    // The weekday is set by hand to match the date, a Monday, because assigning the fields does
    // not compute it.
    t.wDayOfWeek = 1;
    t.wHour = 20;
    t.wMinute = 41;
    t.wSecond = 5;
    return t;
}

TEST(DateTime, PicturesAreFormattedByOurOwnCode) {
    const SystemTime t = Sample();
    // Quoted text is copied as it stands and a doubled quote inside it gives one quote, so the d
    // in the last picture is not replaced by the day.
    struct Case {
        const char* picture;
        const char* date;
    } dates[] = {{"dd.MM.yyyy", "07.12.2026"},     {"d.M.yy", "7.12.26"},
                 {"ddd, MMM d", "Mon, Dec 7"},     {"dddd MMMM", "Monday December"},
                 {"yyyy'-'MM'-'dd", "2026-12-07"}, {"'d''x'", "d'x"}};
    for (const auto& c : dates) EXPECT_EQ(FormatDatePicture(t, c.picture), c.date) << c.picture;
    // One t gives the first letter of the day half, two give both. Hour 20 becomes 8 with h and
    // stays 20 with H.
    struct TimeCase {
        const char* picture;
        const char* time;
    } times[] = {{"HH:mm", "20:41"}, {"H:mm:ss", "20:41:05"}, {"hh:mm tt", "08:41 PM"}, {"h t", "8 P"}};
    for (const auto& c : times) EXPECT_EQ(FormatTimePicture(t, c.picture), c.time) << c.picture;
    // Hour 0 must show as 12 on the twelve-hour clock.
    SystemTime midnight = t;
    midnight.wHour = 0;
    EXPECT_EQ(FormatTimePicture(midnight, "h:mm tt"), "12:41 AM");
}

TEST(DateTime, DateTimeTextAndTimeStampFileName) {
    std::string date, time, separator;
    GetLocaleDateTimeFormats(&date, &time, &separator);
    EXPECT_EQ(date, "dd.MM.yyyy");
    EXPECT_EQ(time, "HH:mm");
    EXPECT_EQ(separator, " ");
    // Each output is optional, so null pointers must be accepted.
    GetLocaleDateTimeFormats(nullptr, nullptr, nullptr);
    const SystemTime t = Sample();
    EXPECT_EQ(FormatDateTimeText(&t), "07.12.2026 20:41");
    // Without an argument the current time is used, so just the shape of the text can be checked.
    EXPECT_TRUE(std::regex_match(FormatDateTimeText(), std::regex(R"(\d\d\.\d\d\.\d{4} \d\d:\d\d)")));
    EXPECT_TRUE(std::regex_match(GetTimeStampFileName(), std::regex(R"(\d\d\.\d\d\.\d{4} \d\d-\d\d)")));
}

void WriteFile(const std::string& path, const std::string& content) {
    // The stream closes when the function returns, so the content is written out before a test
    // reads the file.
    std::ofstream out(path, std::ios::binary);
    out << content;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(Files, ExistsAndSize) {
    vexo::test::TempDir dir;
    const std::string file = dir.File("data.bin");
    WriteFile(file, std::string(5000, 'x'));
    EXPECT_TRUE(FileExists(file));
    EXPECT_FALSE(FileExists(dir.File("missing")));
    EXPECT_FALSE(FileExists(dir.path()));  // a folder is not a file
    EXPECT_FALSE(FileExists(""));
    // 5000 / 1024 is 4.88, and the fraction is cut off.
    EXPECT_EQ(GetFileSizeKB(file), 4);
    // An empty path gives 0 like an empty file; -1 is the answer for a path that does not exist.
    EXPECT_EQ(GetFileSizeKB(""), 0);
    EXPECT_EQ(GetFileSizeKB(dir.File("missing")), -1);
    WriteFile(dir.File("empty"), "");
    EXPECT_EQ(GetFileSizeKB(dir.File("empty")), 0);
}

class PictureStore : public ::testing::Test {
protected:
    void SetUp() override { vexo::OverrideProgramFolder(dir_.path()); }
    // Runs before dir_ is destroyed, so the program folder no longer points at the temporary
    // folder when that goes.
    void TearDown() override { vexo::OverrideProgramFolder(""); }
    vexo::test::TempDir dir_;
};

TEST_F(PictureStore, NumbersCrossPicturesAndReplacesThePrintLogo) {
    const std::string source = dir_.File("photo.jpg");
    WriteFile(source, "JPEG1");
    std::string name;
    ASSERT_TRUE(StorePictureFile(source, &name, false));
    // The returned name is relative to the program folder. The number moves on to 2 in the next
    // call because picture 1 now exists.
    EXPECT_EQ(name, "Pictures/CrossPicture_1.ptm");
    ASSERT_TRUE(StorePictureFile(source, &name, false));
    EXPECT_EQ(name, "Pictures/CrossPicture_2.ptm");
    EXPECT_EQ(ReadFile(dir_.File("Pictures/CrossPicture_2.ptm")), "JPEG1");
    EXPECT_FALSE(FileExists(dir_.File("Pictures/text.$$$")));

    // With true the target name is fixed, so a second store replaces the content instead of taking
    // a new number.
    ASSERT_TRUE(StorePictureFile(source, &name, true));
    EXPECT_EQ(name, "Pictures/PrintLogo.ptm");
    WriteFile(source, "JPEG-NEW");
    ASSERT_TRUE(StorePictureFile(source, &name, true));
    EXPECT_EQ(ReadFile(dir_.File("Pictures/PrintLogo.ptm")), "JPEG-NEW");

    // An empty source deletes the target.
    EXPECT_TRUE(StorePictureFile("", &name, true));
    EXPECT_FALSE(FileExists(dir_.File("Pictures/PrintLogo.ptm")));
    EXPECT_FALSE(StorePictureFile("", &name, true));  // nothing left to delete

    // A missing source fails and leaves no partial file behind.
    EXPECT_FALSE(StorePictureFile(dir_.File("missing.jpg"), &name, false));
    // The name is filled in even on failure and shows the number that was chosen, 3.
    EXPECT_EQ(name, "Pictures/CrossPicture_3.ptm");
    EXPECT_FALSE(FileExists(dir_.File("Pictures/CrossPicture_3.ptm")));
    EXPECT_FALSE(FileExists(dir_.File("Pictures/CrossPicture_3.ptm.tmp")));
}

TEST_F(PictureStore, FailsWhenTheFolderCannotBeMade) {
    // The parent folders do not exist, so the picture folder cannot be created below them. The old
    // name must be cleared so that a caller does not keep using it.
    vexo::OverrideProgramFolder(dir_.File("no/such/folder"));
    std::string name = "old";
    EXPECT_FALSE(StorePictureFile(dir_.File("x"), &name, false));
    EXPECT_EQ(name, "");
}

TEST(Sorting, AscendingInPlace) {
    int ints[] = {3, 1, 2};
    SortIntArray(ints, 3);
    EXPECT_EQ(std::vector<int>(ints, ints + 3), (std::vector<int>{1, 2, 3}));
    double doubles[] = {2.5, -1.0, 2.5, 0.0, 10.0, -3.25};
    SortDoubleArray(doubles, 6);
    EXPECT_EQ(std::vector<double>(doubles, doubles + 6),
              (std::vector<double>{-3.25, -1.0, 0.0, 2.5, 2.5, 10.0}));
    // Strings sort by the value of their digits: 9 comes before 10, where plain character order
    // would put "x10" before "x9".
    std::string strings[] = {"x10", "x9", "a", "x9"};
    SortStringArray(strings, 4);
    EXPECT_EQ(std::vector<std::string>(strings, strings + 4),
              (std::vector<std::string>{"a", "x9", "x9", "x10"}));
    // Null data and counts of zero or less return without touching anything.
    SortIntArray(nullptr, 3);
    SortIntArray(ints, 0);
    SortIntArray(ints, -2);
    // Sorted, reversed and constant inputs of some size.
    std::vector<int> big(20000);
    // The values run from 20000 down to 1. Reversed, sorted and constant input can drive a simple
    // quicksort into quadratic time and deep recursion, hence the size.
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<int>(big.size() - i);
    SortIntArray(big.data(), static_cast<int>(big.size()));
    EXPECT_TRUE(std::is_sorted(big.begin(), big.end()));
    SortIntArray(big.data(), static_cast<int>(big.size()));
    EXPECT_TRUE(std::is_sorted(big.begin(), big.end()));
    std::vector<int> same(20000, 7);
    SortIntArray(same.data(), static_cast<int>(same.size()));
    EXPECT_EQ(same.front(), 7);
}

TEST(Sorting, QuickSortRangeLeavesTheRestAlone) {
    int values[] = {9, 5, 4, 3, 0};
    // Both bounds are zero-based and included: positions 1 to 3 are sorted, while the 9 and the 0
    // outside stay although they are out of order.
    QuickSortIntRange(values, 1, 3);
    EXPECT_EQ(std::vector<int>(values, values + 5), (std::vector<int>{9, 3, 4, 5, 0}));
}

TEST(ResampleCurve, CopiesUpsamplesAndAverages) {
    // The old content must be replaced, not appended to.
    std::vector<uint32_t> result = {99};
    const uint32_t two[] = {0, 100};
    ASSERT_TRUE(ResampleCurve(two, 2, 4, &result));
    // One segment is cut into four steps of 25. Each step starts at its left end, so the final
    // sample 100 does not appear.
    EXPECT_EQ(result, (std::vector<uint32_t>{0, 25, 50, 75}));
    const uint32_t same[] = {5, 6, 7};
    ASSERT_TRUE(ResampleCurve(same, 3, 3, &result));
    EXPECT_EQ(result, (std::vector<uint32_t>{5, 6, 7}));
    // Falling segments: 100 -> 0 -> 40, n = 4: upsampled 100 75 50 25 | 0 10 20 30,
    // averaged in pairs.
    const uint32_t falling[] = {100, 0, 40};
    ASSERT_TRUE(ResampleCurve(falling, 3, 4, &result));
    // The averages are truncated: (100 + 75) / 2 is 87.5 and gives 87.
    EXPECT_EQ(result, (std::vector<uint32_t>{87, 37, 5, 25}));
    std::vector<uint32_t> ramp(300);
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<uint32_t>(i * 10);
    ASSERT_TRUE(ResampleCurve(ramp.data(), 300, 150, &result));
    ASSERT_EQ(result.size(), 150u);
    EXPECT_TRUE(std::is_sorted(result.begin(), result.end()));
    // Averaging must not exceed the largest sample, 299 * 10.
    EXPECT_LE(result.back(), 2990u);
    // These values lie at the top of the 32-bit range, where a sum or product formed in 32 bits
    // could wrap round to a small number.
    const uint32_t large[] = {0xFFFFFFF0u, 0xFFFFFFFFu};
    ASSERT_TRUE(ResampleCurve(large, 2, 150, &result));
    EXPECT_GE(result.front(), 0xFFFFFFF0u);
}

// Signed samples keep their sign: -4 is never read as 4294967292.
TEST(ResampleCurve, SignedSamplesStayNegative) {
    std::vector<int32_t> result;
    const int32_t dip[] = {10, -4, 7};
    ASSERT_TRUE(ResampleSignedCurve(dip, 3, 3, &result));
    EXPECT_EQ(result, (std::vector<int32_t>{10, -4, 7}));
    // -4 -> -7 in four steps: -4 -4 -5 -6 (truncated toward zero).
    const int32_t falling[] = {-4, -7};
    // The exact values are -4, -4.75, -5.5 and -6.25; rounding down would give -5 for the second.
    ASSERT_TRUE(ResampleSignedCurve(falling, 2, 4, &result));
    EXPECT_EQ(result, (std::vector<int32_t>{-4, -4, -5, -6}));
    ASSERT_TRUE(ResampleSignedCurve(dip, 3, 150, &result));
    ASSERT_EQ(result.size(), 150u);
    EXPECT_LT(*std::min_element(result.begin(), result.end()), 0);
    // If the -4 were read as unsigned, the maximum would be far above 10.
    EXPECT_LE(*std::max_element(result.begin(), result.end()), 10);
    // The difference between these two samples does not fit a signed 32-bit integer.
    const int32_t extremes[] = {INT32_MIN, INT32_MAX};
    ASSERT_TRUE(ResampleSignedCurve(extremes, 2, 150, &result));
    EXPECT_EQ(result.front(), INT32_MIN);
    EXPECT_FALSE(ResampleSignedCurve(nullptr, 2, 4, &result));
}

// Fewer than two samples once divided by zero and read out of range.
TEST(ResampleCurve, FewerThanTwoSamplesGiveNValues) {
    std::vector<uint32_t> result;
    const uint32_t one[] = {1234};
    // A single sample has no segment to interpolate, so it is repeated. No samples give zeros, and
    // asking for zero values succeeds with an empty result.
    ASSERT_TRUE(ResampleCurve(one, 1, 150, &result));
    EXPECT_EQ(result, std::vector<uint32_t>(150, 1234));
    ASSERT_TRUE(ResampleCurve(one, 0, 150, &result));
    EXPECT_EQ(result, std::vector<uint32_t>(150, 0));
    ASSERT_TRUE(ResampleCurve(one, 1, 0, &result));
    EXPECT_TRUE(result.empty());
    EXPECT_FALSE(ResampleCurve(nullptr, 2, 4, &result));
    EXPECT_FALSE(ResampleCurve(one, 1, 4, nullptr));
    EXPECT_FALSE(ResampleCurve(one, -1, 4, &result));
}

}  // namespace
}  // namespace zem
