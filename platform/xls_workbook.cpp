/*
 * Keeps a workbook of simple tables in memory and stores it as a BIFF8 record stream inside a
 * compound file. Open reads the whole file, extracts the stream, walks the global records and then
 * each sheet's records, and publishes the sheets only when all of it was accepted. CreateSheet,
 * InsertRow and DropSheet change memory alone; nothing reaches the disk until Save builds the
 * stream afresh and replaces the file. The reader accepts just the narrow set of records and
 * structures that the writer produces, so a change to one side usually needs the same change on
 * the other. Open must succeed before the other editing calls work.
 */
#include "platform/xls_workbook.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "platform/encoding.h"
#include "platform/paths.h"
#include "platform/whole_file.h"

namespace vexo {

namespace {

// ---- Compound file (version 3, 512-byte sectors) ----
constexpr size_t kSector = 512;
// These markers lie far above any sector id a file of the accepted size can have, so the reader's
// range tests reject them without naming them.
constexpr uint32_t kFreeSect = 0xFFFFFFFF;
constexpr uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr uint32_t kFatSect = 0xFFFFFFFD;
constexpr uint32_t kDifSect = 0xFFFFFFFC;
// Same value as kFreeSect, but used in directory entries for an absent sibling or child.
constexpr uint32_t kNoStream = 0xFFFFFFFF;
constexpr size_t kHeaderDifat = 109;           // FAT sector ids in the header
constexpr size_t kIdsPerSector = kSector / 4;  // 128
constexpr size_t kMiniCutoff = 4096;           // smaller streams would live in the mini stream
constexpr size_t kMaxStream = 0x7FFFFFFF;      // sheet offsets are signed 32-bit
const unsigned char kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

// ---- BIFF8 records ----
constexpr uint16_t kBof = 0x0809;
constexpr uint16_t kEof = 0x000A;
constexpr uint16_t kCodepage = 0x0042;
constexpr uint16_t kWindow1 = 0x003D;
constexpr uint16_t kFont = 0x0031;
constexpr uint16_t kXf = 0x00E0;
constexpr uint16_t kBoundSheet = 0x0085;
constexpr uint16_t kDimensions = 0x0200;
constexpr uint16_t kWindow2 = 0x023E;
constexpr uint16_t kNumber = 0x0203;
constexpr uint16_t kLabel = 0x0204;
constexpr uint16_t kBiff8 = 0x0600;
constexpr uint16_t kBofGlobals = 0x0005;
constexpr uint16_t kBofSheet = 0x0010;
constexpr uint16_t kUtf16Codepage = 1200;
// NextRecord refuses longer records, and Record does not split data, so each record built here has
// to stay below this.
constexpr size_t kMaxRecord = 8224;
constexpr uint16_t kCellXf = 15;  // after the 15 style XFs

const char* const kReadError = "The workbook cannot be read.";

// Low byte first, whatever the byte order of the machine: 0x0809 is stored as 09 08.
void Put16(std::string& b, uint16_t v) {
    b += static_cast<char>(v & 0xFF);
    b += static_cast<char>(v >> 8);
}
void Put32(std::string& b, uint32_t v) {
    Put16(b, static_cast<uint16_t>(v & 0xFFFF));
    Put16(b, static_cast<uint16_t>(v >> 16));
}
// Overwrites four bytes already in the string and never extends it; Save uses it to fill in sheet
// offsets once they are known.
void Set32(std::string& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
// The casts to unsigned char keep bytes from 0x80 up from being sign-extended into the result.
// There is no bounds check: the caller must know that at + 1 is inside the view.
uint16_t Get16(std::string_view b, size_t at) {
    return static_cast<uint16_t>(static_cast<unsigned char>(b[at]) |
                                 (static_cast<unsigned char>(b[at + 1]) << 8));
}
uint32_t Get32(std::string_view b, size_t at) {
    return Get16(b, at) | (static_cast<uint32_t>(Get16(b, at + 2)) << 16);
}

// ---- Names ----

char16_t FoldCase(char16_t c) {
    // Folds ASCII and the Latin-1 capitals only, so É (0xC9) becomes é (0xE9). 0xD7 is the
    // multiplication sign and has no small form. Letters outside these ranges compare exactly.
    if (c >= u'A' && c <= u'Z') return static_cast<char16_t>(c + 32);
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<char16_t>(c + 32);
    return c;
}

bool SameName(std::string_view a, std::string_view b) {
    const std::u16string x = Utf8ToUtf16(a), y = Utf8ToUtf16(b);
    // Folding maps one unit to one unit, so names of different length can never match.
    if (x.size() != y.size()) return false;
    for (size_t i = 0; i < x.size(); ++i)
        if (FoldCase(x[i]) != FoldCase(y[i])) return false;
    return true;
}

// First `count` code points of a UTF-8 text.
std::string CutCodePoints(std::string_view text, size_t count) {
    // Counts lead bytes and swallows the continuation bytes after each, so a character is never
    // split: cutting "aéb" to 2 gives the three bytes of "aé".
    size_t i = 0;
    for (size_t n = 0; i < text.size() && n < count; ++n) {
        ++i;
        while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
    }
    return std::string(text.substr(0, i));
}

std::string Quoted(std::string_view name) { return "'" + std::string(name) + "'"; }

// ---- Values ----

bool ParseNumber(std::string_view t, double& out) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!t.empty() && blank(t.front())) t.remove_prefix(1);
    while (!t.empty() && blank(t.back())) t.remove_suffix(1);
    // from_chars does not take a leading plus, so it is removed here. A second sign is refused,
    // otherwise "+-5" would pass as -5.
    if (!t.empty() && t.front() == '+') {
        t.remove_prefix(1);
        if (t.empty() || t.front() == '+' || t.front() == '-') return false;
    }
    if (t.empty()) return false;
    const auto r = std::from_chars(t.data(), t.data() + t.size(), out, std::chars_format::general);
    // The whole text must be used up, so "12 kg" is no number. The isfinite test turns away "inf"
    // and "nan", which from_chars accepts.
    return r.ec == std::errc() && r.ptr == t.data() + t.size() && std::isfinite(out);
}

// ---- Writing ----

void Record(std::string& s, uint16_t type, const std::string& data) {
    // A record is type, length and data, the first two 16 bits each. The length is cast without a
    // check, so callers must keep the data small.
    Put16(s, type);
    Put16(s, static_cast<uint16_t>(data.size()));
    s += data;
}

// Unicode string with a 1- or 2-byte character count, always stored as UTF-16.
void PutXlString(std::string& b, std::string_view utf8, int countBytes) {
    // The count is in UTF-16 units, so a character outside the basic plane counts twice. "Ab" with
    // a two-byte count is stored as 02 00 01 41 00 62 00, where 01 marks two-byte characters.
    const std::u16string w = Utf8ToUtf16(utf8);
    if (countBytes == 1)
        b += static_cast<char>(w.size());
    else
        Put16(b, static_cast<uint16_t>(w.size()));
    b += '\x01';
    for (char16_t c : w) Put16(b, c);
}

// The 16 bytes built here are the exact size IsBof demands when the file is read again.
std::string Bof(uint16_t kind) {
    std::string d;
    Put16(d, kBiff8);
    Put16(d, kind);
    Put16(d, 0x0DBB);  // build
    Put16(d, 0x07CC);  // year
    Put32(d, 0);       // file history
    Put32(d, 0x06);    // lowest version that can read it: BIFF8
    return d;
}

// Writes the part of the global records that does not depend on the sheets. Save must follow it
// with the sheet list and the EOF record before any sheet substream.
void WriteGlobalsHead(std::string& s) {
    Record(s, kBof, Bof(kBofGlobals));
    std::string d;
    Put16(d, kUtf16Codepage);
    Record(s, kCodepage, d);

    d.clear();
    for (uint16_t v : {0x0000, 0x0000, 0x4000, 0x2000, 0x0038, 0, 0, 1, 0x0258}) Put16(d, v);
    Record(s, kWindow1, d);

    // Fonts 0 to 3 and 5: the index 4 is never used in BIFF files.
    for (int i = 0; i < 5; ++i) {
        d.clear();
        Put16(d, 200);     // height in twips: 10 pt
        Put16(d, 0);       // attributes
        Put16(d, 0x7FFF);  // colour: automatic
        Put16(d, 400);     // weight: normal
        Put16(d, 0);       // escapement
        d += '\0';         // underline
        d += '\0';         // family
        d += '\0';         // character set
        d += '\0';
        PutXlString(d, "Arial", 1);
        Record(s, kFont, d);
    }

    // 15 style XFs, then the one cell XF every cell uses.
    for (int i = 0; i < 16; ++i) {
        const bool style = i < 15;
        d.clear();
        Put16(d, 0);                                           // font
        Put16(d, 0);                                           // number format: General
        Put16(d, style ? 0xFFF5 : 0x0001);                     // locked; style XF without parent / parent 0
        d += '\x20';                                           // aligned to the bottom
        d += '\0';                                             // rotation
        d += '\0';                                             // indent
        d += static_cast<char>(style && i > 0 ? 0xF4 : 0x00);  // attributes used
        Put32(d, 0);                                           // borders
        Put32(d, 0);
        Put16(d, 0x20C0);  // pattern colours: window text on window
        Record(s, kXf, d);
    }
}

std::string SheetStream(bool first, const std::vector<std::vector<XlsCell>>& rows, size_t rowCount,
                        size_t columnCount) {
    std::string s;
    Record(s, kBof, Bof(kBofSheet));
    std::string d;
    Put32(d, 0);
    // One past the last row, in 32 bits because a full sheet has 65536 rows, which a 16-bit field
    // cannot hold.
    Put32(d, static_cast<uint32_t>(rowCount));
    Put16(d, 0);
    Put16(d, static_cast<uint16_t>(columnCount));
    Put16(d, 0);
    Record(s, kDimensions, d);

    d.clear();
    Put16(d, first ? 0x06B6 : 0x00B6);  // grid, headers, zeros, outline; first sheet selected
    Put16(d, 0);                        // top row
    Put16(d, 0);                        // left column
    Put32(d, 0x40);                     // header colour
    Put16(d, 0);                        // zoom of the page break preview
    Put16(d, 0);                        // zoom of the normal view
    Put32(d, 0);
    Record(s, kWindow2, d);

    // rows may be shorter than rowCount when the last rows are blank; those rows survive only
    // through the count in the DIMENSIONS record.
    for (size_t r = 0; r < rows.size(); ++r) {
        for (size_t c = 0; c < rows[r].size(); ++c) {
            const XlsCell& cell = rows[r][c];
            // Each cell record carries its own row and column, so blanks can be left out without
            // shifting their neighbours.
            if (cell.kind == XlsCell::Kind::Blank) continue;
            d.clear();
            Put16(d, static_cast<uint16_t>(r));
            Put16(d, static_cast<uint16_t>(c));
            Put16(d, kCellXf);
            if (cell.kind == XlsCell::Kind::Number) {
                uint64_t bits;
                // Copies the bit pattern of the double and stores the low half first: 1.0 gives
                // the words 0 and 0x3FF00000.
                std::memcpy(&bits, &cell.number, 8);
                Put32(d, static_cast<uint32_t>(bits));
                Put32(d, static_cast<uint32_t>(bits >> 32));
                Record(s, kNumber, d);
            } else {
                PutXlString(d, cell.text, 2);
                Record(s, kLabel, d);
            }
        }
    }
    Record(s, kEof, {});
    return s;
}

// Sector layout of a stream of `streamSectors` sectors: the stream, one
// directory sector, the FAT sectors, the DIFAT sectors.
struct Layout {
    size_t stream = 0, fat = 0, difat = 0;
    size_t Total() const { return stream + 1 + fat + difat; }
};

// The FAT must describe its own sectors and the DIFAT sectors too, so the counts are repeated
// until they stop growing. With 127 stream sectors the total is 128 and one FAT sector seems
// enough; adding it makes 129, which needs two, and with 130 the result holds.
Layout MakeLayout(size_t streamSectors) {
    Layout l;
    l.stream = streamSectors;
    for (;;) {
        const size_t fat = (l.Total() + kIdsPerSector - 1) / kIdsPerSector;
        // Only FAT sectors beyond the 109 listed in the header need DIFAT space. Each DIFAT sector
        // lists 127, since its last slot links to the next one; 110 FAT sectors therefore need one
        // DIFAT sector.
        const size_t difat =
            fat > kHeaderDifat ? (fat - kHeaderDifat + kIdsPerSector - 2) / (kIdsPerSector - 1) : 0;
        if (fat == l.fat && difat == l.difat) return l;
        l.fat = fat;
        l.difat = difat;
    }
}

// Appends one directory entry of exactly 128 bytes, four of which fill a sector. An empty name
// with type 0 makes an unused entry.
void DirEntry(std::string& b, std::u16string_view name, uint8_t type, uint32_t child, uint32_t start,
              uint32_t size) {
    const size_t at = b.size();
    for (char16_t c : name) Put16(b, c);
    // The name field is always 64 bytes; its length stored next counts bytes with the terminator,
    // so "Workbook" gives 18, the value the reader checks.
    b.resize(at + 64, '\0');
    Put16(b, static_cast<uint16_t>(name.empty() ? 0 : (name.size() + 1) * 2));
    b += static_cast<char>(type);
    b += static_cast<char>(type ? 1 : 0);  // black
    Put32(b, kNoStream);                   // left
    Put32(b, kNoStream);                   // right
    Put32(b, child);
    // Start and size belong at offset 0x74 of the entry; the three words after the padding
    // complete the 128 bytes.
    b.resize(at + 0x74, '\0');  // class id, state bits, times
    Put32(b, start);
    Put32(b, size);
    Put32(b, 0);
}

// Writes front to back without seeking, so the order of the writes has to match the sector numbers
// computed here: stream, directory, FAT, DIFAT. Sector n begins at byte 512 * (n + 1), after the
// header. False leaves errno from the failed write for the caller.
bool WriteCompoundFile(int fd, const std::string& stream) {
    const size_t streamSectors = (stream.size() + kSector - 1) / kSector;
    const Layout l = MakeLayout(streamSectors);
    const uint32_t dirSector = static_cast<uint32_t>(l.stream);
    const uint32_t firstFat = dirSector + 1;
    const uint32_t firstDifat = firstFat + static_cast<uint32_t>(l.fat);

    std::string h;
    h.append(reinterpret_cast<const char*>(kSignature), 8);
    h.append(16, '\0');  // class id
    Put16(h, 0x003E);    // minor version
    Put16(h, 0x0003);    // major version
    Put16(h, 0xFFFE);    // little-endian
    Put16(h, 9);         // 512-byte sectors
    Put16(h, 6);         // 64-byte mini sectors
    h.append(6, '\0');
    Put32(h, 0);  // directory sectors (always 0 in version 3)
    Put32(h, static_cast<uint32_t>(l.fat));
    Put32(h, dirSector);
    Put32(h, 0);  // transactions
    Put32(h, kMiniCutoff);
    Put32(h, kEndOfChain);  // no mini FAT
    Put32(h, 0);
    Put32(h, l.difat ? firstDifat : kEndOfChain);
    Put32(h, static_cast<uint32_t>(l.difat));
    // Unused slots are filled as well, which brings the header to exactly 512 bytes.
    for (size_t i = 0; i < kHeaderDifat; ++i)
        Put32(h, i < l.fat ? firstFat + static_cast<uint32_t>(i) : kFreeSect);

    if (!WriteAllBytes(fd, h) || !WriteAllBytes(fd, stream)) return false;
    // Fills the last stream sector so that the directory starts on a sector boundary: 5000 bytes
    // take 10 sectors, leaving 120 bytes to pad.
    if (const size_t tail = streamSectors * kSector - stream.size();
        tail && !WriteAllBytes(fd, std::string(tail, '\0')))
        return false;

    std::string dir;
    // The child value 1 is the index of the Workbook entry that follows; the two unused entries
    // complete the sector.
    DirEntry(dir, u"Root Entry", 5, 1, kEndOfChain, 0);
    DirEntry(dir, u"Workbook", 2, kNoStream, 0, static_cast<uint32_t>(stream.size()));
    DirEntry(dir, u"", 0, kNoStream, 0, 0);
    DirEntry(dir, u"", 0, kNoStream, 0, 0);
    if (!WriteAllBytes(fd, dir)) return false;

    std::string sec;
    const size_t total = l.Total();
    for (size_t f = 0; f < l.fat; ++f) {
        sec.clear();
        for (size_t k = 0; k < kIdsPerSector; ++k) {
            const size_t id = f * kIdsPerSector + k;
            uint32_t v = kFreeSect;
            // Stream sectors are consecutive, so each one points to its successor. For a stream of
            // 8 sectors, entries 0 to 6 hold 1 to 7, entries 7 and 8 (the directory) end their
            // chains, entry 9 marks the FAT itself and the rest are free.
            if (id + 1 < l.stream)
                v = static_cast<uint32_t>(id + 1);
            else if (id + 1 == l.stream || id == dirSector)
                v = kEndOfChain;
            else if (id >= firstFat && id < firstDifat)
                v = kFatSect;
            else if (id >= firstDifat && id < total)
                v = kDifSect;
            Put32(sec, v);
        }
        if (!WriteAllBytes(fd, sec)) return false;
    }
    for (size_t d = 0; d < l.difat; ++d) {
        sec.clear();
        for (size_t k = 0; k + 1 < kIdsPerSector; ++k) {
            // Continues the numbering after the header's 109 entries: the first slot of DIFAT
            // sector 0 describes FAT sector 109, that of sector 1 describes 236.
            const size_t f = kHeaderDifat + d * (kIdsPerSector - 1) + k;
            Put32(sec, f < l.fat ? firstFat + static_cast<uint32_t>(f) : kFreeSect);
        }
        Put32(sec, d + 1 < l.difat ? firstDifat + static_cast<uint32_t>(d + 1) : kEndOfChain);
        if (!WriteAllBytes(fd, sec)) return false;
    }
    return true;
}

// ---- Reading ----

// The "Workbook" stream of a compound file; false for anything else.
bool ReadWorkbookStream(std::string_view file, std::string& stream) {
    // The size test comes first so that the signature and the header fields below lie inside the
    // view.
    if (file.size() < kSector || std::memcmp(file.data(), kSignature, 8) != 0) return false;
    if (Get16(file, 0x1A) != 3 || Get16(file, 0x1C) != 0xFFFE || Get16(file, 0x1E) != 9 ||
        Get16(file, 0x20) != 6 || Get32(file, 0x28) != 0 || Get32(file, 0x38) != kMiniCutoff)
        return false;
    // Counts whole sectors after the header. The sector lambda does no check of its own, so every
    // id has to be compared with this number before use.
    const size_t sectors = (file.size() - kSector) / kSector;
    auto sector = [&](uint32_t id) {
        return file.substr(kSector + static_cast<size_t>(id) * kSector, kSector);
    };

    const uint32_t fatCount = Get32(file, 0x2C);
    if (fatCount == 0 || fatCount > sectors) return false;
    std::vector<uint32_t> fatIds;
    for (size_t i = 0; i < kHeaderDifat && fatIds.size() < fatCount; ++i)
        fatIds.push_back(Get32(file, 0x4C + 4 * i));
    uint32_t next = Get32(file, 0x44);
    const uint32_t difatCount = Get32(file, 0x48);
    // Ends after difatCount sectors at the latest, so a DIFAT chain that loops cannot hold the
    // reader.
    for (uint32_t d = 0; fatIds.size() < fatCount; ++d) {
        if (d >= difatCount || next >= sectors) return false;
        const std::string_view s = sector(next);
        for (size_t k = 0; k + 1 < kIdsPerSector && fatIds.size() < fatCount; ++k)
            fatIds.push_back(Get32(s, 4 * k));
        next = Get32(s, kSector - 4);
    }
    std::vector<uint32_t> fat;
    fat.reserve(fatIds.size() * kIdsPerSector);
    for (uint32_t id : fatIds) {
        if (id >= sectors) return false;
        const std::string_view s = sector(id);
        for (size_t k = 0; k < kIdsPerSector; ++k) fat.push_back(Get32(s, 4 * k));
    }
    // Follows a chain for at most `limit` sectors; false when it leaves the file.
    auto chain = [&](uint32_t start, size_t limit, std::vector<uint32_t>& out) {
        // The limit also stops a chain that runs in a circle. An id is tested against the FAT size
        // before the loop step uses it as an index.
        for (uint32_t cur = start; cur != kEndOfChain && out.size() < limit; cur = fat[cur]) {
            if (cur >= sectors || cur >= fat.size()) return false;
            out.push_back(cur);
        }
        return true;
    };

    std::vector<uint32_t> dirSectors;
    if (!chain(Get32(file, 0x30), sectors, dirSectors) || dirSectors.empty()) return false;
    bool found = false;
    uint32_t start = 0, size = 0;
    // Four entries of 128 bytes per sector: entry 5 is at offset 128 of the second directory
    // sector. Entry 0 must be the root.
    for (size_t e = 0; e < dirSectors.size() * 4; ++e) {
        const std::string_view entry = sector(dirSectors[e / 4]).substr((e % 4) * 128, 128);
        const uint8_t type = static_cast<uint8_t>(entry[0x42]);
        if (e == 0) {
            if (type != 5) return false;
            continue;
        }
        if (type == 0) continue;
        const uint16_t nameBytes = Get16(entry, 0x40);
        if (type != 2 || found || nameBytes != 18) return false;  // only the one stream
        std::u16string name;
        for (size_t i = 0; i < 8; ++i) name += static_cast<char16_t>(Get16(entry, 2 * i));
        if (!SameName(Utf16ToUtf8(name), "Workbook")) return false;
        found = true;
        start = Get32(entry, 0x74);
        size = Get32(entry, 0x78);
    }
    // A stream below the cutoff would be kept in mini sectors, which are not read here; Save pads
    // its stream so that this never applies to its own files.
    if (!found || size < kMiniCutoff || size > kMaxStream) return false;
    const size_t needed = (size + kSector - 1) / kSector;
    // Checked before the reserve below, so a false size in the directory cannot ask for more
    // memory than the file itself takes.
    if (needed > sectors) return false;
    std::vector<uint32_t> ids;
    // The limit lets a longer chain pass and ignores its surplus; a shorter one is an error.
    if (!chain(start, needed, ids) || ids.size() < needed) return false;
    stream.clear();
    stream.reserve(needed * kSector);
    for (uint32_t id : ids) stream.append(sector(id));
    // Drops the padding of the last sector.
    stream.resize(size);
    return true;
}

// One record as seen by NextRecord. data points into the stream, so it is valid only while that
// string stays unchanged.
struct Rec {
    uint16_t type = 0;
    std::string_view data;
};

bool NextRecord(std::string_view s, size_t& pos, Rec& r) {
    // pos may come from a sheet offset in the file, so it is compared with the size first;
    // otherwise the unsigned subtraction would wrap. pos moves only when a complete record was
    // found.
    if (pos > s.size() || s.size() - pos < 4) return false;
    r.type = Get16(s, pos);
    const size_t len = Get16(s, pos + 2);
    if (len > kMaxRecord || s.size() - pos - 4 < len) return false;
    r.data = s.substr(pos + 4, len);
    pos += 4 + len;
    return true;
}

// A Unicode string at `at` that must end the record exactly.
bool ReadXlString(std::string_view d, size_t at, int countBytes, std::string& out) {
    // Makes sure that the count and the flag byte are present, and keeps the later subtraction
    // from going below zero.
    if (d.size() < at + countBytes + 1) return false;
    const size_t count = countBytes == 1 ? static_cast<unsigned char>(d[at]) : Get16(d, at);
    const auto flags = static_cast<unsigned char>(d[at + countBytes]);
    if (flags > 1) return false;  // rich text and phonetic runs are not written here
    at += countBytes + 1;
    // Flag 1 means two bytes per character, flag 0 one byte holding a code below 256. Two
    // characters therefore need exactly 4 or 2 bytes, with nothing after them.
    if (d.size() - at != count * (flags ? 2 : 1)) return false;
    std::u16string w;
    w.reserve(count);
    for (size_t i = 0; i < count; ++i)
        w += flags ? static_cast<char16_t>(Get16(d, at + 2 * i))
                   : static_cast<char16_t>(static_cast<unsigned char>(d[at + i]));
    out = Utf16ToUtf8(w);
    return true;
}

bool IsBof(const Rec& r, uint16_t kind) {
    return r.type == kBof && r.data.size() == 16 && Get16(r.data, 0) == kBiff8 && Get16(r.data, 2) == kind;
}

// offset is the position in the stream where the sheet's BOF record starts.
struct SheetEntry {
    uint32_t offset;
    std::string name;
};

// Reads the cells of one sheet's substream at `pos`; `pos` ends past its EOF.
bool ReadSheet(std::string_view s, size_t& pos, std::vector<std::vector<XlsCell>>& rows, size_t& rowCount,
               std::vector<bool>& numberColumn) {
    Rec r;
    if (!NextRecord(s, pos, r) || !IsBof(r, kBofSheet)) return false;
    bool dims = false;
    size_t columns = 0;
    for (;;) {
        if (!NextRecord(s, pos, r)) return false;
        if (r.type == kEof) break;
        if (r.type == kWindow2) continue;
        if (r.type == kDimensions) {
            // The used area must begin at row 0 and column 0, as SheetStream writes it, and may be
            // given only once.
            if (dims || r.data.size() != 14 || Get32(r.data, 0) != 0 || Get16(r.data, 8) != 0) return false;
            rowCount = Get32(r.data, 4);
            columns = Get16(r.data, 10);
            // These limits and the test of each cell against them bound how far the row vectors
            // can be made to grow.
            if (rowCount > XlsWorkbook::kMaxRows || columns > XlsWorkbook::kMaxColumns) return false;
            dims = true;
            continue;
        }
        if (r.type != kNumber && r.type != kLabel) return false;
        // Cells before the DIMENSIONS record are refused because their range could not be checked;
        // 6 bytes hold row, column and XF index.
        if (!dims || r.data.size() < 6) return false;
        const size_t row = Get16(r.data, 0), col = Get16(r.data, 2);
        if (row >= rowCount || col >= columns) return false;
        XlsCell cell;
        if (r.type == kNumber) {
            if (r.data.size() != 14) return false;
            const uint64_t bits = Get32(r.data, 6) | (static_cast<uint64_t>(Get32(r.data, 10)) << 32);
            std::memcpy(&cell.number, &bits, 8);
            cell.kind = XlsCell::Kind::Number;
        } else {
            if (!ReadXlString(r.data, 6, 2, cell.text)) return false;
            cell.kind = XlsCell::Kind::Text;
        }
        // Rows and cells are created only as far as a record reaches, so gaps become blank cells
        // and trailing blank rows exist in rowCount alone.
        if (rows.size() <= row) rows.resize(row + 1);
        if (rows[row].size() <= col) rows[row].resize(col + 1);
        if (rows[row][col].kind != XlsCell::Kind::Blank) return false;  // one cell written twice
        rows[row][col] = std::move(cell);
    }
    if (!dims) return false;
    // The file keeps no column types: a column holding a number below the
    // header row takes numbers, as the driver guessed from the rows.
    numberColumn.assign(columns, false);
    // Starts at row 1 to leave out the header. A number column without any number below its header
    // comes back as a text column.
    for (size_t row = 1; row < rows.size(); ++row)
        for (size_t c = 0; c < rows[row].size(); ++c)
            if (rows[row][c].kind == XlsCell::Kind::Number) numberColumn[c] = true;
    return true;
}

}  // namespace

