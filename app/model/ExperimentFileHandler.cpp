/*
 * Turns the XML events of an experiment file into records of the document, with m_context telling
 * which element is being read. StartElement picks the context and resets the record to fill,
 * Characters gathers text, and EndElement passes a finished value to Leaf and stores the record
 * when its element closes. Header, status and dish values go to the document at once, blocks,
 * points and rounds when they end, and marks and stimulations when the root ends. A load that is
 * not full takes the plan and its channel settings but skips the state, marks and rounds of the
 * run. FinishFullLoad has to follow the parse, as it needs both points and rounds.
 */
#include "ExperimentFileHandler.h"

#include "ExperimentDoc.h"
#include "ExperimentTextFields.h"
#include "XmlFileReader.h"
#include "XmlValue.h"

#include "NameTables.h"

#include "win/Clock.h"

#include <algorithm>

namespace {

// Limits the points of the document and, separately, those within a round. Points beyond it are
// dropped without failing the load.
constexpr int kMaxPoints = 99;

// The text "300" gives 255 and "-4" gives 0.
int Clamp0To255(const std::string& text) { return std::clamp(ParseInt(text), 0, 255); }

} // namespace

CExperimentFileHandler::CExperimentFileHandler(CExperimentDoc& doc, bool fullLoad) : m_doc(doc), m_fullLoad(fullLoad)
{
    // The reader adds to the document: a mark it holds already counts as one of the file's.
    auto lists = m_doc.Lists();
    for (const CMarkInfo& m : lists->marks)
        m_markedRounds.insert(m.round);
}

int CExperimentFileHandler::ObjectiveIndex(const xml::Attributes& attributes)
{
    // A missing attribute counts as 1. The result is an array index from 0 to 2 for any input: 0
    // and 1 give 0, 2 gives 1, and 3 or 7 gives 2, so the callers can index without a further
    // check.
    const int i = attributes.FindLocalName("nosepiece");
    const int v = i < 0 ? 1 : ParseInt(std::string(attributes.GetValue(i)));
    return v <= 1 ? 0 : v >= 3 ? 2 : 1;
}

bool CExperimentFileHandler::StartElement(std::string_view, std::string_view, std::string_view name,
                                          const xml::Attributes& attributes)
{
    // Remembers the element opened last and drops text gathered before it. EndElement relies on
    // this to tell a value from an element that holds other elements.
    m_element = name;
    m_text.clear();
    if (m_context == Context::BeforeRoot) {
        // A file of another kind gives nothing at all.
        m_context = SameName(name, "tevokTimeLapsLog") ? Context::Top : Context::Ignored;
        return true;
    }
    // Elements inside a skipped round are only counted, so that an inner end tag is not taken for
    // the end of the round.
    if (m_context == Context::SkippedRound) {
        ++m_skipDepth;
        return true;
    }
    EnterChild(name, attributes);
    return true;
}

