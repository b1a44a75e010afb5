/*
 * Carries request and reply packets between processes of one user over Unix sequenced-packet
 * sockets, whose files lie in one private folder. Listeners, accepted connections and open
 * exchanges are entries in one table, watched through one epoll set. ServeOne handles one ready
 * entry; Exchange keeps calling it while waiting for its own packets, so other requests are
 * answered meanwhile and handlers can nest. With a dispatcher set, a watcher thread polls the
 * epoll set and posts Serve to it, without touching the table itself.
 */
#include "nexolink/ipcbus.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/epoll.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include "platform/clock.h"
#include "platform/debug_sink.h"
#include "platform/ui_dispatcher.h"

namespace nexolink {

namespace {

constexpr int kMaxDepth = 16;       // nested request handlers before new requests wait
constexpr size_t kMaxPending = 64;  // accepted connections that have not sent their request yet
constexpr int kPollSliceMs = 20;    // a wait re-reads the clock at least this often

// Lower case only, which is the form Hex16 writes; "FF" is refused.
bool IsHex(std::string_view s, size_t n) {
    if (s.size() != n) return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// Ten digits are enough for any 32-bit process id, such as 2147483647.
bool IsDigits(std::string_view s) {
    if (s.empty() || s.size() > 10) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// Works without the locale, so two processes with different settings still fold a name the same
// way. Bytes outside A to Z pass unchanged.
char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Sixteen digits plus the terminator fill the 17 bytes. Leading zeros are kept, so 255 gives
// "00000000000000ff" and the length IsHex asks for holds.
std::string Hex16(uint64_t v) {
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
    return buf;
}

// False when the path and its terminating zero do not fit into sun_path; a cut path would name a
// different file.
bool MakeAddress(const std::string& path, sockaddr_un& addr) {
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof addr.sun_path) return false;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return true;
}

}  // namespace

// Finds or creates the folder; on failure it returns an empty string and puts the reason in
// *error. Processes meet only if they arrive at the same folder, so both need the same runtime or
// cache settings in their environment.
std::string BusFolder(std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return std::string();
    };
    const uid_t uid = ::geteuid();
    std::string folder;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/') {
        folder = std::string(runtime) + "/nexolink";
    } else {
        // Not a shared place such as /tmp, where another user could take the
        // name first: the user's own cache folder.
        std::string cache;
        const char* xdgCache = std::getenv("XDG_CACHE_HOME");
        const char* home = std::getenv("HOME");
        if (xdgCache && xdgCache[0] == '/') {
            cache = xdgCache;
        } else {
            std::string homeFolder = home && home[0] == '/' ? home : "";
            if (homeFolder.empty()) {
                if (const passwd* pw = ::getpwuid(uid); pw && pw->pw_dir && pw->pw_dir[0] == '/')
                    homeFolder = pw->pw_dir;
            }
            if (homeFolder.empty()) return fail("no runtime, cache or home folder");
            cache = homeFolder + "/.cache";
        }
        // Creates just this last level; its parent must exist. EEXIST is fine, as the folder is
        // normally there already.
        if (::mkdir(cache.c_str(), 0700) != 0 && errno != EEXIST)
            return fail("cannot create " + cache + ": " + std::strerror(errno));
        folder = cache + "/nexolink";
    }
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return fail("cannot create " + folder + ": " + std::strerror(errno));
    struct stat st;
    // The folder may have existed before mkdir, with any owner or mode, so it is examined
    // afterwards. lstat does not follow a symbolic link, so a link under this name fails the
    // directory test below.
    if (::lstat(folder.c_str(), &st) != 0) return fail("cannot read " + folder + ": " + std::strerror(errno));
    if (!S_ISDIR(st.st_mode)) return fail(folder + " is not a directory");
    if (st.st_uid != uid) return fail(folder + " belongs to another user");
    // Any group or other permission bit is taken away; a folder of mode 0755, for example, becomes
    // 0700.
    if ((st.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0)
        return fail("cannot restrict " + folder + ": " + std::strerror(errno));
    if (error) error->clear();
    return folder;
}

// The kernel recorded these credentials when the peer connected or listened, so they do not depend
// on anything the peer sends. A failed query counts as another user.
bool PeerIsSameUser(int fd) {
    ucred cred{};
    socklen_t len = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred) return false;
    return cred.uid == ::geteuid();
}

