// Host-name lookup of the sockets. The lookup itself blocks; the socket runs
// it on a helper thread and posts the result to its UI thread. Tests install
// a fake resolver (the test machines have no name service).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace zem {

class IHostResolver {
public:
    virtual ~IHostResolver() = default;
    // Resolves host to an IPv4 address (network byte order). Returns 0, or a
    // socket error (WSAHOST_NOT_FOUND, WSATRY_AGAIN, ...).
    virtual int32_t Resolve(const std::string& host, uint32_t* address) = 0;
};

// getaddrinfo, IPv4 stream addresses, the first one found.
class SystemHostResolver final : public IHostResolver {
public:
    int32_t Resolve(const std::string& host, uint32_t* address) override;
};

// The resolver in use: the system's unless one was installed. Shared, so a
// lookup still running keeps the resolver it started with.
std::shared_ptr<IHostResolver> CurrentHostResolver();
// Installs a resolver; null restores the system's.
void SetHostResolver(std::shared_ptr<IHostResolver> resolver);

}  // namespace zem
