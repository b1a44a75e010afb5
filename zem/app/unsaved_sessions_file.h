// The record, beside the project database, of the sessions whose measured
// curves are stored in the database but not saved by the user yet: for each
// session its key and the number of its curves the user has saved. The
// curves themselves are ordinary CURVES rows of their session, committed as
// they arrive; this file is what tells them from saved ones after a crash.
// Written whole (temporary file, flushed, renamed), so it is either the old
// or the new list.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zem {

struct UnsavedSessionEntry {
    int32_t sessionId = 0;
    int32_t savedCurves = 0;
    bool operator==(const UnsavedSessionEntry&) const = default;
};

class CUnsavedSessionsFile {
public:
    // The record of the database file at databasePath ("" for none: nothing is kept).
    void SetDatabasePath(const std::string& databasePath);
    const std::string& Path() const { return path_; }

    // The entries as the file holds them (they become Current()); none when
    // it is missing or unreadable.
    const std::vector<UnsavedSessionEntry>& Read();
    // Replaces the list; an empty list removes the file. False when it could
    // not be written (the old list stays).
    bool Write(const std::vector<UnsavedSessionEntry>& entries);
    // The list last written or read through this object.
    const std::vector<UnsavedSessionEntry>& Current() const { return current_; }

private:
    std::string path_;
    std::vector<UnsavedSessionEntry> current_;
};

}  // namespace zem
