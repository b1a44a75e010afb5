/*
 * Plays the part of a database for tests: calls are written to a log and answered from queues
 * filled beforehand. The provider, its sessions and their writable cursors share one State through
 * shared_ptr, so the log and the script outlive whichever of them goes first. A statement is
 * logged, its answer is taken from the queue for that exact text, and the answer is either raised
 * as an error or turned into a cursor. One mutex guards State, and since Write locks it itself,
 * Write must not be called with the lock held.
 */
#include "platform/ado/scripted_provider.h"

#include <charconv>
#include <deque>

namespace vexo::ado {

std::string FormatScriptedValue(const Variant& v) {
    // to_chars gives the shortest text that reads back as the same double, independent of locale,
    // and 64 characters are ample for it.
    auto number = [](double d) {
        char buf[64];
        auto r = std::to_chars(buf, buf + sizeof buf, d);
        return std::string(buf, r.ptr);
    };
    switch (v.vt) {
        case VT_EMPTY:
            return "EMPTY";
        case VT_NULL:
            return "NULL";
        case VT_BOOL:
            return v.boolVal ? "TRUE" : "FALSE";
        case VT_I1:
            // to_string takes the character type as an integer, so the value 65 prints as "65" and
            // not as a letter.
            return std::to_string(v.cVal);
        case VT_UI1:
            return std::to_string(v.bVal);
        case VT_I2:
            return std::to_string(v.iVal);
        case VT_UI2:
            return std::to_string(v.uiVal);
        case VT_I4:
        case VT_INT:
            return std::to_string(v.lVal);
        case VT_UI4:
        case VT_UINT:
            return std::to_string(v.ulVal);
        case VT_I8:
            return std::to_string(v.llVal);
        case VT_UI8:
            return std::to_string(v.ullVal);
        case VT_R4:
            // The float is widened first, so its rounding shows: 0.1 held as a float prints as
            // 0.10000000149011612.
            return number(v.fltVal);
        case VT_R8:
            return number(v.dblVal);
        case VT_DATE:
            // Days are counted from 30 December 1899, so noon on 1 January 1900 prints as #2.5#.
            return "#" + number(v.date) + "#";
        case VT_CY:
        case VT_DECIMAL: {
            Variant t;
            if (Succeeded(VariantChangeType(&t, &v, 0, VT_BSTR))) return t.ToUtf8();
            // A failed conversion leaves a mark in the log rather than raising from the logging
            // code.
            return "?";
        }
        case VT_BSTR: {
            std::string out = "'";
            // O'Neil becomes 'O''Neil'. Going byte by byte is enough, because a quote byte cannot
            // occur inside a multi-byte UTF-8 character.
            for (char c : v.ToUtf8()) {
                if (c == '\'') out += '\'';
                out += c;
            }
            return out + "'";
        }
        default:
            break;
    }
    // The bytes 10 and 255 print as 0x0AFF. An array without data falls through to the last line
    // and prints as <vt 8209>, which is VT_ARRAY (8192) plus VT_UI1 (17).
    if (v.vt == (VT_ARRAY | VT_UI1) && v.parray && v.parray->Bytes()) {
        static const char kHex[] = "0123456789ABCDEF";
        std::string out = "0x";
        const uint8_t* p = v.parray->Bytes();
        for (uint32_t i = 0; i < v.parray->GetCount(); ++i) {
            out += kHex[p[i] >> 4];
            out += kHex[p[i] & 15];
        }
        return out;
    }
    return "<vt " + std::to_string(v.vt) + ">";
}

// The shared memory of one scripted provider. Write, RaiseFailure and TakeStatement lock the mutex
// themselves; Take leaves that to its caller.
struct ScriptedProvider::State {
    mutable std::mutex mutex;
    std::vector<std::string> log;
    std::vector<std::string> statements;
    std::map<std::string, std::deque<Answer>> answers;
    std::map<int32_t, std::deque<Answer>> schemaAnswers;
    std::map<std::string, std::vector<ColumnInfo>> tableColumns;
    std::optional<ComError> failConnect, failCreate, failCompact;
    // One counter serves all cursors of the provider, whatever statement or table they were opened
    // on.
    int32_t nextIdentity = 1;
    int sessions = 0;

