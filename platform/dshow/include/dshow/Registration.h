// Registration: filters with the filter mapper (what a filter module's DllRegisterServer writes),
// video-input devices with the system device enumerator (what the kernel-host binding lists), and
// the layer's own classes (graph, builder, enumerator, mapper, Smart Tee), which every process
// that loads the layer can create by class id without a registry entry.
#pragma once

#include "dshow/DShowInterfaces.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

using AMOVIESETUP_MEDIATYPE = REGPINTYPES;
using AMOVIESETUP_PIN = REGFILTERPINS;

struct AMOVIESETUP_FILTER {
    const CLSID* clsID;
    LPCWSTR strName;
    DWORD dwMerit;
    UINT nPins;
    const AMOVIESETUP_PIN* lpPin;
};

namespace dshow {

// Registers (or, with `reg` false, unregisters) the filters with the filter mapper in the legacy
// filter category, format version 1, under their merits.
DSHOW_EXPORT HRESULT RegisterFilters(const AMOVIESETUP_FILTER* filters, int count, bool reg);

// A video-input device as the system device enumerator lists it.
struct VideoInputDevice {
    std::string friendlyName; // property "FriendlyName"
    std::string productId; // property "ProductID"
    std::map<std::string, std::string> extraProperties; // further text properties of its bag
    // Makes the device's capture filter; asked for the interface the moniker's binding names.
    std::function<HRESULT(REFIID riid, void** ppv)> create;
};

// Adds a device at the end of the video-input category; the cookie removes it again. Devices
// keep their order of registration.
DSHOW_EXPORT DWORD RegisterVideoInputDevice(VideoInputDevice device);
DSHOW_EXPORT void UnregisterVideoInputDevice(DWORD cookie);

// A source of devices asked at every enumeration of the category; its devices follow the
// individually registered ones, providers in their order of registration.
using VideoInputProvider = std::function<std::vector<VideoInputDevice>()>;
DSHOW_EXPORT DWORD RegisterVideoInputProvider(VideoInputProvider provider);
DSHOW_EXPORT void UnregisterVideoInputProvider(DWORD cookie);

// Registers the layer's classes in the process (idempotent; also done when the layer loads).
DSHOW_EXPORT HRESULT RegisterSystemClasses();

// The layer's objects, made directly (each with count 1).
DSHOW_EXPORT HRESULT CreateFilterGraph(REFIID riid, void** ppv);
DSHOW_EXPORT HRESULT CreateCaptureGraphBuilder(REFIID riid, void** ppv);
DSHOW_EXPORT HRESULT CreateSystemDeviceEnum(REFIID riid, void** ppv);
DSHOW_EXPORT HRESULT CreateFilterMapper(REFIID riid, void** ppv);
DSHOW_EXPORT HRESULT CreateSmartTee(REFIID riid, void** ppv);
DSHOW_EXPORT HRESULT CreateSystemClock(REFIID riid, void** ppv);

// A class the layer offers by class id beside its own (dshowdev's renderer, mux and writer
// register themselves here from the sources listed in Devices.cmake).
using SystemClassCreator = HRESULT (*)(REFIID riid, void** ppv);
DSHOW_EXPORT HRESULT AddSystemClass(REFCLSID clsid, SystemClassCreator create);

} // namespace dshow
