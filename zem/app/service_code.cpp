/*
 * Decides whether a typed Press ID is the code of the day. IsServiceCode fetches the record and
 * the local time; MatchesServiceCode parses the record, compares the date digits and, only if they
 * fit, derives a hash from the other six characters and compares it with the stored one.
 * MakeServiceCodeRecord writes the format that ParseRecord reads, and both apply the same limits
 * to layout and iterations, so a change to one needs the same change to the other.
 */
#include "zem/app/service_code.h"

#include <nettle/memops.h>
#include <nettle/pbkdf2.h>
#include <sys/random.h>

#include <array>
#include <charconv>
#include <optional>
#include <vector>

#include "platform/debug_sink.h"
#include "platform/settings.h"
#include "zem/base/text_helpers.h"

namespace zem {
namespace {

constexpr char kKey[] = "SOFTWARE\\VEXO\\ZEM2";
constexpr char kValue[] = "ServiceCode";
constexpr char kScheme[] = "pbkdf2-sha256";
constexpr size_t kCodeLength = 12;
constexpr size_t kFixedCount = 6;
constexpr size_t kHashSize = 32;
constexpr size_t kSaltSize = 16;
// The upper bound keeps a record with a huge count from holding up the check for a very long time.
constexpr uint32_t kMaxIterations = 10000000;

// The record the program starts with: the hash of its own code.
constexpr char kDefaultRecord[] =
    "pbkdf2-sha256$ccDDcMMcYYcc$100000$5ec1b9c45c254fdbe3528fd0c56e676d$"
    "49eff2399eaefe052e4f47d5d192eaebff5be31158a04bfd5425b7bf603c81f7";

struct Record {
    std::string layout;
    uint32_t iterations = 0;
    std::vector<uint8_t> salt;
    std::array<uint8_t, kHashSize> hash{};
};

// Exactly two of each date letter are required because MatchesServiceCode uses their running count
// as an index into the two digits of a date part; a third D would read into the month.
bool ValidLayout(const std::string& layout) {
    if (layout.size() != kCodeLength) return false;
    int d = 0, m = 0, y = 0, c = 0;
    for (char ch : layout) {
        switch (ch) {
            case 'D':
                ++d;
                break;
            case 'M':
                ++m;
                break;
            case 'Y':
                ++y;
                break;
            case 'c':
                ++c;
                break;
            default:
                return false;
        }
    }
    return d == 2 && m == 2 && y == 2 && c == static_cast<int>(kFixedCount);
}

// Printable ASCII that the Press ID filter leaves as it is.
bool ValidFixedChars(const std::string& chars) {
    if (chars.size() != kFixedCount) return false;
    for (char ch : chars) {
        // The space is refused as well. Bytes above 127 fail too: as a signed char they are
        // negative and fail the first test, as an unsigned one the second.
        if (ch <= ' ' || ch > '~') return false;
    }
    std::string filtered = chars;
    return !RemoveInvalidNameChars(filtered, false);
}

std::optional<std::vector<uint8_t>> FromHex(const std::string& text) {
    if (text.size() % 2 != 0) return std::nullopt;
    std::vector<uint8_t> bytes(text.size() / 2);
    for (size_t i = 0; i < bytes.size(); ++i) {
        unsigned value = 0;
        const char* first = text.data() + 2 * i;
        auto [end, ec] = std::from_chars(first, first + 2, value, 16);
        // Both characters must be used up. "4g" stops after the 4 and "0x" after the 0, so both
        // are refused, while upper and lower case digits are accepted.
        if (ec != std::errc() || end != first + 2) return std::nullopt;
        bytes[i] = static_cast<uint8_t>(value);
    }
    return bytes;
}

std::string ToHex(const uint8_t* bytes, size_t n) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(2 * n);
    for (size_t i = 0; i < n; ++i) {
        text.push_back(kDigits[bytes[i] >> 4]);
        text.push_back(kDigits[bytes[i] & 15]);
    }
    return text;
}

std::optional<Record> ParseRecord(const std::string& text) {
    std::vector<std::string> parts;
    size_t at = 0;
    // Empty parts are kept, so "a$$b" gives three parts, and a text without '$' gives one. The
    // exact count of five below therefore also catches a missing or an extra separator.
    for (;;) {
        const size_t next = text.find('$', at);
        parts.push_back(text.substr(at, next == std::string::npos ? std::string::npos : next - at));
        if (next == std::string::npos) break;
        at = next + 1;
    }
    if (parts.size() != 5 || parts[0] != kScheme || !ValidLayout(parts[1])) return std::nullopt;
    Record record;
    record.layout = parts[1];
    const std::string& count = parts[2];
    auto [end, ec] = std::from_chars(count.data(), count.data() + count.size(), record.iterations);
    // The whole part has to be a number in range: a sign, a space, trailing characters or a value
    // too large for 32 bits makes the record invalid.
    if (count.empty() || ec != std::errc() || end != count.data() + count.size()) return std::nullopt;
    if (record.iterations < kServiceCodeMinIterations || record.iterations > kMaxIterations)
        return std::nullopt;
    auto salt = FromHex(parts[3]);
    auto hash = FromHex(parts[4]);
    if (!salt || salt->size() < 8 || salt->size() > 64 || !hash || hash->size() != kHashSize)
        return std::nullopt;
    record.salt = std::move(*salt);
    std::copy(hash->begin(), hash->end(), record.hash.begin());
    return record;
}

std::array<uint8_t, kHashSize> Derive(const std::string& fixed, uint32_t iterations,
                                      const std::vector<uint8_t>& salt) {
    std::array<uint8_t, kHashSize> out{};
    pbkdf2_hmac_sha256(fixed.size(), reinterpret_cast<const uint8_t*>(fixed.data()), iterations, salt.size(),
                       salt.data(), out.size(), out.data());
    return out;
}

void TwoDigits(int value, char* out) {
    // Keeps the last two digits, so the year 2024 becomes "24" and the day 7 becomes "07".
    value %= 100;
    out[0] = static_cast<char>('0' + value / 10);
    out[1] = static_cast<char>('0' + value % 10);
}

}  // namespace