    void Write(std::string line) {
        std::lock_guard lock(mutex);
        log.push_back(std::move(line));
    }
    // Copies the front answer and removes it only if another follows, so answers A and B are given
    // as A, B, B and so on. An error left as the last answer repeats in the same way. With no
    // queue the default Answer results: no columns, no rows, zero records and no error.
    template <typename Key>
    static Answer Take(std::map<Key, std::deque<Answer>>& map, const Key& key) {
        auto it = map.find(key);
        if (it == map.end() || it->second.empty()) return Answer{};
        Answer a = it->second.front();
        if (it->second.size() > 1) it->second.pop_front();
        return a;
    }
    // Raises the error set for the next call of one kind, once.
    void RaiseFailure(std::optional<ComError>& failure) {
        std::optional<ComError> error;
        {
            std::lock_guard lock(mutex);
            // Swapping with an empty optional takes the error and disarms it in one step under the
            // lock, so the following call of that kind succeeds.
            error.swap(failure);
        }
        if (error) throw *error;
    }
    // The text is recorded even when no answer exists or the answer turns out to be an error.
    Answer TakeStatement(const std::string& sql) {
        std::lock_guard lock(mutex);
        statements.push_back(sql);
        return Take(answers, sql);
    }
};

namespace {

void RaiseIf(const std::optional<ComError>& error) {
    if (error) throw *error;
}

// Hands out scripted rows and accepts changes, which are only logged: rows_ stays as scripted, so
// a rewind shows the original rows again.
class ScriptedCursor : public RowsCursor {
public:
    ScriptedCursor(std::shared_ptr<ScriptedProvider::State> state, ScriptedProvider::Answer answer)
        : RowsCursor(std::move(answer.columns), std::move(answer.rows)),
          state_(std::move(state)),
          identityColumn_(std::move(answer.identityColumn)) {}

    // The inherited version refuses changes; this empty one lets a recordset with a suitable lock
    // type edit.
    void CheckWritable() override {}

    // Writes the generated key into values, where the recordset picks it up as the new record.
    // With the counter at 7 and columns Name and ID, assigning only Name logs "Insert [Name]='a',
    // [ID]=7". A key the caller assigned is kept and does not advance the counter.
    void InsertRow(std::vector<Variant>& values, const std::vector<bool>& changed) override {
        for (size_t i = 0; i < columns_.size(); ++i) {
            if (!identityColumn_.empty() && SameName(columns_[i].name, identityColumn_) && !changed[i]) {
                // The lock ends with this block, before Write below takes the same non-recursive
                // mutex.
                std::lock_guard lock(state_->mutex);
                values[i] = Variant(state_->nextIdentity++);
            }
        }
        state_->Write("Insert" + Assignments(values, changed, true));
    }

    void UpdateRow(const std::vector<Variant>&, std::vector<Variant>& values,
                   const std::vector<bool>& changed) override {
        state_->Write("Update" + Assignments(values, changed, false));
    }

    void DeleteRow(const std::vector<Variant>&) override { state_->Write("Delete"); }

private:
    // Lists the assigned columns in column order, not in the order of assignment. Inserts also
    // show a generated key although it is not marked as changed. The result starts with a space,
    // or is empty when there is nothing to list, so it can follow the verb directly.
    std::string Assignments(const std::vector<Variant>& values, const std::vector<bool>& changed,
                            bool withIdentity) {
        std::string out;
        for (size_t i = 0; i < columns_.size(); ++i) {
            const bool identity =
                withIdentity && !identityColumn_.empty() && SameName(columns_[i].name, identityColumn_);
            if (!changed[i] && !identity) continue;
            out += out.empty() ? " " : ", ";
            out += "[" + columns_[i].name + "]=" + FormatScriptedValue(values[i]);
        }
        return out;
    }

    std::shared_ptr<ScriptedProvider::State> state_;
    std::string identityColumn_;
};

class ScriptedSession : public Session {
public:
    explicit ScriptedSession(std::shared_ptr<ScriptedProvider::State> state) : state_(std::move(state)) {}
    ~ScriptedSession() override {
        // Logged before the lock is taken, because Write needs the same mutex.
        state_->Write("Disconnect");
        std::lock_guard lock(state_->mutex);
        --state_->sessions;
    }

    std::unique_ptr<Cursor> Query(const std::string& sql, CursorTypeEnum cursorType,
                                  LockTypeEnum lockType) override {
        // Logging precedes the lookup, so a statement that then raises still appears in the log.
        state_->Write("Open " + sql + " cursor=" + std::to_string(cursorType) +
                      " lock=" + std::to_string(lockType));
        ScriptedProvider::Answer answer = state_->TakeStatement(sql);
        RaiseIf(answer.error);
        // An answer without columns still gives a cursor here, so the recordset opens at its end;
        // Execute returns null in that case.
        return std::make_unique<ScriptedCursor>(state_, std::move(answer));
    }

    std::unique_ptr<Cursor> Execute(const std::string& sql, int32_t& recordsAffected) override {
        state_->Write("Execute " + sql);
        ScriptedProvider::Answer answer = state_->TakeStatement(sql);
        RaiseIf(answer.error);
        // Set only after the error check: when the statement raises, the caller's variable keeps
        // its old value.
        recordsAffected = answer.recordsAffected;
        if (answer.columns.empty()) return nullptr;
        return std::make_unique<ScriptedCursor>(state_, std::move(answer));
    }