// ---- XlsSheet ----

bool XlsSheet::IsNumberColumn(size_t column) const {
    return column < numberColumn_.size() && numberColumn_[column];
}

const XlsCell& XlsSheet::At(size_t row, size_t column) const {
    // Static, so that the returned reference stays valid for positions outside the stored cells,
    // such as those of trailing blanks.
    static const XlsCell kBlank;
    if (row >= rows_.size() || column >= rows_[row].size()) return kBlank;
    return rows_[row][column];
}

// ---- XlsWorkbook ----

std::string XlsWorkbook::CleanSheetName(std::string_view name) {
    std::string s = CutCodePoints(name, kMaxSheetName);
    // strchr also finds the terminating zero, hence the test for '\0'. UTF-8 bytes of non-ASCII
    // characters never equal these signs, so "Q1/Q2" becomes "Q1_Q2" and accents are untouched.
    for (char& c : s)
        if (c != '\0' && std::strchr(":\\/?*[]", c)) c = '_';
    return s;
}

// Compares prefixes, so "varchar(50)" counts as text, and does so case-sensitively. CreateSheet
// makes a number column for every other type.
bool XlsWorkbook::IsTextType(std::string_view t) {
    return t.substr(0, 4) == "char" || t.substr(0, 4) == "TEXT" || t.substr(0, 7) == "varchar";
}

