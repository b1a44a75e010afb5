// Non-blocking TCP/IP sockets whose network events arrive as calls of
// virtual handlers on the UI thread of the dispatcher they were created
// with. The sockets of one dispatcher share one helper window: a slot per
// socket, and every notification names slot, descriptor and the slot's
// generation, so that one queued for a closed socket (whose descriptor the
// system may already have given to another) reaches no handler. A list of
// per-dispatcher entries, guarded by the process-wide socket helper lock,
// counts the users of each helper window.
//
// A chain of layers may sit between the socket and the system: calls go down
// the chain, notifications come up through it.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "zem/devices/comm/socket_errors.h"

namespace vexo {
class IUiDispatcher;
}

namespace zem {

class CAsyncSocketEx;
class CAsyncSocketExLayer;
struct HostLookup;

// The process-wide lock around changes of the per-dispatcher helper list.
std::mutex& SocketHelperLock();

// Layer states.
enum : int32_t {
    LAYER_STATE_NONE = 0,
    LAYER_STATE_CREATED = 1,
    LAYER_STATE_CONNECTING = 2,
    LAYER_STATE_LISTENING = 3,
    LAYER_STATE_CONNECTED = 4,
    LAYER_STATE_CLOSED = 5,
    LAYER_STATE_ABORTED = 6,
};
// Types of OnLayerCallback.
constexpr int LAYERCALLBACK_STATECHANGE = 0;
constexpr int LAYERCALLBACK_LAYERSPECIFIC = 1;

class CAsyncSocketExHelperWindow : public std::enable_shared_from_this<CAsyncSocketExHelperWindow> {
public:
    static constexpr int kInitialSlots = 512;
    static constexpr int kSlotGrowth = 512;

    explicit CAsyncSocketExHelperWindow(vexo::IUiDispatcher* dispatcher);
    CAsyncSocketExHelperWindow(const CAsyncSocketExHelperWindow&) = delete;
    CAsyncSocketExHelperWindow& operator=(const CAsyncSocketExHelperWindow&) = delete;

    vexo::IUiDispatcher* Dispatcher() const { return dispatcher_; }
    int Capacity() const;
    int SocketCount() const;
    uint64_t Generation(int slot) const;

    // Gives the socket a slot (nothing when it has one); false when none is
    // free. The slot operations are serialised: sockets of one dispatcher
    // are created on the device links' worker threads while the UI thread
    // looks slots up.
    bool AddSocket(CAsyncSocketEx* socket, int& slot);
    void RemoveSocket(CAsyncSocketEx* socket, int& slot);

    // Queue a notification on the dispatcher (any thread).
    void PostSocketMessage(int slot, uint64_t generation, SOCKET handle, long event, int32_t error);
    void PostLayerEvent(int slot, uint64_t generation, CAsyncSocketEx* socket, CAsyncSocketExLayer* layer,
                        long event, int32_t error);

    // What the window procedure did with each message (UI thread).
    void OnSocketMessage(int slot, uint64_t generation, SOCKET handle, long event, int32_t error);
    void OnLookupDone(uint64_t lookup, int32_t error, uint32_t address);
    void OnPostedEvent(int slot, uint64_t generation, CAsyncSocketEx* socket, CAsyncSocketExLayer* layer,
                       long event, int32_t error);

private:
    CAsyncSocketEx* SocketOf(int slot, uint64_t generation) const;
    // The socket whose host-name lookup this is; null when none.
    CAsyncSocketEx* SocketOfLookup(uint64_t lookup) const;

    vexo::IUiDispatcher* dispatcher_;
    mutable std::mutex slotsMutex_;  // slots_, generations_, next_, count_
    std::vector<CAsyncSocketEx*> slots_;
    std::vector<uint64_t> generations_;
    int next_ = 0;
    int count_ = 0;
};

class CAsyncSocketExLayer {
    friend class CAsyncSocketEx;
    friend class CAsyncSocketExHelperWindow;

public:
    CAsyncSocketExLayer() = default;
    virtual ~CAsyncSocketExLayer() = default;
    CAsyncSocketExLayer(const CAsyncSocketExLayer&) = delete;
    CAsyncSocketExLayer& operator=(const CAsyncSocketExLayer&) = delete;

    int32_t GetLayerState() const { return state_; }
    CAsyncSocketEx* Owner() const { return owner_; }

    // Notifications coming up; by default passed to the previous layer, or
    // from the first layer to the owner's handler when its mask has the bit.
    virtual void OnAccept(int32_t error);
    virtual void OnClose(int32_t error);
    virtual void OnConnect(int32_t error);
    virtual void OnReceive(int32_t error);
    virtual void OnSend(int32_t error);

    // Calls going down; the last layer calls the system.
    virtual bool Accept(CAsyncSocketEx& newSocket, sockaddr* address, socklen_t* length);
    virtual void Close();
    virtual bool Connect(const sockaddr* address, socklen_t length);
    virtual bool Connect(const char* host, uint16_t port);
    virtual bool Create(uint16_t port, int type, long eventMask, const char* address);
    virtual bool GetPeerName(std::string& address, uint16_t& port);
    virtual bool GetPeerName(sockaddr* address, socklen_t* length);
    virtual bool Listen(int backlog);
    virtual int Receive(void* buffer, int size, int flags);
    virtual int Send(const void* data, int count, int flags);
    virtual bool ShutDown(int how);

protected:
    // Every change calls the owner's OnLayerCallback (the socket error kept).
    void SetLayerState(int32_t state);
    // Raises an event of this layer (to itself, or with passThrough to the
    // previous layer) through the owner's helper window.
    bool TriggerEvent(long event, int32_t error, bool passThrough = false);

private:
    // An event arriving at this layer: the state rules, then its handler.
    void CallEvent(long event, int32_t error);
    void PassUp(long event, int32_t error);
    // The checks of Send, Receive and ShutDown.
    bool Usable();

