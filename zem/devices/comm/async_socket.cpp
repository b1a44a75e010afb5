/*
 * Makes sockets event-driven: readiness seen by SocketWatcher is posted to a dispatcher and
 * handled there by a helper window that the sockets of that dispatcher share. Queued messages name
 * a socket by slot and generation, so those meant for a socket that has left its slot find
 * nothing. Optional layers sit between socket and system: calls run from the first layer to the
 * last and then into the System methods, while events enter at the last layer and climb back to
 * the socket. A socket must join a window and hold a descriptor before it takes a slot.
 */
#include "zem/devices/comm/async_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <forward_list>
#include <thread>

#include "platform/ui_dispatcher.h"
#include "zem/devices/comm/host_resolver.h"
#include "zem/devices/comm/socket_watcher.h"

namespace zem {

// Guards the list of helper windows and its user counts. It is not recursive, so code holding it
// must not call Join, Release or the counting functions.
std::mutex& SocketHelperLock() {
    static std::mutex lock;
    return lock;
}

// A host-name lookup running on its helper thread. Cancelled under its own
// lock, so that no result is posted once the socket has let it go.
struct HostLookup {
    // Held by the helper thread from its test of cancelled through its Post, and by EndLookup
    // while it sets cancelled, so a cancel falls wholly before or wholly after the post.
    std::mutex mutex;
    bool cancelled = false;
    vexo::IUiDispatcher* dispatcher = nullptr;
    std::weak_ptr<CAsyncSocketExHelperWindow> window;
    uint64_t handle = 0;
    std::string host;
    std::shared_ptr<IHostResolver> resolver;
};

namespace {

struct HelperEntry {
    std::shared_ptr<CAsyncSocketExHelperWindow> window;
    int32_t users = 0;
    vexo::IUiDispatcher* dispatcher = nullptr;
    std::thread::id thread;
};

// New entries go to the front; guarded by SocketHelperLock.
std::forward_list<HelperEntry>& HelperList() {
    static std::forward_list<HelperEntry> list;
    return list;
}

// Counting starts at 1 because 0 marks a slot that was never used and is also Generation's answer
// for a slot out of range.
std::atomic<uint64_t> nextGeneration{1};
std::atomic<uint64_t> nextLookup{1};

void SetErrnoError() { WSASetLastError(WsaErrorFromErrno(errno)); }

bool SetNonBlocking(SOCKET fd) {
    const int flags = fcntl(fd, F_GETFL);
    return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

bool ParseDotted(const char* text, in_addr* address) { return text && inet_aton(text, address) != 0; }

// address is already in network byte order, as inet_aton leaves it, while port is in host order
// and is converted here.
sockaddr_in Ipv4(uint32_t address, uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = address;
    return a;
}

// A system call's 0 as success; otherwise its errno as the socket error.
bool Succeeded(int rc) {
    if (rc == 0) return true;
    SetErrnoError();
    return false;
}

bool NameOf(const sockaddr_storage& storage, std::string& address, uint16_t& port) {
    if (storage.ss_family != AF_INET) {
        WSASetLastError(WSAEAFNOSUPPORT);
        return false;
    }
    const auto& a = reinterpret_cast<const sockaddr_in&>(storage);
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &a.sin_addr, text, sizeof text);
    address = text;
    port = ntohs(a.sin_port);
    return true;
}

using NameCall = int (*)(int, sockaddr*, socklen_t*);

// getpeername or getsockname as dotted address and port.
bool TextName(NameCall call, SOCKET fd, std::string& address, uint16_t& port) {
    sockaddr_storage storage{};
    socklen_t length = sizeof storage;
    return Succeeded(call(fd, reinterpret_cast<sockaddr*>(&storage), &length)) &&
           NameOf(storage, address, port);
}

// The task carries a weak window and plain numbers instead of a socket pointer, because the socket
// may be closed or deleted before the task runs.
void PostToWindow(vexo::IUiDispatcher* dispatcher, std::weak_ptr<CAsyncSocketExHelperWindow> window, int slot,
                  uint64_t generation, SOCKET handle, long event, int32_t error) {
    dispatcher->Post([window = std::move(window), slot, generation, handle, event, error] {
        if (auto w = window.lock()) w->OnSocketMessage(slot, generation, handle, event, error);
    });
}

}  // namespace

// ---- helper window ----

CAsyncSocketExHelperWindow::CAsyncSocketExHelperWindow(vexo::IUiDispatcher* dispatcher)
    : dispatcher_(dispatcher), slots_(kInitialSlots, nullptr), generations_(kInitialSlots, 0) {}

int CAsyncSocketExHelperWindow::Capacity() const {
    std::lock_guard<std::mutex> lock(slotsMutex_);
    return static_cast<int>(slots_.size());
}

int CAsyncSocketExHelperWindow::SocketCount() const {
    std::lock_guard<std::mutex> lock(slotsMutex_);
    return count_;
}

uint64_t CAsyncSocketExHelperWindow::Generation(int slot) const {
    std::lock_guard<std::mutex> lock(slotsMutex_);
    return slot >= 0 && static_cast<size_t>(slot) < slots_.size() ? generations_[static_cast<size_t>(slot)]
                                                                  : 0;
}

// Finds a free slot by a circular search from next_, just past the last one given out, so a freed
// slot tends to rest before reuse. A socket that already has a slot succeeds without change.
bool CAsyncSocketExHelperWindow::AddSocket(CAsyncSocketEx* socket, int& slot) {
    if (slot >= 0) return true;
    std::lock_guard<std::mutex> lock(slotsMutex_);
    // Grows once ten or fewer slots are free: with 100 slots that is the add that finds 90 in use.
    // The search below then has a free slot to find.
    if (count_ >= static_cast<int>(slots_.size()) - 10) {
        const size_t grown = slots_.size() + kSlotGrowth;
        slots_.resize(grown, nullptr);
        generations_.resize(grown, 0);
    }
    const int capacity = static_cast<int>(slots_.size());
    for (int i = 0; i < capacity; ++i) {
        const int index = (next_ + i) % capacity;
        if (slots_[static_cast<size_t>(index)]) continue;
        slots_[static_cast<size_t>(index)] = socket;
        // The new number makes messages still queued for the slot's earlier holder fail the
        // comparison in SocketOf.
        generations_[static_cast<size_t>(index)] = nextGeneration++;
        slot = index;
        next_ = (index + 1) % capacity;
        ++count_;
        return true;
    }
    return false;
}

void CAsyncSocketExHelperWindow::RemoveSocket(CAsyncSocketEx* socket, int& slot) {
    std::lock_guard<std::mutex> lock(slotsMutex_);
    if (slot >= 0 && static_cast<size_t>(slot) < slots_.size() &&
        slots_[static_cast<size_t>(slot)] == socket) {
        slots_[static_cast<size_t>(slot)] = nullptr;
        --count_;
    }
    slot = -1;
}

CAsyncSocketEx* CAsyncSocketExHelperWindow::SocketOf(int slot, uint64_t generation) const {
    std::lock_guard<std::mutex> lock(slotsMutex_);
    if (slot < 0 || static_cast<size_t>(slot) >= slots_.size()) return nullptr;
    if (generations_[static_cast<size_t>(slot)] != generation) return nullptr;
    return slots_[static_cast<size_t>(slot)];
}

CAsyncSocketEx* CAsyncSocketExHelperWindow::SocketOfLookup(uint64_t lookup) const {
    std::lock_guard<std::mutex> lock(slotsMutex_);
    for (CAsyncSocketEx* s : slots_)
        if (s && s->lookupHandle_ == lookup) return s;
    return nullptr;
}

void CAsyncSocketExHelperWindow::PostSocketMessage(int slot, uint64_t generation, SOCKET handle, long event,
                                                   int32_t error) {
    PostToWindow(dispatcher_, weak_from_this(), slot, generation, handle, event, error);
}

void CAsyncSocketExHelperWindow::PostLayerEvent(int slot, uint64_t generation, CAsyncSocketEx* socket,
                                                CAsyncSocketExLayer* layer, long event, int32_t error) {
    dispatcher_->Post([window = weak_from_this(), slot, generation, socket, layer, event, error] {
        if (auto w = window.lock()) w->OnPostedEvent(slot, generation, socket, layer, event, error);
    });
}

void CAsyncSocketExHelperWindow::OnSocketMessage(int slot, uint64_t generation, SOCKET handle, long event,
                                                 int32_t error) {
    CAsyncSocketEx* s = SocketOf(slot, generation);
    if (!s || handle == INVALID_SOCKET || s->handle_ != handle) return;
    // A read message can arrive after an earlier Receive has already taken the data. With 0 bytes
    // readable and no error it is dropped; FD_FORCEREAD skips this test, so it can reach OnReceive
    // with nothing waiting.
    if (event == FD_READ) {
        int readable = 0;
        if (ioctl(handle, FIONREAD, &readable) != 0) error = WsaErrorFromErrno(errno);
        if (readable == 0 && error == 0) return;
    }
    // Layers see the event before the mask is applied, starting with the one nearest the system,
    // since their states depend on events the application may not have selected.
    if (s->firstLayer_) {
        s->lastLayer_->CallEvent(event, error);
        return;
    }
    switch (event) {
        case FD_CONNECT:
        case FD_CLOSE:
        case FD_FORCEREAD:
        case FD_READ:
        case FD_WRITE:
        case FD_ACCEPT:
            s->Deliver(event, error);
            break;
        default:
            break;  // FD_OOB and others
    }
}

void CAsyncSocketExHelperWindow::OnLookupDone(uint64_t lookup, int32_t error, uint32_t address) {
    // Sockets without a lookup hold 0, so a search for 0 would find an unrelated one.
    if (lookup == 0) return;
    CAsyncSocketEx* s = SocketOfLookup(lookup);
    if (!s) return;
    const uint16_t port = s->lookupPort_;
    // Ended before the handlers run, so that OnConnect can start another lookup without meeting
    // WSAEALREADY.
    s->EndLookup();
    if (error != 0) {
        s->OnConnect(error);
        return;
    }
    const sockaddr_in target = Ipv4(address, port);
    // WSAEWOULDBLOCK means the connect is under way and its outcome is left to FD_CONNECT. Other
    // failures are reported through OnConnect here, because the call that started the lookup
    // returned long ago.
    if (!s->Connect(reinterpret_cast<const sockaddr*>(&target), sizeof target) &&
        WSAGetLastError() != WSAEWOULDBLOCK)
        s->OnConnect(WSAGetLastError());
}

void CAsyncSocketExHelperWindow::OnPostedEvent(int slot, uint64_t generation, CAsyncSocketEx* socket,
                                               CAsyncSocketExLayer* layer, long event, int32_t error) {
    CAsyncSocketEx* s = SocketOf(slot, generation);
    if (!s || s != socket || s->handle_ == INVALID_SOCKET) return;
    if (layer) {
        // The layer pointer is looked up in the chain before use, since Close may have unlinked it
        // after the event was posted.
        if (s->HasLayer(layer)) layer->CallEvent(event, error);
        return;
    }
    // A null layer addresses the socket itself, which is how PostEvent bypasses the chain and how
    // the first layer passes an event through.
    s->DeliverMasked(event, error);
}

// ---- layer ----

void CAsyncSocketExLayer::PassUp(long event, int32_t error) {
    if (prev_)
        prev_->CallEvent(event, error);
    else if (owner_)
        owner_->DeliverMasked(event, error);
}

void CAsyncSocketExLayer::OnAccept(int32_t error) { PassUp(FD_ACCEPT, error); }
void CAsyncSocketExLayer::OnClose(int32_t error) { PassUp(FD_CLOSE, error); }
void CAsyncSocketExLayer::OnConnect(int32_t error) { PassUp(FD_CONNECT, error); }
// FD_FORCEREAD also arrives here and goes up as FD_READ, so from this layer on it is an ordinary
// read and needs the FD_READ bit of the mask.
void CAsyncSocketExLayer::OnReceive(int32_t error) { PassUp(FD_READ, error); }
void CAsyncSocketExLayer::OnSend(int32_t error) { PassUp(FD_WRITE, error); }

// An event counts only in the state that expects it: FD_CONNECT in LAYER_STATE_CONNECTING, reads
// and writes in LAYER_STATE_CONNECTED. The state changes before the handler runs, so the handler
// sees the new one. Once an error has been stored, later events are ignored until Close clears it.
void CAsyncSocketExLayer::CallEvent(long event, int32_t error) {
    if (pendingError_ != 0) return;
    pendingError_ = error;
    switch (event) {
        case FD_READ:
        case FD_FORCEREAD:
            if (state_ != LAYER_STATE_CONNECTED) return;
            if (error) SetLayerState(LAYER_STATE_ABORTED);
            OnReceive(error);
            return;
        case FD_WRITE:
            if (state_ != LAYER_STATE_CONNECTED) return;
            if (error) SetLayerState(LAYER_STATE_ABORTED);
            OnSend(error);
            return;
        case FD_ACCEPT:
            if (state_ != LAYER_STATE_LISTENING) return;
            SetLayerState(error ? LAYER_STATE_ABORTED : LAYER_STATE_CONNECTED);
            OnAccept(error);
            return;
        case FD_CONNECT:
            if (state_ != LAYER_STATE_CONNECTING) return;
            SetLayerState(error ? LAYER_STATE_ABORTED : LAYER_STATE_CONNECTED);
            OnConnect(error);
            return;
        case FD_CLOSE:
            if (state_ != LAYER_STATE_CONNECTED) return;
            SetLayerState(error ? LAYER_STATE_ABORTED : LAYER_STATE_CLOSED);
            OnClose(error);
            return;
        default:
            return;
    }
}

void CAsyncSocketExLayer::SetLayerState(int32_t state) {
    const int32_t old = state_;
    state_ = state;
    if (old == state || !owner_) return;
    // The callback may make socket calls of its own; the last error is kept because callers such
    // as Connect return with WSAEWOULDBLOCK still to be read.
    const int32_t saved = WSAGetLastError();
    owner_->OnLayerCallback(this, LAYERCALLBACK_STATECHANGE, state, old);
    WSASetLastError(saved);
}

// Goes through the dispatcher, so the target is checked again on arrival. With passThrough the
// event starts at the next layer towards the application or, from the first layer, at the socket
// itself.
bool CAsyncSocketExLayer::TriggerEvent(long event, int32_t error, bool passThrough) {
    if (!owner_ || owner_->handle_ == INVALID_SOCKET || !owner_->window_) return false;
    if (event == FD_CLOSE && error == 0) SetLayerState(LAYER_STATE_CLOSED);
    if ((event == FD_CLOSE || event == FD_CONNECT) && error != 0) {
        SetLayerState(LAYER_STATE_ABORTED);
        pendingError_ = error;
    }
    owner_->window_->PostLayerEvent(owner_->slot_, owner_->window_->Generation(owner_->slot_), owner_,
                                    passThrough ? prev_ : this, event % 0xFFFF, error);
    return true;
}

// Decides whether data calls may go down. A stored error wins over the state, so callers keep
// getting the original cause; LAYER_STATE_CLOSED passes, which lets Receive still reach the system
// after a close without error.
bool CAsyncSocketExLayer::Usable() {
    if (pendingError_ != 0) {
        WSASetLastError(pendingError_);
        return false;
    }
    if (state_ == LAYER_STATE_NONE) {
        WSASetLastError(WSAENOTSOCK);
        return false;
    }
    if (state_ == LAYER_STATE_CREATED || state_ == LAYER_STATE_CONNECTING ||
        state_ == LAYER_STATE_LISTENING) {
        WSASetLastError(WSAENOTCONN);
        return false;
    }
    return true;
}

bool CAsyncSocketExLayer::Accept(CAsyncSocketEx& newSocket, sockaddr* address, socklen_t* length) {
    return next_ ? next_->Accept(newSocket, address, length)
                 : owner_->SystemAccept(newSocket, address, length);
}

void CAsyncSocketExLayer::Close() {
    SetLayerState(LAYER_STATE_NONE);
    pendingError_ = 0;
    if (next_) next_->Close();
}

bool CAsyncSocketExLayer::Connect(const sockaddr* address, socklen_t length) {
    const bool ok = next_ ? next_->Connect(address, length) : owner_->SystemConnect(address, length);
    // A connect in progress reports failure with WSAEWOULDBLOCK, and the layer must be in
    // LAYER_STATE_CONNECTING by the time FD_CONNECT arrives or CallEvent drops it.
    if (ok || WSAGetLastError() == WSAEWOULDBLOCK) SetLayerState(LAYER_STATE_CONNECTING);
    return ok;
}

bool CAsyncSocketExLayer::Connect(const char* host, uint16_t port) {
    bool ok;
    if (next_) {
        ok = next_->Connect(host, port);
    } else {
        in_addr a{};
        if (!host) {
            WSASetLastError(WSAEINVAL);
            return false;
        }
        if (!ParseDotted(host, &a)) {
            // The last layer resolves at once, on the calling thread.
            uint32_t resolved = 0;
            if (CurrentHostResolver()->Resolve(host, &resolved) != 0) {
                WSASetLastError(WSAEINVAL);
                return false;
            }
            a.s_addr = resolved;
        }
        const sockaddr_in target = Ipv4(a.s_addr, port);
        ok = owner_->SystemConnect(reinterpret_cast<const sockaddr*>(&target), sizeof target);
    }
    if (ok || WSAGetLastError() == WSAEWOULDBLOCK) SetLayerState(LAYER_STATE_CONNECTING);
    return ok;
}

bool CAsyncSocketExLayer::Create(uint16_t port, int type, long eventMask, const char* address) {
    // The last layer asks SystemCreate for all events, because layers track their state by events
    // that the socket's own mask may leave out.
    const bool ok = next_ ? next_->Create(port, type, eventMask, address)
                          : owner_->SystemCreate(port, type, address, true);
    if (ok) SetLayerState(LAYER_STATE_CREATED);
    return ok;
}

bool CAsyncSocketExLayer::GetPeerName(std::string& address, uint16_t& port) {
    if (next_) return next_->GetPeerName(address, port);
    return TextName(getpeername, owner_->handle_, address, port);
}

bool CAsyncSocketExLayer::GetPeerName(sockaddr* address, socklen_t* length) {
    if (next_) return next_->GetPeerName(address, length);
    return Succeeded(getpeername(owner_->handle_, address, length));
}

bool CAsyncSocketExLayer::Listen(int backlog) {
    const bool ok = next_ ? next_->Listen(backlog) : owner_->SystemListen(backlog);
    if (ok) SetLayerState(LAYER_STATE_LISTENING);
    return ok;
}

int CAsyncSocketExLayer::Receive(void* buffer, int size, int flags) {
    if (!Usable()) return SOCKET_ERROR;
    return next_ ? next_->Receive(buffer, size, flags) : owner_->SystemReceive(buffer, size, flags);
}

int CAsyncSocketExLayer::Send(const void* data, int count, int flags) {
    if (!Usable()) return SOCKET_ERROR;
    return next_ ? next_->Send(data, count, flags) : owner_->SystemSend(data, count, flags);
}

bool CAsyncSocketExLayer::ShutDown(int how) {
    if (!Usable()) return false;
    return next_ ? next_->ShutDown(how) : owner_->SystemShutDown(how);
}

// ---- socket ----

CAsyncSocketEx::CAsyncSocketEx(vexo::IUiDispatcher* dispatcher) : dispatcher_(dispatcher) {}

// Close comes first because leaving the slot needs window_, which Release lets go.
CAsyncSocketEx::~CAsyncSocketEx() {
    Close();
    Release();
}

// Ignored once joined: the window is bound to the dispatcher it was made for, and Close does not
// undo the join.
void CAsyncSocketEx::SetDispatcher(vexo::IUiDispatcher* dispatcher) {
    if (!joined_) dispatcher_ = dispatcher;
}

bool CAsyncSocketEx::Join() {
    if (joined_) return true;
    if (!dispatcher_) {
        WSASetLastError(WSAEINVAL);
        return false;
    }
    // The search and the insertion share one lock, so two threads joining with the same dispatcher
    // cannot create two windows for it.
    std::lock_guard<std::mutex> lock(SocketHelperLock());
    auto& list = HelperList();
    for (auto& entry : list) {
        if (entry.dispatcher != dispatcher_) continue;
        ++entry.users;
        window_ = entry.window;
        joined_ = true;
        return true;
    }
    HelperEntry entry;
    entry.window = std::make_shared<CAsyncSocketExHelperWindow>(dispatcher_);
    entry.users = 1;
    entry.dispatcher = dispatcher_;
    entry.thread = std::this_thread::get_id();
    window_ = entry.window;
    list.push_front(std::move(entry));
    joined_ = true;
    return true;
}

void CAsyncSocketEx::Release() {
    if (!joined_) return;
    {
        std::lock_guard<std::mutex> lock(SocketHelperLock());
        auto& list = HelperList();
        for (auto prev = list.before_begin(), it = list.begin(); it != list.end(); prev = it++) {
            if (it->window != window_) continue;
            if (--it->users <= 0) list.erase_after(prev);
            break;
        }
    }
    // Dropped outside the lock: if the list gave up its reference above, this may be the one that
    // destroys the window.
    window_.reset();
    joined_ = false;
}

size_t CAsyncSocketEx::HelperEntryCount() {
    std::lock_guard<std::mutex> lock(SocketHelperLock());
    size_t n = 0;
    for (auto& entry : HelperList()) {
        (void)entry;
        ++n;
    }
    return n;
}

int32_t CAsyncSocketEx::HelperUsers(vexo::IUiDispatcher* dispatcher) {
    std::lock_guard<std::mutex> lock(SocketHelperLock());
    for (auto& entry : HelperList())
        if (entry.dispatcher == dispatcher) return entry.users;
    return 0;
}

// Needs handle_ and window_ in place, as it captures the descriptor for the watcher's callback.
// That callback holds no pointer to the socket, only what OnSocketMessage checks later.
bool CAsyncSocketEx::TakeSlot() {
    if (slot_ >= 0) return true;
    if (!window_->AddSocket(this, slot_)) {
        WSASetLastError(WSAENOBUFS);
        return false;
    }
    std::weak_ptr<CAsyncSocketExHelperWindow> window = window_;
    vexo::IUiDispatcher* dispatcher = window_->Dispatcher();
    const int slot = slot_;
    const uint64_t generation = window_->Generation(slot_);
    const SOCKET handle = handle_;
    SocketWatcher::Instance().Add(
        handle, [window, dispatcher, slot, generation, handle](long event, int32_t error) {
            PostToWindow(dispatcher, window, slot, generation, handle, event, error);
        });
    return true;
}

// The watcher is told first, while handle_ is still valid, so callers must clear or close the
// descriptor after this and not before. Messages already queued then find an empty slot.
void CAsyncSocketEx::LeaveSlot() {
    if (handle_ != INVALID_SOCKET) SocketWatcher::Instance().Remove(handle_);
    if (window_) window_->RemoveSocket(this, slot_);
    slot_ = -1;
}

void CAsyncSocketEx::Deliver(long event, int32_t error) {
    switch (event) {
        case FD_READ:
        case FD_FORCEREAD:
            OnReceive(error);
            break;
        case FD_WRITE:
            OnSend(error);
            break;
        case FD_ACCEPT:
            OnAccept(error);
            break;
        case FD_CONNECT:
            OnConnect(error);
            break;
        case FD_CLOSE:
            OnClose(error);
            break;
        default:
            break;
    }
}

void CAsyncSocketEx::DeliverMasked(long event, int32_t error) {
    // With layers the system side is created for all events, so this is where those the
    // application did not select are dropped.
    if (eventMask_ & event) Deliver(event, error);
}

bool CAsyncSocketEx::NeedHandle() const {
    if (handle_ != INVALID_SOCKET) return true;
    WSASetLastError(WSAENOTSOCK);
    return false;
}

// Compares addresses only, so a pointer to a layer that no longer exists may be asked about.
bool CAsyncSocketEx::HasLayer(const CAsyncSocketExLayer* layer) const {
    for (const CAsyncSocketExLayer* l = firstLayer_; l; l = l->next_)
        if (l == layer) return true;
    return false;
}

void CAsyncSocketEx::EndLookup() {
    if (lookup_) {
        // Waits while the helper thread is posting its result; a result posted just before the
        // cancel is refused later, as lookupHandle_ no longer matches. The guard's scope ends
        // before the reset below, which may free the lookup and its mutex.
        std::lock_guard<std::mutex> lock(lookup_->mutex);
        lookup_->cancelled = true;
    }
    lookup_.reset();
    lookupHandle_ = 0;
}

bool CAsyncSocketEx::Create(uint16_t port, int type, long eventMask, const char* address) {
    if (handle_ != INVALID_SOCKET) {
        WSASetLastError(WSAEALREADY);
        return false;
    }
    if (!Join()) return false;
    eventMask_ = eventMask;
    if (firstLayer_) return firstLayer_->Create(port, type, eventMask, address);
    return SystemCreate(port, type, address, false);
}

bool CAsyncSocketEx::SystemCreate(uint16_t port, int type, const char* address, bool allEvents) {
    handle_ = socket(AF_INET, type | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (handle_ == INVALID_SOCKET) {
        SetErrnoError();
        return false;
    }
    if (!TakeSlot()) {
        Close();
        WSASetLastError(WSAENOBUFS);
        return false;
    }
    SystemSelect(allEvents ? FD_ALL_EVENTS : eventMask_);
    in_addr bindAddress{};
    bindAddress.s_addr = htonl(INADDR_ANY);
    if (address && !ParseDotted(address, &bindAddress)) {
        Close();
        WSASetLastError(WSAEINVAL);
        return false;
    }
    // Any port on any address is what the system gives an unbound socket at
    // its connect or listen; binding it here would only pin a port early.
    if (port == 0 && !address) return true;
    const sockaddr_in local = Ipv4(bindAddress.s_addr, port);
    if (bind(handle_, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        const int32_t error = WsaErrorFromErrno(errno);
        Close();
        WSASetLastError(error);
        return false;
    }
    return true;
}

void CAsyncSocketEx::SystemSelect(long mask) {
    if (handle_ != INVALID_SOCKET) SocketWatcher::Instance().Select(handle_, mask);
}

// The mask is stored even when there is no handle and the result is false. With layers the
// watcher's selection stays as it is, and DeliverMasked applies the new mask.
bool CAsyncSocketEx::SelectEvents(long eventMask) {
    eventMask_ = eventMask;
    if (!NeedHandle()) return false;
    if (!firstLayer_) SystemSelect(eventMask);
    return true;
}

// Without layers, a dotted address connects at once, while a name is resolved on a helper thread
// and OnLookupDone makes the connection. The name path returns true with WSAEWOULDBLOCK set,
// whereas a connect in progress returns false with the same error. The socket must have been
// created first, and one lookup can run at a time.
bool CAsyncSocketEx::Connect(const char* host, uint16_t port) {
    if (firstLayer_) return firstLayer_->Connect(host, port);
    if (!host) {
        WSASetLastError(WSAEINVAL);
        return false;
    }
    in_addr a{};
    if (ParseDotted(host, &a)) {
        const sockaddr_in target = Ipv4(a.s_addr, port);
        return Connect(reinterpret_cast<const sockaddr*>(&target), sizeof target);
    }
    if (handle_ == INVALID_SOCKET || !window_) {
        WSASetLastError(WSAENOTSOCK);
        return false;
    }
    if (lookup_) {
        WSASetLastError(WSAEALREADY);
        return false;
    }
    auto lookup = std::make_shared<HostLookup>();
    lookup->dispatcher = window_->Dispatcher();
    lookup->window = window_;
    lookup->handle = nextLookup++;
    lookup->host = host;
    lookup->resolver = CurrentHostResolver();
    try {
        std::thread([lookup] {
            uint32_t address = 0;
            // Resolved without the lock, so EndLookup need not wait for a slow lookup. Cancelling
            // does not stop the thread; the shared lookup stays alive until it ends.
            const int32_t error = lookup->resolver->Resolve(lookup->host, &address);
            std::lock_guard<std::mutex> lock(lookup->mutex);
            if (lookup->cancelled) return;
            lookup->dispatcher->Post([window = lookup->window, handle = lookup->handle, error, address] {
                if (auto w = window.lock()) w->OnLookupDone(handle, error, address);
            });
        }).detach();
    } catch (const std::system_error&) {
        WSASetLastError(WSAENOBUFS);
        return false;
    }
    // Recorded only after the thread has started, so a failed start leaves no lookup behind that
    // would refuse the next Connect.
    lookup_ = std::move(lookup);
    lookupHandle_ = lookup_->handle;
    lookupPort_ = port;
    WSASetLastError(WSAEWOULDBLOCK);
    return true;
}

bool CAsyncSocketEx::Connect(const sockaddr* address, socklen_t length) {
    if (firstLayer_) return firstLayer_->Connect(address, length);
    return SystemConnect(address, length);
}

bool CAsyncSocketEx::SystemConnect(const sockaddr* address, socklen_t length) {
    if (!NeedHandle()) return false;
    if (connect(handle_, address, length) == 0) {
        SocketWatcher::Instance().Connecting(handle_);
        return true;
    }
    const int error = errno;
    if (error == EINPROGRESS) SocketWatcher::Instance().Connecting(handle_);
    WSASetLastError(WsaErrorFromErrno(error));
    return false;
}

int CAsyncSocketEx::Receive(void* buffer, int size, int flags) {
    if (firstLayer_) return firstLayer_->Receive(buffer, size, flags);
    return SystemReceive(buffer, size, flags);
}

// A negative size reads as 0. The watcher is armed after failures too, and the error is converted
// before that call can change errno.
int CAsyncSocketEx::SystemReceive(void* buffer, int size, int flags) {
    if (!NeedHandle()) return SOCKET_ERROR;
    const ssize_t n = recv(handle_, buffer, static_cast<size_t>(size < 0 ? 0 : size), flags);
    if (n < 0) SetErrnoError();
    // As a read re-enables the read notification.
    SocketWatcher::Instance().ArmRead(handle_);
    return n < 0 ? SOCKET_ERROR : static_cast<int>(n);
}

int CAsyncSocketEx::Send(const void* data, int count, int flags) {
    if (firstLayer_) return firstLayer_->Send(data, count, flags);
    return SystemSend(data, count, flags);
}

// May send fewer bytes than asked, and the caller must send the rest. The write notification is
// armed only when the system can take nothing for now, as with a full send buffer. MSG_NOSIGNAL
// turns a lost connection into an error instead of a SIGPIPE, which by default ends the process.
int CAsyncSocketEx::SystemSend(const void* data, int count, int flags) {
    if (!NeedHandle()) return SOCKET_ERROR;
    const ssize_t n = send(handle_, data, static_cast<size_t>(count < 0 ? 0 : count), flags | MSG_NOSIGNAL);
    if (n >= 0) return static_cast<int>(n);
    const int error = errno;
    if (error == EAGAIN || error == EWOULDBLOCK) SocketWatcher::Instance().ArmWrite(handle_);
    WSASetLastError(WsaErrorFromErrno(error));
    return SOCKET_ERROR;
}

bool CAsyncSocketEx::ShutDown(int how) {
    if (firstLayer_) return firstLayer_->ShutDown(how);
    return SystemShutDown(how);
}

bool CAsyncSocketEx::SystemShutDown(int how) {
    if (!NeedHandle()) return false;
    if (!Succeeded(shutdown(handle_, how))) return false;
    SocketWatcher::Instance().ShutDown(handle_, how);
    return true;
}

bool CAsyncSocketEx::Listen(int backlog) {
    if (firstLayer_) return firstLayer_->Listen(backlog);
    return SystemListen(backlog);
}

bool CAsyncSocketEx::SystemListen(int backlog) {
    if (!NeedHandle()) return false;
    if (!Succeeded(listen(handle_, backlog))) return false;
    SocketWatcher::Instance().Listening(handle_);
    return true;
}

bool CAsyncSocketEx::Accept(CAsyncSocketEx& newSocket, sockaddr* address, socklen_t* length) {
    if (firstLayer_) return firstLayer_->Accept(newSocket, address, length);
    return SystemAccept(newSocket, address, length);
}

bool CAsyncSocketEx::SystemAccept(CAsyncSocketEx& newSocket, sockaddr* address, socklen_t* length) {
    if (!NeedHandle()) return false;
    if (newSocket.handle_ != INVALID_SOCKET) {
        WSASetLastError(WSAEINVAL);
        return false;
    }
    // On Linux an accepted descriptor does not inherit these flags from the listening one, so they
    // are requested here.
    const SOCKET accepted = accept4(handle_, address, length, SOCK_NONBLOCK | SOCK_CLOEXEC);
    // Kept before ArmAccept can change errno; the accept notification is armed again after
    // failures as well.
    const int error = errno;
    SocketWatcher::Instance().ArmAccept(handle_);
    if (accepted < 0) {
        WSASetLastError(WsaErrorFromErrno(error));
        return false;
    }
    if (!newSocket.dispatcher_) newSocket.dispatcher_ = dispatcher_;
    if (!newSocket.Join()) {
        close(accepted);
        return false;
    }
    // Set before TakeSlot, which registers this descriptor with the watcher; if that fails it is
    // cleared again so newSocket does not keep a closed one.
    newSocket.handle_ = accepted;
    if (!newSocket.TakeSlot()) {
        newSocket.handle_ = INVALID_SOCKET;
        close(accepted);
        return false;
    }
    return true;
}

// Takes ownership only on success: on failure the descriptor is not closed and stays the caller's,
// though it may already have been made non-blocking. Handle 0 is refused like INVALID_SOCKET.
bool CAsyncSocketEx::Attach(SOCKET handle, long eventMask) {
    if (handle == INVALID_SOCKET || handle == 0) {
        WSASetLastError(WSAENOTSOCK);
        return false;
    }
    if (handle_ != INVALID_SOCKET) {
        WSASetLastError(WSAEALREADY);
        return false;
    }
    if (!Join()) return false;
    if (!SetNonBlocking(handle)) {
        SetErrnoError();
        return false;
    }
    handle_ = handle;
    if (!TakeSlot()) {
        handle_ = INVALID_SOCKET;
        return false;
    }
    return SelectEvents(eventMask);
}

// Hands the descriptor to the caller without closing it; it stays non-blocking, and the layers
// remain linked.
SOCKET CAsyncSocketEx::Detach() {
    const SOCKET handle = handle_;
    if (handle == INVALID_SOCKET) return INVALID_SOCKET;
    LeaveSlot();
    handle_ = INVALID_SOCKET;
    return handle;
}

// Can be called repeatedly, and the socket can be created again afterwards. Layers are closed
// while still linked and with the descriptor open, then unlinked but not deleted, so they must be
// added again before the next Create.
void CAsyncSocketEx::Close() {
    if (firstLayer_) firstLayer_->Close();
    if (handle_ != INVALID_SOCKET) {
        const SOCKET handle = handle_;
        LeaveSlot();  // before the descriptor may be given out again
        close(handle);
        handle_ = INVALID_SOCKET;
    }
    firstLayer_ = nullptr;
    lastLayer_ = nullptr;
    EndLookup();
}

// A new layer goes to the end nearest the system: after adding A and then B, calls run A, B,
// system and events run B, A, socket. The links live in the layer itself, so it can serve one
// socket at a time, and the chain can only grow while there is no descriptor.
bool CAsyncSocketEx::AddLayer(CAsyncSocketExLayer* layer) {
    if (!layer || handle_ != INVALID_SOCKET) {
        WSASetLastError(WSAEINVAL);
        return false;
    }
    layer->owner_ = this;
    layer->next_ = nullptr;
    layer->prev_ = lastLayer_;
    if (lastLayer_)
        lastLayer_->next_ = layer;
    else
        firstLayer_ = layer;
    lastLayer_ = layer;
    return true;
}

// With layers the event goes straight to the socket through its mask. Without them it takes the
// path of a real socket message, so a posted FD_READ is dropped if nothing is readable.
bool CAsyncSocketEx::PostEvent(long event) {
    if (handle_ == INVALID_SOCKET || !window_ || slot_ < 0) {
        WSASetLastError(WSAENOTSOCK);
        return false;
    }
    event %= 0xFFFF;
    const uint64_t generation = window_->Generation(slot_);
    if (firstLayer_)
        window_->PostLayerEvent(slot_, generation, this, nullptr, event, 0);
    else
        window_->PostSocketMessage(slot_, generation, handle_, event, 0);
    return true;
}

bool CAsyncSocketEx::GetPeerName(std::string& address, uint16_t& port) {
    if (firstLayer_) return firstLayer_->GetPeerName(address, port);
    return TextName(getpeername, handle_, address, port);
}

bool CAsyncSocketEx::GetPeerName(sockaddr* address, socklen_t* length) {
    if (firstLayer_) return firstLayer_->GetPeerName(address, length);
    return Succeeded(getpeername(handle_, address, length));
}

// The local name, like the options and ioctl calls below, is taken directly from the descriptor,
// past the layers.
bool CAsyncSocketEx::GetSockName(std::string& address, uint16_t& port) {
    return TextName(getsockname, handle_, address, port);
}

bool CAsyncSocketEx::GetSockName(sockaddr* address, socklen_t* length) {
    return Succeeded(getsockname(handle_, address, length));
}

bool CAsyncSocketEx::GetSockOpt(int level, int name, void* value, socklen_t* length) {
    return Succeeded(getsockopt(handle_, level, name, value, length));
}

bool CAsyncSocketEx::SetSockOpt(int level, int name, const void* value, socklen_t length) {
    return Succeeded(setsockopt(handle_, level, name, value, length));
}

bool CAsyncSocketEx::IoControl(unsigned long command, int* argument) {
    return Succeeded(ioctl(handle_, command, argument));
}

}  // namespace zem