// Returns false so that callers can report and leave in one statement. Of the public calls only
// Open clears the text, so it means something only after a failure.
bool XlsWorkbook::Fail(std::string text) {
    error_ = std::move(text);
    return false;
}

bool XlsWorkbook::NeedOpen() {
    if (open_) return true;
    return Fail("No workbook is open.");
}

// Cleans the name as CreateSheet does, so the name a caller created a table with finds it again.
// The pointer is good until sheets_ next changes.
XlsSheet* XlsWorkbook::Find(std::string_view name) {
    const std::string clean = CleanSheetName(name);
    for (XlsSheet& s : sheets_)
        if (SameName(s.name_, clean)) return &s;
    return nullptr;
}

const XlsSheet* XlsWorkbook::FindSheet(std::string_view name) const {
    // Find changes nothing, so removing const here is harmless and saves a second loop.
    return const_cast<XlsWorkbook*>(this)->Find(name);
}

bool XlsWorkbook::HasSheet(std::string_view name) const { return FindSheet(name) != nullptr; }

std::vector<std::string> XlsWorkbook::SheetNames() const {
    std::vector<std::string> names;
    for (const XlsSheet& s : sheets_) names.push_back(s.name_);
    return names;
}

bool XlsWorkbook::Open(const std::string& path) {
    // The old state goes first: after a failure no workbook is open and the editing calls refuse
    // to run.
    open_ = false;
    sheets_.clear();
    path_ = path;
    error_.clear();

    std::string file;
    bool missing = false;
    // The allowance of 64 MiB above the largest stream leaves room for the header, directory and
    // FAT sectors.
    if (!ReadWholeFile(path, file, kMaxStream + (uint64_t{1} << 26), &missing)) {
        // A missing file is an empty workbook, which the first Save creates; one that exists but
        // cannot be read is an error, so it is not overwritten later.
        if (!missing) return Fail(kReadError);
        open_ = true;
        return true;
    }
    std::string stream;
    if (!ReadWorkbookStream(file, stream)) return Fail(kReadError);
    // The stream is a copy of its own, so the file image can be released before the cells are
    // built.
    file.clear();
    file.shrink_to_fit();

    size_t pos = 0;
    Rec r;
    if (!NextRecord(stream, pos, r) || !IsBof(r, kBofGlobals)) return Fail(kReadError);
    std::vector<SheetEntry> entries;
    for (;;) {
        if (!NextRecord(stream, pos, r)) return Fail(kReadError);
        if (r.type == kEof) break;
        if (r.type == kCodepage) {
            if (r.data.size() != 2 || Get16(r.data, 0) != kUtf16Codepage) return Fail(kReadError);
        } else if (r.type == kBoundSheet) {
            SheetEntry e;
            // Visible worksheets only.
            if (r.data.size() < 8 || r.data[4] != 0 || r.data[5] != 0 ||
                !ReadXlString(r.data, 6, 1, e.name) || e.name.empty())
                return Fail(kReadError);
            e.offset = Get32(r.data, 0);
            entries.push_back(std::move(e));
        } else if (r.type != kWindow1 && r.type != kFont && r.type != kXf) {
            return Fail(kReadError);
        }
    }
    std::vector<XlsSheet> sheets;
    // pos stands behind the global EOF record here and behind the last sheet's EOF after each
    // round, which is what the offset test relies on.
    for (SheetEntry& e : entries) {
        // Substreams follow each other, so every byte is read once.
        if (e.offset < pos) return Fail(kReadError);
        for (const XlsSheet& other : sheets)
            if (SameName(other.name_, e.name)) return Fail(kReadError);
        pos = e.offset;
        XlsSheet sheet;
        sheet.name_ = std::move(e.name);
        if (!ReadSheet(stream, pos, sheet.rows_, sheet.rowCount_, sheet.numberColumn_))
            return Fail(kReadError);
        sheets.push_back(std::move(sheet));
    }
    // Assigned only after every sheet was read, so a damaged one never leaves a partial list.
    sheets_ = std::move(sheets);
    open_ = true;
    return true;
}