// An element not known in the current context leaves the context as it is, so its children are
// read as if they stood directly in the parent. That is how the obCondition inside obSettings
// works, which has no context of its own. The same name can mean different things: pointInfo is a
// point of the plan at the top, but a point's images inside a round.
void CExperimentFileHandler::EnterChild(std::string_view name, const xml::Attributes& attributes)
{
    switch (m_context) {
    case Context::Top:
        if (SameName(name, "timeLapseLog")) {
            m_context = Context::Header;
        } else if (SameName(name, "timeLapseStatus") && m_fullLoad) {
            m_context = Context::Status;
        } else if (SameName(name, "dividedDish") && m_fullLoad) {
            m_context = Context::Dish;
        } else if (SameName(name, "timeLapseSetting")) {
            // Each record starts afresh when its element opens, so a value missing in the file
            // gets the default and not that of the record before.
            m_block = CTimeLapseSetting();
            m_context = Context::Block;
        } else if (SameName(name, "markInfo") && m_fullLoad) {
            m_mark = CMarkInfo();
            m_context = Context::Mark;
        } else if (SameName(name, "stimulationInfo") && m_fullLoad) {
            m_stimulation = CStimulationInfo();
            m_context = Context::Stimulation;
        } else if (SameName(name, "pointInfo")) {
            m_point = CPointInfo();
            // A point without a pointExec element counts as enabled.
            m_point.pointExec = 1;
            m_objectiveIndex = -1;
            m_context = Context::Point;
        } else if (SameName(name, "roundInfo")) {
            if (m_fullLoad) {
                m_round = CRoundInfo();
                m_context = Context::Round;
            } else {
                // The count starts at 1 for the roundInfo element itself.
                m_skipDepth = 1;
                m_context = Context::SkippedRound;
            }
        }
        break;
    case Context::Point:
        if (SameName(name, "obSettings")) {
            m_condition = CObCondition();
            // The condition starts with the point's Z, as far as it has been read. The point's
            // pointZ must therefore come before its obSettings, as WriteHead writes it; a pointZ
            // within the condition replaces it.
            m_condition.pointZ = m_point.pointZ;
            // The reset of the two tones must not lose their names, so these are carried over by
            // hand.
            const std::string toneName = m_tone.name;
            const std::string mixName = m_mixTone.name;
            m_tone = TransformParam();
            m_mixTone = TransformParam();
            m_tone.name = toneName;
            m_mixTone.name = mixName;
            m_context = Context::PointCondition;
        } else if (SameName(name, "obROI") && m_fullLoad) {
            // A missing coordinate keeps the value of the ROI read before it.
            m_objectiveIndex = ObjectiveIndex(attributes);
            m_context = Context::Roi;
        } else if (SameName(name, "obClip") && m_fullLoad) {
            m_objectiveIndex = ObjectiveIndex(attributes);
            m_context = Context::Clip;
        } else if (SameName(name, "obMIX") && m_fullLoad) {
            m_context = Context::Mix;
        }
        break;
    case Context::PointCondition:
    case Context::RoundImage:
        // Planes of the plan and of a round's image share one record, and the context remembers
        // which parent the finished plane belongs to.
        if (SameName(name, "obZStack")) {
            m_zEntry = CZStackEntry();
            m_context = m_context == Context::PointCondition ? Context::PointZ : Context::ImageZ;
        }
        break;
    case Context::Round:
        if (SameName(name, "pointInfo")) {
            m_roundPoint = CRoundPoint();
            m_context = Context::RoundPoint;
        }
        break;
    case Context::RoundPoint:
        if (SameName(name, "obSettings")) {
            m_image = CRoundImage();
            m_context = Context::RoundImage;
        }
        break;
    default: break;
    }
}

bool CExperimentFileHandler::Characters(std::string_view text)
{
    // m_element is empty after an end tag, so white space between elements is not collected. Text
    // is appended because a parser may deliver one value in several parts.
    if (!m_element.empty())
        m_text.append(text);
    return true;
}