std::string MakeServiceCodeRecord(const std::string& fixedChars, const std::string& layout,
                                  uint32_t iterations) {
    if (!ValidFixedChars(fixedChars) || !ValidLayout(layout) || iterations < kServiceCodeMinIterations ||
        iterations > kMaxIterations)
        return {};
    std::vector<uint8_t> salt(kSaltSize);
    size_t filled = 0;
    // getrandom may deliver fewer bytes than asked for, so the loop goes on until the salt is
    // full. On an error no record is made, as the rest of the salt would still be zeros.
    while (filled < salt.size()) {
        const ssize_t n = getrandom(salt.data() + filled, salt.size() - filled, 0);
        if (n <= 0) return {};
        filled += static_cast<size_t>(n);
    }
    const auto hash = Derive(fixedChars, iterations, salt);
    return std::string(kScheme) + "$" + layout + "$" + std::to_string(iterations) + "$" +
           ToHex(salt.data(), salt.size()) + "$" + ToHex(hash.data(), hash.size());
}

bool MatchesServiceCode(const std::string& record, const std::string& pressId, const SystemTime& day) {
    const std::optional<Record> parsed = ParseRecord(record);
    // The length is tested first because the loop below reads the Press ID at all twelve places.
    if (!parsed || pressId.size() != kCodeLength) return false;
    char date[6];
    TwoDigits(day.wDay, date);
    TwoDigits(day.wMonth, date + 2);
    TwoDigits(day.wYear, date + 4);
    int seen[3] = {0, 0, 0};
    std::string fixed;
    bool datesMatch = true;
    for (size_t i = 0; i < kCodeLength; ++i) {
        const char place = parsed->layout[i];
        if (place == 'c') {
            fixed.push_back(pressId[i]);
            continue;
        }
        const int which = place == 'D' ? 0 : place == 'M' ? 1 : 2;
        // With layout "DDccMMccYYcc" on 7 March 2024, date holds "070324". At place 5 stands the
        // second M, so which is 1, seen is 1 and date[3], a '3', is expected.
        if (pressId[i] != date[2 * which + seen[which]]) datesMatch = false;
        ++seen[which];
    }
    // A wrong date ends the check before the costly derivation.
    if (!datesMatch) return false;
    const auto hash = Derive(fixed, parsed->iterations, parsed->salt);
    return memeql_sec(hash.data(), parsed->hash.data(), kHashSize) != 0;
}

std::string ReadServiceCodeRecord() {
    const std::optional<vexo::SettingValue> stored = vexo::ReadMachineValue(kKey, kValue);
    // The built-in record applies only when no value is found. A stored value of another type
    // becomes an empty text, which does not parse, and does not bring the built-in record back.
    if (!stored) return kDefaultRecord;
    const std::string text = stored->type == vexo::SettingType::String ? stored->text : std::string();
    if (!ParseRecord(text))
        vexo::DebugOutput("ServiceCode: the machine record does not parse; no code opens\n");
    return text;
}

bool IsServiceCode(const std::string& pressId) {
    return MatchesServiceCode(ReadServiceCodeRecord(), pressId, GetLocalTimeNow());
}

}  // namespace zem