    CAsyncSocketEx* owner_ = nullptr;
    int32_t state_ = LAYER_STATE_NONE;
    int32_t pendingError_ = 0;
    CAsyncSocketExLayer* next_ = nullptr;  // towards the system
    CAsyncSocketExLayer* prev_ = nullptr;  // towards the application
};

class CAsyncSocketEx {
    friend class CAsyncSocketExHelperWindow;
    friend class CAsyncSocketExLayer;

public:
    // Notifications arrive through the dispatcher (the UI thread's), which
    // must outlive the socket.
    explicit CAsyncSocketEx(vexo::IUiDispatcher* dispatcher = nullptr);
    virtual ~CAsyncSocketEx();
    CAsyncSocketEx(const CAsyncSocketEx&) = delete;
    CAsyncSocketEx& operator=(const CAsyncSocketEx&) = delete;

    // Only before the first Create, Attach or Accept.
    void SetDispatcher(vexo::IUiDispatcher* dispatcher);
    vexo::IUiDispatcher* Dispatcher() const { return dispatcher_; }

    bool Create(uint16_t port = 0, int type = SOCK_STREAM, long eventMask = FD_ALL_EVENTS,
                const char* address = nullptr);
    bool SelectEvents(long eventMask);
    virtual bool Accept(CAsyncSocketEx& newSocket, sockaddr* address = nullptr, socklen_t* length = nullptr);
    virtual void Close();
    virtual bool Connect(const sockaddr* address, socklen_t length);
    virtual bool Connect(const char* host, uint16_t port);
    virtual int Receive(void* buffer, int size, int flags = 0);
    virtual int Send(const void* data, int count, int flags = 0);
    bool ShutDown(int how = SD_SEND);
    bool Listen(int backlog = 5);
    bool Attach(SOCKET handle, long eventMask = FD_ALL_EVENTS);
    SOCKET Detach();

    bool GetPeerName(std::string& address, uint16_t& port);
    bool GetPeerName(sockaddr* address, socklen_t* length);
    bool GetSockName(std::string& address, uint16_t& port);
    bool GetSockName(sockaddr* address, socklen_t* length);
    bool GetSockOpt(int level, int name, void* value, socklen_t* length);
    bool SetSockOpt(int level, int name, const void* value, socklen_t length);
    bool IoControl(unsigned long command, int* argument);
    SOCKET GetHandle() const { return handle_; }
    CAsyncSocketExHelperWindow* GetHelperWindow() const { return window_.get(); }
    int Slot() const { return slot_; }
    long EventMask() const { return eventMask_; }
    bool LookupPending() const { return lookup_ != nullptr; }
    static int32_t LastSocketError() { return WSAGetLastError(); }

    // Posts an event of the program's own to this socket's handlers.
    bool PostEvent(long event);
    // Only before a socket exists; the layer stays the caller's.
    bool AddLayer(CAsyncSocketExLayer* layer);

    // Network events; nothing here.
    virtual void OnAccept(int32_t error) {}
    virtual void OnClose(int32_t error) {}
    virtual void OnConnect(int32_t error) {}
    virtual void OnReceive(int32_t error) {}
    virtual void OnSend(int32_t error) {}
    virtual bool OnLayerCallback(const CAsyncSocketExLayer* layer, int type, long param1, long param2) {
        return true;
    }

    // The number of per-dispatcher entries, and the users of one (tests).
    static size_t HelperEntryCount();
    static int32_t HelperUsers(vexo::IUiDispatcher* dispatcher);

private:
    bool Join();
    void Release();
    bool TakeSlot();
    void LeaveSlot();
    void Deliver(long event, int32_t error);        // the handler of an event
    void DeliverMasked(long event, int32_t error);  // only when the mask has the bit
    bool HasLayer(const CAsyncSocketExLayer* layer) const;
    // False, with WSAENOTSOCK, while there is no socket.
    bool NeedHandle() const;
    void EndLookup();

    // The system calls, for a socket without layers and for the last layer.
    bool SystemCreate(uint16_t port, int type, const char* address, bool allEvents);
    bool SystemConnect(const sockaddr* address, socklen_t length);
    int SystemReceive(void* buffer, int size, int flags);
    int SystemSend(const void* data, int count, int flags);
    bool SystemListen(int backlog);
    bool SystemAccept(CAsyncSocketEx& newSocket, sockaddr* address, socklen_t* length);
    bool SystemShutDown(int how);
    void SystemSelect(long mask);

    SOCKET handle_ = INVALID_SOCKET;
    int slot_ = -1;
    long eventMask_ = 0;
    std::shared_ptr<HostLookup> lookup_;
    std::atomic<uint64_t> lookupHandle_{0};  // read by the UI thread among all slots
    uint16_t lookupPort_ = 0;
    bool joined_ = false;
    std::shared_ptr<CAsyncSocketExHelperWindow> window_;
    CAsyncSocketExLayer* firstLayer_ = nullptr;
    CAsyncSocketExLayer* lastLayer_ = nullptr;
    vexo::IUiDispatcher* dispatcher_;
};

}  // namespace zem