bool CExperimentFileHandler::EndElement(std::string_view, std::string_view, std::string_view name)
{
    // For a round holding one element, the count goes 1, 2, 1, 0, and reading resumes at the top
    // level with the 0.
    if (m_context == Context::SkippedRound) {
        if (--m_skipDepth == 0)
            m_context = Context::Top;
        m_element.clear();
        return true;
    }
    if (m_context == Context::Ignored || m_context == Context::BeforeRoot)
        return true;
    // Just an element that closes with no other in between is a value. Any inner end tag has
    // cleared m_element, so a parent's end never reaches Leaf. This runs before the switch below,
    // while the context is still that of the value.
    if (!m_element.empty() && SameName(name, m_element))
        Leaf(name, m_text);
    m_element.clear();
    m_text.clear();

    switch (m_context) {
    case Context::Top:
        // Success is set at the root's end tag and nowhere else here, so a file that breaks off
        // earlier does not count as loaded. Its marks and stimulations are not added then, but
        // blocks, points and rounds already finished are in the document.
        if (SameName(name, "tevokTimeLapsLog")) {
            auto lists = m_doc.Lists();
            lists->marks.Append(std::move(m_marks));
            lists->stimulations.Append(std::move(m_stimulations));
            m_success = true;
            m_context = Context::Ignored;
        }
        break;
    case Context::Header:
        // The name is compared because end tags of values and unknown elements arrive in this
        // context as well. The same holds for the cases below.
        if (SameName(name, "timeLapseLog"))
            m_context = Context::Top;
        break;
    case Context::Status:
        if (SameName(name, "timeLapseStatus"))
            m_context = Context::Top;
        break;
    case Context::Dish:
        if (SameName(name, "dividedDish"))
            m_context = Context::Top;
        break;
    case Context::Block:
        if (SameName(name, "timeLapseSetting")) {
            auto lists = m_doc.Lists();
            lists->timeLapseSettings.Add(m_block);
            m_context = Context::Top;
        }
        break;
    case Context::Mark:
        if (SameName(name, "markInfo")) {
            // One mark a round: the first one read stays.
            if (m_markedRounds.insert(m_mark.round).second)
                m_marks.push_back(m_mark);
            m_context = Context::Top;
        }
        break;
    case Context::Stimulation:
        if (SameName(name, "stimulationInfo")) {
            m_stimulations.push_back(m_stimulation);
            m_context = Context::Top;
        }
        break;
    case Context::Point:
        if (SameName(name, "pointInfo")) {
            // The point count is checked in a block of its own, so the list access has ended
            // before AddPoint changes the document.
            bool room = false;
            {
                auto lists = m_doc.Lists();
                room = lists->points.GetSize() < kMaxPoints;
            }
            if (room)
                m_doc.AddPoint(m_point);
            m_context = Context::Top;
        }
        break;
    case Context::PointCondition:
        if (SameName(name, "obSettings")) {
            // A condition has at least one plane after loading: without an obZStack element it
            // gets one at its own pointZ.
            if (m_condition.zStack.IsEmpty())
                m_condition.zStack.Add(CZStackEntry(m_condition.pointZ));
            // Condition and tones are added together to keep the three arrays parallel, as
            // CPointInfo::AddCondition does.
            m_point.conditions.Add(m_condition);
            m_point.tones.Add(m_tone);
            m_point.mixTones.Add(m_mixTone);
            m_context = Context::Point;
        }
        break;
    case Context::PointZ:
        if (SameName(name, "obZStack")) {
            m_condition.zStack.Add(m_zEntry);
            m_context = Context::PointCondition;
        }
        break;
    case Context::ImageZ:
        if (SameName(name, "obZStack")) {
            m_image.condition.zStack.Add(m_zEntry);
            m_context = Context::RoundImage;
        }
        break;
    case Context::Roi:
        if (SameName(name, "obROI")) {
            // The index returned by Add becomes the current area, so the last one read for an
            // objective is the selected one. StartElement has set m_objectiveIndex from the
            // attribute of this same element.
            m_point.currentRoi[m_objectiveIndex] = m_point.rois[m_objectiveIndex].Add(m_roi);
            m_context = Context::Point;
        }
        break;
    case Context::Clip:
        if (SameName(name, "obClip"))
            m_context = Context::Point;
        break;
    case Context::Mix:
        if (SameName(name, "obMIX"))
            m_context = Context::Point;
        break;
    case Context::RoundPoint:
        if (SameName(name, "pointInfo")) {
            if (m_round.points.GetSize() < kMaxPoints)
                m_round.points.Add(m_roundPoint);
            m_context = Context::Round;
        }
        break;
    case Context::RoundImage:
        if (SameName(name, "obSettings")) {
            // Images of a round follow the same rule as the conditions of the plan: no plane in
            // the file means one at pointZ.
            if (m_image.condition.zStack.IsEmpty())
                m_image.condition.zStack.Add(CZStackEntry(m_image.condition.pointZ));
            m_roundPoint.images.Add(m_image);
            m_context = Context::RoundPoint;
        }
        break;
    case Context::Round:
        if (SameName(name, "roundInfo")) {
            auto lists = m_doc.Lists();
            // The round is moved because it can hold many images. A moved-from object has no
            // dependable content, hence the new record right after.
            lists->rounds.Add(std::move(m_round));
            m_round = CRoundInfo();
            m_context = Context::Top;
        }
        break;
    default: break;
    }
    return true;
}