bool XlsWorkbook::DropSheet(std::string_view name) {
    if (!NeedOpen()) return false;
    const XlsSheet* s = Find(name);
    if (!s) return Fail("Table " + Quoted(name) + " does not exist.");
    // The distance from the first element turns the pointer into the index that erase needs.
    sheets_.erase(sheets_.begin() + (s - sheets_.data()));
    return true;
}

bool XlsWorkbook::CreateSheet(std::string_view name, const std::vector<XlsColumn>& columns) {
    if (!NeedOpen()) return false;
    XlsSheet sheet;
    sheet.name_ = CleanSheetName(name);
    if (sheet.name_.empty()) return Fail("The sheet name is empty.");
    // Find compares cleaned names, so "a/b" is refused when "a:b" exists: both become "a_b".
    if (Find(name)) return Fail("Table " + Quoted(name) + " already exists.");
    if (columns.empty()) return Fail("Defining a table requires at least one field.");
    if (columns.size() > kMaxColumns)
        return Fail("Too many fields defined: a sheet holds at most 256 columns.");
    std::vector<XlsCell> header;
    for (size_t i = 0; i < columns.size(); ++i) {
        const std::string& n = columns[i].name;
        if (n.empty()) return Fail("Field " + std::to_string(i + 1) + " has no name.");
        if (Utf8Length(n) > kMaxTextLength)
            return Fail("The field name " + Quoted(CutCodePoints(n, 20) + "...") +
                        " is longer than 255 characters.");
        // Compares each name with the earlier ones, ignoring case as SameName does; with at most
        // 256 columns that is 32640 comparisons.
        for (size_t j = 0; j < i; ++j)
            if (SameName(columns[j].name, n))
                return Fail("Field " + Quoted(n) + " is defined more than once.");
        XlsCell c;
        c.kind = XlsCell::Kind::Text;
        c.text = n;
        header.push_back(std::move(c));
        sheet.numberColumn_.push_back(!IsTextType(columns[i].type));
    }
    // The header is an ordinary text row 0 and counts towards the row limit. The sheet is added
    // last, so a refused definition leaves the workbook as it was.
    sheet.rows_.push_back(std::move(header));
    sheet.rowCount_ = 1;
    sheets_.push_back(std::move(sheet));
    return true;
}

