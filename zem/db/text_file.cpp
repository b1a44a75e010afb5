// The text-file engine after its header line: object sections of
// "name=value" lines, the hex form of values that a line cannot carry, and the
// line reader with its repeat flag.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/variant.h"
#include "zem/base/hex_text.h"
#include "zem/base/text_helpers.h"
#include "zem/db/data_record.h"
#include "zem/db/database.h"

namespace zem {

namespace {

constexpr const char* kSectionName = "NewObjectName";

bool IsTextRole(int role) {
    return role == FieldRoleData || role == FieldRoleParentLink || role == FieldRoleLink ||
           role == FieldRoleSecondaryKey || role == FieldRoleChildAggregate;
}

bool IsTextType(int vartype) { return vartype == vexo::VT_LPSTR || vartype == vexo::VT_BSTR; }

// name "=0x" and the hex digits of the text's bytes and its terminating zero.
std::string HexLine(const std::string& name, const std::string& text) {
    const std::string bytes(text.c_str(), text.size() + 1);
    return name + "=0x" +
           BytesToHex(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int>(bytes.size())) + "\n";
}

}  // namespace

bool CDBDatabase::WriteTextValues(const CDataRecord* record, const char* tableName) {
    if (!textStream_ || !tableName || !*tableName || !record) return true;
    bool framed = false;
    bool ok = true;
    const int count = record->GetFieldCount();
    for (int i = 1; i <= count; ++i) {
        const _datainfo* info = record->GetFieldInfo(i);
        if (!info || !IsTextRole(info->role)) continue;
        if (!framed) {
            ok = std::fprintf(textStream_, "%s=%s\n", kSectionName, tableName) >= 0 && ok;
            framed = true;
        }
        std::string text;
        if (!record->GetTextAt(i, text)) continue;
        // A text that would break the line, or that the reader would take for
        // hex digits, goes in hex form.
        const bool hex = text.find_first_of("\r\n") != std::string::npos ||
                         (IsTextType(info->vartype) && text.compare(0, 2, "0x") == 0);
        const std::string line =
            hex ? HexLine(info->name, text) : std::string(info->name) + "=" + text + "\n";
        const long position = std::ftell(textStream_);
        std::fwrite(line.data(), 1, line.size(), textStream_);
        if (std::ferror(textStream_)) {
            std::clearerr(textStream_);
            if (position >= 0) std::fseek(textStream_, position, SEEK_SET);
            const std::string again = HexLine(info->name, text);
            ok = std::fwrite(again.data(), 1, again.size(), textStream_) == again.size() && ok;
        }
    }
    // A value that did not reach the file is an export that failed, not a shorter one.
    if (framed) ok = std::fflush(textStream_) == 0 && !std::ferror(textStream_) && ok;
    return ok;
}

bool CDBDatabase::ReadTextLine(std::string* name, std::string* value, int32_t* valueLength, char separator,
                               bool* hasValue) {
    if (!textStream_) return false;
    if (repeatLine_) {
        repeatLine_ = false;
    } else {
        if (std::feof(textStream_)) return false;
        // An import reads at most textFileSize - 1 bytes per line.
        const size_t limit = textFileSize_ > 1 ? static_cast<size_t>(textFileSize_) - 1 : std::string::npos;
        std::string line;
        int c = 0;
        while (line.size() < limit && (c = std::fgetc(textStream_)) != EOF && c != '\n')
            line += static_cast<char>(c);
        if (c == '\n' && !line.empty() && line.back() == '\r') line.pop_back();  // CR LF ends a line too
        if (line.compare(0, 4, "COL_") == 0) ReplaceAllStd(line, "COL_", "");
        textBuffer_.assign(line.begin(), line.end());
        textBuffer_.push_back('\0');
    }
    const std::string line =
        textBuffer_.empty() ? std::string() : std::string(textBuffer_.data(), textBuffer_.size() - 1);
    const size_t at = line.find(separator);
    const bool found = at != std::string::npos;
    if (name) *name = found ? line.substr(0, at) : line;
    if (value) *value = found ? line.substr(at + 1) : std::string();
    if (valueLength) *valueLength = found ? static_cast<int32_t>(line.size() - at - 1) : 0;
    if (hasValue) *hasValue = found;
    return true;
}

void CDBDatabase::ReadTextValues(CDataRecord* record, const char* tableName) {
    if (!tableName || !*tableName || !record) return;
    std::string name, value;
    int32_t length = 0;
    bool hasValue = false;
    while (ReadTextLine(&name, &value, &length, '=', &hasValue)) {
        if (name == kSectionName) {
            UngetTextLine();
            break;
        }
        if (name.empty()) continue;
        const int index = record->FindField(name.c_str());
        if (index) {
            const _datainfo* info = record->GetFieldInfo(index);
            if (info && IsTextRole(info->role) && hasValue)
                record->SetTextValueAt(index, value.c_str(), length);
            continue;
        }
        // An unknown name with a number other than 0 becomes a field of its own,
        // except in a record whose layout is shared with other rows.
        if (value.empty() || record->IsShared()) continue;
        const double number = ParseValueText(value.c_str(), nullptr);
        if (number != 0) record->AddField(name.c_str(), vexo::Variant(number), 8, FieldRoleData);
    }
}

bool CDBDatabase::FindTextEntry(const char* name, const char* value, char separator) {
    if (!name || !*name || !value || !*value || !textStream_) return false;
    std::fclose(textStream_);
    textStream_ = std::fopen(GetDisplayName().c_str(), "rb");
    repeatLine_ = false;
    if (!textStream_) return false;
    std::string lineName, lineValue;
    bool hasValue = false;
    for (;;) {
        if (!ReadTextLine(&lineName, &lineValue, nullptr, separator, &hasValue)) break;
        if (hasValue && lineName == name && lineValue == value) {
            repeatLine_ = true;  // the next ReadTextLine returns the found line
            return true;
        }
    }
    return false;
}

bool CDBDatabase::WriteText(const void* text, int32_t count) {
    if (engine_ != DBEngineTextFile || (!textStream_ && !textHandle_) || readOnly_) return false;
    if (!text || count < 0) return false;
    if (textStream_) {
        const bool written =
            std::fwrite(text, 1, static_cast<size_t>(count), textStream_) == static_cast<size_t>(count);
        return std::fflush(textStream_) == 0 && written;
    }
    const size_t bytes = static_cast<size_t>(count) * 2;
    const bool ok = std::fwrite(text, 1, bytes, textHandle_) == bytes;
    std::fflush(textHandle_);
    return ok;
}

}  // namespace zem