// Chooses by context first and by name second, so names such as pointX, comment or saturation can
// occur in several elements without being mixed up. A name unknown in its context is ignored.
void CExperimentFileHandler::Leaf(std::string_view name, const std::string& text)
{
    switch (m_context) {
    case Context::Header: HeaderLeaf(name, text); break;
    case Context::Status: StatusLeaf(name, text); break;
    case Context::Dish: {
        CDividedDish& d = m_doc.dividedDish;
        if (SameName(name, "enabled"))
            d.enabled = CXmlFileReader::IsTrue(text);
        else if (SameName(name, "drawWideField"))
            d.drawWideField = CXmlFileReader::IsTrue(text);
        else if (SameName(name, "pointX"))
            d.pointX = ParseInt(text);
        else if (SameName(name, "pointY"))
            d.pointY = ParseInt(text);
        else if (SameName(name, "angle"))
            d.angle = ParseDouble(text);
        // Element q of kQuadrant names quadrant q, the same pairing as in WriteHead.
        for (int q = 0; q < 4; ++q)
            if (SameName(name, experiment_text::kQuadrant[q]))
                d.name[q] = text;
        break;
    }
    case Context::Block:
        if (SameName(name, "rounds")) {
            // A block has at least one round: 0 or a negative number becomes 1. The round number
            // of a mark is treated in the same way.
            const int v = ParseInt(text);
            m_block.rounds = v < 2 ? 1 : v;
        } else if (SameName(name, "interval")) {
            m_block.interval = CXmlFileReader::ToPositiveInt(text);
        } else if (SameName(name, "roundState")) {
            m_block.roundState = ParseInt(text);
        } else if (SameName(name, "streamTime")) {
            m_block.streamTime = ParseInt(text);
        }
        break;
    case Context::Mark:
        if (SameName(name, "round")) {
            const int v = ParseInt(text);
            m_mark.round = v < 2 ? 1 : v;
        } else if (SameName(name, "comment")) {
            m_mark.comment = text;
        }
        break;
    case Context::Stimulation:
        if (SameName(name, "time"))
            m_stimulation.time = CXmlFileReader::ParseTimestamp(text);
        else if (SameName(name, "comment"))
            m_stimulation.comment = text;
        break;
    case Context::Point: PointLeaf(name, text); break;
    // The last argument marks a condition of the plan, which may also carry tones and an image
    // size. For an image of a round it is false and these are left out.
    case Context::PointCondition: ConditionLeaf(name, text, m_condition, true); break;
    case Context::RoundImage:
        // The image's own values are tried first, and any other name is offered to its condition.
        if (SameName(name, "filename"))
            m_image.filename = text;
        else if (SameName(name, "saturation"))
            m_image.saturation = CXmlFileReader::IsTrue(text);
        else if (SameName(name, "time"))
            m_image.time = CXmlFileReader::ParseTimestamp(text);
        else
            ConditionLeaf(name, text, m_image.condition, false);
        break;
    case Context::PointZ:
        if (SameName(name, "zstack"))
            m_zEntry.zstack = ParseInt(text);
        break;
    case Context::ImageZ:
        // The saturation flag is read for the planes of images alone; a plane of the plan has just
        // its position taken.
        if (SameName(name, "zstack"))
            m_zEntry.zstack = ParseInt(text);
        else if (SameName(name, "saturation"))
            m_zEntry.saturation = CXmlFileReader::IsTrue(text);
        break;
    case Context::Roi:
        if (SameName(name, "left"))
            m_roi.left = ParseInt(text);
        else if (SameName(name, "top"))
            m_roi.top = ParseInt(text);
        else if (SameName(name, "right"))
            m_roi.right = ParseInt(text);
        else if (SameName(name, "bottom"))
            m_roi.bottom = ParseInt(text);
        break;
    case Context::Clip: {
        // The clip goes straight into the point under the objective from the opening tag, so the
        // end of obClip has nothing left to store.
        CObROI& r = m_point.clipRect[m_objectiveIndex];
        if (SameName(name, "enabled"))
            m_point.clip[m_objectiveIndex] = static_cast<BYTE>(CXmlFileReader::IsTrue(text));
        else if (SameName(name, "left"))
            r.left = ParseInt(text);
        else if (SameName(name, "top"))
            r.top = ParseInt(text);
        else if (SameName(name, "right"))
            r.right = ParseInt(text);
        else if (SameName(name, "bottom"))
            r.bottom = ParseInt(text);
        break;
    }
    case Context::Mix:
        // The names count from 1, so nosepiece1 fills mixRound[0] and nosepiece3 fills
        // mixRound[2].
        for (int o = 0; o < 3; ++o)
            if (SameName(name, "nosepiece" + std::to_string(o + 1)))
                m_point.mixRound[o] = ParseInt(text);
        break;
    case Context::RoundPoint:
        if (SameName(name, "pointX"))
            m_roundPoint.pointX = ParseInt(text);
        else if (SameName(name, "pointY"))
            m_roundPoint.pointY = ParseInt(text);
        else if (SameName(name, "pointZ"))
            m_roundPoint.pointZ = ParseInt(text);
        else if (SameName(name, "pointDish"))
            m_roundPoint.pointDish = ParseInt(text);
        else if (SameName(name, "pointExec"))
            m_roundPoint.pointExec = static_cast<BYTE>(CXmlFileReader::IsTrue(text));
        break;
    case Context::Round:
        if (SameName(name, "roundStartTime"))
            m_round.roundStartTime = CXmlFileReader::ToPositiveInt(text);
        else if (SameName(name, "roundScheduleTime"))
            m_round.roundScheduleTime = CXmlFileReader::ToPositiveInt(text);
        else if (SameName(name, "roundSkip"))
            m_round.roundSkip = CXmlFileReader::IsTrue(text);
        else if (SameName(name, "streamBlock"))
            m_round.streamBlock = CXmlFileReader::IsTrue(text);
        break;
    default: break;
    }
}

