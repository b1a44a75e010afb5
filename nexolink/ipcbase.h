// Base of the two helper endpoints (the hidden helper windows of the
// controls): one listening endpoint on the bus, owned by one control.
#pragma once

#include <memory>
#include <string>

#include "nexolink/ipcbus.h"

namespace nexolink {

class CUtilWindowBase : public EndpointHandler {
public:
    CUtilWindowBase(const CUtilWindowBase&) = delete;
    CUtilWindowBase& operator=(const CUtilWindowBase&) = delete;

    // The endpoint exists and takes requests.
    bool created() const { return created_; }
    // The endpoint's name in the bus folder ("window handle").
    const std::string& window() const { return window_; }

protected:
    CUtilWindowBase() : alive_(std::make_shared<bool>(true)) {}
    ~CUtilWindowBase() override;

    bool Create(char prefix);
    void DestroyWindow();
    // Shared flag that turns false when this object goes away; an event
    // handler may destroy its control, so code that fired one checks it.
    std::shared_ptr<bool> Alive() const { return alive_; }

    bool created_ = false;
    std::string window_;
    std::string folder_;

private:
    std::shared_ptr<bool> alive_;
};

}  // namespace nexolink
