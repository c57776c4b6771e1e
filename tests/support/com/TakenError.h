// The thread's error information as a test reads it: taken (and so cleared) in one call.
#pragma once

#include "com/OleAuto.h"

#include <string>

namespace tevok::test {

struct TakenError {
    bool raised = false;
    GUID iid{};
    std::string source;
    std::string description;
};

inline TakenError TakeError()
{
    TakenError taken;
    IErrorInfo* info = nullptr;
    if (GetErrorInfo(0, &info) != S_OK || !info)
        return taken;
    taken.raised = true;
    info->GetGUID(&taken.iid);
    BSTR text = nullptr;
    info->GetSource(&text);
    taken.source = com::BstrToUtf8(text);
    SysFreeString(text);
    text = nullptr;
    info->GetDescription(&text);
    taken.description = com::BstrToUtf8(text);
    SysFreeString(text);
    info->Release();
    return taken;
}

} // namespace tevok::test