// Never returns 0, which is replaced by 1. If getrandom does not fill all eight bytes, two 32-bit
// draws are joined instead.
uint64_t RandomId() {
    uint64_t v = 0;
    if (::getrandom(&v, sizeof v, 0) != static_cast<ssize_t>(sizeof v)) {
        std::random_device rd;
        v = (static_cast<uint64_t>(rd()) << 32) ^ rd();
    }
    return v ? v : 1;
}

// Folds case exactly as GroupHash does, so names equal here have equal hashes. The reverse is not
// certain, as two names can share a 64-bit hash.
bool SameGroupName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    return true;
}

std::string GroupHash(std::string_view name) {
    uint64_t h = 14695981039346656037ull;  // FNV-1a
    for (char c : name) {
        // The cast keeps a byte above 127 from being sign-extended, which would flip the upper
        // bits of the hash where char is signed.
        h ^= static_cast<uint8_t>(LowerAscii(c));
        h *= 1099511628211ull;
    }
    return Hex16(h);
}

// Accepts names such as "r.4321.00000000000000ff": prefix, decimal digits, 16 hex digits. No slash
// can pass, so a name joined to the folder stays inside it.
bool IsEndpointName(std::string_view name, char prefix) {
    if (name.size() < 4 || name[0] != prefix || name[1] != '.') return false;
    std::string_view rest = name.substr(2);
    size_t dot = rest.find('.');
    if (dot == std::string_view::npos) return false;
    return IsDigits(rest.substr(0, dot)) && IsHex(rest.substr(dot + 1), 16);
}

// The form is "g.", 16 hex digits, "." and a receiver name without its "r.". The hash takes
// positions 2 to 17 and the dot position 18, which the length test of 19 guarantees to exist. Both
// outputs are written only once the whole name has passed.
bool ParseGroupMark(std::string_view name, std::string* hash, std::string* receiver) {
    if (name.size() < 2 + 16 + 1 || name.substr(0, 2) != "g.") return false;
    std::string_view h = name.substr(2, 16);
    if (!IsHex(h, 16) || name[18] != '.') return false;
    std::string r = "r." + std::string(name.substr(19));
    if (!IsEndpointName(r, 'r')) return false;
    if (hash) *hash = std::string(h);
    if (receiver) *receiver = std::move(r);
    return true;
}

