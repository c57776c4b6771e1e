// Turns the start tags, text and end tags of an experiment file into the document's records.
#pragma once

#include "MarkInfo.h"
#include "ObCondition.h"
#include "ObROI.h"
#include "PointInfo.h"
#include "RoundInfo.h"
#include "StimulationInfo.h"
#include "TimeLapseSetting.h"
#include "TransformParam.h"
#include "ZStackEntry.h"

#include "xml/SaxReader.h"

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

class CExperimentDoc;

class CExperimentFileHandler final : public xml::ContentHandler {
public:
    CExperimentFileHandler(CExperimentDoc& doc, bool fullLoad);

    bool StartElement(std::string_view uri, std::string_view localName, std::string_view qName,
                      const xml::Attributes& attributes) override;
    bool EndElement(std::string_view uri, std::string_view localName, std::string_view qName) override;
    bool Characters(std::string_view text) override;

    // The end tag of the root was reached.
    bool Succeeded() const { return m_success; }
    // After a successful full load: the file path and the image-size overrides pushed into the rounds.
    void FinishFullLoad(const std::string& path);

private:
    enum class Context {
        BeforeRoot,
        Ignored,
        Top,
        Header,
        Status,
        Dish,
        Block,
        Mark,
        Stimulation,
        Point,
        PointCondition,
        PointZ,
        Roi,
        Clip,
        Mix,
        Round,
        RoundPoint,
        RoundImage,
        ImageZ,
        SkippedRound
    };

    void EnterChild(std::string_view name, const xml::Attributes& attributes);
    void Leaf(std::string_view name, const std::string& text);
    void HeaderLeaf(std::string_view name, const std::string& text);
    void StatusLeaf(std::string_view name, const std::string& text);
    void PointLeaf(std::string_view name, const std::string& text);
    void ConditionLeaf(std::string_view name, const std::string& text, CObCondition& c, bool inPoint);
    static int ObjectiveIndex(const xml::Attributes& attributes);

    CExperimentDoc& m_doc;
    bool m_fullLoad;
    Context m_context = Context::BeforeRoot;
    int m_skipDepth = 0;
    bool m_success = false;
    std::string m_element;
    std::string m_text;
    int m_objectiveIndex = -1;

    CTimeLapseSetting m_block;
    CPointInfo m_point;
    CObCondition m_condition;
    TransformParam m_tone;
    TransformParam m_mixTone;
    CRoundInfo m_round;
    CRoundPoint m_roundPoint;
    CRoundImage m_image;
    CMarkInfo m_mark;
    // The rounds that have a mark, so that a file of many marks is read in one pass, and the marks
    // and stimulations read, added to the document at the end of the root so that its lists grow once.
    std::unordered_set<std::int32_t> m_markedRounds;
    std::vector<CMarkInfo> m_marks;
    std::vector<CStimulationInfo> m_stimulations;
    CStimulationInfo m_stimulation;
    CObROI m_roi;
    CZStackEntry m_zEntry;
};
