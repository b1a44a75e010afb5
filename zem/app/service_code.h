// The service access code of the day: twelve characters, six fixed ones with
// the two-digit day, month and year standing at places of their own. The
// program keeps no code: it checks a typed Press ID against a record in the
// machine-wide settings file that only root writes (vexo::ReadMachineValue,
// "SOFTWARE\VEXO\ZEM2" "ServiceCode") that holds the places of the date
// digits, a salt, an iteration count and the PBKDF2-HMAC-SHA256 hash of the
// six fixed characters in order; without it the built-in record holds.
//
// Record: "pbkdf2-sha256$<layout>$<iterations>$<salt hex>$<hash hex>", the
// layout 12 letters: D, M and Y twice each (tens first) for the date digits,
// c six times for the fixed characters.
#pragma once

#include <cstdint>
#include <string>

#include "zem/base/date_time.h"

namespace zem {

inline constexpr uint32_t kServiceCodeMinIterations = 100000;

// A record for the six fixed characters (printable ASCII that the Press ID
// filter keeps) with a fresh random salt; empty for characters, a layout or
// an iteration count that cannot make a code.
std::string MakeServiceCodeRecord(const std::string& fixedChars, const std::string& layout,
                                  uint32_t iterations = kServiceCodeMinIterations);

// Whether the Press ID is the day's code of the record: exactly 12
// characters, the day's digits at the date places, the hash of the other six
// equal to the record's (compared in constant time). A record that does not
// parse matches nothing.
bool MatchesServiceCode(const std::string& record, const std::string& pressId, const SystemTime& day);

// The record of the machine-wide settings file; the built-in record when the
// file or the value is missing or the file is refused. Nothing is written. A
// value that does not parse is returned as it is (it matches nothing) and
// reported to the debug sink.
std::string ReadServiceCodeRecord();

// The day's check against the settings' record, at the local time now.
bool IsServiceCode(const std::string& pressId);

}  // namespace zem
