// A recording stand-in for the main window's services: every call is recorded by name with its
// arguments, and answers come from a table the test fills.
#pragma once

#include "AcquisitionServices.h"

#include <map>
#include <string>
#include <vector>

class RecordingServices : public AcquisitionServices {
public:
    struct Call {
        std::string name;
        std::vector<long long> args;
        bool operator==(const Call&) const = default;
    };

    // Answers by call name ("GetMode", "GetSelectedPointIndex", "GetCurrentWell", ...); 0 when unset.
    std::map<std::string, long long> answers;
    CExperimentDoc* inProcess = nullptr;
    CExperimentDoc* acquired = nullptr;
    CExperimentDoc* live = nullptr;
    CStatusMessageDlg* status = nullptr;
    CImageViewerDlg* viewer = nullptr;
    TransformParam* transform = nullptr;

    // Mutable: the const queries are recorded too.
    mutable std::vector<Call> calls;
    // The calls of one name, in order.
    std::vector<Call> CallsOf(const std::string& name) const;
    // The main-window messages the viewer sent, as (message, wParam, lParam).
    std::vector<Call> Messages() const { return CallsOf("SendMainMessage"); }
    void Clear() { calls.clear(); }

    int GetMode() const override;
    CExperimentDoc* GetInProcessDocument() override;
    CExperimentDoc* GetAcquiredDocument() override;
    CExperimentDoc* GetLiveDocument() override;
    CStatusMessageDlg* GetStatusWindow() override;
    CImageViewerDlg* GetImageViewer() override;
    LRESULT SendMainMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    int GetSelectedPointIndex() override;
    void LimitDisplayedPoints() override;
    void ShowFocusGraph(int kind, int pointNumber, int objective) override;
    void AddCapturedImage(int width, int height, const std::uint16_t* pixels, std::size_t bytes) override;
    TransformParam* GetCurrentTransformParam(int table, int index) override;
    int GetCurrentWell() override;
    BOOL IsLiveObservation() override;
    BOOL IsOpenInProcessView(const std::string& path) override;
    BOOL IsOpenInAcquiredView(const std::string& path) override;
    void MoveToDishPosition(int well, int x, int y, int z, int flags) override;
    void ChangeMode(int mode) override;
    BOOL AppendColorBar(const CxImage& image, CxImage* out, COLORREF background) override;
    int GetChannelIndexValue(const CObCondition* ph, const CObCondition* fl1, const CObCondition* fl2,
                             int plane) override;

private:
    long long Answer(const std::string& name) const;
    void Record(std::string name, std::vector<long long> args = {}) const;
};
