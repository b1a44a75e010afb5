// A dialog of a view command whose own model has not joined yet: only its
// template and the live device it is for. The program's host has no view
// for it and answers IDCANCEL; the command goes on as after a Cancel.
#pragma once

#include "zem/app/dialog_host.h"

namespace zem {

class CHardware;

class CPendingDialog final : public CDialogModel {
public:
    CPendingDialog(int templateId, CHardware* device) : CDialogModel(templateId), device_(device) {}
    CHardware* Device() const { return device_; }

private:
    CHardware* device_;
};

}  // namespace zem