bool XlsWorkbook::InsertRow(std::string_view name, const std::vector<std::string>& values) {
    if (!NeedOpen()) return false;
    XlsSheet* s = Find(name);
    if (!s) return Fail("Table " + Quoted(name) + " does not exist.");
    // Fewer values than columns are allowed; the remaining fields stay blank.
    if (values.size() > s->ColumnCount())
        return Fail("Number of query values and destination fields are not the same.");
    if (s->rowCount_ >= kMaxRows)
        return Fail("Cannot expand the sheet " + Quoted(s->name_) + ": a sheet holds at most 65536 rows.");
    // Filled apart from the sheet, so an overlong value halfway through leaves no partial row.
    std::vector<XlsCell> row(values.size());
    for (size_t i = 0; i < values.size(); ++i) {
        const std::string& v = values[i];
        if (Utf8Length(v) > kMaxTextLength)
            return Fail("The value of field " + Quoted(s->At(0, i).text) + " is longer than 255 characters.");
        if (s->numberColumn_[i]) {
            // " +12.5 " is stored as the number 12.5, while "12 kg" falls through and becomes a
            // text cell in the number column.
            if (ParseNumber(v, row[i].number)) {
                row[i].kind = XlsCell::Kind::Number;
                continue;
            }
            // Blanks alone are an empty value; any other text is kept as it is.
            if (v.find_first_not_of(" \t\r\n") == std::string::npos) continue;
        } else if (v.empty()) {
            continue;
        }
        row[i].kind = XlsCell::Kind::Text;
        row[i].text = v;
    }
    while (!row.empty() && row.back().kind == XlsCell::Kind::Blank) row.pop_back();
    // A blank row only raises rowCount_. The next row with content first extends rows_ to that
    // count: with 3 rows counted and 1 stored, it is padded to 3 and the new row lands at index 3.
    if (!row.empty()) {
        s->rows_.resize(s->rowCount_);
        s->rows_.push_back(std::move(row));
    }
    ++s->rowCount_;
    return true;
}