// The three texts about the experiment are taken on a full load alone. The channel and objective
// flags and the filter settings are read in both kinds of load.
void CExperimentFileHandler::HeaderLeaf(std::string_view name, const std::string& text)
{
    CExperimentInfo& info = m_doc.info;
    CFilterSettings& f = m_doc.filterSettings;
    if (m_fullLoad) {
        if (SameName(name, "experimenter"))
            info.experimenter = text;
        else if (SameName(name, "experiment"))
            info.experiment = text;
        else if (SameName(name, "cell"))
            info.cell = text;
    }
    struct Flag {
        const char* name;
        std::int32_t* field;
    };
    // Pairs each name with its field in the document. A match ends the search, so the channel
    // settings below are not tried for it.
    const Flag flags[] = {
        {"usePh", &info.usePh},
        {"useFL1", &info.useFL1},
        {"useFL2", &info.useFL2},
        {"useNosepieceL", &info.useNosepieceL},
        {"useNosepieceM", &info.useNosepieceM},
        {"useNosepieceH", &info.useNosepieceH},
    };
    for (const Flag& flag : flags) {
        if (SameName(name, flag.name)) {
            *flag.field = CXmlFileReader::IsTrue(text);
            return;
        }
    }
    for (int c = 0; c < 3; ++c) {
        // The whole name is compared with prefix and suffix joined, so "color" and "colorCustom"
        // of the same channel do not get in each other's way, whatever the order of the tests.
        const std::string suffix = experiment_text::kChannelSuffix[c];
        if (SameName(name, "name" + suffix)) {
            f.name[c] = text;
        } else if (SameName(name, "useCustom" + suffix)) {
            f.useCustom[c] = CXmlFileReader::IsTrue(text);
        } else if (SameName(name, "color" + suffix)) {
            const int v = ParseInt(text);
            // The colour number is held to 0 to 3: a stored -1 gives 0 and a stored 7 gives 3.
            f.color[c] = v < 1 ? 0 : v > 3 ? 3 : v;
        } else if (SameName(name, "colorCustom" + suffix)) {
            f.colorCustom[c] = static_cast<COLORREF>(ParseInt(text));
        } else if (c > 0 && SameName(name, "dm" + suffix)) {
            f.dm[c] = ParseInt(text);
        } else if (c > 0 && SameName(name, "ex" + suffix)) {
            f.ex[c] = ParseInt(text);
        } else if (c > 0 && SameName(name, "ba" + suffix)) {
            f.ba[c] = ParseInt(text);
        }
    }
}

