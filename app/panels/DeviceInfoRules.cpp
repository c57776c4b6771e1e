/*
 * Reads the state and versions of the microscope and the camera and turns them into rows of four
 * texts. ReadDeviceInfo does all the device access and fills a plain structure;
 * BuildDeviceInfoRows works from that structure alone and needs no device. The two connection
 * flags decide whether the details of a device are read and whether they are listed.
 */
#include "DeviceInfoRules.h"

#include "CameraControl.h"
#include "MicroscopeControl.h"

#include "com/AtlWrappers.h"
#include "tevokcam/TevokCam.h"
#include "com/OleAuto.h"

namespace {

const char* ConnectedText(bool connected) { return connected ? "Connected" : "Not connected"; }
const char* OpenText(bool open) { return open ? "Open" : "Close"; }

// A text that was read but is empty counts as missing too, so its row is dropped.
bool Present(const std::optional<std::string>& text) { return text && !text->empty(); }

// The text of a call that hands out a string; absent when the call failed.
template <class Call> std::optional<std::string> ReadText(Call&& call)
{
    // Starts as null because SysFreeString accepts null, which lets one call below serve both
    // success and failure.
    BSTR value = nullptr;
    const HRESULT hr = call(&value);
    std::optional<std::string> text;
    // A null BSTR stands for an empty string, so a successful call gives a present but empty text
    // and only a failed one gives nullopt.
    if (SUCCEEDED(hr))
        text = value ? com::BstrToUtf8(value) : std::string();
    SysFreeString(value);
    return text;
}

} // namespace

// Empty device and group cells mean that the row belongs to the last ones named above it.
std::vector<DeviceInfoRow> BuildDeviceInfoRows(const DeviceInfoReadings& r)
{
    std::vector<DeviceInfoRow> rows;
    const DeviceInfoRow empty{};
    rows.push_back({"Microscope", "Status", "Main Controller", ConnectedText(r.microscopeConnected)});
    if (r.microscopeConnected) {
        rows.push_back({"", "", "Ergo Controller", ConnectedText(r.ergoMounted)});
        // The fiber unit counts as connected when its version call succeeded, even with an empty
        // text; the version row further down needs a non-empty one.
        rows.push_back({"", "", "Fiber Illuminations", ConnectedText(r.fiberVersion.has_value())});
        rows.push_back({"", "", "Chamber", r.fourCompartmentChamber ? "OV-QX-MC MOT" : "Normal"});
        rows.push_back(empty);
        rows.push_back({"", "", "Chamber Cover", OpenText(r.chamberCoverOpen)});
        rows.push_back({"", "", "Filter Cover", OpenText(r.filterCoverOpen)});
        rows.push_back(empty);
        if (Present(r.mainVersion))
            rows.push_back({"", "Version", "Main Controller", *r.mainVersion});
        if (Present(r.temperatureVersion))
            rows.push_back({"", "", "Temperature Controller", *r.temperatureVersion});
        if (Present(r.fiberVersion))
            rows.push_back({"", "", "Fiber Illuminations", *r.fiberVersion});
        rows.push_back(empty);
        // The error text stands in the item column and leaves the value column empty.
        rows.push_back({"", "Error", r.errorText, ""});
    }
    rows.push_back(empty);
    rows.push_back(empty);
    rows.push_back({"Camera", "Status", "Main Controller", ConnectedText(r.cameraConnected)});
    if (r.cameraConnected) {
        if (Present(r.controllerName))
            rows.push_back({"", "", "Controller", *r.controllerName});
        if (Present(r.cameraName))
            rows.push_back({"", "", "Camera Head", *r.cameraName});
        rows.push_back(empty);
        if (Present(r.cameraVersion))
            rows.push_back({"", "Version", "Main Controller", *r.cameraVersion});
    }
    return rows;
}

DeviceInfoReadings ReadDeviceInfo(MicroscopeControl* microscope, CameraControl* camera)
{
    DeviceInfoReadings r;
    // The wrapper, its flag and its interface pointer must all be there; the calls below use the
    // pointer without another check.
    r.microscopeConnected = microscope && microscope->m_bConnected && microscope->m_pMicroscope;
    if (r.microscopeConnected) {
        IOrlan2s* stand = microscope->m_pMicroscope;
        r.mainVersion = ReadText([&](BSTR* out) { return stand->ReadVersion(TevokMicController, out); });
        CComPtr<IErgoController> ergo;
        if (SUCCEEDED(stand->get_ErgoController(&ergo)) && ergo) {
            LONG mounted = 0;
            // A failed call or a value other than 1 leaves the controller listed as not connected.
            r.ergoMounted = SUCCEEDED(ergo->get__IsMounted(&mounted)) && mounted == 1;
        }
        r.temperatureVersion = ReadText([&](BSTR* out) { return stand->ReadVersion(2, out); });
        r.fiberVersion = ReadText([&](BSTR* out) { return stand->ReadVersion(1, out); });
        r.fourCompartmentChamber = microscope->IsDishTypeFourReam() != FALSE;
        r.chamberCoverOpen = microscope->IsChamberCoverOpened() != 0;
        r.filterCoverOpen = microscope->IsFilterCoverOpened() != 0;
        r.errorText = microscope->GetErrorInfoText();
    }
    r.cameraConnected = camera && camera->m_bConnected && camera->m_pCamera;
    if (r.cameraConnected) {
        // Borrowed from the wrapper for the calls below; no reference is taken or released here.
        IC1Camera* head = camera->m_pCamera;
        r.controllerName = ReadText([&](BSTR* out) { return head->get_ControllerName(out); });
        r.cameraName = ReadText([&](BSTR* out) { return head->get_CameraName(out); });
        r.cameraVersion = ReadText([&](BSTR* out) { return head->get_Version(out); });
    }
    return r;
}
