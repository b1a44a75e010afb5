/*
 * Checks the reader and writer of .xls workbooks, BIFF8 records inside a compound file. A workbook
 * is opened, changed in memory by creating, dropping and filling sheets, and reaches the disk only
 * on Save. The results are judged twice: by xlrd as an independent reader, and by opening the file
 * again with the same class. WriteSessionWorkbook supplies the sample that several tests read, cut
 * short or damage. The later tests go to the limits of the format and make sure that a failed Open
 * or Save leaves the file as it was.
 */
#include "platform/xls_workbook.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>

#include "platform/encoding.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/temp_dir.h"
#include "tests/support/xlrd_dump.h"

namespace vexo {
namespace {

using Kind = XlsCell::Kind;

// A file that cannot be opened gives an empty string, so comparisons with known content fail
// rather than the read.
std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Copies four bytes in host order, which matches the file's little-endian fields on a
// little-endian machine. memcpy allows any alignment; the caller must keep at + 4 within the
// string.
uint32_t Get32(const std::string& b, size_t at) {
    uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

// The counterpart of Get32 with the same limits. It overwrites in place, so the length of the file
// image stays the same.
void Set32(std::string& b, size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); }

// Turns literal name and type pairs into columns. Types are given as in SQL, and one test uses
// varchar(20) for a text column.
std::vector<XlsColumn> Columns(std::initializer_list<std::pair<const char*, const char*>> list) {
    std::vector<XlsColumn> cols;
    for (auto& [name, type] : list) cols.push_back({name, type});
    return cols;
}

// A session export: numbers, date texts, a blank value, texts in number columns.
void WriteSessionWorkbook(const std::string& path) {
    XlsWorkbook wb;
    // A path without a file opens as an empty workbook; the file itself appears only with Save.
    ASSERT_TRUE(wb.Open(path)) << wb.LastError();
    ASSERT_TRUE(wb.CreateSheet("Größe", Columns({{"Nr", "NUMBER"},
                                                 {"Kraft", "NUMBER"},
                                                 {"Höhe", "NUMBER"},
                                                 {"Zeit", "TEXT"},
                                                 {"Größe", "TEXT"}})))
        << wb.LastError();
    ASSERT_TRUE(wb.InsertRow("Größe", {"1", "2.015", "1.503", "19-12-2024 10:15:00", "Größe"}));
    // The sheet is found although its name is written in another case, umlaut included. The blanks
    // around 27.5 are dropped because the column takes numbers, and the empty value leaves a blank
    // cell.
    ASSERT_TRUE(wb.InsertRow("größe", {"2", " 27.5 ", "", "19-12-2024 10:16:00", "it' & Chr(39) & 's"}));
    // Three values for five columns: the remaining cells stay blank. "n/a" is no number and 1e400
    // is beyond the range of a double, so both are kept as text in number columns.
    ASSERT_TRUE(wb.InsertRow("GRÖßE", {"3", "n/a", "1e400"}));
    ASSERT_TRUE(wb.CreateSheet("Statistik", Columns({{"Wert", "NUMBER"}})));
    ASSERT_TRUE(wb.InsertRow("Statistik", {"-0.25"}));
    ASSERT_TRUE(wb.InsertRow("Statistik", {"+4"}));
    ASSERT_TRUE(wb.Save()) << wb.LastError();
}

// Each sheet line gives name, rows and columns; each cell line gives row, column, xlrd's type (1
// text, 2 number) and value. Blank cells have no line, which is why 2 2, 3 3 and 3 4 do not
// appear.
const char* kSessionByXlrd =
    "biff 80\n"
    "sheet 'Größe' 4 5\n"
    "cell 0 0 1 'Nr'\n"
    "cell 0 1 1 'Kraft'\n"
    "cell 0 2 1 'Höhe'\n"
    "cell 0 3 1 'Zeit'\n"
    "cell 0 4 1 'Größe'\n"
    "cell 1 0 2 1.0\n"
    "cell 1 1 2 2.015\n"
    "cell 1 2 2 1.503\n"
    "cell 1 3 1 '19-12-2024 10:15:00'\n"
    "cell 1 4 1 'Größe'\n"
    "cell 2 0 2 2.0\n"
    "cell 2 1 2 27.5\n"
    "cell 2 3 1 '19-12-2024 10:16:00'\n"
    "cell 2 4 1 \"it' & Chr(39) & 's\"\n"
    "cell 3 0 2 3.0\n"
    "cell 3 1 1 'n/a'\n"
    "cell 3 2 1 '1e400'\n"
    "sheet 'Statistik' 3 1\n"
    "cell 0 0 1 'Wert'\n"
    "cell 1 0 2 -0.25\n"
    "cell 2 0 2 4.0\n";

TEST(XlsWorkbook, SpreadsheetReaderSeesSheetsHeadersNumbersAndTexts) {
    test::TempDir dir;
    const std::string path = dir.File("session.xls");
    WriteSessionWorkbook(path);
    // No warnings either: xlrd prints them into the same output.
    EXPECT_EQ(test::XlrdDump(path), kSessionByXlrd);

    const std::string bytes = ReadBytes(path);
    // The 512-byte header and at least 4096 bytes of content. From that size on, a compound file
    // keeps a stream in ordinary sectors and not in the mini stream.
    ASSERT_GE(bytes.size(), 512u + 4096u);
    // The file consists of whole 512-byte sectors, the header included.
    EXPECT_EQ(bytes.size() % 512, 0u);
}

TEST(XlsWorkbook, ReadsBackWhatItWrote) {
    test::TempDir dir;
    const std::string path = dir.File("session.xls");
    WriteSessionWorkbook(path);

    XlsWorkbook wb;
    ASSERT_TRUE(wb.Open(path)) << wb.LastError();
    EXPECT_EQ(wb.SheetNames(), (std::vector<std::string>{"Größe", "Statistik"}));
    const XlsSheet* s = wb.FindSheet("GRÖßE");
    ASSERT_NE(s, nullptr);
    // The header counts as row 0, so three inserted rows make four.
    EXPECT_EQ(s->RowCount(), 4u);
    EXPECT_EQ(s->ColumnCount(), 5u);
    EXPECT_EQ(s->At(0, 2).text, "Höhe");
    EXPECT_EQ(s->At(1, 1).kind, Kind::Number);
    EXPECT_EQ(s->At(1, 1).number, 2.015);
    EXPECT_EQ(s->At(2, 2).kind, Kind::Blank);
    EXPECT_EQ(s->At(3, 1).text, "n/a");
    EXPECT_EQ(s->At(3, 4).kind, Kind::Blank);
    // A position outside the sheet gives a blank cell and no error.
    EXPECT_EQ(s->At(9, 9).kind, Kind::Blank);
    // Column types come back from the cells below the header.
    EXPECT_TRUE(s->IsNumberColumn(1));
    // The type is derived from the data rows: column 1 counts as a number column despite its "n/a"
    // in row 3, while column 3 holds nothing but texts.
    EXPECT_FALSE(s->IsNumberColumn(3));

    // Saved again unchanged, the file is the same, with the mode it had.
    const std::string before = ReadBytes(path);
    // A mode set on purpose, so that a Save which puts a new file in place of the old one has to
    // carry it over.
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    ASSERT_TRUE(wb.Save()) << wb.LastError();
    EXPECT_EQ(ReadBytes(path), before);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST(XlsWorkbook, NumberColumnValuesBecomeNumbersTextsOrBlanks) {
    // Kind and number are what the number column should hold; the text column gets the same text
    // and is checked by its own rule.
    struct Case {
        const char* text;
        Kind kind;
        double number;
    };
    // A single sign, a bare leading point and an exponent are accepted. Forms that strtod would
    // take, such as 0x10, inf and nan, must stay text, and so must a decimal comma.
    const Case cases[] = {
        {"2.015", Kind::Number, 2.015}, {" 1.503\t", Kind::Number, 1.503}, {"+4", Kind::Number, 4},
        {".5", Kind::Number, 0.5},      {"1e3", Kind::Number, 1000},       {"-0", Kind::Number, -0.0},
        {"", Kind::Blank, 0},           {"   ", Kind::Blank, 0},           {"n/a", Kind::Text, 0},
        {"1,5", Kind::Text, 0},         {"0x10", Kind::Text, 0},           {"inf", Kind::Text, 0},
        {"nan", Kind::Text, 0},         {"1e400", Kind::Text, 0},          {"++1", Kind::Text, 0},
        {"+-1", Kind::Text, 0},         {"1.5 x", Kind::Text, 0},
    };
    test::TempDir dir;
    const std::string path = dir.File("values.xls");
    {
        XlsWorkbook wb;
        ASSERT_TRUE(wb.Open(path));
        ASSERT_TRUE(wb.CreateSheet("V", Columns({{"n", "NUMBER"}, {"t", "TEXT"}})));
        for (const Case& c : cases) ASSERT_TRUE(wb.InsertRow("V", {c.text, c.text}));
        ASSERT_TRUE(wb.Save());
    }
    XlsWorkbook wb;
    ASSERT_TRUE(wb.Open(path)) << wb.LastError();
    const XlsSheet* s = wb.FindSheet("v");
    ASSERT_NE(s, nullptr);
    // One row for each case and one for the header, so case i is found in row i + 1.
    ASSERT_EQ(s->RowCount(), std::size(cases) + 1);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const XlsCell& n = s->At(i + 1, 0);
        EXPECT_EQ(n.kind, c.kind) << "'" << c.text << "'";
        if (c.kind == Kind::Number) {
            EXPECT_EQ(n.number, c.number) << c.text;
            // -0.0 and 0.0 compare equal, so only the sign bit shows whether "-0" kept its sign.
            EXPECT_EQ(std::signbit(n.number), std::signbit(c.number)) << c.text;
        }
        if (c.kind == Kind::Text) {
            EXPECT_EQ(n.text, c.text);
        }
        // A text column keeps every non-empty text as it is.
        const XlsCell& t = s->At(i + 1, 1);
        // Three spaces show the difference between the columns: blank in the number column, but a
        // text of three spaces here.
        EXPECT_EQ(t.kind, *c.text ? Kind::Text : Kind::Blank) << "'" << c.text << "'";
        EXPECT_EQ(t.text, c.text);
    }
}

TEST(XlsWorkbook, DropAndCreateOnAnExistingWorkbookKeepOtherSheets) {
    test::TempDir dir;
    const std::string path = dir.File("ab.xls");
    {
        XlsWorkbook wb;
        ASSERT_TRUE(wb.Open(path));
        ASSERT_TRUE(wb.CreateSheet("A", Columns({{"x", "NUMBER"}})));
        ASSERT_TRUE(wb.InsertRow("A", {"1"}));
        ASSERT_TRUE(wb.CreateSheet("B", Columns({{"y", "TEXT"}, {"z", "NUMBER"}})));
        ASSERT_TRUE(wb.InsertRow("B", {"keep", "7.25"}));
        ASSERT_TRUE(wb.Save());
    }
    XlsWorkbook wb;
    ASSERT_TRUE(wb.Open(path)) << wb.LastError();
    ASSERT_TRUE(wb.DropSheet("a")) << wb.LastError();
    EXPECT_FALSE(wb.HasSheet("A"));
    // The dropped name can be used again at once. The new sheet goes to the end, which turns the
    // order A, B into B, A.
    ASSERT_TRUE(wb.CreateSheet("A", Columns({{"new", "NUMBER"}, {"when", "varchar(20)"}})));
    ASSERT_TRUE(wb.InsertRow("A", {"2.5", "19-12-2024 10:15:00"}));

    // An existing name, in any case, fails and changes nothing.
    const std::string unchanged = ReadBytes(path);
    EXPECT_FALSE(wb.CreateSheet("b", Columns({{"other", "TEXT"}})));
    EXPECT_EQ(wb.LastError(), "Table 'b' already exists.");
    EXPECT_EQ(wb.SheetNames(), (std::vector<std::string>{"B", "A"}));
    EXPECT_EQ(wb.FindSheet("B")->ColumnCount(), 2u);
    // Until Save the file still holds the old sheets A and B; the drop, the new sheet and its row
    // exist only in memory.
    EXPECT_EQ(ReadBytes(path), unchanged);

    ASSERT_TRUE(wb.Save()) << wb.LastError();
    EXPECT_EQ(test::XlrdDump(path),
              "biff 80\n"
              "sheet 'B' 2 2\n"
              "cell 0 0 1 'y'\n"
              "cell 0 1 1 'z'\n"
              "cell 1 0 1 'keep'\n"
              "cell 1 1 2 7.25\n"
              "sheet 'A' 2 2\n"
              "cell 0 0 1 'new'\n"
              "cell 0 1 1 'when'\n"
              "cell 1 0 2 2.5\n"
              "cell 1 1 1 '19-12-2024 10:15:00'\n");

    // A reread sheet takes numbers where its rows hold numbers.
    XlsWorkbook again;
    ASSERT_TRUE(again.Open(path));
    ASSERT_TRUE(again.InsertRow("b", {"3", "8"}));
    // "3" looks like a number but goes in as text, because the only data row read from this column
    // holds "keep".
    EXPECT_EQ(again.FindSheet("B")->At(2, 0).kind, Kind::Text);
    EXPECT_EQ(again.FindSheet("B")->At(2, 1).kind, Kind::Number);
}

TEST(XlsWorkbook, RefusedRequestsNameTheirReasonAndChangeNothing) {
    test::TempDir dir;
    // Never opened, so each request has to fail with a reason of its own.
    XlsWorkbook closed;
    EXPECT_FALSE(closed.CreateSheet("S", Columns({{"a", "TEXT"}})));
    EXPECT_EQ(closed.LastError(), "No workbook is open.");
    EXPECT_FALSE(closed.Save());

    XlsWorkbook wb;
    ASSERT_TRUE(wb.Open(dir.File("e.xls")));
    ASSERT_TRUE(wb.CreateSheet("S", Columns({{"a", "TEXT"}, {"b", "NUMBER"}})));
    std::vector<XlsColumn> many(257, XlsColumn{"", "NUMBER"});
    // The names must differ, or the check for duplicate fields could refuse the request before the
    // column limit does.
    for (size_t i = 0; i < many.size(); ++i) many[i].name = "c" + std::to_string(i);
    const std::string text255(255, 'x');
    // 255 characters but 510 bytes in UTF-8, to show that the limit counts characters and not
    // bytes.
    std::string umlauts255;
    for (int i = 0; i < 255; ++i) umlauts255 += "ä";

    // Each request runs in the loop below and must leave exactly this text in LastError. The
    // lambdas hold references, so the column list must keep its 257 entries until the loop is
    // done.
    struct Case {
        const char* what;
        std::function<bool()> run;
        const char* error;
    };
    const Case cases[] = {
        {"drop missing", [&] { return wb.DropSheet("T"); }, "Table 'T' does not exist."},
        {"insert missing", [&] { return wb.InsertRow("T", {"1"}); }, "Table 'T' does not exist."},
        {"too many values",
         [&] {
             return wb.InsertRow("S", {"1", "2", "3"});
         },
         "Number of query values and destination fields are not the same."},
        {"long value", [&] { return wb.InsertRow("S", {text255 + "x"}); },
         "The value of field 'a' is longer than 255 characters."},
        {"no columns", [&] { return wb.CreateSheet("T", {}); },
         "Defining a table requires at least one field."},
        {"257 columns", [&] { return wb.CreateSheet("T", many); },
         "Too many fields defined: a sheet holds at most 256 columns."},
        {"twice",
         [&] {
             return wb.CreateSheet("T", Columns({{"Kraft", "NUMBER"}, {"KRAFT", "TEXT"}}));
         },
         "Field 'KRAFT' is defined more than once."},
        {"no name",
         [&] {
             return wb.CreateSheet("T", Columns({{"", "TEXT"}}));
         },
         "Field 1 has no name."},
        {"empty sheet name",
         [&] {
             return wb.CreateSheet("", Columns({{"a", "TEXT"}}));
         },
         "The sheet name is empty."},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(c.run()) << c.what;
        // The messages quote the name as the request spelled it, as with 'KRAFT' after 'Kraft'.
        EXPECT_EQ(wb.LastError(), c.error) << c.what;
    }
    EXPECT_EQ(wb.SheetNames(), std::vector<std::string>{"S"});
    // Only the header row is there: the refused inserts left no partial row behind.
    EXPECT_EQ(wb.FindSheet("S")->RowCount(), 1u);

    // The limits themselves are accepted: 255 characters (code points) and 256 columns.
    EXPECT_TRUE(wb.InsertRow("S", {text255, "1"}));
    EXPECT_TRUE(wb.InsertRow("S", {umlauts255}));
    // Takes away the 257th column, leaving 256 with "c255" as the last name.
    many.pop_back();
    EXPECT_TRUE(wb.CreateSheet("Wide", many)) << wb.LastError();
    ASSERT_TRUE(wb.Save()) << wb.LastError();
    XlsWorkbook again;
    ASSERT_TRUE(again.Open(dir.File("e.xls"))) << again.LastError();
    EXPECT_EQ(again.FindSheet("S")->At(2, 0).text, umlauts255);
    EXPECT_EQ(again.FindSheet("Wide")->At(0, 255).text, "c255");
}

TEST(XlsWorkbook, FilesOutsideTheWrittenFormatFailOpenAndAreNeverOverwritten) {
    test::TempDir dir;
    const std::string good = dir.File("good.xls");
    WriteSessionWorkbook(good);
    const std::string bytes = ReadBytes(good);

    // The content is written as it stands and must still be the same after the failed Open and
    // Save.
    struct Case {
        const char* what;
        std::string content;
    };
    const Case cases[] = {
        {"text file", "Nr;Kraft\r\n1;2.015\r\n"},
        {"empty file", ""},
        {"header only", bytes.substr(0, 512)},
        {"half", bytes.substr(0, bytes.size() / 2)},
        {"last sector cut", bytes.substr(0, bytes.size() - 512)},
        {"one byte short", bytes.substr(0, bytes.size() - 1)},
    };
    for (const Case& c : cases) {
        const std::string path = dir.File("x.xls");
        WriteBytes(path, c.content);
        XlsWorkbook wb;
        // A failed Open leaves the object closed. Had it fallen back to an empty workbook, as it
        // does for a new path, the Save below would replace a file that could not be read.
        EXPECT_FALSE(wb.Open(path)) << c.what;
        EXPECT_EQ(wb.LastError(), "The workbook cannot be read.") << c.what;
        EXPECT_FALSE(wb.IsOpen());
        EXPECT_FALSE(wb.CreateSheet("S", Columns({{"a", "TEXT"}})));
        EXPECT_FALSE(wb.Save()) << c.what;
        EXPECT_EQ(ReadBytes(path), c.content) << c.what;
    }
    // A folder is no workbook either.
    XlsWorkbook wb;
    EXPECT_FALSE(wb.Open(dir.path()));
    EXPECT_EQ(wb.LastError(), "The workbook cannot be read.");
}

TEST(XlsWorkbook, SaveThatCannotCompleteLeavesTheOldFileIntact) {
    test::TempDir dir;
    const std::string path = dir.File("old.xls");
    WriteSessionWorkbook(path);
    const std::string old = ReadBytes(path);

    // Root writes into read-only folders, so the file-size limit stops the write.
    EXPECT_TRUE(test::RunWithFileSizeLimit(old.size(), [&] {
        // Everything in here runs with files limited to the old workbook's size, so a file of the
        // old length would still fit.
        XlsWorkbook wb;
        bool ok = wb.Open(path);
        // 500 more rows make the new file larger than the limit, so the write has to fail partway
        // through.
        for (int i = 0; ok && i < 500; ++i) ok = wb.InsertRow("Größe", {std::to_string(i), "1.5", "2.5"});
        const bool saved = ok && wb.Save();
        // True only if the rows went in, Save failed, and its message carries the system's text
        // for exceeding the file size limit.
        return ok && !saved && wb.LastError().find("cannot be written: File too large") != std::string::npos;
    }));
    EXPECT_EQ(ReadBytes(path), old);
    // No temporary file is left beside it (only the workbook).
    size_t files = 0;
    // Adds one for each regular file, so a temporary file left over would make it two.
    for (auto& e : std::filesystem::directory_iterator(dir.path())) files += e.is_regular_file();
    EXPECT_EQ(files, 1u);

    // A missing folder: Open gives an empty workbook, Save fails with a text.
    XlsWorkbook wb;
    ASSERT_TRUE(wb.Open(dir.File("missing/new.xls")));
    ASSERT_TRUE(wb.CreateSheet("S", Columns({{"a", "TEXT"}})));
    EXPECT_FALSE(wb.Save());
    EXPECT_NE(wb.LastError().find("cannot be written"), std::string::npos) << wb.LastError();
}

TEST(XlsWorkbook, FullSheetAndLongSheetName) {
    test::TempDir dir;
    const std::string path = dir.File("full.xls");
    // 40 characters with a colon in them: too long for a sheet name, and with a character that is
    // not allowed there.
    const std::string longName = "Prüfung 19-12-2024: Kontakt 0.35 mm² Kra";
    {
        XlsWorkbook wb;
        ASSERT_TRUE(wb.Open(path));
        ASSERT_TRUE(wb.CreateSheet(longName, Columns({{"Nr", "NUMBER"},
                                                      {"Kraft", "NUMBER"},
                                                      {"Höhe", "NUMBER"},
                                                      {"Zeit", "TEXT"},
                                                      {"Notiz", "TEXT"}})));
        EXPECT_TRUE(wb.HasSheet(longName));
        // The header and the rows 1 to 65535 fill all 65536 rows of a sheet; the insert after the
        // loop is one too many.
        for (int r = 1; r < 65536; ++r) {
            const std::string n = std::to_string(r);
            ASSERT_TRUE(wb.InsertRow(longName, {n, n + ".5", "1.25", "row " + n, "note " + n})) << r;
        }
        EXPECT_FALSE(wb.InsertRow(longName, {"65536"}));
        EXPECT_NE(wb.LastError().find("at most 65536 rows"), std::string::npos) << wb.LastError();
        ASSERT_TRUE(wb.Save()) << wb.LastError();
    }
    const std::string stored = "Prüfung 19-12-2024_ Kontakt 0.3";
    ASSERT_EQ(Utf8Length(longName), 40u);
    ASSERT_EQ(stored.size(), 32u);  // 31 characters, one of them two bytes
    // The colon becomes an underscore and the name is cut to 31 characters, which here ends it
    // after "0.3".
    EXPECT_EQ(XlsWorkbook::CleanSheetName(longName), stored);
    // Each of the seven forbidden characters is replaced one for one, so the length does not
    // change.
    EXPECT_EQ(XlsWorkbook::CleanSheetName("a:b\\c/d?e*f[g]h"), "a_b_c_d_e_f_g_h");

    // Over 109 FAT sectors: the FAT is listed through DIFAT sectors too.
    const std::string bytes = ReadBytes(path);
    // Offset 0x48 holds the number of DIFAT sectors. The header has room for 109 FAT sectors of
    // 128 entries, enough for 109 * 128 * 512 = 7143424 bytes; a larger file needs more.
    EXPECT_GT(Get32(bytes, 0x48), 0u);

    // The type counts follow from the rows: 65535 * 2 texts and 5 headers make 131075, and 65535 *
    // 3 numbers make 196605.
    EXPECT_EQ(test::XlrdDump(path, true),
              "biff 80\n"
              "sheet '" +
                  stored +
                  "' 65536 5\n"
                  "types [(1, 131075), (2, 196605)]\n"
                  "last [65535.0, 65535.5, 1.25, 'row 65535', 'note 65535']\n");

    XlsWorkbook wb;
    ASSERT_TRUE(wb.Open(path)) << wb.LastError();
    EXPECT_EQ(wb.SheetNames(), std::vector<std::string>{stored});
    // The long name still finds the sheet, although the file holds only the shortened one.
    const XlsSheet* s = wb.FindSheet(longName);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->RowCount(), 65536u);
    EXPECT_EQ(s->At(65535, 4).text, "note 65535");
    // The row limit also holds for a sheet that was read from a file and not filled in this
    // object.
    EXPECT_FALSE(wb.InsertRow(stored, {"1"}));
}

// Bit flips, truncations, changed sector numbers and record lengths of a
// written workbook: every Open either succeeds or fails with its text.
TEST(XlsWorkbook, DamagedFilesOpenOrFailCleanly) {
    test::TempDir dir;
    const std::string good = dir.File("good.xls");
    WriteSessionWorkbook(good);
    const std::string bytes = ReadBytes(good);
    // Sectors are counted without the 512-byte header, so sector n begins at 512 + 512 * n.
    const size_t sectors = (bytes.size() - 512) / 512;

    // Where the sector numbers and the record headers are.
    std::vector<size_t> sectorFields = {0x2C, 0x30, 0x44, 0x48, 0x4C, 0x50};
    // The header names the first directory sector at 0x30. One sector holds four entries of 128
    // bytes, and the loop collects from each its links to other entries, its start sector and its
    // stream size.
    const size_t dirAt = 512 + 512 * Get32(bytes, 0x30);
    for (size_t e = 0; e < 4; ++e)
        for (size_t f : {0x44, 0x48, 0x4C, 0x74, 0x78}) sectorFields.push_back(dirAt + 128 * e + f);
    // The list of FAT sectors starts at 0x4C in the header, so this is the first of them. Each
    // entry takes four bytes; the loop goes two entries past the last sector in use.
    const size_t fatAt = 512 + 512 * Get32(bytes, 0x4C);
    for (size_t k = 0; k < sectors + 2; ++k) sectorFields.push_back(fatAt + 4 * k);
    std::vector<size_t> records;
    // Walks the records from sector 0: two bytes of type, two of length, then the data. A record
    // with 16 bytes of data moves the position by 20.
    for (size_t at = 512; at + 4 <= 512 + 4096;) {
        // The casts to uint8_t keep a byte from 0x80 up from being sign-extended and spoiling the
        // other half of the value.
        const uint16_t type = static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8;
        const uint16_t len = static_cast<uint8_t>(bytes[at + 2]) | static_cast<uint8_t>(bytes[at + 3]) << 8;
        if (type == 0 && len == 0) break;  // padding
        records.push_back(at);
        at += 4 + len;
    }
    // Guards the walk above: if the records did not start where it assumes, it would find too few,
    // and the length changes would miss their target.
    ASSERT_GT(records.size(), 40u);

    // A fixed seed gives the same damage on every run, so the index in a failure message is enough
    // to find the case again.
    std::mt19937 rng(48);
    // Gives 0 to n - 1; n must not be zero.
    auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
    // Low sector numbers, a very large one, and the values at the top of the range that compound
    // files reserve, such as 0xFFFFFFFE for the end of a chain and 0xFFFFFFFF for a free sector.
    const uint32_t sectorValues[] = {0,          1,          2,          7,          0x7FFFFFFF,
                                     0xFFFFFFFA, 0xFFFFFFFC, 0xFFFFFFFD, 0xFFFFFFFE, 0xFFFFFFFF};
    const std::string path = dir.File("damaged.xls");
    int opened = 0, roundTrips = 0;
    for (int i = 0; i < 10000; ++i) {
        std::string m = bytes;
        // The four kinds of damage take turns, 2500 files each.
        switch (i % 4) {
            case 0:
                // Flips one to eight single bits anywhere in the file.
                for (size_t n = 1 + pick(8); n > 0; --n) m[pick(m.size())] ^= static_cast<char>(1 << pick(8));
                break;
            case 1:
                // The new length is at least one byte short of the full file and can be zero.
                m.resize(pick(m.size()));
                break;
            case 2: {
                // One third each: any 32-bit value, a sector number that is valid or just past the
                // end, and one of the special values above.
                const uint32_t v = pick(3) == 0 ? static_cast<uint32_t>(rng())
                                   : pick(2)    ? static_cast<uint32_t>(pick(sectors + 3))
                                                : sectorValues[pick(std::size(sectorValues))];
                Set32(m, sectorFields[pick(sectorFields.size())], v);
                break;
            }
            default: {
                // Skips the two type bytes, so the change hits the record's length.
                const size_t at = records[pick(records.size())] + 2;
                const uint16_t old = static_cast<uint8_t>(m[at]) | static_cast<uint8_t>(m[at + 1]) << 8;
                // Zero, one more and one less than the real length, the largest 16-bit value, 8224
                // as the most data a BIFF8 record may hold, one above that, and a random length.
                // For a record of length 0, one less wraps round to 0xFFFF.
                const uint16_t lens[] = {
                    0,    static_cast<uint16_t>(old + 1), static_cast<uint16_t>(old - 1), 0xFFFF, 8224,
                    8225, static_cast<uint16_t>(rng())};
                const uint16_t len = lens[pick(std::size(lens))];
                // Low byte first, as the file stores it.
                m[at] = static_cast<char>(len & 0xFF);
                m[at + 1] = static_cast<char>(len >> 8);
                break;
            }
        }
        WriteBytes(path, m);
        XlsWorkbook wb;
        if (!wb.Open(path)) {
            ASSERT_EQ(wb.LastError(), "The workbook cannot be read.") << i;
            continue;
        }
        ++opened;
        size_t cells = 0;
        // Visits every cell of every sheet, so that rows or texts read wrongly from a damaged file
        // come to light here and not only the success of Open.
        for (const std::string& name : wb.SheetNames()) {
            const XlsSheet* s = wb.FindSheet(name);
            ASSERT_NE(s, nullptr) << i << " " << name;
            for (size_t r = 0; r < s->RowCount(); ++r)
                for (size_t c = 0; c < s->ColumnCount(); ++c) cells += s->At(r, c).kind != Kind::Blank;
        }
        // What was read is written and read again (for a share of the cases:
        // every save reaches the disk).
        if (roundTrips < 100) {
            ++roundTrips;
            ASSERT_TRUE(wb.Save()) << i << ": " << wb.LastError();
            XlsWorkbook again;
            // What Open accepted must be good enough to be written and accepted again, with the
            // same sheets.
            ASSERT_TRUE(again.Open(path)) << i;
            EXPECT_EQ(again.SheetNames(), wb.SheetNames()) << i;
        }
    }
    // Most changes hit the padding or a field the reader does not keep, many break it.
    EXPECT_GT(opened, 100);
    // Together the bounds show that the damage matters: neither nearly all files are refused nor
    // nearly all accepted.
    EXPECT_LT(opened, 9900);
}

}  // namespace
}  // namespace vexo
