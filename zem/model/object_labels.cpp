// Labels of nodes: the display name that trees, dialogs and reports show, and
// the never-empty name and description texts of rows with their file-name
// safe forms.
#include <cstdio>
#include <exception>
#include <string>

#include "platform/variant.h"
#include "zem/base/lang_lookup.h"
#include "zem/base/trace_log.h"
#include "zem/db/data_record.h"
#include "zem/model/caption_table.h"
#include "zem/model/data_object.h"
#include "zem/model/migration.h"
#include "zem/model/record_fields.h"

namespace zem {

namespace {

constexpr int kTextEntry = 10046;
constexpr int kTextEntries = 10047;
constexpr int kTextPressId = 10063;
constexpr int kTextSessionPrefix = 10085;
constexpr int kTextWorkingSession = 10086;
constexpr int kTextRowPrefix = 10087;

// A missing language table or text gives an empty string, so callers can join the result without a
// null check.
std::string LanguageText(int id) {
    ILanguageTexts* texts = LanguageTexts();
    const char* text = texts ? texts->GetText(id) : nullptr;
    return text ? text : "";
}

// "%s (%d %s)"
std::string WithCount(const std::string& label, int count, const std::string& word) {
    return label + " (" + std::to_string(count) + " " + word + ")";
}

// Asks for the field first, so the same label code serves tables that lack the column; a missing
// field reads like an empty one.
std::string FieldText(const CDataRecord* record, const char* name) {
    return record->HasField(name) ? record->GetString(name) : std::string();
}

// Every code point other than an ASCII digit or letter becomes one "_".
std::string SafeText(const std::string& text) {
    // "a-b" and "a b" both become "a_b", so different texts can share one safe form.
    std::string out;
    out.reserve(text.size());
    for (size_t k = 0; k < text.size();) {
        // Unsigned, because a byte above 0x7F could be negative as a plain char and would then
        // fail the lead byte test.
        const auto c = static_cast<unsigned char>(text[k++]);
        if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
            out.push_back(static_cast<char>(c));
            continue;
        }
        out.push_back('_');
        if (c >= 0xC0) {  // a lead byte takes its continuation bytes with it
            // The lead byte tells how many bytes follow: C3 9C gives a single "_". The loop stops
            // early at a byte that is no continuation, so a cut-off C3 before "A" gives "_A" and
            // the letter is kept.
            const int follow = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : 1;
            for (int n = 0;
                 n < follow && k < text.size() && (static_cast<unsigned char>(text[k]) & 0xC0) == 0x80; ++n)
                ++k;
        }
    }
    return out;
}

}  // namespace

