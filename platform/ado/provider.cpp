/*
 * Keeps the process-wide list of data providers, looked up by name without regard to ASCII case,
 * and supplies the read-only defaults for cursors. The list is built on first use with the two
 * Access providers, and lookups and changes hold its mutex. Registering a provider under a name
 * already present swaps it in and hands back the old one, which ScopedProvider uses to undo its
 * change when it ends.
 */
#include "platform/ado/provider.h"

#include <algorithm>
#include <map>

#include "platform/ado/mdb_provider.h"

namespace vexo::ado {

void Raise(HRESULT code, std::string description) { throw ComError(code, std::move(description)); }

void Cursor::CheckWritable() { Raise(hr::kFeatureNotAvailable, "This recordset cannot be changed."); }

void Cursor::InsertRow(std::vector<Variant>&, const std::vector<bool>&) { CheckWritable(); }

void Cursor::UpdateRow(const std::vector<Variant>&, std::vector<Variant>&, const std::vector<bool>&) {
    CheckWritable();
}

void Cursor::DeleteRow(const std::vector<Variant>&) { CheckWritable(); }

RowsCursor::RowsCursor(std::vector<ColumnInfo> columns, std::vector<std::vector<Variant>> rows)
    : columns_(std::move(columns)), rows_(std::move(rows)) {}

// Copies the next row and fits it to the column count: with three columns, a stored row of two
// values gains one default Variant, and a longer row is cut. At the end, row is left as it was.
bool RowsCursor::Fetch(std::vector<Variant>& row) {
    if (next_ >= rows_.size()) return false;
    row = rows_[next_++];
    row.resize(columns_.size());
    return true;
}

// Folds only a-z, so the result does not depend on the locale; bytes above 127 must match exactly.
bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'a' && x <= 'z') x -= 32;
        if (y >= 'a' && y <= 'z') y -= 32;
        if (x != y) return false;
    }
    return true;
}

namespace {

struct Registry {
    std::mutex mutex;
    std::vector<std::shared_ptr<Provider>> providers;

    Registry() { Defaults(); }
    // Takes no lock itself: the constructor runs inside the static's one-time initialization, and
    // RestoreDefaultProviders already holds the mutex, which is not recursive.
    void Defaults() {
        providers.clear();
        providers.push_back(MakeAccessProvider(kAceProviderName));
        providers.push_back(MakeAccessProvider(kJetProviderName));
    }
};

Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

}  // namespace

std::shared_ptr<Provider> FindProvider(const std::string& name) {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    for (const auto& p : r.providers)
        if (SameName(p->Name(), name)) return p;
    return nullptr;
}

std::shared_ptr<Provider> NeedProvider(const std::string& name) {
    std::shared_ptr<Provider> p = FindProvider(name);
    if (!p) Raise(hr::kProviderNotFound, "The provider '" + name + "' is not available on this system.");
    return p;
}

std::vector<std::string> ProviderNames() {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    std::vector<std::string> names;
    for (const auto& p : r.providers) names.push_back(p->Name());
    return names;
}

std::shared_ptr<Provider> RegisterProvider(std::shared_ptr<Provider> provider) {
    if (!provider) return nullptr;
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    for (auto& p : r.providers) {
        if (SameName(p->Name(), provider->Name())) {
            // The old pointer must be moved out before the slot is overwritten, or the caller
            // could not put it back.
            std::shared_ptr<Provider> old = std::move(p);
            p = std::move(provider);
            return old;
        }
    }
    r.providers.push_back(std::move(provider));
    return nullptr;
}

void UnregisterProvider(const std::string& name) {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    std::erase_if(r.providers, [&](const auto& p) { return SameName(p->Name(), name); });
}

void RestoreDefaultProviders() {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    r.Defaults();
}

ScopedProvider::ScopedProvider(std::shared_ptr<Provider> provider) {
    if (!provider) return;
    // Read the name before the move below empties the pointer.
    name_ = provider->Name();
    previous_ = RegisterProvider(std::move(provider));
}

// Scopes for the same name must end in reverse order, since each puts back what it found.
ScopedProvider::~ScopedProvider() {
    if (name_.empty()) return;
    if (previous_)
        RegisterProvider(std::move(previous_));
    else
        UnregisterProvider(name_);
}

}  // namespace vexo::ado
