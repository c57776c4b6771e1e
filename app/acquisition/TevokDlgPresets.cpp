// The main window's observation presets: applying them, backing them up around a selected point,
// fixed Z, manual exposure for the wide field, and the resolution codes of the camera family.
#include "TevokDlg.h"

#include "ConditionPanelDlg.h"
#include "LiveDlg.h"
#include "GuideDlg.h"
#include "NameTables.h"
#include "Settings.h"

#include <algorithm>

namespace {

// Values outside 1..3 go to the nearest end, so 0 becomes 1 and 7 becomes 3. Preset depends on
// this to keep its array indexes within 0..2.
int ClampIndex(int value) { return std::clamp(value, 1, 3); }

// LoadPointPresets tests with this instead of clamping, because a clamped condition with objective
// 5 would overwrite the preset of objective 3.
bool InPresetRange(const CObCondition& c)
{
    return c.objective >= 1 && c.objective <= 3 && c.filter >= 1 && c.filter <= 3;
}

// Codes 0..2 and 3..5 are parallel sets, the upper one for cooled models. Code 1 becomes 4 with a
// cooled camera and 4 becomes 1 without one. A code already in the right set, or outside 0..5,
// comes back unchanged, so a second pass changes nothing.
int AdaptedResolution(int code, bool cooled)
{
    if (cooled && code >= 0 && code <= 2)
        return code + 3;
    if (!cooled && code >= 3 && code <= 5)
        return code - 3;
    return code;
}

} // namespace

// Objective and channel count from 1, the array from 0. The result is a reference into m_docRun,
// so what a caller writes to it changes the document. Any nonzero table selects entry 1, the live
// one.
CObCondition& TevokDlg::Preset(int objective, int channel, int table)
{
    return m_docRun.presets[ClampIndex(objective) - 1][ClampIndex(channel) - 1][table ? 1 : 0];
}

const CObCondition& TevokDlg::GetRunPreset(int objective, int channel, int table) const
{
    return m_docRun.presets[ClampIndex(objective) - 1][ClampIndex(channel) - 1][table ? 1 : 0];
}

// The slot comes from the objective and observation mode in m_state, so that state must be current
// before the call.
void TevokDlg::ApplyObservationPreset(BOOL live)
{
    const CObCondition& entry =
        Preset(m_microscope.m_state.objective, m_microscope.m_state.observationMode, live ? 1 : 0);
    m_microscope.ApplyChannelSetting(entry, TRUE);
    m_camera.ApplySetting(entry, 0);
}

void TevokDlg::BackupObservationPresets()
{
    // Only table 0 is kept; the live presets are not part of the backup and a restore leaves them
    // alone.
    for (int o = 0; o < 3; ++o)
        for (int c = 0; c < 3; ++c)
            m_presetBackup.conditions[o][c] = m_docRun.presets[o][c][0];
    m_presetBackup.x = m_microscope.m_state.x;
    m_presetBackup.y = m_microscope.m_state.y;
    m_presetBackup.z = m_microscope.m_state.z;
}

void TevokDlg::RestoreObservationPresets()
{
    // The resolution in use is read before anything is applied, because it replaces the backed-up
    // one in all nine presets: a resolution chosen after the backup survives the restore.
    const int resolution = m_camera.m_state.resolution;
    for (int o = 0; o < 3; ++o) {
        for (int c = 0; c < 3; ++c) {
            m_docRun.presets[o][c][0] = m_presetBackup.conditions[o][c];
            m_docRun.presets[o][c][0].resolution = resolution;
        }
    }
    m_microscope.InitializeSetting(m_docRun.presets, FALSE);
    ApplyObservationPreset(FALSE);
    m_microscope.MoveAbsoluteXY(m_presetBackup.x, m_presetBackup.y, 0, -1);
    m_microscope.MoveAbsoluteZ(m_presetBackup.z, 0, -1);
    if (m_pGuideDlg)
        m_pGuideDlg->SetStagePosition(m_presetBackup.x, m_presetBackup.y);
    InvalidateWideFieldView();
}

void TevokDlg::LoadPointPresets(int point)
{
    CPointInfo info;
    {
        // The point is copied so that the object from Lists() is released before the device calls
        // below.
        auto lists = m_docRun.Lists();
        if (point < 0 || point >= lists->points.GetSize())
            return;
        info = lists->points[point];
    }
    // Of two conditions with the same objective and filter the later one wins, and slots the point
    // does not mention keep their preset.
    for (int k = 0; k < info.conditions.GetSize(); ++k) {
        const CObCondition& c = info.conditions[k];
        // Conditions come from files: one whose objective or channel is out of range has no preset.
        if (InPresetRange(c))
            m_docRun.presets[c.objective - 1][c.filter - 1][0] = c;
    }
    m_microscope.InitializeSetting(m_docRun.presets, FALSE);
    const int resolution = Preset(m_microscope.m_state.objective, m_microscope.m_state.observationMode, 0).resolution;
    ApplyObservationPreset(FALSE);
    if (resolution != m_camera.m_state.resolution && m_pLiveDlg)
        m_pLiveDlg->RestartLive();
}

void TevokDlg::ClearPresetFixedZ()
{
    for (auto& objective : m_docRun.presets)
        for (auto& channel : objective)
            for (auto& preset : channel)
                preset.fixedZ = 0;
    if (m_pConditionDlg)
        m_pConditionDlg->UpdateFixZ();
}

