/*
 * Turns a host name into an IPv4 address with a blocking getaddrinfo call and keeps the one
 * resolver in use. That resolver sits in a function-local static behind a mutex; it is made on the
 * first request and can be replaced by an install. Callers get a shared pointer, so the lookup
 * itself runs outside the lock.
 */
#include "zem/devices/comm/host_resolver.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <mutex>

#include "zem/devices/comm/socket_errors.h"

namespace zem {

int32_t SystemHostResolver::Resolve(const std::string& host, uint32_t* address) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int rc = getaddrinfo(host.c_str(), nullptr, &hints, &found);
    if (rc != 0) return WsaErrorFromEai(rc, errno);
    // Stands when the lookup succeeds but no entry holds an IPv4 address; *address is then left as
    // it was.
    int32_t result = WSANO_DATA;
    for (addrinfo* a = found; a; a = a->ai_next) {
        if (a->ai_family == AF_INET && a->ai_addr && a->ai_addrlen >= sizeof(sockaddr_in)) {
            *address = reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr.s_addr;
            result = 0;
            break;
        }
    }
    freeaddrinfo(found);
    return result;
}

namespace {

std::mutex& ResolverMutex() {
    static std::mutex m;
    return m;
}

std::shared_ptr<IHostResolver>& Installed() {
    static std::shared_ptr<IHostResolver> r;
    return r;
}

}  // namespace

std::shared_ptr<IHostResolver> CurrentHostResolver() {
    std::lock_guard<std::mutex> lock(ResolverMutex());
    if (!Installed()) Installed() = std::make_shared<SystemHostResolver>();
    return Installed();
}

void SetHostResolver(std::shared_ptr<IHostResolver> resolver) {
    std::lock_guard<std::mutex> lock(ResolverMutex());
    // Null empties the slot, and the next CurrentHostResolver call fills it with a new
    // SystemHostResolver.
    Installed() = std::move(resolver);
}

}  // namespace zem