    // Restrictions are logged but do not filter the scripted rows. The answer comes as a plain
    // RowsCursor, which refuses changes, and the call is not added to the statement list.
    std::unique_ptr<Cursor> OpenSchema(SchemaEnum schema, const std::vector<Variant>& restrictions) override {
        std::string line = "OpenSchema " + std::to_string(schema);
        if (!restrictions.empty()) {
            line += " [";
            for (size_t i = 0; i < restrictions.size(); ++i) {
                if (i) line += ", ";
                // VT_ERROR is the usual form of an omitted optional argument in Automation.
                line += restrictions[i].vt == VT_ERROR ? std::string("MISSING")
                                                       : FormatScriptedValue(restrictions[i]);
            }
            line += "]";
        }
        state_->Write(line);
        ScriptedProvider::Answer answer;
        {
            std::lock_guard lock(state_->mutex);
            answer = ScriptedProvider::State::Take(state_->schemaAnswers, static_cast<int32_t>(schema));
        }
        RaiseIf(answer.error);
        return std::make_unique<RowsCursor>(std::move(answer.columns), std::move(answer.rows));
    }

    std::vector<ColumnInfo> TableColumns(const std::string& table) override {
        std::lock_guard lock(state_->mutex);
        // The map distinguishes case but table names must not, hence a search through the entries
        // instead of a lookup.
        for (const auto& [name, columns] : state_->tableColumns)
            if (SameName(name, table)) return columns;
        Raise(hr::kNoTable, "The scripted database has no table '" + table + "'.");
    }

    void BeginTrans() override { state_->Write("BeginTrans"); }
    void CommitTrans() override { state_->Write("CommitTrans"); }
    void RollbackTrans() override { state_->Write("RollbackTrans"); }

private:
    std::shared_ptr<ScriptedProvider::State> state_;
};

}  // namespace

ScriptedProvider::ScriptedProvider(std::string name)
    : name_(std::move(name)), state_(std::make_shared<State>()) {}

std::unique_ptr<Session> ScriptedProvider::Connect(const std::string& dataSource, ConnectModeEnum mode) {
    state_->Write("Connect " + dataSource + " mode=" + std::to_string(mode));
    // A failed attempt is logged but not counted, which keeps the count in step with the session
    // destructors.
    state_->RaiseFailure(state_->failConnect);
    {
        std::lock_guard lock(state_->mutex);
        ++state_->sessions;
    }
    return std::make_unique<ScriptedSession>(state_);
}

// Creates no file; the log line and a possible scripted error are the whole effect.
void ScriptedProvider::CreateDatabase(const std::string& dataSource) {
    state_->Write("Create " + dataSource);
    state_->RaiseFailure(state_->failCreate);
}

void ScriptedProvider::CompactDatabase(const std::string& source, const std::string& target) {
    state_->Write("Compact " + source + " -> " + target);
    state_->RaiseFailure(state_->failCompact);
}

void ScriptedProvider::AddAnswer(const std::string& sql, Answer answer) {
    std::lock_guard lock(state_->mutex);
    state_->answers[sql].push_back(std::move(answer));
}

void ScriptedProvider::AddSchemaAnswer(SchemaEnum schema, Answer answer) {
    std::lock_guard lock(state_->mutex);
    state_->schemaAnswers[schema].push_back(std::move(answer));
}

void ScriptedProvider::SetTableColumns(const std::string& table, std::vector<ColumnInfo> columns) {
    std::lock_guard lock(state_->mutex);
    state_->tableColumns[table] = std::move(columns);
}

// Holds one error at a time: a second call before the next Connect replaces the first.
void ScriptedProvider::FailNextConnect(ComError error) {
    std::lock_guard lock(state_->mutex);
    state_->failConnect = std::move(error);
}

void ScriptedProvider::FailNextCreate(ComError error) {
    std::lock_guard lock(state_->mutex);
    state_->failCreate = std::move(error);
}

void ScriptedProvider::FailNextCompact(ComError error) {
    std::lock_guard lock(state_->mutex);
    state_->failCompact = std::move(error);
}

// The next generated key is exactly this value, since the counter is read before it is raised.
void ScriptedProvider::SetNextIdentity(int32_t identity) {
    std::lock_guard lock(state_->mutex);
    state_->nextIdentity = identity;
}

std::vector<std::string> ScriptedProvider::Log() const {
    std::lock_guard lock(state_->mutex);
    return state_->log;
}

std::vector<std::string> ScriptedProvider::Statements() const {
    std::lock_guard lock(state_->mutex);
    return state_->statements;
}

// Forgets what was recorded but keeps the script: queued answers, table columns, pending failures
// and the identity counter stay.
void ScriptedProvider::ClearLog() {
    std::lock_guard lock(state_->mutex);
    state_->log.clear();
    state_->statements.clear();
}

int ScriptedProvider::ConnectionCount() const {
    std::lock_guard lock(state_->mutex);
    return state_->sessions;
}

}  // namespace vexo::ado
