/*
 * Gives the database object its names, messages, state queries and pool access. A file path or a
 * set of server details is split into one shared group of path parts, from which the display name
 * is rebuilt; that display name in turn serves the program-relative path and the file size lookup.
 * Message texts go through the caller's lookup function and have their placeholder filled before
 * they are shown. Destruction runs the same reset that callers can use, which closes what is open
 * before it forgets the path parts.
 */
#include "zem/db/database.h"

#include <sys/stat.h>

#include <cctype>

#include "platform/encoding.h"
#include "platform/program_folder.h"
#include "platform/user_prompt.h"
#include "zem/db/connection_pool.h"
#include "zem/db/db_messages.h"
#include "zem/db/recordset.h"
#include "zem/db/resource_vfs.h"

namespace zem {

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

std::string Slashes(std::string text) {
    for (char& c : text)
        if (c == '\\') c = '/';
    return text;
}

}  // namespace

// ---- free helpers ----

DBEngineType EngineFromExtension(const std::string& fileName) {
    const size_t dot = fileName.rfind('.');
    // A text without a dot is taken as the extension itself, so both "mdb" and "base.mdb" give the
    // Access engine.
    std::string ext = dot == std::string::npos ? fileName : fileName.substr(dot + 1);
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // a plain char can hold for non-ASCII bytes.
    for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (ext == "MDB") return DBEngineAccess;
    if (ext == "DB") return DBEngineSqlite;
    if (ext == "VXO") return DBEngineTextFile;
    return DBEngineUnknown;
}

// Engines without a file of their own, such as the server engine, get an empty text.
std::string DefaultExtension(int engine) {
    switch (engine) {
        case DBEngineAccess:
            return "mdb";
        case DBEngineSqlite:
            return "db";
        case DBEngineTextFile:
            return "vxo";
        default:
            return std::string();
    }
}

int GetSchemaVersion() { return 110; }

// The comparison is exact and case-sensitive: "Projects" does not match, and null gives false.
bool IsProjectsTable(const char* tableName) { return tableName && std::string(tableName) == "PROJECTS"; }

// Appends to the text already in *out, so several errors collect line by line. Tag "Open", SQL
// "SELECT 1" and message "busy" add "Open(SELECT 1): [busy]" and a line break; an empty SQL text
// drops the parentheses, while the square brackets stay even without a message.
void FormatDbErrorLine(std::string* out, const char* tag, const char* sql, const char* message) {
    if (!out) return;
    if (tag && *tag) *out += tag;
    if (sql && *sql) {
        *out += "(";
        *out += sql;
        *out += ")";
    }
    *out += ": [";
    if (message && *message) *out += message;
    *out += "]\n";
}

std::u16string Utf8ToWide(const std::string& text) { return vexo::Utf8ToUtf16(text); }

// ---- messages ----

std::string LookupDbText(DBTextLookup lookup, DbText text) {
    // Without a lookup function the result is empty; the default text is used only as an argument
    // to the lookup.
    if (!lookup) return std::string();
    std::string result = lookup(text.id, text.defaultText);
    ReplaceDatabasePlaceholder(lookup, result);
    return result;
}

void ReplaceDatabasePlaceholder(DBTextLookup lookup, std::string& text) {
    if (text.find("$$$") == std::string::npos) return;
    const std::string word = lookup ? lookup(dbtext::kDatabase.id, dbtext::kDatabase.defaultText) : "";
    // The search resumes behind the inserted word, so a word that itself contains "$$$" cannot
    // make the loop run forever. Without a lookup the word is empty and the placeholder is simply
    // removed.
    for (size_t at = text.find("$$$"); at != std::string::npos; at = text.find("$$$", at + word.size()))
        text.replace(at, 3, word);
}

// Only the title is looked up here; the message must arrive as finished text.
int ShowDbMessage(DBTextLookup lookup, const std::string& message, DbText titleText, unsigned flags) {
    return vexo::UserPrompt().MessageBox(message, LookupDbText(lookup, titleText), flags);
}

