/*
 * Turns the codes stored in an acquisition condition into frame sizes, display texts and a Z
 * position, and compares two conditions. The same width lookup serves a condition's full frame and
 * the scale bar, so both follow one table. The exposure text reads the global settings, which must
 * exist before it is asked for.
 */
#include "ObCondition.h"

#include "NameTables.h"
#include "Settings.h"

#include <algorithm>

int GetResolutionWidth(int code)
{
    switch (code) {
    case 2: return 1600;
    case 3:
    case 4: return 640;
    case 5: return 1280;
    default: return 800;
    }
}

int ChannelIndexValue(const CObCondition* ph, const CObCondition* fl1, const CObCondition* fl2, int plane)
{
    // The first condition given decides alone: if its stack is empty the result is 0, even when a
    // later one has planes.
    const CObCondition* condition = ph ? ph : (fl1 ? fl1 : fl2);
    if (!condition)
        return 0;
    const int count = condition->zStack.GetSize();
    const int k = plane - 1;
    if (k >= 0 && k < count)
        return condition->zStack[k].zstack;
    // A focus index read from a file may point anywhere: outside the stack there is no plane.
    const int focus = condition->zstack_focus;
    if (focus < 0 || focus >= count)
        return 0;
    return condition->zStack[focus].zstack;
}

double ScaleBarLength10um(int resolutionCode, int objective, int cameraKind, int nosepieceKind)
{
    double width = 0;
    double height = 0;
    GetFieldOfViewScaled(cameraKind, GetObjectiveMagnification(std::clamp(objective, 1, 3), nosepieceKind), width,
                         height);
    // With code 2 and a field 800 um wide, 1600 * 10 / 800 gives 20 pixels.
    return width > 0 ? GetResolutionWidth(resolutionCode) * 10.0 / width : 0.0;
}

int GetResolutionHeight(int code)
{
    // Keep the cases in step with the width lookup; code 0 falls to the default in both, giving
    // 800 x 600.
    switch (code) {
    case 2: return 1200;
    case 3:
    case 4: return 480;
    case 5: return 960;
    default: return 600;
    }
}

bool CObCondition::operator==(const CObCondition& o) const
{
    // Equal sizes keep the index below valid in both stacks.
    if (zStack.GetSize() != o.zStack.GetSize())
        return false;
    for (int i = 0; i < zStack.GetSize(); ++i)
        if (!(zStack[i] == o.zStack[i]))
            return false;
    return objective == o.objective && filter == o.filter && expTime == o.expTime && detailedTime == o.detailedTime &&
        gain == o.gain && detailedgain == o.detailedgain && resolution == o.resolution && tone == o.tone &&
        light == o.light && exposureMode == o.exposureMode && width == o.width && height == o.height &&
        pointZ == o.pointZ && fixedZ == o.fixedZ && zstack_registration == o.zstack_registration &&
        zstack_focus == o.zstack_focus;
}

int CObCondition::GetFullWidth() const { return GetResolutionWidth(resolution); }

int CObCondition::GetFullHeight() const { return GetResolutionHeight(resolution); }

std::string CObCondition::GetExposureText() const
{
    if (g_settings->UNIT_EXPOSURE || detailedTime <= 0) {
        // Codes outside 9..39 give an empty text and never reach the name lookup.
        if (expTime < 9 || expTime > 39)
            return std::string();
        return GetExposureName(expTime);
    }
    return std::to_string(detailedTime) + "ms";
}

std::string CObCondition::GetLightText() const
{
    if (filter == 1)
        return std::to_string(light);
    return GetEpiLampLevelName(light);
}
