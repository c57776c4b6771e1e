/*
 * Stores each service call in `calls` and replies from data the test sets beforehand: document,
 * window and transform pointers come from plain fields, numbers from the `answers` map. Recording
 * comes first in each service method, so a call that then fails is still listed. ChangeMode is the
 * one method that writes an answer back, which lets later mode queries follow it. AppendColorBar
 * does real work on its images instead of returning a prepared value.
 */
#include "RecordingServices.h"

#include "imaging/CxImage.h"

// Returns copies, so the result stays valid after Clear; a name never called gives an empty
// vector.
std::vector<RecordingServices::Call> RecordingServices::CallsOf(const std::string& name) const
{
    std::vector<Call> out;
    for (const Call& c : calls)
        if (c.name == name)
            out.push_back(c);
    return out;
}

long long RecordingServices::Answer(const std::string& name) const
{
    // A lookup with find leaves the map unchanged, which operator[] would not, and so works in a
    // const method.
    auto it = answers.find(name);
    return it == answers.end() ? 0 : it->second;
}

void RecordingServices::Record(std::string name, std::vector<long long> args) const
{
    calls.push_back({std::move(name), std::move(args)});
}

int RecordingServices::GetMode() const
{
    Record("GetMode");
    return static_cast<int>(Answer("GetMode"));
}
CExperimentDoc* RecordingServices::GetInProcessDocument()
{
    Record("GetInProcessDocument");
    return inProcess;
}
CExperimentDoc* RecordingServices::GetAcquiredDocument()
{
    Record("GetAcquiredDocument");
    return acquired;
}
CExperimentDoc* RecordingServices::GetLiveDocument()
{
    Record("GetLiveDocument");
    return live;
}
CStatusMessageDlg* RecordingServices::GetStatusWindow()
{
    Record("GetStatusWindow");
    return status;
}
CImageViewerDlg* RecordingServices::GetImageViewer()
{
    Record("GetImageViewer");
    return viewer;
}
LRESULT RecordingServices::SendMainMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    // The casts are needed because a braced list of long long rejects the narrowing from an
    // unsigned WPARAM of the same width.
    Record("SendMainMessage", {message, static_cast<long long>(wParam), static_cast<long long>(lParam)});
    return Answer("SendMainMessage");
}
int RecordingServices::GetSelectedPointIndex()
{
    Record("GetSelectedPointIndex");
    // Looked up directly because unset must give -1 here; Answer would return 0, which reads as
    // the first point.
    auto it = answers.find("GetSelectedPointIndex");
    return it == answers.end() ? -1 : static_cast<int>(it->second);
}
void RecordingServices::LimitDisplayedPoints() { Record("LimitDisplayedPoints"); }
void RecordingServices::ShowFocusGraph(int kind, int pointNumber, int objective)
{
    Record("ShowFocusGraph", {kind, pointNumber, objective});
}
// Only the call itself is kept; size and pixels are dropped, so a test can count captures but not
// inspect them.
void RecordingServices::AddCapturedImage(int, int, const std::uint16_t*, std::size_t) { Record("AddCapturedImage"); }
TransformParam* RecordingServices::GetCurrentTransformParam(int table, int index)
{
    Record("GetCurrentTransformParam", {table, index});
    return transform;
}
int RecordingServices::GetCurrentWell()
{
    Record("GetCurrentWell");
    return static_cast<int>(Answer("GetCurrentWell"));
}
BOOL RecordingServices::IsLiveObservation()
{
    Record("IsLiveObservation");
    // Derived from the "GetMode" answer, so an "IsLiveObservation" entry in the map has no effect.
    // Reading the answer directly keeps an extra GetMode call out of the record.
    const int mode = static_cast<int>(Answer("GetMode"));
    return mode == kModeLive || mode == kModeMarkRegistration;
}
BOOL RecordingServices::IsOpenInProcessView(const std::string&)
{
    Record("IsOpenInProcessView");
    return static_cast<BOOL>(Answer("IsOpenInProcessView"));
}
BOOL RecordingServices::IsOpenInAcquiredView(const std::string&)
{
    Record("IsOpenInAcquiredView");
    return static_cast<BOOL>(Answer("IsOpenInAcquiredView"));
}
void RecordingServices::MoveToDishPosition(int well, int x, int y, int z, int flags)
{
    Record("MoveToDishPosition", {well, x, y, z, flags});
}
void RecordingServices::ChangeMode(int mode)
{
    Record("ChangeMode", {mode});
    // Without this, GetMode and IsLiveObservation would go on reporting the mode from before the
    // change.
    answers["GetMode"] = mode;
}
BOOL RecordingServices::AppendColorBar(const CxImage& image, CxImage* out, COLORREF background)
{
    Record("AppendColorBar", {static_cast<long long>(background)});
    // Until the main window draws the bar: a copy of the image, one tenth wider, on the background.
    if (!out || !image.IsValid())
        return FALSE;
    const long width = static_cast<long>(image.GetWidth());
    const long height = static_cast<long>(image.GetHeight());
    // Each division truncates on its own: 640 gives 640 + 6 + 64 = 710, and 64 gives 64 + 0 + 6 =
    // 70. The height is unchanged.
    if (!out->Create(static_cast<DWORD>(width + width / 100 + width / 10), static_cast<DWORD>(height), 24))
        return FALSE;
    // The source is read only for x below its width; columns beyond it take the background.
    for (long y = 0; y < height; ++y)
        for (long x = 0; x < static_cast<long>(out->GetWidth()); ++x)
            out->SetPixelColor(x, y, x < width ? CxImage::RGBQUADtoRGB(image.GetPixelColor(x, y)) : background);
    return TRUE;
}
int RecordingServices::GetChannelIndexValue(const CObCondition*, const CObCondition*, const CObCondition*, int plane)
{
    // The three conditions are not recorded, only the plane.
    Record("GetChannelIndexValue", {plane});
    return static_cast<int>(Answer("GetChannelIndexValue"));
}
