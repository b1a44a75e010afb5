/*
 * Opens, creates and compacts Access files through ADO, ADOX and JRO objects. Connect and
 * CreateFile share one pattern: they try the owner's present provider, then ask the owner for the
 * fallback and try once more. COM errors end in these functions as text appended for the caller,
 * with null or false as the result.
 */
#include "zem/db/access_engine.h"

#include "platform/ado/catalog.h"
#include "platform/ado/connection.h"
#include "platform/ado/file_format.h"
#include "platform/ado/provider.h"
#include "zem/db/database.h"

namespace zem::access {

bool IsAvailable() { return true; }

bool IsAccessFile(const std::string& path) {
    return !path.empty() && vexo::ado::DetectAccessFormat(path) != vexo::ado::AccessFormat::kNone;
}

std::string ErrorText(const vexo::ComError& error) {
    return error.Description().empty() ? std::string(error.ErrorMessage()) : error.Description();
}

std::shared_ptr<vexo::ado::Connection> Connect(CDBDatabase& owner, bool writable, std::string* errorText) {
    const std::string path = owner.GetDisplayName();
    // Each try builds a fresh connection object, so nothing of a failed Open carries over. Mode
    // and cursor location come before Open because ADO takes the mode only on a closed connection.
    const auto open = [&](const std::string& provider) {
        auto connection = std::make_shared<vexo::ado::Connection>();
        connection->SetMode(writable ? vexo::ado::adModeReadWrite : vexo::ado::adModeRead);
        connection->SetCursorLocation(vexo::ado::adUseClient);
        // The path is the provider's own argument, never part of a connection string.
        connection->Open(provider, path);
        return connection;
    };
    try {
        return open(owner.GetProvider(false));
    } catch (const vexo::ComError&) {
    }
    try {
        return open(owner.GetProvider(true));
    } catch (const vexo::ComError& e) {
        // Only the second failure is reported; the text of the first is dropped. Earlier content
        // of *errorText stays in front.
        if (errorText) *errorText += ErrorText(e);
    }
    return nullptr;
}

bool CreateFile(CDBDatabase& owner, const std::string& path, std::string* errorText) {
    vexo::ado::Catalog catalog;
    try {
        catalog.Create(owner.GetProvider(false), path);
        return true;
    } catch (const vexo::ComError&) {
    }
    try {
        catalog.Create(owner.GetProvider(true), path);
        return true;
    } catch (const vexo::ComError& e) {
        if (errorText) *errorText += ErrorText(e);
    }
    return false;
}

bool CompactFile(const std::string& source, const std::string& target, std::string* errorText) {
    try {
        vexo::ado::JetEngine().CompactDatabase(vexo::ado::kJetProviderName, source, target);
        return true;
    } catch (const vexo::ComError& e) {
        if (errorText) *errorText += ErrorText(e);
    }
    return false;
}

}  // namespace zem::access
