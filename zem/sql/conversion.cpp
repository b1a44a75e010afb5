// Conversion of a database into another engine: every table of the source is
// created anew in the target and its rows are copied, with a progress window.
#include <cstdio>
#include <filesystem>
#include <memory>

#include "platform/paths.h"
#include "platform/user_prompt.h"
#include "zem/base/text_helpers.h"
#include "zem/db/database.h"
#include "zem/db/db_messages.h"
#include "zem/db/table_def.h"
#include "zem/sql/conversion_progress.h"
#include "zem/sql/schema_log.h"

namespace zem {

namespace {

// Target path: the source's folder and base name with the engine's extension.
std::string ConversionTargetPath(const std::string& source, int engine) {
    // The dot is added here, so the extension must come without one: folder d, base name shop and
    // extension x give shop.x in d. An engine without an extension gives a name ending in a dot,
    // which ConvertToEngine refuses.
    const vexo::PathParts parts = vexo::SplitPath(source);
    return vexo::JoinPath(parts.folder, parts.name + "." + DefaultExtension(engine));
}

// Compares resolved paths, so links, "." and ".." do not hide that two names mean one file. The
// weak form of canonical is needed because the target may not exist yet. When either path cannot
// be resolved, the plain texts are compared.
bool SameFile(const std::string& a, const std::string& b) {
    std::error_code error;
    const auto left = std::filesystem::weakly_canonical(a, error);
    if (error) return a == b;
    const auto right = std::filesystem::weakly_canonical(b, error);
    if (error) return a == b;
    return left == right;
}

// Returns the button pressed, which matters only when the caller asks for more than the OK button.
int ShowError(const std::string& text, unsigned buttons = vexo::MB_OK) {
    return vexo::UserPrompt().MessageBox(text, "Error", buttons | vexo::MB_ICONERROR);
}

}  // namespace

// Copies table by table and stops at the first failure or cancel. True means every table was
// created and copied; on false the target may hold some of them, and removing it is left to the
// caller.
bool CDBDatabase::ConvertTo(CDBDatabase* target, std::string* errorText) {
    if (!IsOpen() || !target || !target->IsOpen()) return false;
    bool result = true;
    bool cancelled = false;
    CDBSchema* schema = nullptr;
    // Lets the steps below report without testing each time whether a callback is installed.
    const auto callback = [&](int32_t a, int32_t b, int32_t c, int32_t d, int32_t e) {
        if (progressCallback_) progressCallback_(a, b, c, d, e, callbackData_);
    };
    try {
        progressWindow_.reset();
        IConversionProgressWindow* window = nullptr;
        // The window is made only when no callback is installed. The member owns it and the local
        // pointer merely borrows it, so progressWindow_ must not be reset before the last use of
        // window.
        if (!progressCallback_) {
            if (std::unique_ptr<IConversionProgressWindow> made = CreateConversionProgressWindow()) {
                window = made.get();
                progressWindow_ = std::move(made);
                // Only the last of these calls asks for a repaint, so the three texts appear
                // together in one redraw.
                window->SetLeftLine("CONVERT DATABASE", false, 2);
                window->SetRightLine(GetFileName(), false, 2);
                window->SetLeftLine("SCAN SCRUCTURE...", true, 1);
            }
        } else {
            callback(0, 0, 1, 0, 3);
        }
        if (!ReadSchema(schema, nullptr, errorText)) {
            // Without the source's structure nothing can be copied: the target is no copy.
            FormatDbLogLine(errorText, "CONVERT", "cannot read the structure of " + GetDisplayName());
            result = false;
        } else {
            const int count = schema->GetCount();
            callback(0, static_cast<uint16_t>(count), 1, 0, 0);
            const std::string countText = " / " + SprintfStd("%03d", count) + " ]";
            for (int i = 0; i < count && result; ++i) {
                // The flag is read between tables here. Tables already copied remain in the
                // target, and the cancelled result is settled after the loop.
                if (cancelFlag_ && *cancelFlag_) {
                    cancelled = true;
                    break;
                }
                CDBTableDef* table = schema->GetAt(i);
                const char* name = table->GetName().c_str();
                if (window) {
                    window->SetLeftLine("TABLE: " + table->GetName(), false, 1);
                    window->SetRightLine("[ " + SprintfStd("%03d", i + 1) + countText, true, 1);
                }
                // A table of the same name is dropped so that the copy starts from an empty one.
                // When there is none, text left by the existence test is cleared, since a missing
                // table is no error here.
                if (target->TableExists(name, errorText))
                    result = target->DropTable(name, errorText);
                else if (errorText)
                    errorText->clear();
                // Create and copy each run only if the step before succeeded, so rows never go
                // into a table that could not be dropped or created.
                if (result) result = target->CreateTable(table, nullptr, false, errorText);
                if (result) result = CopyTableTo(target, table, errorText);
                // Reports the zero-based index of the finished table. Three tables give 0, 1 and
                // 2, and the call after the loop gives 3 as the end mark, which a failed or
                // cancelled run does not send.
                if (result) callback(0, 0, 0, static_cast<uint16_t>(i), 2);
            }
            // A cancel during the last table's copy leaves that table short.
            if (cancelFlag_ && *cancelFlag_) cancelled = true;
            if (result && !cancelled) callback(0, 0, 0, static_cast<uint16_t>(count), 2);
        }
        // A cancel counts as failure even when each table so far went well; this is what makes
        // ConvertToEngine delete the partial target.
        if (cancelled) {
            FormatDbLogLine(errorText, "CONVERT", "cancelled");
            result = false;
        }
    } catch (...) {
        result = false;
    }
    // Set for success, failure, cancel and exception alike, but not when the opening check refuses
    // the call.
    if (resultCode_) *resultCode_ = result ? 0 : 6;
    delete schema;
    progressWindow_.reset();
    return result;
}

// On success the caller owns the returned database, which is already open. Null covers refusal,
// failure and the user's cancel. The source keeps its file throughout.
std::unique_ptr<CDBDatabase> CDBDatabase::ConvertToEngine(CDBDatabase* source, int targetEngine) {
    if (!source) return nullptr;
    const std::string sourcePath = source->GetDisplayName();
    if (sourcePath.empty()) return nullptr;
    const DBTextLookup lookup = source->GetTextLookup();
    const auto text = [lookup](const DbText& t) { return LookupDbText(lookup, t); };
    auto target = std::make_unique<CDBDatabase>(lookup);
    target->SetQuiet(true);
    const std::string targetPath = ConversionTargetPath(sourcePath, targetEngine);
    if (DefaultExtension(targetEngine).empty() || SameFile(targetPath, sourcePath)) {
        // Deleting or reusing the target would destroy the source itself.
        ShowError(text(dbtext::kCouldNotConvert) + "\n" + targetPath + "\n\n" +
                  text(dbtext::kContactAdministrator));
        return nullptr;
    }
    std::string error;
    std::error_code exists;
    // The error_code form does not throw. If the test itself fails it yields false, and the code
    // goes on as if there were no file.
    if (std::filesystem::exists(targetPath, exists)) {
        const int answer = ShowError(
            text(dbtext::kTargetExists) + "\n\n" + targetPath + "\n\n" + text(dbtext::kDeleteOrUseTarget),
            vexo::MB_YESNOCANCEL);
        // "No" means use the existing file: it is opened and returned as it is, and nothing is
        // copied from the source.
        if (answer == vexo::IDNO) {
            if (target->Init(targetEngine, targetPath, false, source->GetUserFlag(), &error) &&
                target->EnsureFile(&error, false) && target->Open(false, &error))
                return target;
            target->Close();
            ShowError(text(dbtext::kCouldNotOpen) + "\n" + targetPath + "\n\n" + error + "\n\n" +
                      text(dbtext::kContactAdministrator));
            return nullptr;
        }
        // Anything other than Yes ends here with the existing file untouched.
        if (answer != vexo::IDYES) return nullptr;
        if (std::remove(targetPath.c_str()) != 0) {
            ShowError(text(dbtext::kLockedByOther) + "\n" + targetPath + "\n\n" +
                      text(dbtext::kContactAdministrator));
            return nullptr;
        }
    }
    if (!target->Init(targetEngine, targetPath, false, source->GetUserFlag(), &error) ||
        !target->EnsureFile(&error, false) || !target->Open(false, &error)) {
        target->Close();
        return nullptr;
    }
    std::string convertError;
    if (source->ConvertTo(target.get(), &convertError)) return target;
    // The target must be closed before its file is removed, because Windows does not delete a file
    // that is held open without delete sharing.
    target->Close();
    std::remove(targetPath.c_str());
    ShowError(text(dbtext::kCouldNotConvert) + "\n" + targetPath + "\n\n" + convertError + "\n\n" +
              text(dbtext::kContactAdministrator));
    return nullptr;
}

}  // namespace zem
