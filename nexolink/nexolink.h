// Nexolink: the receiver and sender controls that carry calls and data
// between processes that join a named group. Hosts create the controls by
// class id (see nexolink/create_control.h) and talk to them only through the
// interfaces below, so they need not link the module.
#pragma once

#include <cstdint>
#include <string>

namespace vexo {
class IUiDispatcher;
}

namespace nexolink {

using HResult = int32_t;

constexpr HResult kS_OK = 0;
constexpr HResult kS_FALSE = 1;
constexpr HResult kE_FAIL = static_cast<HResult>(0x80004005);
constexpr HResult kE_POINTER = static_cast<HResult>(0x80004003);
constexpr HResult kE_ACCESSDENIED = static_cast<HResult>(0x80070005);  // module not trusted
constexpr HResult kSELFREG_E_TYPELIB = static_cast<HResult>(0x80040200);
constexpr HResult kSELFREG_E_CLASS = static_cast<HResult>(0x80040201);
constexpr HResult kCLASS_E_CLASSNOTAVAILABLE = static_cast<HResult>(0x80040111);
constexpr HResult kREGDB_E_CLASSNOTREG = static_cast<HResult>(0x80040154);
constexpr HResult kE_MOD_NOT_FOUND = static_cast<HResult>(0x8007007E);   // library missing
constexpr HResult kE_PROC_NOT_FOUND = static_cast<HResult>(0x8007007F);  // factory missing

// Type library and classes.
inline constexpr char kLibraryId[] = "{FAF603B3-092E-491A-BD10-62F97528718F}";
inline constexpr char kLibraryHelpText[] = "Nexolink ActiveX Control module";
inline constexpr char kReceiverDispatchId[] = "{6AECEC14-B477-4BFB-91F5-77504BF6E4AF}";
inline constexpr char kReceiverEventsId[] = "{F74A1554-70FE-4DF4-A4A1-6A1A2EED1BFF}";
inline constexpr char kSenderDispatchId[] = "{DD786B6F-969C-479E-9F31-501FE78D6D3B}";
inline constexpr char kSenderEventsId[] = "{B459509A-2878-4AC8-981D-CA121E8F9074}";
inline constexpr char kReceiverClassId[] = "{7648BFCA-D346-4FAA-A9F9-4BB251630488}";
inline constexpr char kReceiverPageClassId[] = "{D936291D-06E0-445E-8331-B05641973456}";
inline constexpr char kSenderClassId[] = "{4FDA0D3C-427C-44E5-AFF4-D2C577165AE8}";
inline constexpr char kSenderPageClassId[] = "{9494FA6E-75CC-45F4-8275-1D89A802C411}";
inline constexpr char kReceiverProgId[] = "NEXOLINK.IPCReceiverCtrl.1";
inline constexpr char kSenderProgId[] = "NEXOLINK.IPCSenderCtrl.1";
inline constexpr uint32_t kMiscStatus = 0x20591;

// Settings-store home of the class entries (HKEY_CLASSES_ROOT of the module).
inline constexpr char kClassesRoot[] = "SOFTWARE\\Classes";

// Largest block SendData carries.
constexpr int32_t kMaxDataSize = 32767;

class IIPCReceiver;
class IIPCSender;

// Common part of both controls.
class INexolinkControl {
public:
    virtual ~INexolinkControl() = default;
    virtual const char* ClassId() const = 0;
    virtual IIPCReceiver* AsReceiver() { return nullptr; }
    virtual IIPCSender* AsSender() { return nullptr; }

    // The controls' endpoints are served on the host's UI thread. A host either
    // attaches its dispatcher (the module then posts a service call whenever
    // something waits for this process's endpoints) or watches ServiceHandle()
    // (readable when something waits) and calls ServeMessages(). One
    // dispatcher serves all controls of the process; it is dropped when the
    // last control goes away.
    virtual void SetDispatcher(vexo::IUiDispatcher* dispatcher) = 0;
    virtual int ServiceHandle() const = 0;
    virtual void ServeMessages() = 0;
};

class IIPCReceiverEvents {
public:
    virtual ~IIPCReceiverEvents() = default;
    // A call for the receiver's group arrived (after the reply went out).
    virtual void OnReceiveCall() {}
    // A data block arrived: pData is the control's copy, valid until the next block.
    virtual void OnReceiveData(const void* pData, int16_t DataSize) {}
};

class IIPCSenderEvents {
public:
    virtual ~IIPCSenderEvents() = default;
    // A receiver answered a call; it is now the target of SendData.
    virtual void onReceiverReply() {}
    // Some receiver went away; the sender has forgotten its receiver.
    virtual void OnReceiverDestroyed() {}
};

class IIPCReceiver : public INexolinkControl {
public:
    virtual std::string GetGroupName() const = 0;
    // kE_FAIL when the group cannot be joined (no endpoint, no group mark):
    // no call will reach this receiver.
    virtual HResult SetGroupName(const std::string& name) = 0;
    // True once GroupName was written (the control's modified flag).
    virtual bool IsModified() const = 0;
    // Connects the host's event sink (null disconnects).
    virtual void Advise(IIPCReceiverEvents* sink) = 0;
};

class IIPCSender : public INexolinkControl {
public:
    // kE_FAIL when the sender has no endpoint and so cannot call.
    virtual HResult CallGroup(const std::string& name) = 0;
    // Hands DataSize bytes at pData to the receiver that answered last;
    // returns after its OnReceiveData handler ran. Sizes below 0 send nothing.
    virtual void SendData(const void* pData, int16_t DataSize) = 0;
    virtual void Advise(IIPCSenderEvents* sink) = 0;
};

class IClassFactory {
public:
    virtual ~IClassFactory() = default;
    // A new control owned by the caller (delete it to destroy the control).
    virtual HResult CreateInstance(INexolinkControl** control) = 0;
};

}  // namespace nexolink

// Module entry points, looked up by name after dlopen.
extern "C" {
nexolink::HResult DllRegisterServer();
nexolink::HResult DllUnregisterServer();
nexolink::HResult DllGetClassObject(const char* classId, nexolink::IClassFactory** factory);
nexolink::HResult DllCanUnloadNow();
}

using NexolinkGetClassObjectFn = nexolink::HResult (*)(const char*, nexolink::IClassFactory**);