bool XlsWorkbook::Save() {
    if (!NeedOpen()) return false;
    std::string stream;
    WriteGlobalsHead(stream);
    std::vector<size_t> offsetAt;
    for (const XlsSheet& s : sheets_) {
        std::string d;
        Put32(d, 0);  // offset, set below
        d += '\0';    // visible
        d += '\0';    // worksheet
        PutXlString(d, s.name_, 1);
        // Taken before the record is appended; the 4 skips its type and length, leaving the
        // position of the offset field to be set later.
        offsetAt.push_back(stream.size() + 4);
        Record(stream, kBoundSheet, d);
    }
    Record(stream, kEof, {});
    for (size_t i = 0; i < sheets_.size(); ++i) {
        // Stops before building further sheets once the limit is passed; the test after the loop
        // reports it.
        if (stream.size() > kMaxStream) break;
        Set32(stream, offsetAt[i], static_cast<uint32_t>(stream.size()));
        const XlsSheet& s = sheets_[i];
        stream += SheetStream(i == 0, s.rows_, s.rowCount_, s.ColumnCount());
    }
    if (stream.size() > kMaxStream) return Fail("The workbook is too large to be written.");
    // Raises a small workbook to the size from which a stream lives in ordinary sectors. The zeros
    // follow the last EOF record, where Open no longer reads.
    if (stream.size() < kMiniCutoff) stream.resize(kMiniCutoff, '\0');

    // A failed write gives a nonzero errno and leaves the file on disk and the sheets in memory
    // unchanged, so Save can be called again.
    if (const int err = ReplaceFileContents(path_, [&](int fd) { return WriteCompoundFile(fd, stream); })) {
        error_ = "The workbook " + Quoted(path_) + " cannot be written: " + std::strerror(err) + ".";
        return false;
    }
    return true;
}

}  // namespace vexo