// Runs on a full load alone, since the status element is not entered otherwise. Values go straight
// into the document, where later elements already make use of them.
void CExperimentFileHandler::StatusLeaf(std::string_view name, const std::string& text)
{
    CExperimentDoc& d = m_doc;
    // In the order of experiment_text::kStatus.
    std::atomic<std::int32_t>* const flags[7] = {
        &d.statusSaturation, &d.statusRunning, &d.statusPause,          &d.statusAbort,
        &d.statusBusy,       &d.statusFinish,  &d.statusBlurCorrection,
    };
    for (int i = 0; i < 7; ++i) {
        if (SameName(name, experiment_text::kStatus[i])) {
            *flags[i] = CXmlFileReader::IsTrue(text);
            return;
        }
    }
    if (SameName(name, "currentRound")) {
        d.currentRound = ParseInt(text);
    } else if (SameName(name, "appVersions")) {
        d.appVersions = ParseInt(text);
    } else if (SameName(name, "timeLoggingStart")) {
        d.timeLoggingStart = CXmlFileReader::ParseTimestamp(text);
    } else if (SameName(name, "timeTimelapseStart")) {
        d.timeTimelapseStart = CXmlFileReader::ParseTimestamp(text);
    } else if (SameName(name, "timeTimelapseFinish")) {
        d.timeTimelapseFinish = CXmlFileReader::ParseTimestamp(text);
    } else if (SameName(name, "nosepieceType")) {
        // Anything but 1 counts as 0, as with dishType and zStackSequence. ConditionLeaf hands
        // this type on for each condition, so the status element has to come before the points and
        // rounds, as WriteHead puts it.
        d.nosepieceType = ParseInt(text) == 1 ? 1 : 0;
    } else if (SameName(name, "dishType")) {
        d.dishType = ParseInt(text) == 1 ? 1 : 0;
    } else if (SameName(name, "zStackSequence")) {
        d.zStackSequence = ParseInt(text) == 1 ? 1 : 0;
    } else if (SameName(name, "ccdModel")) {
        const int v = ParseInt(text);
        // A model number that is not one of the four known ones becomes ModelKS3HNcC2. The
        // conditions read afterwards are interpreted with this model.
        d.ccdModel = (v == ModelKS3HNcP2 || v == ModelRm4McC2 || v == ModelRm4McP2) ? v : ModelKS3HNcC2;
    }
}

// Fills the point under construction; it reaches the document when its pointInfo closes.
// Conditions started later copy its pointZ.
void CExperimentFileHandler::PointLeaf(std::string_view name, const std::string& text)
{
    if (SameName(name, "pointX"))
        m_point.pointX = ParseInt(text);
    else if (SameName(name, "pointY"))
        m_point.pointY = ParseInt(text);
    else if (SameName(name, "pointZ"))
        m_point.pointZ = ParseInt(text);
    else if (SameName(name, "pointDish"))
        m_point.pointDish = ParseInt(text);
    else if (SameName(name, "pointExec"))
        m_point.pointExec = static_cast<BYTE>(CXmlFileReader::IsTrue(text));
    else if (SameName(name, "comment"))
        m_point.comment = text;
}

