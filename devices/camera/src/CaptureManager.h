// The capture manager of a controller: its capture graph, stills, frame bookkeeping and the live
// stream, and the capture state the controller keeps for it.
#pragma once

#include "com/AtlWrappers.h"
#include "dshow/DShow.h"

class CC1Device;

class CDSManager {
public:
    CDSManager() = default;
    CDSManager(const CDSManager&) = delete;
    CDSManager& operator=(const CDSManager&) = delete;

    // The controller whose events the manager fires.
    void SetOwner(CC1Device* owner) { m_owner = owner; }
    CC1Device* Owner() const { return m_owner; }
    // The driver's capture filter (the device list binds it).
    void SetSourceFilter(IBaseFilter* filter) { m_sourceFilter = filter; }
    IBaseFilter* SourceFilter() const { return m_sourceFilter; }

private:
    CC1Device* m_owner = nullptr;
    CComPtr<IBaseFilter> m_sourceFilter;
};

// What the controller keeps for its stills and stream.
struct C1CaptureState { };