std::string CDBDatabase::Text(const DbText& text) const { return LookupDbText(textLookup_, text); }

int CDBDatabase::Show(const std::string& message, const DbText& title, unsigned flags) const {
    return ShowDbMessage(textLookup_, message, title, flags);
}

// ---- construction ----

CDBDatabase::CDBDatabase(DBTextLookup lookup) : textLookup_(lookup) {
    const std::string folder = vexo::ProgramFolder();
    // The stored folder always ends in a slash. GetProgramRelativePath relies on this: "/opt/app/"
    // does not match a file under "/opt/app2/".
    programFolder_ = folder.empty() ? "/" : (folder.back() == '/' ? folder : folder + "/");
}

CDBDatabase::~CDBDatabase() { Reset(); }

void CDBDatabase::Reset() {
    // The destructor runs this code, and an exception leaving a destructor would end the program,
    // so everything thrown here is swallowed.
    try {
        progressWindow_.reset();
        // Tests the flag and not IsOpen(), which also reports false for a text file without a
        // stream and for the server engine.
        if (isOpen_) Close();
        textBuffer_.clear();
        CloseLockDatabase();
    } catch (...) {
    }
    // Stands outside the try block, so the path parts are cleared even when a step above has
    // thrown.
    ClearPathParts();
}

// ---- names and paths ----

void CDBDatabase::ClearPathParts() {
    extension_.clear();
    password_.clear();
    user_.clear();
    folder_.clear();
    name_.clear();
    port_ = 0;
}

// Splits "C:\data\v1.2\base.mdb" into folder "C:/data/v1.2/", name "base" and extension "mdb". The
// folder keeps its closing slash because GetDisplayName joins the parts without adding one. User,
// password and port of an earlier SetServer are dropped too, and an empty path leaves all parts
// empty.
void CDBDatabase::SetFilePath(const std::string& path) {
    ClearPathParts();
    if (path.empty()) return;
    size_t sep = std::string::npos;
    // The index is tested before it is decremented, so position 0 is still examined and the
    // unsigned counter ends the loop without wrapping into it.
    for (size_t i = path.size(); i-- > 0;)
        if (IsSeparator(path[i])) {
            sep = i;
            break;
        }
    std::string file = sep == std::string::npos ? path : path.substr(sep + 1);
    // Only the file name gives the extension, so a dotted folder name stays whole.
    const size_t dot = file.rfind('.');
    if (dot != std::string::npos) {
        extension_ = file.substr(dot + 1);
        file.resize(dot);
    }
    name_ = file;
    if (sep != std::string::npos) folder_ = Slashes(path.substr(0, sep + 1));
}

void CDBDatabase::SetServer(const std::string& host, int port, const std::string& database,
                            const std::string& user, const std::string& password) {
    // The host takes the place of the folder, so GetFolder returns the host for a server database.
    folder_ = host;
    name_ = database;
    user_ = user;
    password_ = password;
    port_ = port;
    extension_.clear();
}

// The server form is "host:3306@name", without the colon and number when the port is 0. A nonzero
// resource id takes precedence over the file parts: id 7 gives "Memory Database ID[7]".
std::string CDBDatabase::GetDisplayName() const {
    if (engine_ == DBEngineMySql) {
        std::string text = folder_;
        if (port_ > 0) text += ":" + std::to_string(port_);
        return text + "@" + name_;
    }
    if (resourceId_ != 0) return "Memory Database ID[" + std::to_string(resourceId_) + "]";
    return folder_ + name_ + "." + extension_;
}

std::string CDBDatabase::GetProgramRelativePath() const {
    std::string text = GetDisplayName();
    // Only a text that begins with the program folder is shortened: with "/opt/app/", the path
    // "/opt/app/data/x.db" becomes "data/x.db", and a path elsewhere comes back unchanged.
    if (!programFolder_.empty() && text.compare(0, programFolder_.size(), programFolder_) == 0) {
        for (size_t at = text.find(programFolder_); at != std::string::npos;
             at = text.find(programFolder_, at))
            text.erase(at, programFolder_.size());
    }
    return text;
}