void CExperimentFileHandler::ConditionLeaf(std::string_view name, const std::string& text, CObCondition& c,
                                           bool inPoint)
{
    // The shared reader gets the first try with the nosepiece type and camera model known so far.
    // A name it recognises is finished here even if its value was not taken, so it never falls
    // through to the tests below.
    const auto r = CXmlFileReader::ReadConditionValue(name, text, c, m_doc.nosepieceType, m_doc.ccdModel);
    if (r != CXmlFileReader::ConditionValue::NotACondition) {
        // Both tones of a plan's condition follow its filter. They are changed just when the value
        // was accepted, which keeps their channel equal to c.filter.
        if (inPoint && r == CXmlFileReader::ConditionValue::Taken && SameName(name, "filter"))
            m_tone.channel = m_mixTone.channel = c.filter;
        return;
    }
    if (SameName(name, "pointZ")) {
        c.pointZ = ParseInt(text);
    } else if (SameName(name, "zstack_registration")) {
        c.zstack_registration = ParseInt(text);
    } else if (SameName(name, "zstack_focus")) {
        // From here on the values belong to the plan's conditions on a full load. An image of a
        // round gets its size later, in FinishFullLoad.
        c.zstack_focus = ParseInt(text);
    } else if (inPoint && m_fullLoad) {
        if (SameName(name, "width")) {
            const int v = ParseInt(text);
            // A size of 0 or less is ignored and the condition keeps the one it has.
            if (v > 0)
                c.width = v;
        } else if (SameName(name, "height")) {
            const int v = ParseInt(text);
            if (v > 0)
                c.height = v;
        } else if (SameName(name, "tone_enabled")) {
            m_tone.Histogram = CXmlFileReader::IsTrue(text);
        } else if (SameName(name, "mix_tone_enabled")) {
            m_mixTone.Histogram = CXmlFileReader::IsTrue(text);
        } else {
            struct Level {
                const char* name;
                std::int32_t* field;
            };
            // The names are those that WriteTone forms from its prefix. All eight levels are
            // limited to 0 to 255 on the way in.
            const Level levels[] = {
                {"tone_low", &m_tone.HistogramLow},        {"tone_high", &m_tone.HistogramHigh},
                {"tone_min", &m_tone.HistogramMin},        {"tone_max", &m_tone.HistogramMax},
                {"mix_tone_low", &m_mixTone.HistogramLow}, {"mix_tone_high", &m_mixTone.HistogramHigh},
                {"mix_tone_min", &m_mixTone.HistogramMin}, {"mix_tone_max", &m_mixTone.HistogramMax},
            };
            for (const Level& level : levels)
                if (SameName(name, level.name))
                    *level.field = Clamp0To255(text);
        }
    }
}

// Copies the image sizes of the plan to the images of all rounds, since ConditionLeaf does not
// take width and height for them. Call it once the whole file has been read.
void CExperimentFileHandler::FinishFullLoad(const std::string& path)
{
    m_doc.info.filePath = path;
    auto lists = m_doc.Lists();
    for (int i = 0; i < lists->points.GetSize(); ++i) {
        const CPointInfo& point = lists->points[i];
        for (int j = 0; j < point.conditions.GetSize(); ++j) {
            const CObCondition& c = point.conditions[j];
            // Images are matched by position: condition j of point i gives its size to image j of
            // point i in each round.
            for (CRoundInfo& round : lists->rounds) {
                // A round may hold fewer points or images than the plan, for instance when it was
                // cut short, and is then passed over for the missing ones.
                if (i >= round.points.GetSize() || j >= round.points[i].images.GetSize())
                    continue;
                CObCondition& target = round.points[i].images[j].condition;
                // Width and height are copied independently, and one that is not known leaves the
                // image's value alone.
                if (c.width > 0)
                    target.width = c.width;
                if (c.height > 0)
                    target.height = c.height;
            }
        }
    }
}
