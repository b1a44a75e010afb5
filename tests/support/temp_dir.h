// Temporary folder removed with its contents at scope end, and scoped
// environment variables (settings folder, runtime folder) for tests.
#pragma once

#include <optional>
#include <string>

namespace vexo::test {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value);
    ~ScopedEnv();

private:
    std::string name_;
    std::optional<std::string> old_;
};

// A temp settings folder set as VEXO_REGISTRY_DIR for the scope.
class ScopedRegistry {
public:
    ScopedRegistry() : env_("VEXO_REGISTRY_DIR", dir_.path()) {}
    const std::string& path() const { return dir_.path(); }

private:
    TempDir dir_;
    ScopedEnv env_;
};

}  // namespace vexo::test