// A list gives its caption and entry count whatever the two flags say. A row builds its label from
// the fields it has: name "N1", serial "12" and description "old" give "N1 [SN:12] - old". The
// parent and the child count follow if asked for. After an exception the text is empty.
std::string CDataObject::GetDisplayName(bool noCounts, bool withParent) {
    try {
        if (IsList()) {
            const int count = static_cast<DBChildren*>(this)->GetCount();
            const std::string caption = LanguageText(RecordInt(record_, "$$LangDispID"));
            return WithCount(caption, count, CaptionText(count == 1 ? kTextEntry : kTextEntries));
        }
        const std::string name = FieldText(record_, "Name");
        const std::string description = FieldText(record_, "Description");
        const std::string press = FieldText(record_, "PressID");
        // The existence of the PressID field decides, not its content: a table with that field
        // shows no serial number, even where the press id is empty.
        const std::string serial =
            record_->HasField("PressID") ? std::string() : FieldText(record_, "SerialNumber");

        std::string label;
        if (!name.empty()) {
            label = name;
            if (!serial.empty()) label += " [SN:" + serial + "]";
            if (!description.empty()) label += " - " + description;
        } else if (!description.empty()) {
            label = description;
        } else {
            // Neither name nor description is filled. Only the last row of the session table gets
            // the working session text; the others get the general row text.
            label = CaptionText(tableName_ == session_fields::kTable && IsLastInParent() ? kTextWorkingSession
                                                                                         : kTextRowPrefix);
        }
        if (!press.empty()) {
            // The label can still be empty here when the caption has no text; the press id then
            // stands alone, without brackets.
            if (label.empty())
                label = press;
            else
                label += " (" + CaptionText(kTextPressId) + ": " + press + ")";
        }
        if (withParent) {
            CDataObject* parent = GetParent();
            // The direct parent may be the list that holds the row, so one more step up reaches
            // the list's owner. Passing false for withParent keeps the label to one ancestor.
            if (parent && parent->IsList()) parent = parent->GetParent();
            if (parent) label += " (" + parent->GetDisplayName(noCounts, false) + ")";
        }
        if (!noCounts) {
            // Only the first child list marked "$$CountNode" and not "$$TreeNode" is counted, as
            // the break below ends the search.
            for (int i = 1; i <= record_->GetFieldCount(); ++i) {
                const _datainfo* info = record_->GetFieldInfo(i);
                if (!info || info->role != FieldRoleChildList) continue;
                DBChildren* current = AsList(record_->GetObjectAt(i));
                if (!current) continue;
                const CDataRecord* type = current->GetRecord();
                if (RecordInt(type, "$$TreeNode") || !RecordInt(type, "$$CountNode")) continue;
                // A stored row whose list is not made yet has its count from
                // the row's own read; the keys are not read for a label.
                const std::string countField = std::string(info->name) + "_Count";
                // A list field "Items" would take its number from "Items_Count". A new row, a list
                // already made or a missing count field goes through GetChildList and counts the
                // list itself.
                if (!IsCreatedList(i) && GetID() >= 1 && record_->HasField(countField.c_str())) {
                    label = WithCount(label, GetChildCountField(info->name),
                                      LanguageText(RecordInt(type, "$$LangDispID")));
                } else if (DBChildren* list = GetChildList(i, 0, false, false))
                    label = WithCount(label, list->GetCount(),
                                      LanguageText(RecordInt(list->GetRecord(), "$$LangDispID")));
                break;
            }
        }
        return label;
    } catch (const vexo::ComError& e) {
        g_traceLog.Trace(e.Description().empty() ? e.ErrorMessage() : e.Description().c_str());
    } catch (const std::exception& e) {
        g_traceLog.Trace(e.what());
    }
    return std::string();
}

std::string CDataObject::GetNameText(CDataObject* row) {
    if (!row) return std::string();
    try {
        std::string name = CDataRecord::GetString(row->record_, "Name");
        // The substitute is the caption, "_" and the row's index, as in "Row_3" for the caption
        // "Row" and index 3. It follows the row's position, so it is no lasting key.
        if (name.empty()) name = CaptionText(kTextRowPrefix) + "_" + std::to_string(row->GetIndexInParent());
        return name;
    } catch (const std::exception&) {
        return std::string();
    }
}

std::string CDataObject::GetDescriptionText(CDataObject* row) {
    if (!row) return std::string();
    try {
        std::string description = CDataRecord::GetString(row->record_, "Description");
        // The substitute contains the current time to the second, so two calls can differ; a
        // caller that needs the same text twice must keep the first result.
        if (description.empty()) description = CaptionText(kTextSessionPrefix) + "_" + GetNowText();
        return description;
    } catch (const std::exception&) {
        return std::string();
    }
}

// A null row stays an empty text here, since there is no character to replace.
std::string CDataObject::GetSafeNameText(CDataObject* row) { return SafeText(GetNameText(row)); }

std::string CDataObject::GetSafeDescriptionText(CDataObject* row) {
    return SafeText(GetDescriptionText(row));
}

// Looks at the first note only. A blob whose first byte is 0 counts as no notes, so a stored empty
// text with just its terminator gives false, as do a missing list, row or blob.
bool CDataObject::HasNotes() {
    DBChildren* notes = GetChildListByName(session_fields::kNotesList, 0, true);
    CDataObject* note = notes && notes->GetCount() > 0 ? notes->GetItem(1) : nullptr;
    const DBBlob* blob = note && note->GetRecord() ? note->GetRecord()->GetBlob("Notes") : nullptr;
    return blob && blob->bytes && blob->count > 0 && blob->bytes[0] != 0;
}

}  // namespace zem