// Sorted, because readdir gives no fixed order. A folder that cannot be opened looks the same as
// an empty one.
std::vector<std::string> ListFolder(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return names;
    while (dirent* e = ::readdir(dir)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        names.emplace_back(e->d_name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

// One call takes one whole packet, as these sockets keep packet boundaries. It does not wait, and
// out is changed only when the result is Ok.
ReadResult ReadPacket(int fd, Packet& out) {
    // The extra byte lets a packet one byte over the limit show up as too long instead of being
    // cut to a valid length.
    std::vector<uint8_t> buf(wire::kMaxPacket + 1);
    iovec iov{buf.data(), buf.size()};
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    ssize_t n;
    do {
        n = ::recvmsg(fd, &msg, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK ? ReadResult::WouldBlock : ReadResult::Closed;
    if (n == 0) return ReadResult::Closed;
    // No control buffer is given, so a packet that carries descriptors sets MSG_CTRUNC and is
    // refused here too.
    if ((msg.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) || static_cast<size_t>(n) > wire::kMaxPacket ||
        static_cast<size_t>(n) < sizeof(wire::Header))
        return ReadResult::Malformed;
    wire::Header h;
    std::memcpy(&h, buf.data(), sizeof h);
    const size_t payload = static_cast<size_t>(n) - sizeof h;
    // The size in the header must match the bytes that really arrived, so later code can rely on
    // the payload's length.
    if (h.magic != wire::kMagic || h.version != wire::kVersion || h.size != payload)
        return ReadResult::Malformed;
    out.header = h;
    out.payload.assign(buf.begin() + sizeof h, buf.begin() + n);
    return ReadResult::Ok;
}

// Takes the remaining header fields from the caller and overwrites magic, version, kind and size.
// While the peer's queue is full it retries for up to kStepTimeoutMs, and no other request is
// served during that wait.
bool WritePacket(int fd, uint16_t kind, const wire::Header& fields, const void* payload, size_t size) {
    if (size > wire::kMaxData || (size > 0 && !payload)) return false;
    wire::Header h = fields;
    h.magic = wire::kMagic;
    h.version = wire::kVersion;
    h.kind = kind;
    h.size = static_cast<uint32_t>(size);
    std::vector<uint8_t> buf(sizeof h + size);
    std::memcpy(buf.data(), &h, sizeof h);
    if (size) std::memcpy(buf.data() + sizeof h, payload, size);
    vexo::IClock& clock = vexo::SystemClock();
    const uint64_t deadline = clock.NowMs() + kStepTimeoutMs;
    for (;;) {
        // MSG_NOSIGNAL turns a closed peer into an error return; otherwise SIGPIPE would end the
        // process by default.
        ssize_t n = ::send(fd, buf.data(), buf.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n == static_cast<ssize_t>(buf.size())) return true;
        if (n >= 0) return false;  // a packet goes whole or not at all
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
        const uint64_t now = clock.NowMs();
        if (now >= deadline) return false;
        pollfd p{fd, POLLOUT, 0};
        ::poll(&p, 1, static_cast<int>(std::min<uint64_t>(deadline - now, kPollSliceMs)));
    }
}

void Socket::Reset() {
    if (fd_ >= 0) ::close(fd_);
    // The -1 marks the socket as empty, so a second Reset cannot close a number that has since
    // been given to another file.
    fd_ = -1;
}

// Tells the caller why there is no connection, and sets out only on Ok. The socket is
// non-blocking, so a listener whose queue is full gives Failed at once.
ConnectResult ConnectEndpoint(const std::string& folder, const std::string& name, Socket& out) {
    if (!IsEndpointName(name, 'r') && !IsEndpointName(name, 's')) return ConnectResult::Failed;
    sockaddr_un addr;
    if (!MakeAddress(folder + "/" + name, addr)) return ConnectResult::Failed;
    Socket s(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!s) return ConnectResult::Failed;
    int rc;
    do {
        rc = ::connect(s.fd(), reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        // Refused means the socket file is there but nobody listens on it, as after a process that
        // ended without removing it. ENOENT means the file itself is gone.
        if (errno == ECONNREFUSED) return ConnectResult::Stale;
        if (errno == ENOENT) return ConnectResult::Missing;
        return ConnectResult::Failed;
    }
    // Checked before the socket is handed out, so no request is sent to another user's process.
    if (!PeerIsSameUser(s.fd())) {
        vexo::DebugPrintf("Nexolink: endpoint %s belongs to another user, not used\n", name.c_str());
        return ConnectResult::Foreign;
    }
    out = std::move(s);
    return ConnectResult::Ok;
}

Bus& Bus::Instance() {
    static Bus bus;
    return bus;
}

Bus::Bus() { epoll_ = ::epoll_create1(EPOLL_CLOEXEC); }

Bus::~Bus() {
    // The watcher polls epoll_ and the pipe, so it has to end before anything is closed.
    StopWatcher();
    for (auto& [name, ep] : endpoints_) {
        ::close(ep.fd);
        ::unlink(ep.path.c_str());
    }
    // Listener descriptors were closed with their endpoints above, and a Channel's descriptor
    // belongs to the caller of Exchange, which leaves the pending ones.
    for (auto& [key, e] : entries_)
        if (e.kind == EntryKind::Pending) ::close(e.fd);
    if (epoll_ >= 0) ::close(epoll_);
}

// Keys count up and are not reused, so a late event of a removed entry cannot hit a new one that
// got the same descriptor number. ServeOne uses 0 for "nothing found", so no entry may have that
// key.
uint64_t Bus::Add(Entry entry) {
    const uint64_t key = nextKey_++;
    const int fd = entry.fd;
    entries_.emplace(key, std::move(entry));
    Enable(key, fd, true);
    return key;
}

bool Bus::Enable(uint64_t key, int fd, bool on) {
    if (!on) return ::epoll_ctl(epoll_, EPOLL_CTL_DEL, fd, nullptr) == 0;
    epoll_event ev{};
    // Without EPOLLET the event is level-triggered: input that is left unread is reported again,
    // which Serve and ServeOne rely on when they stop early.
    ev.events = EPOLLIN;
    ev.data.u64 = key;
    return ::epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &ev) == 0;
}

// Leaves the descriptor open; closing it is up to whoever owns it. An unknown key is ignored, so
// Exchange can call this after ServeOne has already erased the entry.
void Bus::Remove(uint64_t key) {
    auto it = entries_.find(key);
    if (it == entries_.end()) return;
    Enable(key, it->second.fd, false);
    entries_.erase(it);
}

// Returns the new endpoint's name, or an empty string on failure. The handler is kept as a plain
// pointer and must live until CloseEndpoint.
std::string Bus::OpenEndpoint(char prefix, EndpointHandler* handler, std::string* folderOut) {
    std::string error;
    const std::string folder = BusFolder(&error);
    if (folder.empty()) {
        vexo::DebugPrintf("Nexolink: no endpoint folder: %s\n", error.c_str());
        return {};
    }
    // The process id alone would clash when one process opens several endpoints; the random part
    // tells them apart.
    const std::string id = std::to_string(::getpid()) + "." + Hex16(RandomId());
    const std::string name = std::string(1, prefix) + "." + id;
    const std::string path = folder + "/" + name;
    // Bound and listening under a temporary name first, so that nobody takes
    // the endpoint for a stale one in between.
    const std::string temp = folder + "/t." + id;
    sockaddr_un addr;
    // The order matters: addr ends up holding temp, the path bind uses below.
    if (!MakeAddress(path, addr) || !MakeAddress(temp, addr)) {
        vexo::DebugPrintf("Nexolink: endpoint path too long: %s\n", path.c_str());
        return {};
    }
    Socket s(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!s) return {};
    if (::bind(s.fd(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        vexo::DebugPrintf("Nexolink: cannot bind %s: %s\n", temp.c_str(), std::strerror(errno));
        return {};
    }
    if (::chmod(temp.c_str(), 0600) != 0 || ::listen(s.fd(), 64) != 0 ||
        ::rename(temp.c_str(), path.c_str()) != 0) {
        vexo::DebugPrintf("Nexolink: cannot open endpoint %s: %s\n", path.c_str(), std::strerror(errno));
        ::unlink(temp.c_str());
        return {};
    }
    const int fd = s.Release();
    const uint64_t key = Add({EntryKind::Listener, fd, name, nullptr});
    endpoints_[name] = Endpoint{handler, fd, key, path};
    if (folderOut) *folderOut = folder;
    return name;
}

// Also closes accepted connections whose request was not read yet, so those peers see an end
// instead of running into their timeout. A handler may close its own endpoint from OnRequest, as
// ServeOne does not use the endpoint afterwards.
void Bus::CloseEndpoint(const std::string& name) {
    auto it = endpoints_.find(name);
    if (it == endpoints_.end()) return;
    for (auto e = entries_.begin(); e != entries_.end();) {
        if (e->second.kind == EntryKind::Pending && e->second.endpoint == name) {
            Enable(e->first, e->second.fd, false);
            ::close(e->second.fd);
            e = entries_.erase(e);
        } else {
            ++e;
        }
    }
    Remove(it->second.key);
    ::unlink(it->second.path.c_str());
    ::close(it->second.fd);
    endpoints_.erase(it);
    // Stops the watcher and forgets the dispatcher, which has to be set again after a new endpoint
    // is opened.
    if (endpoints_.empty()) SetDispatcher(nullptr);
}

// Handles at most one entry and does not wait for input. True means an event was used up, even if
// it only led to a dropped connection; false tells Exchange to wait.
bool Bus::ServeOne() {
    epoll_event events[16];
    int n = ::epoll_wait(epoll_, events, 16, 0);
    if (n <= 0) return false;
    // Open exchanges first: outer waits depend on them. New requests only while
    // the nesting of handlers is bounded.
    uint64_t key = 0;
    for (int i = 0; i < n && !key; ++i) {
        auto it = entries_.find(events[i].data.u64);
        if (it != entries_.end() && it->second.kind == EntryKind::Channel) key = it->first;
    }
    for (int i = 0; i < n && !key && depth_ < kMaxDepth; ++i)
        if (entries_.count(events[i].data.u64)) key = events[i].data.u64;
    if (!key) return false;
    // A copy, because handlers can add and erase entries while this one is in use.
    Entry entry = entries_.at(key);

    switch (entry.kind) {
        case EntryKind::Listener: {
            Socket conn(::accept4(entry.fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
            if (!conn) return true;
            if (!PeerIsSameUser(conn.fd())) {
                vexo::DebugPrintf("Nexolink: refused a peer of another user at %s\n", entry.endpoint.c_str());
                return true;
            }
            size_t pending = 0;
            uint64_t oldest = 0;
            // The first pending entry met counts as the oldest, which needs entries_ to be walked
            // in rising key order.
            for (auto& [k, e] : entries_)
                if (e.kind == EntryKind::Pending && ++pending == 1) oldest = k;
            // With 64 waiting, the oldest is closed before the new one is added, so silent peers
            // cannot pile up or lock out later ones.
            if (pending >= kMaxPending) {
                ::close(entries_.at(oldest).fd);
                Remove(oldest);
            }
            Add({EntryKind::Pending, conn.Release(), entry.endpoint, nullptr});
            return true;
        }
        case EntryKind::Pending: {
            // Taken out before reading, so that a ServeOne nested in the handler does not meet
            // this connection again.
            Remove(key);
            Socket conn(entry.fd);
            Packet request;
            ReadResult r = ReadPacket(conn.fd(), request);
            if (r == ReadResult::WouldBlock) {
                // Nothing to read after all, so the connection goes back to waiting under a new
                // key.
                Add({EntryKind::Pending, conn.Release(), entry.endpoint, nullptr});
                return true;
            }
            if (r != ReadResult::Ok) {
                if (r == ReadResult::Malformed)
                    vexo::DebugPrintf("Nexolink: malformed request at %s dropped\n", entry.endpoint.c_str());
                return true;
            }
            auto ep = endpoints_.find(entry.endpoint);
            if (ep == endpoints_.end()) return true;
            // OnRequest may start an Exchange, which calls ServeOne again. Once depth_ is 16, only
            // Channel entries are served until a handler returns.
            ++depth_;
            ep->second.handler->OnRequest(conn.fd(), request);
            --depth_;
            return true;
        }
        case EntryKind::Channel: {
            Packet packet;
            ReadResult r = ReadPacket(entry.fd, packet);
            if (r == ReadResult::WouldBlock) return true;
            // No second delivery on this connection while its handler runs.
            Enable(key, entry.fd, false);
            (*entry.channel)(r == ReadResult::Ok ? &packet : nullptr);
            // Looked up again because the callback may have changed the table through nested
            // calls. After a broken connection the entry stays out of epoll and is erased.
            auto it = entries_.find(key);
            if (it != entries_.end()) {
                if (r == ReadResult::Ok)
                    Enable(key, entry.fd, true);
                else
                    entries_.erase(it);
            }
            return true;
        }
    }
    return false;
}

void Bus::WaitForInput(uint64_t timeoutMs) {
    std::vector<pollfd> fds;
    // At the depth limit, waiting requests would keep the epoll descriptor readable and turn the
    // wait into a busy loop, so the exchanges are polled directly.
    if (depth_ < kMaxDepth) {
        fds.push_back({epoll_, POLLIN, 0});
    } else {
        for (auto& [k, e] : entries_)
            if (e.kind == EntryKind::Channel) fds.push_back({e.fd, POLLIN, 0});
    }
    const int ms = static_cast<int>(std::min<uint64_t>(timeoutMs, kPollSliceMs));
    if (fds.empty()) {
        ::poll(nullptr, 0, ms);
        return;
    }
    ::poll(fds.data(), fds.size(), ms);
}

// Runs until onPacket returns true, the connection breaks or nothing arrives in time; only the
// first gives true. On a break onPacket gets null, on a timeout it is not called. The descriptor
// stays the caller's.
bool Bus::Exchange(int fd, const std::function<bool(const Packet*)>& onPacket) {
    bool finished = false;
    bool broken = false;
    uint64_t progress = 0;
    std::function<void(const Packet*)> deliver = [&](const Packet* p) {
        ++progress;
        if (!p) {
            broken = finished = true;
            onPacket(nullptr);
        } else if (onPacket(p)) {
            finished = true;
        }
    };
    const uint64_t key = Add({EntryKind::Channel, fd, {}, &deliver});
    vexo::IClock& clock = vexo::SystemClock();
    uint64_t seen = progress;
    uint64_t deadline = clock.NowMs() + kStepTimeoutMs;
    while (!finished) {
        const uint64_t now = clock.NowMs();
        // Each packet starts the time limit afresh, so kStepTimeoutMs bounds the silence between
        // packets and not the whole exchange.
        if (progress != seen) {
            seen = progress;
            deadline = now + kStepTimeoutMs;
        }
        if (now >= deadline) break;
        if (!ServeOne()) WaitForInput(deadline - now);
    }
    // The entry points to deliver on this stack frame, so it must be gone before the return.
    Remove(key);
    return finished && !broken;
}

// The limit of 256 gives the dispatcher's thread back under a steady stream of requests; what
// remains is still readable and gets reported again.
void Bus::Serve() {
    for (int i = 0; i < 256 && ServeOne(); ++i) {
    }
}

// The old thread is stopped first, since Watch reads dispatcher_ just once, at its start. Call
// this with an endpoint open: with none, the dispatcher is stored but no thread starts.
void Bus::SetDispatcher(vexo::IUiDispatcher* dispatcher) {
    StopWatcher();
    dispatcher_ = dispatcher;
    if (dispatcher_ && !endpoints_.empty()) StartWatcher();
}

void Bus::StartWatcher() {
    if (watcher_.joinable() || ::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) return;
    stop_ = false;
    posted_ = false;
    watcher_ = std::thread(&Bus::Watch, this);
}

void Bus::StopWatcher() {
    if (!watcher_.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    // The watcher can be blocked in two places: the notify ends its wait for a posted Serve, and
    // the byte in the pipe ends its poll.
    cv_.notify_all();
    char c = 1;
    [[maybe_unused]] ssize_t n = ::write(wake_[1], &c, 1);
    // The pipe may be closed only after the join, as the thread polls its read end until then.
    watcher_.join();
    ::close(wake_[0]);
    ::close(wake_[1]);
    wake_[0] = wake_[1] = -1;
}

void Bus::Watch() {
    vexo::IUiDispatcher* dispatcher = dispatcher_;
    for (;;) {
        pollfd fds[2] = {{epoll_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 && errno != EINTR) return;
        std::unique_lock<std::mutex> lock(mutex_);
        if (stop_) return;
        if (!(fds[0].revents & POLLIN)) continue;
        posted_ = true;
        // The posted task takes mutex_ itself, so a dispatcher that ran it at once would deadlock
        // if the lock were still held.
        lock.unlock();
        dispatcher->Post([this] {
            {
                std::lock_guard<std::mutex> l(mutex_);
                // Cleared before Serve runs, so the watcher can poll again and post another Serve
                // while a long handler is still busy.
                posted_ = false;
            }
            cv_.notify_all();
            Serve();
        });
        lock.lock();
        // Keeps one post outstanding at a time. The epoll set stays readable until Serve reads
        // from it, so without this wait the loop would flood the dispatcher.
        cv_.wait(lock, [&] { return stop_ || !posted_; });
        if (stop_) return;
    }
}

}  // namespace nexolink