std::string CDBDatabase::GetFileName() const { return name_ + "." + extension_; }

// ---- engine helpers ----

std::string CDBDatabase::EngineName(int code) const {
    if (code < 1) code = engine_;
    switch (code) {
        case DBEngineAccess:
            return "MICROSOFT ACCESS";
        case DBEngineSqlite:
            return "SQLITE3";
        case DBEngineMySql:
            return "MYSQL";
        case DBEngineSqliteMemory:
            return "SQLITE3_MEMORY";
        case DBEngineTextFile:
            return "Vexo Text File";
        default:
            return "UNKNOWN";
    }
}

std::string CDBDatabase::GetProvider(bool useJet) {
    if (useJet) provider_ = "Microsoft.Jet.OLEDB.4.0";
    return provider_;
}

vexo::Variant CDBDatabase::MakeSchemaRestrictions(const char* tableName) {
    vexo::SafeArray* array = vexo::SafeArray::CreateVector(vexo::VT_VARIANT, 0, 3);
    const vexo::Variant null = vexo::Variant::Null();
    const vexo::Variant table(tableName);
    // The position decides which restriction a value belongs to, so the two nulls must be put in
    // to keep the table name third.
    array->PutElement(0, &null);
    array->PutElement(1, &null);
    array->PutElement(2, &table);
    return vexo::Variant::Array(array);
}

int64_t CDBDatabase::GetDatabaseSizeKB() const {
    if (engine_ == DBEngineMySql) return 0;
    struct stat st {};
    if (::stat(GetDisplayName().c_str(), &st) != 0) return -1;
    // The division rounds down: a file of 1023 bytes reports 0, one of 2048 bytes reports 2.
    return static_cast<int64_t>(st.st_size) / 1024;
}

// ---- flags and state ----

bool CDBDatabase::IsOpen() const {
    switch (engine_) {
        case DBEngineAccess:
        case DBEngineSqlite:
        case DBEngineSqliteMemory:
            return isOpen_;
        case DBEngineTextFile:
            // Either stream will do, the narrow one or the UTF-16 export handle, but the open flag
            // must be set as well.
            return (textStream_ || textHandle_) && isOpen_;
        default:
            return false;
    }
}

bool CDBDatabase::IsTextFileOpen() const { return engine_ == DBEngineTextFile && IsOpen(); }
// The read-only flag gives the direction of a text file: writable means export, read-only means
// import.
bool CDBDatabase::IsTextExport() const { return IsTextFileOpen() && !readOnly_; }
bool CDBDatabase::IsTextImport() const { return IsTextFileOpen() && readOnly_; }

// Does not ask whether the file is open. The comparison is strict: text version 105 is older than
// 110, but 110 is not. A version below 1 always gives false.
bool CDBDatabase::IsTextImportOlderThan(int version) const {
    return engine_ == DBEngineTextFile && readOnly_ && version >= 1 && textVersion_ < version;
}

// The two pointers are stored as given, so the integers behind them must live as long as this
// object may use them. Reset does not clear them; a call with null values does.
void CDBDatabase::SetProgressCallback(DBProgressCallback callback, int32_t data, int32_t* cancelFlag,
                                      int32_t* resultCode) {
    progressCallback_ = callback;
    callbackData_ = data;
    cancelFlag_ = cancelFlag;
    resultCode_ = resultCode;
}

// ---- pool entry points ----

sqlite3* CDBDatabase::AcquireSqlite() { return pool_ ? pool_->AcquireSqlite(nullptr) : nullptr; }

// Counterpart of AcquireSqlite. Without a pool it does nothing, just as AcquireSqlite then returns
// null.
void CDBDatabase::ReleaseConnection() {
    if (pool_) pool_->Release();
}

sqlite3* CDBDatabase::CurrentSqlite() { return pool_ ? pool_->CurrentSqlite() : nullptr; }

}  // namespace zem
