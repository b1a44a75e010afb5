/*
 * Turns a path, a resource id or server data into an open CDBDatabase, or null on failure.
 * OpenDatabase first settles the engine, by trial when it is unknown, then asks about converting
 * Access files, and last runs Init, EnsureFile and Open in that order. DetectDatabaseEngine runs
 * the same three steps quietly on each candidate engine until one succeeds. Exceptions do not
 * leave the three open functions: they end as null.
 */
#include "zem/db/database_factory.h"

#include <sys/stat.h>

#include <cstdio>

#include "platform/user_prompt.h"
#include "zem/base/file_helpers.h"
#include "zem/db/access_engine.h"
#include "zem/db/database_convert.h"
#include "zem/db/db_messages.h"

namespace zem {

namespace {

// Extension of the file name itself (a dotted folder name does not count).
std::string ExtensionOfName(const std::string& path) {
    // The folder part is cut off first: "dir.v2/data" gives an empty extension and "a.b.db" gives
    // "db".
    const size_t sep = path.find_last_of("/\\");
    const std::string file = sep == std::string::npos ? path : path.substr(sep + 1);
    const size_t dot = file.rfind('.');
    return dot == std::string::npos ? std::string() : file.substr(dot + 1);
}

bool IsEmptyFile(const std::string& path) {
    // A missing file or a folder does not count as empty, only a regular file of 0 bytes.
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0;
}

}  // namespace

int GetAccessSizeClass(const std::string& path, int engine) {
    if (path.empty() || engine != DBEngineAccess) return 0;
    const int kb = GetFileSizeKB(path);
    // The higher limit is tested first, and both are exclusive: a file of exactly 1,835,008 KB is
    // still class 1, one KB more makes it class 2.
    if (kb > 0x1C0000) return 2;
    if (kb > 0x159999) return 1;
    return 0;
}

int ConversionTargetEngine(const std::string&, int engine) {
    return engine == DBEngineAccess ? DBEngineSqlite : engine;
}

int DetectDatabaseEngine(const std::string& path, bool compact, bool readOnly, bool userFlag,
                         std::string* errorText, std::unique_ptr<CDBDatabase>* outObject,
                         DBTextLookup lookup) {
    if (path.empty()) return -2;
    try {
        if (!FileExists(path)) return -1;
    } catch (...) {
        return -3;
    }
    // Emptied only from here on: the results -1, -2 and -3 above leave the caller's object as it
    // was.
    if (outObject) outObject->reset();
    try {
        auto db = std::make_unique<CDBDatabase>(lookup);
        // A candidate that does not fit is normal here, so EnsureFile and Open must not show their
        // error boxes.
        db->SetQuiet(true);
        std::vector<int> candidates;
        const int byExtension = EngineFromExtension(path);
        if (access::IsAccessFile(path) || (byExtension == DBEngineAccess && IsEmptyFile(path))) {
            // An Access file is tried as Access only: SQLite opens any file
            // lazily and would take it for one of its own, an empty one too,
            // which for an Access name is a file cut to nothing.
            candidates.push_back(DBEngineAccess);
        } else {
            // The engine the extension suggests goes first, the other file engines are the
            // fallback for a misleading name. An SQLite extension puts that engine in the list
            // twice, so it is tried again before Access.
            if (byExtension != DBEngineUnknown) candidates.push_back(byExtension);
            candidates.push_back(DBEngineSqlite);
            candidates.push_back(DBEngineAccess);
        }
        for (int candidate : candidates) {
            // The steps depend on each other: Init sets engine and path, EnsureFile checks the
            // file, Open connects. The first failure skips the rest, and errorText gathers the
            // messages of every failed candidate.
            const bool ok = db->Init(candidate, path, readOnly, userFlag, errorText) &&
                            db->EnsureFile(errorText, compact) && db->Open(true, errorText);
            if (ok && outObject) {
                *outObject = std::move(db);
                // Must return at once, because db is null after the move and the lines below use
                // it.
                return candidate;
            }
            // One object serves all candidates, so it is closed and reset before the next Init.
            // Without outObject a successful candidate is closed here too, and only its code is
            // returned.
            db->Close();
            db->Reset();
            if (ok) return candidate;
        }
        return 0;
    } catch (...) {
        if (outObject) outObject->reset();
        return 0;
    }
}

std::unique_ptr<CDBDatabase> OpenDatabase(const std::string& path, int engine, bool readOnly,
                                          bool* pathChanged, bool quiet, bool withLock, bool userFlag,
                                          bool compact, DBTextLookup lookup, bool askToConvert,
                                          bool noRecreateNote, bool unicodeText) {
    // All message texts come from lookup, so nothing is tried without it.
    if (!lookup) return nullptr;
    try {
        const DbText title = dbtext::kError;
        const DbText noteTitle = dbtext::kNotify;
        auto text = [&](DbText t) { return LookupDbText(lookup, t); };
        std::string filePath = path;
        bool failed = false;
        bool convert = false;

        // A given engine is taken as it is, without a look at the file; a missing file is then
        // left to EnsureFile further down.
        if (engine == DBEngineUnknown) {
            // Detection has to be read-only: a writable Open of a plain text file uses mode "wb"
            // and would wipe its content, and a writable SQLite open could start a compaction.
            const int detected = DetectDatabaseEngine(filePath, false, true, false, nullptr, nullptr, lookup);
            std::string message;
            switch (detected) {
                case DBEngineAccess:
                case DBEngineSqlite:
                case DBEngineMySql:
                case DBEngineTextFile:
                    engine = detected;
                    break;
                case 0:
                    failed = true;
                    ShowDbMessage(lookup,
                                  text(dbtext::kCouldNotOpen) + "\n" + filePath + "\n\n" +
                                      text(dbtext::kUnknownFormat) + "\n\n" +
                                      text(dbtext::kContactAdministrator),
                                  title, vexo::MB_OK | vexo::MB_ICONERROR);
                    break;
                case -3:
                    failed = true;
                    ShowDbMessage(lookup,
                                  text(dbtext::kCouldNotAccess) + "\n" + filePath + "\n\n" +
                                      text(dbtext::kContactAdministrator),
                                  title, vexo::MB_OK | vexo::MB_ICONERROR);
                    break;
                case -2:
                    failed = true;
                    break;
                case -1:
                    // A missing file ends a read-only open. A writable one goes on, and EnsureFile
                    // creates the file later.
                    if (readOnly) {
                        failed = true;
                        message = lookup(dbtext::kFileNotFound.id, dbtext::kFileNotFound.defaultText) + "\n" +
                                  filePath + "\n";
                    } else {
                        engine = EngineFromExtension(filePath);
                        // A name without extension becomes an SQLite file: "data" gets a dot and
                        // the default SQLite extension. The caller learns of the new name through
                        // pathChanged, which is only ever set to true here, so it must be
                        // initialised before the call.
                        if (ExtensionOfName(filePath).empty()) {
                            filePath += "." + DefaultExtension(DBEngineSqlite);
                            if (pathChanged) *pathChanged = true;
                            engine = DBEngineSqlite;
                        }
                        // Paths containing "_Lock", the mark OpenLockDatabase puts into its file
                        // names, are recreated without a note.
                        if (!noRecreateNote && !quiet && filePath.find("_Lock") == std::string::npos)
                            message =
                                lookup(dbtext::kFileNotFound.id, dbtext::kFileNotFound.defaultText) + "\n" +
                                filePath + "\n" +
                                lookup(dbtext::kWillBeRecreated.id, dbtext::kWillBeRecreated.defaultText);
                    }
                    // Still empty when the file is to be recreated silently.
                    if (!message.empty()) {
                        ReplaceDatabasePlaceholder(lookup, message);
                        ShowDbMessage(lookup, message, title, vexo::MB_OK | vexo::MB_ICONERROR);
                    }
                    break;
                default:
                    failed = true;
                    break;
            }
        }

        // With askToConvert an Access file is not opened for writing as it stands: any answer but
        // Yes fails the open.
        if (!failed && engine == DBEngineAccess && askToConvert && !readOnly) {
            const int answer = ShowDbMessage(lookup, filePath + "\n\n" + text(dbtext::kOutdatedFormat),
                                             noteTitle, vexo::MB_YESNO | vexo::MB_ICONWARNING);
            if (answer == vexo::IDYES)
                convert = true;
            else
                failed = true;
        }
        // The size check is the milder alternative when askToConvert is off. Class 1 only shows
        // advice, and in class 2 a No still opens the Access file. Other engines have class 0 and
        // pass silently.
        if (!askToConvert && !failed && !readOnly) {
            switch (GetAccessSizeClass(filePath, engine)) {
                case 1:
                    ShowDbMessage(lookup, filePath + "\n\n" + text(dbtext::kRecommendConversion), noteTitle,
                                  vexo::MB_OK | vexo::MB_ICONERROR);
                    break;
                case 2:
                    if (ShowDbMessage(lookup, filePath + "\n\n" + text(dbtext::kCriticalSize), noteTitle,
                                      vexo::MB_YESNO | vexo::MB_ICONWARNING) == vexo::IDYES)
                        convert = true;
                    break;
                default:
                    break;
            }
        }
        if (failed) return nullptr;

        // A conversion that yields null is not the end: control falls through, and the original
        // file is opened with its own engine.
        if (convert) {
            std::unique_ptr<CDBDatabase> converted =
                ConvertDatabaseFile(filePath, ConversionTargetEngine(filePath, engine), lookup);
            if (converted) {
                if (pathChanged) *pathChanged = true;
                if (withLock && !converted->OpenLockDatabase()) return nullptr;
                return converted;
            }
        }

        auto db = std::make_unique<CDBDatabase>(lookup);
        // Both settings must be in place before Open, which picks the text format by the one and
        // shows or holds back its error box by the other.
        db->SetUnicodeTextFile(unicodeText);
        db->SetQuiet(quiet);
        std::string error;
        if (!db->Init(engine, filePath, readOnly, userFlag, &error)) return nullptr;
        if (!db->EnsureFile(&error, compact)) return nullptr;
        if (!db->Open(false, &error)) return nullptr;
        // The lock comes last, and without it the opened object is dropped again. OpenLockDatabase
        // calls this function for the lock file with withLock false, so the recursion stops after
        // one level.
        if (withLock && !db->OpenLockDatabase()) return nullptr;
        return db;
    } catch (...) {
        return nullptr;
    }
}

std::unique_ptr<CDBDatabase> OpenResourceDatabase(uint32_t resourceId, bool quiet, DBTextLookup lookup) {
    try {
        auto db = std::make_unique<CDBDatabase>(lookup);
        db->SetQuiet(quiet);
        // There is no EnsureFile step, since the data lies in a program resource and not in a
        // file. Open fails for resource id 0.
        if (!db->InitResourceDatabase(resourceId) || !db->Open(false, nullptr)) return nullptr;
        return db;
    } catch (...) {
        return nullptr;
    }
}

std::unique_ptr<CDBDatabase> OpenServerDatabase(const std::string& host, const std::string& user,
                                                const std::string& password, int port,
                                                const std::string& database, int engine, bool readOnly,
                                                bool quiet, bool userFlag, std::string* errorText,
                                                DBTextLookup lookup) {
    std::string localError;
    // The steps below append to the text, so it is cleared once here and old content of the
    // caller's string is lost.
    std::string* error = errorText ? errorText : &localError;
    error->clear();
    try {
        auto db = std::make_unique<CDBDatabase>(lookup);
        db->SetQuiet(quiet);
        // Refuses every engine but DBEngineMySql, for which EnsureFile then touches no file.
        if (!db->InitServer(engine, host, port, database, user, password, readOnly, userFlag, error))
            return nullptr;
        if (!db->EnsureFile(error, false)) return nullptr;
        if (!db->Open(false, error)) return nullptr;
        return db;
    } catch (...) {
        return nullptr;
    }
}

}  // namespace zem