// An objective of 1..3 limits the change to that objective; any other value, such as 0, means all
// three. Only table 0 is changed. Each preset that was not manual brings its own message box, up
// to nine in one call, unless TEST_SIMULATION is set.
void TevokDlg::ForceManualExposure(int objective)
{
    for (int o = 1; o <= 3; ++o) {
        if (objective >= 1 && objective <= 3 && o != objective)
            continue;
        for (int c = 1; c <= 3; ++c) {
            CObCondition& preset = Preset(o, c, 0);
            if (preset.exposureMode == ExposureManual)
                continue;
            preset.exposureMode = ExposureManual;
            if (!g_settings->TEST_SIMULATION) {
                const std::string text = "AE(focus) was changed to the manual(objective=" +
                    GetObjectiveName(o, m_microscope.m_state.nosepieceType) + ", filter=" + GetFilterName(c) + ").";
                AfxMessageBox(text.c_str(), MB_OK);
            }
        }
    }
}

// Brings the presets of the table in use into line with a newly chosen resolution; objective -1
// means all three. Presets that already fit are left as they are.
void TevokDlg::SyncPresetResolutions(int resolution, int objective)
{
    const int table = IsLiveObservation() ? 1 : 0;
    for (int o = 1; o <= 3; ++o) {
        if (objective != -1 && objective != o)
            continue;
        std::string changed;
        for (int c = 1; c <= 3; ++c) {
            std::int32_t& code = Preset(o, c, table).resolution;
            bool counts = false;
            // With new code 2, channels holding 0, 1 and 2 all end at 2, but only the one that
            // held 1 is named in the message. Code 5 treats 3 and 4 in the same way.
            if (resolution == 2) {
                counts = code == 1;
                if (code == 0 || code == 1)
                    code = 2;
            } else if (resolution == 3 || resolution == 4) {
                if (code == 5)
                    code = 3;
            } else if (resolution == 5) {
                counts = code == 4;
                if (code == 3 || code == 4)
                    code = 5;
            } else if (resolution == 0 || resolution == 1) {
                if (code == 2)
                    code = 0;
            }
            if (counts)
                changed += (changed.empty() ? "" : " and ") + GetFilterName(c);
        }
        if (!changed.empty() && m_microscope.m_state.fiberMounted == 1) {
            const std::string text = "Resolution was changed. Please Resetting " +
                GetObjectiveName(o, m_microscope.m_state.nosepieceType) + "-" + changed + ".";
            AfxMessageBox(text.c_str(), MB_OK);
        }
    }
}

// Models 12 and 13 take the upper code set. Run presets, level presets and the conditions of each
// point are converted together, so that none keeps a code of the other set.
void TevokDlg::AdaptResolutionsToCamera()
{
    const int model = m_camera.m_state.cameraModel;
    const bool cooled = model == 12 || model == 13;
    for (auto& objective : m_docRun.presets)
        for (auto& channel : objective)
            for (auto& preset : channel)
                preset.resolution = AdaptedResolution(preset.resolution, cooled);
    for (auto& objective : m_docRun.levelPresets)
        for (auto& channel : objective)
            for (auto& preset : channel)
                preset.resolution = AdaptedResolution(preset.resolution, cooled);
    auto lists = m_docRun.Lists();
    for (int i = 0; i < lists->points.GetSize(); ++i) {
        CPointInfo& point = lists->points[i];
        for (int k = 0; k < point.conditions.GetSize(); ++k)
            point.conditions[k].resolution = AdaptedResolution(point.conditions[k].resolution, cooled);
    }
}

// Either pointer may be null. The values handed back are the clamped ones that the lookup used,
// not the raw state.
TransformParam* TevokDlg::GetCurrentTransformParam(int* objective, int* mode)
{
    const int o = ClampIndex(m_microscope.m_state.objective);
    const int m = ClampIndex(m_microscope.m_state.observationMode);
    if (objective)
        *objective = o;
    if (mode)
        *mode = m;
    return m_camera.GetTransformParam(o, m, IsLiveObservation());
}

TransformParam* TevokDlg::GetCurrentTransformParam(int table, int index)
{
    // The viewer's form: table 0 setting, 1 live; index is the channel of the current objective.
    return m_camera.GetTransformParam(ClampIndex(m_microscope.m_state.objective), ClampIndex(index), table ? 1 : 0);
}

void TevokDlg::RememberObservation()
{
    m_savedObjective = m_microscope.m_state.objective;
    m_savedObservationMode = m_microscope.m_state.observationMode;
}

void TevokDlg::RestoreObservation()
{
    // Whether the live image was running is noted before StopLive, since the flag may not survive
    // the stop; the same note decides on the restart below.
    const bool streaming = m_pLiveDlg && m_pLiveDlg->m_bLive;
    if (streaming)
        m_pLiveDlg->StopLive();
    m_microscope.InitializeSetting(m_docRun.presets, FALSE);
    const CObCondition& preset = Preset(m_savedObjective, m_savedObservationMode, 0);
    m_microscope.ApplyChannelSetting(preset, TRUE);
    m_camera.ApplySetting(preset, 0);
    if (streaming && m_pLiveDlg->IsWindowVisible())
        m_pLiveDlg->StartLive();
    // Id 6 makes OnDeviceChanged refresh the condition and mark mode panels, unless the devices
    // are marked busy.
    SendMessage(WM_DEVICE_CHANGED, 6, 0);
}
