/*
 * Writes, reads, exports and imports experiment images kept as an ICS pair: a text header ".ics"
 * and raw 16-bit samples in ".ids". The write and read calls take a 1-based round, point and
 * plane, store them in the members round, point and plane, and then run one pass per objective
 * that works from those members. The data file holds rounds in order, planes within a round, and
 * the channels of each pixel side by side; header, writer, reader and exporter must agree on that
 * layout. BuildHeader composes the header from a libics scratch file plus added lines, and
 * ImportExperiment rebuilds a document from those same lines, so their field order is a contract
 * between the two. Loaded frames stay in m_frames by objective and channel, and their storage is
 * recycled through m_spare.
 */
#include "IcsImageFile.h"

#include "ExperimentDoc.h"
#include "NameTables.h"
#include "PathUtil.h"
#include "XmlFileReader.h"

#include "win/AtomicFile.h"
#include "win/Files.h"

#include <libics.h>
#include <libics_sensor.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <utility>
#include <unistd.h>

namespace {

// libics keeps the pointer that setlocale(LC_ALL, nullptr) returns while it reads or writes a
// header, sets "C" and restores the saved name afterwards; a composite locale name (the toolkit sets
// one) is freed by that setlocale. While the library works the locale is the plain "C", whose name
// stays put, and the caller's locale comes back from a copy.
class PlainLocaleForLibrary {
public:
    PlainLocaleForLibrary()
    {
        // The returned string may be overwritten by the next setlocale call, so it is copied into
        // m_saved before the locale changes.
        const char* current = std::setlocale(LC_ALL, nullptr);
        m_saved = current ? current : "C";
        // The locale belongs to the whole process, so other threads also see "C" while this object
        // lives.
        std::setlocale(LC_ALL, "C");
    }
    ~PlainLocaleForLibrary() { std::setlocale(LC_ALL, m_saved.c_str()); }
    // A copy would restore the saved locale a second time, at a moment nobody expects.
    PlainLocaleForLibrary(const PlainLocaleForLibrary&) = delete;
    PlainLocaleForLibrary& operator=(const PlainLocaleForLibrary&) = delete;

private:
    std::string m_saved;
};

// A filter outside 1 to 3 selects every objective: 0 lets 1, 2 and 3 through, while 2 lets only 2
// through.
bool PassesFilter(int objective, int filter) { return filter < 1 || filter > 3 || filter == objective; }

// The result is cut at 255 characters, so it suits short numeric fields; free text such as
// experiment names is appended by the callers without passing through here.
std::string Format(const char* format, auto... args)
{
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, format, args...);
    return buffer;
}

// These tags are file format: TagChannel maps them back on import, so the two must change
// together. An unknown filter gives an empty tag, which the import skips.
const char* ChannelTag(int filter)
{
    switch (filter) {
    case 1: return "Ph";
    case 2: return "Fl1";
    case 3: return "Fl2";
    default: return "";
    }
}

// The position in the table is the stored resolution code, and ResolutionCode searches the same
// table on import. Reordering the entries would change the meaning of headers already written.
const char* ResolutionTag(int code)
{
    static const char* const tags[] = {"800-600", "800-600-b", "1600-1200", "640-480", "640-480-b", "1280-960"};
    return code >= 0 && code < 6 ? tags[code] : "";
}

// Images of a round point with the objective, in list order; with a mask only the selected channels.
std::vector<const CRoundImage*> ListImages(const CRoundPoint& rp, int objective, const int* channelMask)
{
    // The list holds pointers into rp.images, so it is valid only while that round point stays
    // unchanged. Its order is the channel order inside each pixel of the data file.
    std::vector<const CRoundImage*> list;
    for (int i = 0; i < rp.images.GetSize(); ++i) {
        const CRoundImage& image = rp.images[i];
        if (image.condition.objective != objective)
            continue;
        int ch = image.condition.filter;
        // The mask has three entries, indexed by filter minus one. With a mask, images whose
        // filter lies outside 1 to 3 are dropped; without one they stay in the list.
        if (channelMask && (ch < 1 || ch > 3 || !channelMask[ch - 1]))
            continue;
        list.push_back(&image);
    }
    return list;
}

// Where one plane of a round point's images lies in its ".ids": the file, the frame size, the channels in
// block order and the byte offset of the plane's block. False when the stored name is refused.
struct PlaneBlock {
    std::string path;
    std::vector<int> channels;
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::int64_t offset = 0;
};

bool LocatePlane(const CExperimentDoc& document, const std::vector<const CRoundImage*>& images, int round, int planes,
                 int index, PlaneBlock& block)
{
    // The first image speaks for the whole set: its stored name and frame size are used for every
    // channel, and `images` must not be empty.
    const CObCondition& cond = images.front()->condition;
    if (!document.ResolveStoredName(images.front()->GetIdsFileName(), block.path))
        return false;
    block.width = cond.GetWidth();
    block.height = cond.GetHeight();
    for (const CRoundImage* im : images)
        block.channels.push_back(im->condition.filter);
    // Rounds come first, then planes, at two bytes per sample. Round 3 of a 5-plane stack with
    // index 2, two channels and 640 x 480 pixels gives (2 * 5 + 2) * 640 * 480 * 2 * 2 = 14745600.
    // The 64-bit casts keep long experiments from overflowing an int.
    block.offset = (static_cast<std::int64_t>(round - 1) * planes + index) * block.width * block.height *
        static_cast<std::int64_t>(block.channels.size()) * 2;
    return true;
}

// Decides where BuildHeader starts a new segment. Frame size and z stack take no part, so a change
// in those alone starts none.
bool SameConditions(const CObCondition& a, const CObCondition& b)
{
    return a.objective == b.objective && a.filter == b.filter && a.expTime == b.expTime &&
        a.detailedTime == b.detailedTime && a.gain == b.gain && a.detailedgain == b.detailedgain &&
        a.resolution == b.resolution && a.tone == b.tone && a.light == b.light && a.exposureMode == b.exposureMode;
}

std::string ReplaceExtension(const std::string& path, const char* extension)
{
    // Without a dot the path comes back unchanged. ExportPoint relies on this: its ".ids" and
    // ".ics" names are then equal and it refuses the target.
    auto dot = path.rfind('.');
    if (dot == std::string::npos)
        return path;
    return path.substr(0, dot) + extension;
}

// Closes a file handle on every path out.
struct HandleCloser {
    // Setting h to INVALID_HANDLE_VALUE disarms the destructor, which a caller must do after
    // closing the handle itself.
    HANDLE h;
    ~HandleCloser()
    {
        if (h != INVALID_HANDLE_VALUE)
            CloseHandle(h);
    }
};

bool Seek(HANDLE h, std::int64_t offset)
{
    // Meant for a handle just opened, which already stands at the start, so offset 0 needs no
    // call.
    if (offset <= 0)
        return true;
    LARGE_INTEGER distance;
    distance.QuadPart = offset;
    return SetFilePointerEx(h, distance, nullptr, FILE_BEGIN) != 0;
}

// Numbers of "parameter" lines as the library prints them.
std::string NumberText(double v) { return Format(v > 1e7 ? "%e" : "%f", v); }

// Inserts a line after the first line starting with `after`; nothing when there is none.
void InsertLine(std::string& text, const std::string& after, const std::string& line)
{
    // The leading line break ties the match to the start of a line, so the very first line of the
    // text can never match. Lines inserted one after another can be chained by naming the previous
    // one as `after`.
    auto at = text.find("\n" + after);
    if (at == std::string::npos)
        return;
    auto end = text.find('\n', at + 1);
    if (end == std::string::npos)
        return;
    text.insert(end + 1, line + "\n");
}

// The lines libics writes for a layout, read back from a scratch copy named like the target so that
// its "filename" line names the set.
bool LibraryHeaderText(const std::string& baseName, const std::vector<std::size_t>& sizes,
                       const std::vector<const char*>& order, const std::vector<double>& origins,
                       const std::vector<double>& scales, const std::vector<const char*>& units, std::string& text)
{
    // An unset or empty TMPDIR falls back to "/tmp".
    const char* tmp = std::getenv("TMPDIR");
    std::string folderName = std::string(tmp && *tmp ? tmp : "/tmp") + "/tevok-ics-XXXXXX";
    // mkdtemp replaces the X characters in place, so it needs a writable, null-terminated buffer
    // instead of the string itself.
    std::vector<char> folder(folderName.begin(), folderName.end());
    folder.push_back('\0');
    if (!mkdtemp(folder.data()))
        return false;
    std::string path = std::string(folder.data()) + "/" + baseName + ".ics";
    bool ok = false;
    ICS* ics = nullptr;
    // Declared before IcsOpen and alive until the return, so that both opening and closing, when
    // the header is really written, run under the "C" locale.
    const PlainLocaleForLibrary plainLocale;
    // "w1" asks for ICS version 1, where the header is a file of its own and the samples live in a
    // separate ".ids".
    if (IcsOpen(&ics, path.c_str(), "w1") == IcsErr_Ok) {
        IcsSetLayout(ics, Ics_uint16, static_cast<int>(sizes.size()), sizes.data());
        IcsSetImelUnits(ics, 0.0, 1.0, "relative");
        for (std::size_t d = 0; d < sizes.size(); ++d) {
            IcsSetOrder(ics, static_cast<int>(d), order[d], order[d]);
            // The library refuses a scale that is not positive; such a header keeps its origins
            // and loses the scale and unit lines below.
            IcsSetPosition(ics, static_cast<int>(d), origins[d], scales[d] > 0.0 ? scales[d] : 1.0, units[d]);
        }
        // Samples in the file use the low 12 bits: WriteObjectiveData shifts the frames right by 4
        // before writing them.
        IcsSetSignificantBits(ics, 12);
        // Without data the library writes the header and reports the missing data only.
        Ics_Error e = IcsClose(ics);
        ok = e == IcsErr_Ok || e == IcsErr_MissingData;
    }
    if (ok) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        text = s.str();
        ok = in.good() || in.eof();
        ok = ok && !text.empty();
    }
    // One scale that is not positive drops the scale and units lines for all dimensions. A time
    // interval of 0 is enough for that, as is a stack whose last plane lies below its first.
    // BuildHeader then leaves out its sample_width and range lines as well.
    bool allScales = true;
    for (double s : scales)
        allScales = allScales && s > 0.0;
    if (ok && !allScales) {
        std::string kept;
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("parameter\tscale\t", 0) != 0 && line.rfind("parameter\tunits\t", 0) != 0)
                kept += line + "\n";
        text = kept;
    }
    // The file goes first because rmdir removes only an empty folder. Both calls also run after a
    // failure, so that no scratch folder stays behind.
    std::remove(path.c_str());
    rmdir(folder.data());
    return ok;
}

} // namespace

CIcsImageFile::CIcsImageFile(CExperimentDoc* doc) : document(doc) { }

CIcsImageFile::~CIcsImageFile() { FreeBuffers(); }

// Gives the memory back, unlike ReleaseFrames, which keeps it for the next read.
void CIcsImageFile::FreeBuffers()
{
    for (int o = 0; o < 3; ++o)
        for (int c = 0; c < 3; ++c) {
            // Swapping with a temporary frees the storage; clear() would keep the capacity.
            Frame().swap(m_frames[o][c]);
            Frame().swap(m_spare[o][c]);
            m_means[o][c] = 0;
            m_sizes[o][c][0] = m_sizes[o][c][1] = 0;
        }
    m_block.reset();
    // Must be zeroed together with m_block, or the next ReadObjectiveData would take the missing
    // buffer for one that is large enough.
    m_blockSamples = 0;
}

// Forgets the loaded images but parks their storage in m_spare for TakeFrameStorage. Call it
// before a read to get reuse: a read moves new frames over the old ones and does not park them
// itself.
void CIcsImageFile::ReleaseFrames()
{
    for (int o = 0; o < 3; ++o)
        for (int c = 0; c < 3; ++c) {
            // An empty frame must not replace a spare buffer that is still waiting to be used.
            if (!m_frames[o][c].empty())
                m_spare[o][c] = std::move(m_frames[o][c]);
            // A moved-from vector has no guaranteed content, so it is emptied explicitly.
            m_frames[o][c].clear();
            m_means[o][c] = 0;
            m_sizes[o][c][0] = m_sizes[o][c][1] = 0;
        }
}

// Hands out storage for one channel, taken from m_spare when some is parked there. The objective
// must already be checked to be 1 to 3; a channel outside that range has no slot and gets a fresh
// frame.
CIcsImageFile::Frame CIcsImageFile::TakeFrameStorage(int objective, int channel, std::size_t samples)
{
    if (channel < 1 || channel > 3)
        return Frame(samples);
    Frame frame = std::move(m_spare[objective - 1][channel - 1]);
    m_spare[objective - 1][channel - 1].clear();
    // Every sample is written by the read, so stale values in reused storage never show.
    frame.resize(samples);
    return frame;
}

// Round and point count from 1, and a point is looked up in its own round, since the rounds keep
// separate point lists.
bool CIcsImageFile::CheckRoundPoint(int r, int p) const
{
    if (!document)
        return false;
    auto lists = document->Lists();
    if (r < 1 || r > lists->rounds.GetSize())
        return false;
    return p >= 1 && p <= lists->rounds[r - 1].points.GetSize();
}

// Writes header and data for one plane, returning 1 on success and 0 on failure. The first failing
// objective ends the loop, and what was written for earlier objectives stays. An objective without
// images counts as success in both steps.
int CIcsImageFile::WriteRound(int r, int p, int z, int objectiveFilter)
{
    if (!CheckRoundPoint(r, p))
        return 0;
    round = r;
    point = p;
    plane = z;
    for (int ob = 1; ob <= 3; ++ob) {
        if (!PassesFilter(ob, objectiveFilter))
            continue;
        // An empty target path means the document's stored file name; no mask and an empty
        // selection mean all channels and all rounds up to the current one.
        if (!WriteHeader(ob, nullptr, {}, true, true, std::string()) || !WriteObjectiveData(ob))
            return 0;
    }
    return 1;
}

// Rewrites headers only, so the member `plane` keeps its earlier value.
int CIcsImageFile::WriteHeaders(int r, int p, int objectiveFilter)
{
    if (!CheckRoundPoint(r, p))
        return 0;
    round = r;
    point = p;
    for (int ob = 1; ob <= 3; ++ob)
        if (PassesFilter(ob, objectiveFilter) && !WriteHeader(ob, nullptr, {}, true, true, std::string()))
            return 0;
    return 1;
}

int CIcsImageFile::WriteData(int r, int p, int z, int objectiveFilter)
{
    if (!CheckRoundPoint(r, p))
        return 0;
    round = r;
    point = p;
    plane = z;
    for (int ob = 1; ob <= 3; ++ob)
        if (PassesFilter(ob, objectiveFilter) && !WriteObjectiveData(ob))
            return 0;
    return 1;
}

// Round and point are not checked here, because ReadObjectiveData checks them against the lists
// for each objective.
int CIcsImageFile::ReadBlock(int r, int p, int z, int objectiveFilter, bool crop)
{
    // These members are the only way the position reaches ReadObjectiveData, so they are set
    // before the loop.
    round = r;
    point = p;
    plane = z;
    for (int ob = 1; ob <= 3; ++ob)
        if (PassesFilter(ob, objectiveFilter) && !ReadObjectiveData(ob, crop))
            return 0;
    return 1;
}

// Always yields at least one field, so callers may read fields[0] even for an empty line. Empty
// fields are kept: "a", tab, tab, "b" gives three, which keeps later columns in their places.
void CIcsImageFile::SplitFields(const std::string& text, std::vector<std::string>& fields)
{
    fields.clear();
    std::size_t start = 0;
    for (;;) {
        auto tab = text.find('\t', start);
        if (tab == std::string::npos) {
            fields.push_back(text.substr(start));
            return;
        }
        fields.push_back(text.substr(start, tab - start));
        start = tab + 1;
    }
}

// Produces six columns; together with the "ob-Settings" key that makes the seven fields
// ImportExperiment demands. Adding or moving a column breaks the import.
std::string CIcsImageFile::FormatObSettings(int segment, const CObCondition& c)
{
    return Format("%d\t%s\t%d\t%s\t%.2lf\t%s", segment, ChannelTag(c.filter), c.light,
                  GetExposureName(c.expTime).c_str(), c.detailedgain, ResolutionTag(c.resolution));
}

bool CIcsImageFile::BuildHeader(int objective, const int* channelMask, const std::vector<std::uint8_t>& roundSelection,
                                bool withToneCurve, bool withRoi, const std::string& targetPath, std::string& path,
                                std::string& text, bool& failed)
{
    // A false result has two meanings: with `failed` unset there is nothing to write, which
    // WriteHeader counts as success, while `failed` set marks a real error.
    failed = false;
    auto lists = document->Lists();
    if (round < 1 || round > lists->rounds.GetSize() || point < 1 || point > lists->rounds[round - 1].points.GetSize())
        return false;
    const CRoundPoint& rp = lists->rounds[round - 1].points[point - 1];
    auto images = ListImages(rp, objective, channelMask);
    if (images.empty())
        return false;
    const CRoundImage& first = *images.front();
    const CObCondition& cond = first.condition;
    // The first image's z stack stands for all channels. An empty stack has no planes to describe,
    // so no header is made.
    const int planes = cond.zStack.GetSize();
    if (planes < 1)
        return false;
    if (targetPath.empty()) {
        if (!document->ResolveStoredName(first.GetIcsFileName(), path)) {
            failed = true;
            return false;
        }
    } else {
        path = ReplaceExtension(targetPath, ".ics");
    }

    // Output numbers of the written rounds; 0 for a round left out.
    std::vector<int> output(static_cast<std::size_t>(round) + 1, 0);
    // Written rounds are numbered without gaps. With round = 5 and the selection 1, 0, 1, 0, 1,
    // output[1], output[3] and output[5] become 1, 2 and 3. Rounds past the end of a selection
    // count as left out.
    int written = 0;
    for (int r = 1; r <= round; ++r)
        if (roundSelection.empty() || (r - 1 < static_cast<int>(roundSelection.size()) && roundSelection[r - 1]))
            output[r] = ++written;
    if (written == 0)
        return false;

    const CPointInfo* info = point <= lists->points.GetSize() ? &lists->points[point - 1] : nullptr;
    int width = cond.GetWidth();
    int height = cond.GetHeight();
    // Only an exported copy is clipped; the document's own data file keeps full frames, so its
    // header must state the full size.
    if (!targetPath.empty() && info && info->clip[objective - 1]) {
        const CObROI& clip = info->clipRect[objective - 1];
        width = clip.right - clip.left;
        height = clip.bottom - clip.top;
    }
    const int channels = static_cast<int>(images.size());
    const int magnification = GetObjectiveMagnification(objective, document->nosepieceType);
    double fieldWidth = 0, fieldHeight = 0;
    GetFieldOfViewScaled(document->ccdModel, magnification, fieldWidth, fieldHeight);
    const double pixel = width > 0 ? fieldWidth / width : 0.0;
    // Distance from the first to the last plane. The z scale below divides it by the gaps, not the
    // planes: 5 planes over 8 um give 8 / 4 = 2 um.
    const double stackRange = PulsesToMicronsZ(cond.zStack[planes - 1].zstack - cond.zStack[0].zstack);

    // Ends without a bounds check because at least one round is known to be written.
    int firstWritten = 1;
    while (output[firstWritten] == 0)
        ++firstWritten;
    // Finds the time-lapse block of a round by adding up block lengths. With blocks of 10 and 20
    // rounds, round 10 is in block 0 and round 11 in block 1. Rounds beyond the last block fall
    // back to block 0; -1 means there are no blocks, and the interval is then 0.
    auto blockOfRound = [&](int r) {
        int end = 0;
        for (int b = 0; b < lists->timeLapseSettings.GetSize(); ++b) {
            end += lists->timeLapseSettings[b].rounds;
            if (r <= end)
                return b;
        }
        return lists->timeLapseSettings.IsEmpty() ? -1 : 0;
    };
    auto intervalOf = [&](int r) {
        int b = blockOfRound(r);
        return b < 0 ? 0 : lists->timeLapseSettings[b].interval;
    };
    // The time axis has room for one scale, so the first written round decides it; the interval of
    // each segment goes into its "time-laps-setting" line.
    const double interval = intervalOf(firstWritten) * 1000.0;

    // The first dimension varies fastest, so channel, x, y, z, t must match the sample order
    // WriteObjectiveData and ExportInto produce.
    std::vector<std::size_t> sizes{static_cast<std::size_t>(channels), static_cast<std::size_t>(width),
                                   static_cast<std::size_t>(height)};
    std::vector<const char*> order{"ch", "x", "y"};
    std::vector<double> origins{0.0, PulsesToMicronsXY(rp.pointX), PulsesToMicronsXY(rp.pointY)};
    std::vector<double> scales{1.0, pixel, pixel};
    std::vector<const char*> units{"undefined", "um", "um"};
    // A single plane gets no z dimension. ImportExperiment therefore accepts four or five
    // dimensions and takes the last one as time.
    if (planes > 1) {
        sizes.push_back(static_cast<std::size_t>(planes));
        order.push_back("z");
        origins.push_back(PulsesToMicronsZ(cond.pointZ));
        scales.push_back(stackRange / (planes - 1));
        units.push_back("um");
    }
    sizes.push_back(static_cast<std::size_t>(written));
    order.push_back("t");
    origins.push_back(0.0);
    scales.push_back(interval);
    units.push_back("relative");
    // The scratch header is built under the final base name, as libics derives the "filename" line
    // from the path it opens.
    std::string baseName = path.substr(path.find_last_of('/') + 1);
    baseName = baseName.substr(0, baseName.rfind('.'));
    if (!LibraryHeaderText(baseName, sizes, order, origins, scales, units, text)) {
        failed = true;
        return false;
    }
    // The lines this library version does not produce, placed where the format has them.
    std::vector<double> widths{1.0, fieldWidth, fieldHeight};
    if (planes > 1)
        widths.push_back(stackRange);
    // Closes the list with the entry for the time axis, so that `widths` has one value per
    // dimension.
    widths.push_back(1.0);
    std::string extent;
    for (double w : widths)
        extent += "\t" + NumberText(w);
    std::string names;
    for (const CRoundImage* im : images)
        names += (names.empty() ? "" : "\t") + document->filterSettings.GetName(im->condition.filter);
    names = names.substr(0, 23);
    // These insertions depend on each other: sample_width is placed after the scale line, and
    // range after sample_width. The literal 1.000000 in both fills the column for the bits, which
    // ICS lists ahead of the dimensions.
    InsertLine(text, "layout\tsignificant_bits\t", "layout\treal_significant_bits\t12");
    if (text.find("parameter\tscale\t") != std::string::npos) {
        InsertLine(text, "parameter\tscale\t", "parameter\tsample_width\t1.000000" + extent);
        InsertLine(text, "parameter\tsample_width\t", "parameter\trange\t1.000000" + extent);
    }
    // The units line is the usual anchor. When LibraryHeaderText has removed it, the channel names
    // go after the origin line instead, because the import looks for them in either case.
    InsertLine(text, "parameter\tunits\t", "parameter\tch\t" + names);
    if (text.find("parameter\tch\t") == std::string::npos)
        InsertLine(text, "parameter\torigin\t", "parameter\tch\t" + names);

    // History lines are appended in the order ImportExperiment consumes them. Objective, plane
    // offsets and z origin must stand before the first "time-laps-setting", the "ob-Settings" of a
    // segment after it, and "photo-Time" after the rounds have been set up by those.
    auto history = [&](const char* key, const std::string& value) {
        text += std::string("history\t") + key + "\t" + value + "\n";
    };
    // If the time cannot be converted, the text stays empty and the line is written with an empty
    // value.
    char start[32] = "";
    std::time_t t = static_cast<std::time_t>(document->timeTimelapseStart);
    std::tm tm{};
    if (localtime_r(&t, &tm))
        std::strftime(start, sizeof start, "%Y%m%d%H%M%S", &tm);
    history("experiment-start", start);
    history("experimenter-name", document->info.experimenter);
    history("experiment-name", document->info.experiment);
    history("cell-name", document->info.cell);
    history("common-Settings", Format("%d\t%d\t%d", point, magnification, document->ccdModel));
    if (planes > 1) {
        // Offsets are relative to the registration plane, or to the first plane when the stored
        // index is out of range. Positions 100, 120 and 140 with registration 1 give -20, 0 and
        // 20; the import recognises the registration plane by its 0.
        const int reg =
            cond.zstack_registration >= 0 && cond.zstack_registration < planes ? cond.zstack_registration : 0;
        for (int z = 0; z < planes; ++z)
            history("zstack-Settings", Format("%d\t%d", z + 1, cond.zStack[z].zstack - cond.zStack[reg].zstack));
        history("zstack-Sequence", Format("%d", document->zStackSequence));
    }
    history("z-origin", Format("%lf", PulsesToMicronsZ(rp.pointZ)));

    // Segments: a new one at the first written round of each setting block and wherever a later
    // round's conditions differ from those of the segment's first round.
    auto conditionsOf = [&](int r) {
        // Conditions of this point's images in round r, in channel order; empty when that round
        // does not have the point. The pointers refer into the lists and must not outlive them.
        std::vector<const CObCondition*> list;
        const auto& points = lists->rounds[r - 1].points;
        if (point <= points.GetSize())
            for (const CRoundImage* im : ListImages(points[point - 1], objective, channelMask))
                list.push_back(&im->condition);
        return list;
    };
    // Compares position by position, so a different number of channels or a different order counts
    // as a change.
    auto differs = [&](int a, int b) {
        auto ca = conditionsOf(a), cb = conditionsOf(b);
        if (ca.size() != cb.size())
            return true;
        for (std::size_t i = 0; i < ca.size(); ++i)
            if (!SameConditions(*ca[i], *cb[i]))
                return true;
        return false;
    };
    std::vector<bool> segmentStart(static_cast<std::size_t>(round) + 1, false);
    // Marks the first written round of each time-lapse block. `end` is the first round of the next
    // block: blocks of 10 and 20 rounds start at 1 and 11.
    int startIndex = 1;
    for (int b = 0; b < lists->timeLapseSettings.GetSize() && startIndex <= round; ++b) {
        int end = startIndex + lists->timeLapseSettings[b].rounds;
        for (int r = startIndex; r < end && r <= round; ++r)
            if (output[r]) {
                segmentStart[r] = true;
                break;
            }
        startIndex = end;
    }
    // Needed when there are no blocks, or when they do not reach the first written round, since
    // every segment line starts from a mark.
    segmentStart[firstWritten] = true;
    // Each segment is compared with its own first round, not with the round before. Conditions A A
    // B B A A with all rounds written give starts at 1, 3 and 5. If the change falls in a round
    // left out, the start moves on to the next written one.
    for (int s = firstWritten; s <= round;) {
        int next = s + 1;
        while (next <= round && !differs(s, next))
            ++next;
        while (next <= round && !output[next])
            ++next;
        if (next > round)
            break;
        segmentStart[next] = true;
        s = next;
    }
    int segment = 1;
    for (int r = 1; r <= round; ++r) {
        if (!output[r] || !segmentStart[r])
            continue;
        // Runs up to the next written segment start and remembers the last written round before
        // it. If rounds 1, 3 and 5 are written and segments start at 1 and 5, the lines cover
        // output rounds 1 to 2 and 3 to 3.
        int last = r;
        for (int q = r + 1; q <= round && !(output[q] && segmentStart[q]); ++q)
            if (output[q])
                last = q;
        history("time-laps-setting", Format("%d\t%d\t%d\t%d", segment, output[r], output[last], intervalOf(r)));
        for (const CObCondition* c : conditionsOf(r))
            history("ob-Settings", FormatObSettings(segment, *c));
        ++segment;
        // Continues behind the segment just written; the loop's own increment does the last step.
        r = last;
    }
    for (int r = 1; r <= round; ++r) {
        if (!output[r])
            continue;
        // One line per written round: its output number, then the seconds since the start for each
        // channel. The import accepts the line only if it has a time for every channel.
        std::string value = Format("%d", output[r]);
        const auto& points = lists->rounds[r - 1].points;
        if (point <= points.GetSize())
            for (const CRoundImage* im : ListImages(points[point - 1], objective, channelMask))
                value += Format("\t%d", static_cast<int>(im->time - document->timeTimelapseStart));
        history("photo-Time", value);
    }
    for (int m = 0; m < lists->marks.GetSize(); ++m) {
        int r = lists->marks[m].round;
        // Marks follow the renumbering, and a mark on a round left out is dropped. Stimulation
        // times below do not depend on rounds and are written whatever the selection.
        if (r >= 1 && r <= round && output[r])
            history("round-Mark", Format("%d", output[r]));
    }
    for (int s = 0; s < lists->stimulations.GetSize(); ++s)
        history("cell-Stimulation-Time",
                Format("%d", static_cast<int>(lists->stimulations[s].time - document->timeTimelapseStart)));
    // Not const, because writing the tone curves also updates the saturation threshold in the
    // document.
    CPointInfo* mutableInfo = point <= lists->points.GetSize() ? &lists->points[point - 1] : nullptr;
    if (withRoi && mutableInfo) {
        const auto& rois = mutableInfo->rois[objective - 1];
        for (int i = 0; i < rois.GetSize(); ++i)
            history("ROI",
                    Format("%d\t%d\t%d\t%d\t%d", i + 1, rois[i].left, rois[i].top, rois[i].right, rois[i].bottom));
    }
    if (withToneCurve && mutableInfo) {
        for (const CRoundImage* im : images) {
            // Conditions and tones of a point run in parallel, entry i of one belonging to entry i
            // of the other, so the loop stops at the shorter list.
            for (int i = 0; i < mutableInfo->conditions.GetSize() && i < mutableInfo->tones.GetSize(); ++i) {
                const CObCondition& pc = mutableInfo->conditions[i];
                if (pc.objective != objective || pc.filter != im->condition.filter)
                    continue;
                TransformParam& tone = mutableInfo->tones[i];
                // A side effect on the document: resolution codes 0 and 2 get 247, the others 255.
                // The value itself is not part of the line.
                tone.SaturationThreshold = pc.resolution == 0 || pc.resolution == 2 ? 247 : 255;
                history("tone-curve",
                        std::string(ChannelTag(pc.filter)) +
                            Format("\t%d\t%d\t%d\t%d", tone.HistogramLow, tone.HistogramMin, tone.HistogramHigh,
                                   tone.HistogramMax));
                // At most one curve per image, taken from the first condition with the same
                // objective and filter.
                break;
            }
        }
    }

    auto sensor = [&](const char* key, const std::string& value) {
        text += std::string("sensor\ts_params\t") + key + "\t" + value + "\n";
    };
    std::string pinholes, ex, em;
    auto wave = [&](int channel, int kind) {
        // atoi reads leading digits only, so "525/50" gives 525. Text without a number, or a value
        // outside 300 to 900, is written as 0.
        int nm = std::atoi(document->filterSettings.GetWavelengthText(channel, kind, false).c_str());
        return Format("%d.000000", nm >= 300 && nm <= 900 ? nm : 0);
    };
    // One column per written channel in image order. The import asks libics for the wavelengths by
    // that position, so all three lists must stay in step with the channel dimension.
    for (std::size_t i = 0; i < images.size(); ++i) {
        const char* sep = i ? "\t" : "";
        pinholes += std::string(sep) + "-1.000000";
        ex += sep + wave(images[i]->condition.filter, 1);
        em += sep + wave(images[i]->condition.filter, 2);
    }
    sensor("channels", Format("%d", channels));
    sensor("pinholeradius", pinholes);
    sensor("lambdaex", ex);
    sensor("lambdaem", em);
    sensor("refrinxmedium", "1.000000");
    sensor("numaperture", Format("%.06lf", document->nosepieceType == 1 ? 0.5 : 0.8));
    sensor("refrinxlensmedium", "1.000000");
    return true;
}

int CIcsImageFile::WriteHeader(int objective, const int* channelMask, const std::vector<std::uint8_t>& roundSelection,
                               bool withToneCurve, bool withRoi, const std::string& targetPath)
{
    if (!document || objective < 1 || objective > 3)
        return 0;
    std::string path, text;
    bool failed = false;
    // An objective without images has no header, and this must not stop a caller that loops over
    // the objectives.
    if (!BuildHeader(objective, channelMask, roundSelection, withToneCurve, withRoi, targetPath, path, text, failed))
        return failed ? 0 : 1;
    // Replaced as a whole: a reader never sees a header cut short, and a failed write keeps the old one.
    win::AtomicFile file;
    if (!file.Open(path) || !file.Write(text) || !file.Commit())
        return 0;
    return 1;
}

// Writes the plane at the current position from m_frames, interleaving the channels. Returns 1
// also when the objective has no images or no planes, so that the caller's loop goes on.
int CIcsImageFile::WriteObjectiveData(int objective)
{
    if (!document || objective < 1 || objective > 3)
        return 0;
    PlaneBlock where;
    {
        // The lists are used only inside this scope; what the file work needs is copied into
        // `where` first.
        auto lists = document->Lists();
        if (round < 1 || round > lists->rounds.GetSize() || point < 1 ||
            point > lists->rounds[round - 1].points.GetSize())
            return 0;
        auto images = ListImages(lists->rounds[round - 1].points[point - 1], objective, nullptr);
        if (images.empty())
            return 1;
        const CObCondition& cond = images.front()->condition;
        const int planes = cond.zStack.GetSize();
        if (planes == 0)
            return 1;
        // A plane outside the stack is a caller's fault; writing it elsewhere would overwrite a good plane.
        const int index = plane - 1;
        if (index < 0 || index >= planes)
            return 0;
        if (!LocatePlane(*document, images, round, planes, index, where))
            return 0;
    }
    const std::int64_t samples = where.width * where.height;
    const std::size_t count = where.channels.size();
    // Starts as zeros. A channel whose frame is not loaded or is too small is skipped below and so
    // stored black, while the other channels keep their places.
    std::vector<std::uint16_t> block(static_cast<std::size_t>(samples) * count, 0);
    for (std::size_t c = 0; c < count; ++c) {
        const int ch = where.channels[c];
        if (ch < 1 || ch > 3)
            continue;
        const Frame& frame = m_frames[objective - 1][ch - 1];
        if (static_cast<std::int64_t>(frame.size()) < samples)
            continue;
        // Sample i of channel position c lands at i * count + c: with two channels, sample 3 of
        // the second goes to 7. The shift turns the 16-bit memory value into the 12-bit file
        // value, 0xABC0 into 0xABC.
        for (std::int64_t i = 0; i < samples; ++i)
            block[static_cast<std::size_t>(i) * count + c] =
                static_cast<std::uint16_t>(frame[static_cast<std::size_t>(i)] >> 4);
    }
    const std::size_t bytes = block.size() * 2;
    // WriteFile takes a 32-bit byte count, so a larger block is refused before the cast could cut
    // it.
    if (bytes > 0xFFFFFFFFu)
        return 0;
    // OPEN_ALWAYS creates the file for the first plane and keeps its content afterwards. A mode
    // that truncates would erase the planes already recorded.
    HandleCloser file{CreateFile(where.path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                 FILE_ATTRIBUTE_ARCHIVE, nullptr)};
    if (file.h == INVALID_HANDLE_VALUE || !Seek(file.h, where.offset))
        return 0;
    DWORD written = 0;
    // A short write (a full disk) leaves the plane incomplete: only every byte written counts.
    if (!WriteFile(file.h, block.data(), static_cast<DWORD>(bytes), &written, nullptr) || written != bytes)
        return 0;
    return 1;
}

// Loads one plane of the objective into m_frames and notes mean and size. A failure, a skipped
// point or an objective without images leaves the frames from an earlier read in place, so clear
// them with ReleaseFrames first if they must not be seen.
int CIcsImageFile::ReadObjectiveData(int objective, bool crop)
{
    if (!document || objective < 1 || objective > 3)
        return 0;
    PlaneBlock where;
    CObROI area;
    {
        auto lists = document->Lists();
        if (round < 1 || round > lists->rounds.GetSize() || point < 1 ||
            point > lists->rounds[round - 1].points.GetSize())
            return 0;
        const CRoundPoint& rp = lists->rounds[round - 1].points[point - 1];
        // A point that was not executed counts as success without reading, unless readSkipped asks
        // for it.
        if (!readSkipped && rp.pointExec == 0)
            return 1;
        auto images = ListImages(rp, objective, nullptr);
        if (images.empty())
            return 1;
        const CObCondition& cond = images.front()->condition;
        const int planes = cond.zStack.GetSize();
        if (planes == 0)
            return 1;
        // Unlike the writer, the reader accepts a plane outside the stack and takes the focus
        // plane instead, so z = 0 means the plane in focus. The stored focus index is then checked
        // too.
        int index = plane - 1;
        if (index < 0 || index >= planes)
            index = cond.zstack_focus;
        if (index < 0 || index >= planes)
            return 0;
        if (!LocatePlane(*document, images, round, planes, index, where))
            return 0;
        // The whole frame unless cropping is asked for and the point has a clipping area for this
        // objective.
        area.right = static_cast<std::int32_t>(where.width);
        area.bottom = static_cast<std::int32_t>(where.height);
        const CPointInfo* info = point <= lists->points.GetSize() ? &lists->points[point - 1] : nullptr;
        if (crop && info && info->clip[objective - 1]) {
            area = info->clipRect[objective - 1];
            // The clipping area comes from a file: it must lie inside the frame and hold a pixel.
            if (area.left < 0 || area.left >= area.right || area.right > where.width || area.top < 0 ||
                area.top >= area.bottom || area.bottom > where.height)
                return 0;
        }
    }
    const std::size_t count = where.channels.size();
    const std::size_t bytes = static_cast<std::size_t>(where.width * where.height) * count * 2;
    if (bytes > 0xFFFFFFFFu)
        return 0;
    const std::size_t blockSamples = bytes / 2;
    // The buffer only grows, so reads of equal size allocate once. It is left uninitialised
    // because the file read and the zero fill together cover every sample used.
    if (m_blockSamples < blockSamples) {
        m_block = std::make_unique_for_overwrite<std::uint16_t[]>(blockSamples);
        m_blockSamples = blockSamples;
    }
    std::uint16_t* const block = m_block.get();
    {
        HandleCloser file{
            CreateFile(where.path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)};
        if (file.h == INVALID_HANDLE_VALUE || !Seek(file.h, where.offset))
            return 0;
        DWORD read = 0;
        // Nothing read means the plane lies beyond the end of the file and has not been recorded;
        // this is a failure, while a partly read block is accepted.
        if (!ReadFile(file.h, block, static_cast<DWORD>(bytes), &read, nullptr) || read == 0)
            return 0;
        // A block cut short keeps zeros where the file ends.
        if (read < bytes)
            std::memset(reinterpret_cast<char*>(block) + read, 0, bytes - read);
    }
    const std::int64_t outWidth = area.right - area.left;
    const std::int64_t outHeight = area.bottom - area.top;
    const auto outSamples = static_cast<std::size_t>(outWidth * outHeight);
    // New frames are filled apart from m_frames and moved in only at the end.
    std::vector<Frame> frames(count);
    for (std::size_t c = 0; c < count; ++c)
        frames[c] = TakeFrameStorage(objective, where.channels[c], outSamples);
    // Sums use the 12-bit file values, before the shift. They are 64 bits wide, as large frames
    // can exceed 32 bits.
    std::vector<std::uint64_t> sums(count, 0);
    // Channel by channel within a row: each output row is written in one sweep.
    for (std::int64_t y = area.top; y < area.bottom; ++y) {
        // The full block is read even when cropping, so the row start counts full-width rows. With
        // width 640, two channels, left 10 and y = 3 it is (3 * 640 + 10) * 2 = 3860.
        const std::uint16_t* in = block + static_cast<std::size_t>(y * where.width + area.left) * count;
        const auto outRow = static_cast<std::size_t>((y - area.top) * outWidth);
        for (std::size_t c = 0; c < count; ++c) {
            std::uint16_t* out = frames[c].data() + outRow;
            std::uint64_t sum = 0;
            for (std::int64_t x = 0; x < outWidth; ++x) {
                const std::uint16_t v = in[static_cast<std::size_t>(x) * count + c];
                // The reverse of the shift in WriteObjectiveData: 0xABC becomes 0xABC0.
                out[x] = static_cast<std::uint16_t>(v << 4);
                sum += v;
            }
            sums[c] += sum;
        }
    }
    auto lists = document->Lists();
    CRoundPoint& rp = lists->rounds[round - 1].points[point - 1];
    // Counts only images of this objective, which gives the same order as ListImages used for
    // where.channels. Stepping c for any other image would assign means and frames to the wrong
    // channel.
    std::size_t c = 0;
    for (int i = 0; i < rp.images.GetSize() && c < count; ++i) {
        CRoundImage& image = rp.images[i];
        if (image.condition.objective != objective)
            continue;
        const int ch = where.channels[c];
        // Dividing by height and then by width gives the same whole number as dividing by the
        // pixel count. The crop check guarantees that neither is zero.
        const auto mean = static_cast<std::uint16_t>(sums[c] / static_cast<std::uint64_t>(outHeight) /
                                                     static_cast<std::uint64_t>(outWidth));
        image.meanIntensity = mean;
        // An image with a filter outside 1 to 3 still gets its mean, but there is no slot for its
        // frame.
        if (ch >= 1 && ch <= 3) {
            m_frames[objective - 1][ch - 1] = std::move(frames[c]);
            m_means[objective - 1][ch - 1] = mean;
            m_sizes[objective - 1][ch - 1][0] = static_cast<int>(outWidth);
            m_sizes[objective - 1][ch - 1][1] = static_cast<int>(outHeight);
        }
        ++c;
    }
    return 1;
}

// Copies one point's rounds up to r into a new pair of files. Here 0 means success, 1 failure and
// 2 a stop requested by the user interface, the reverse of the write and read calls.
int CIcsImageFile::ExportPoint(int r, int p, int objectiveFilter, const int* channelMask,
                               const std::vector<std::uint8_t>& roundSelection, bool withToneCurve, bool withRoi,
                               const std::string& targetPath)
{
    if (!CheckRoundPoint(r, p))
        return 1;
    round = r;
    point = p;
    for (int ob = 1; ob <= 3; ++ob) {
        if (!PassesFilter(ob, objectiveFilter))
            continue;
        // Both targets are checked before the header is written, so that a refused copy leaves
        // no header without data behind, and no data is copied beside someone else's header.
        const std::string idsPath = ReplaceExtension(targetPath, ".ids");
        const std::string icsPath = ReplaceExtension(targetPath, ".ics");
        if (idsPath == icsPath)
            return 1;
        // CREATE_NEW fails when the file exists, so an existing data file is never overwritten,
        // and holding the handle reserves the name while the header is written.
        HandleCloser target{
            CreateFile(idsPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_ARCHIVE, nullptr)};
        if (target.h == INVALID_HANDLE_VALUE)
            return 1;
        int result = 1;
        if (GetFileAttributes(icsPath.c_str()) == INVALID_FILE_ATTRIBUTES &&
            WriteHeader(ob, channelMask, roundSelection, withToneCurve, withRoi, targetPath))
            result = ExportInto(ob, channelMask, roundSelection, target.h);
        else {
            // Only the empty file this call created goes; it is closed first, as an open file stays.
            CloseHandle(target.h);
            // Disarms HandleCloser, which would otherwise close the same handle again.
            target.h = INVALID_HANDLE_VALUE;
            DeleteFile(idsPath.c_str());
        }
        if (result != 0)
            return result;
    }
    return 0;
}

// Copies the samples without a header. It does not take a position, so the members round and point
// must have been set by an earlier call.
int CIcsImageFile::ExportObjectiveData(int objective, const int* channelMask,
                                       const std::vector<std::uint8_t>& roundSelection, const std::string& targetPath)
{
    HandleCloser target{CreateFile(ReplaceExtension(targetPath, ".ids").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                   FILE_ATTRIBUTE_ARCHIVE, nullptr)};
    if (target.h == INVALID_HANDLE_VALUE)
        return 1;
    return ExportInto(objective, channelMask, roundSelection, target.h);
}

// Reads the source strictly from front to back, one plane at a time, and writes the selected
// rounds, channels and clipping area. The result codes are those of ExportPoint.
int CIcsImageFile::ExportInto(int objective, const int* channelMask, const std::vector<std::uint8_t>& roundSelection,
                              HANDLE target)
{
    if (!document || objective < 1 || objective > 3)
        return 1;
    std::string sourcePath, progressText;
    // Positions within the full channel list, not filter numbers. The source interleaves all
    // channels, so these are the offsets inside each pixel.
    std::vector<std::size_t> selected;
    std::size_t channels = 0;
    std::int64_t width = 0, height = 0;
    int planes = 0;
    CObROI area;
    {
        auto lists = document->Lists();
        if (round < 1 || round > lists->rounds.GetSize() || point < 1 ||
            point > lists->rounds[round - 1].points.GetSize())
            return 1;
        const CRoundPoint& rp = lists->rounds[round - 1].points[point - 1];
        auto all = ListImages(rp, objective, nullptr);
        for (std::size_t i = 0; i < all.size(); ++i) {
            const int ch = all[i]->condition.filter;
            if (!channelMask || (ch >= 1 && ch <= 3 && channelMask[ch - 1]))
                selected.push_back(i);
        }
        // Refuses an export that would select no round up to the current one and so produce an
        // empty file.
        bool anyRound = roundSelection.empty();
        for (int r = 1; r <= round && r - 1 < static_cast<int>(roundSelection.size()); ++r)
            anyRound = anyRound || roundSelection[r - 1];
        if (all.empty() || selected.empty() || !anyRound)
            return 1;
        const CObCondition& cond = all.front()->condition;
        width = cond.GetWidth();
        height = cond.GetHeight();
        planes = cond.zStack.GetSize();
        channels = all.size();
        const CObCondition& out = all[selected.front()]->condition;
        area.right = out.GetWidth();
        area.bottom = out.GetHeight();
        const CPointInfo* info = point <= lists->points.GetSize() ? &lists->points[point - 1] : nullptr;
        if (info && info->clip[objective - 1]) {
            area = info->clipRect[objective - 1];
            if (area.left < 0 || area.left >= area.right || area.top < 0 || area.top >= area.bottom)
                return 1;
        }
        // Bounds are checked against the source frame, since the copy loop below indexes the block
        // without further checks.
        if (planes < 1 || area.right > width || area.bottom > height)
            return 1;
        if (!document->ResolveStoredName(all.front()->GetIdsFileName(), sourcePath))
            return 1;
        progressText = "Point " + document->GetPointName(point - 1, true) + ", " +
            GetObjectiveName(objective, document->nosepieceType);
    }
    HandleCloser source{
        CreateFile(sourcePath.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)};
    if (source.h == INVALID_HANDLE_VALUE)
        return 1;
    // Samples of one plane with all its channels. The byte count must fit the 32-bit length that
    // ReadFile takes.
    const std::size_t blockSamples = static_cast<std::size_t>(width * height) * channels;
    if (blockSamples * 2 > 0xFFFFFFFFu)
        return 1;
    const std::int64_t outWidth = area.right - area.left;
    std::vector<std::uint16_t> block(blockSamples);
    std::vector<std::uint16_t> out(static_cast<std::size_t>(outWidth * (area.bottom - area.top)) * selected.size());
    for (int r = 1; r <= round; ++r) {
        if (owner)
            owner->ShowExportProgress(r, round, progressText);
        const bool take =
            roundSelection.empty() || (r - 1 < static_cast<int>(roundSelection.size()) && roundSelection[r - 1]);
        // The file position is the only record of where the copy stands, so a round left out must
        // be passed over in full. Five planes of 640 x 480 with two channels are 5 * 614400 * 2 =
        // 6144000 bytes.
        if (!take) {
            LARGE_INTEGER skip;
            skip.QuadPart = static_cast<std::int64_t>(planes) * static_cast<std::int64_t>(blockSamples) * 2;
            if (!SetFilePointerEx(source.h, skip, nullptr, FILE_CURRENT))
                return 1;
            continue;
        }
        for (int z = 0; z < planes; ++z) {
            // Asked before each plane, so a stop takes effect within a round; a state of 2 ends
            // the copy with result 2.
            if (owner && owner->GetSaveState() == 2)
                return 2;
            // Without this, a last plane cut short would show samples of the plane before it where
            // the file ends.
            std::fill(block.begin(), block.end(), 0);
            DWORD read = 0;
            if (!ReadFile(source.h, block.data(), static_cast<DWORD>(blockSamples * 2), &read, nullptr) || read == 0)
                return 1;
            std::size_t o = 0;
            for (std::int64_t y = area.top; y < area.bottom; ++y)
                for (std::int64_t x = area.left; x < area.right; ++x) {
                    const std::size_t in = static_cast<std::size_t>(y * width + x) * channels;
                    // Keeps the order of the source channels, which is also the order BuildHeader
                    // lists for the same mask.
                    for (std::size_t c : selected)
                        out[o++] = block[in + c];
                }
            DWORD written = 0;
            const DWORD bytes = static_cast<DWORD>(out.size() * 2);
            if (!WriteFile(target, out.data(), bytes, &written, nullptr) || written != bytes)
                return 1;
        }
    }
    return 0;
}

namespace {

// Largest sizes a header may claim; beyond them the file is not one of ours.
constexpr std::int64_t kMaxSide = 16384;
// Together with the limits on side and channel count these keep the size product in 64 bits: 3 *
// 16384 * 16384 * 1000 * 2 bytes per round times 1000000 rounds is about 1.6e18, below the limit
// of 9.2e18.
constexpr std::int64_t kMaxPlanes = 1000;
constexpr std::int64_t kMaxRounds = 1000000;

// Maps a gain to a step from 0 to 22 by finding the first threshold it exceeds in a falling table.
// A gain of 10.0 is not above 10.41 but above 8.75, entry 9, and gives 22 - 9 = 13. At 1.09 or
// less the step is 0.
int GainIndex(double g)
{
    static const double thresholds[] = {42.02, 35.02, 29.445, 24.76, 20.82, 17.505, 14.72, 12.38, 10.41, 8.75,  7.355,
                                        6.185, 5.2,   4.37,   3.675, 3.09,  2.595,  2.18,  1.835, 1.545, 1.295, 1.09};
    for (int i = 0; i < 22; ++i)
        if (g > thresholds[i])
            return 22 - i;
    return 0;
}

// The reverse of ChannelTag; 0 stands for an unknown tag.
int TagChannel(const std::string& tag) { return tag == "Ph" ? 1 : tag == "Fl1" ? 2 : tag == "Fl2" ? 3 : 0; }

// An unknown tag gives 0, the same code as "800-600", so the caller cannot tell the two apart.
int ResolutionCode(const std::string& tag)
{
    for (int code = 0; code < 6; ++code)
        if (tag == ResolutionTag(code))
            return code;
    return 0;
}

// Adds 0.001 in the direction of the sign before converting, so -2.5 is converted as -2.501. Zero
// counts as positive.
int AwayFromZero(double microns) { return MicronsToPulsesZ(microns + (microns < 0 ? -0.001 : 0.001)); }

struct IcsCloser {
    ICS* ics = nullptr;
    ~IcsCloser()
    {
        if (ics)
            IcsClose(ics);
    }
};

} // namespace

// Puts the document into an empty state before an import, and again after a failed one so that no
// half-read experiment remains.
void CIcsImageFile::ResetDocument(const std::string& icsPath, std::int64_t modified)
{
    {
        auto lists = document->Lists();
        *lists = CExperimentLists();
    }
    document->info.experimenter.clear();
    document->info.experiment.clear();
    document->info.cell.clear();
    document->filterSettings.LoadFromSettings();
    document->timeLoggingStart = document->timeTimelapseStart = document->timeTimelapseFinish = modified;
    document->nosepieceType = 0;
    document->ccdModel = ModelKS3HNcC2;
    document->zStackSequence = 0;
    // The document path takes the place of the header, in the same folder with the extension
    // ".cex".
    document->info.filePath = ReplaceExtension(icsPath, ".cex");
}

// Builds a document with a single point from a header. Layout and data length are checked first,
// then the history lines are taken in file order, each building on the state left by earlier ones,
// and finally the times are shifted and the point is added. Returns 1, or 0 with the document
// reset.
int CIcsImageFile::ImportExperiment(const std::string& icsPath)
{
    if (!document)
        return 0;
    // Used as it is when the file time cannot be read.
    std::int64_t modified = std::time(nullptr);
    {
        HandleCloser h{CreateFile(icsPath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr)};
        FILETIME written;
        if (h.h != INVALID_HANDLE_VALUE && GetFileTime(h.h, nullptr, nullptr, &written)) {
            const std::uint64_t ticks =
                (static_cast<std::uint64_t>(written.dwHighDateTime) << 32) | written.dwLowDateTime;
            // FILETIME counts steps of 100 ns from 1601: dividing by 10000000 gives seconds, and
            // 11644473600 is the number of seconds from 1601 to 1970.
            modified = static_cast<std::int64_t>(ticks / 10000000ULL) - 11644473600LL;
        }
    }
    ResetDocument(icsPath, modified);
    auto fail = [&] {
        ResetDocument(icsPath, modified);
        return 0;
    };
    // Declared before the closer: objects are destroyed in reverse order, so IcsClose still runs
    // under the "C" locale.
    const PlainLocaleForLibrary plainLocale;
    IcsCloser ics;
    if (IcsOpen(&ics.ics, icsPath.c_str(), "r") != IcsErr_Ok)
        return 0;
    Ics_DataType type;
    int ndims = 0;
    std::size_t dims[ICS_MAXDIM] = {};
    if (IcsGetLayout(ics.ics, &type, &ndims, dims) != IcsErr_Ok || ndims < 4 || ndims > 5)
        return fail();
    const std::int64_t channels = static_cast<std::int64_t>(dims[0]);
    const std::int64_t width = static_cast<std::int64_t>(dims[1]);
    const std::int64_t height = static_cast<std::int64_t>(dims[2]);
    // Four dimensions mean a single plane, as BuildHeader leaves out z in that case.
    const std::int64_t planes = ndims == 5 ? static_cast<std::int64_t>(dims[3]) : 1;
    const std::int64_t rounds = static_cast<std::int64_t>(dims[ndims - 1]);
    if (channels < 1 || channels > 3 || width < 1 || width > kMaxSide || height < 1 || height > kMaxSide ||
        planes < 1 || planes > kMaxPlanes || rounds < 1 || rounds > kMaxRounds)
        return fail();
    // The records made below grow with the rounds: a header must not claim more rounds than its
    // data file can hold (the last round may be cut short).
    {
        const std::int64_t roundBytes = channels * width * height * planes * 2;
        std::string idsPath = ReplaceExtension(icsPath, ".ids");
        HandleCloser ids{
            CreateFile(idsPath.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)};
        LARGE_INTEGER length;
        // The last round is not counted, so a header with 10 rounds needs data for at least 9
        // complete ones.
        if (ids.h == INVALID_HANDLE_VALUE || !GetFileSizeEx(ids.h, &length) ||
            length.QuadPart < (rounds - 1) * roundBytes)
            return fail();
    }
    double xOrigin = 0, yOrigin = 0, zOrigin = 0, scale = 0;
    const char* units = nullptr;
    // Dimension 0 holds the channels, so x, y and z are 1, 2 and 3. The origins carry the stage
    // position.
    IcsGetPositionF(ics.ics, 1, &xOrigin, &scale, &units);
    IcsGetPositionF(ics.ics, 2, &yOrigin, &scale, &units);
    if (ndims == 5)
        IcsGetPositionF(ics.ics, 3, &zOrigin, &scale, &units);
    int historyCount = 0;
    if (IcsGetNumHistoryStrings(ics.ics, &historyCount) != IcsErr_Ok)
        return fail();
    std::string baseName = icsPath.substr(icsPath.find_last_of('/') + 1);
    baseName = baseName.substr(0, baseName.rfind('.'));
    // The channel-name line is ours; the library does not hand it out.
    std::vector<std::string> channelNames;
    {
        std::ifstream in(icsPath, std::ios::binary);
        for (std::string line; std::getline(in, line);)
            if (line.rfind("parameter\tch\t", 0) == 0) {
                // 13 is the length of the prefix, "parameter" and "ch" with a tab after each.
                SplitFields(line.substr(13), channelNames);
                break;
            }
    }

    int objective = 0, stageX = MicronsToPulsesXY(xOrigin + 0.0001), stageY = MicronsToPulsesXY(yOrigin + 0.0001);
    int stageZ = AwayFromZero(zOrigin);
    // Rounds in the data not yet claimed by a segment line; it goes negative once the settings
    // cover more rounds than were recorded.
    std::int64_t remaining = rounds;
    // Position of the next "ob-Settings" line among the channels of the current segment. It also
    // selects the channel name and the wavelengths.
    int channelCounter = 0;
    bool haveStart = false;
    std::vector<int> zOffsets;
    std::vector<std::int64_t> stimulations;
    std::int64_t lastSeconds = 0;
    CRoundPoint templatePoint;
    CPointInfo pointInfo;
    std::vector<std::vector<std::int64_t>> photoSeconds;
    std::vector<int> marks;
    auto lists = document->Lists();
    Ics_HistoryIterator it;
    IcsNewHistoryIterator(ics.ics, &it, nullptr);
    std::vector<std::string> f;
    for (int i = 0; i < historyCount; ++i) {
        char line[ICS_LINE_LENGTH];
        if (IcsGetHistoryStringI(ics.ics, &it, line) != IcsErr_Ok)
            break;
        SplitFields(line, f);
        const std::string& key = f[0];
        const std::size_t n = f.size();
        if (key == "common-Settings" && n >= 3) {
            if (n >= 4)
                document->ccdModel = std::atoi(f[3].c_str());
            // The nosepiece type must be set first, because the lookup of the objective index
            // depends on it.
            document->nosepieceType = f[2] == "10" ? 1 : 0;
            objective = FindObjectiveIndex(f[2], document->nosepieceType);
        } else if (key == "time-laps-setting" && n == 5) {
            CTimeLapseSetting block;
            // Both ends are included, so output rounds 11 to 20 make 10.
            block.rounds = std::atoi(f[3].c_str()) - std::atoi(f[2].c_str()) + 1;
            block.interval = std::atoi(f[4].c_str());
            remaining -= block.rounds;
            const int count = lists->timeLapseSettings.GetSize();
            // State 2 marks a block fully covered by the data, 1 the first block that is not when
            // it follows a covered one, and 0 the others. With 25 rounds and blocks of 10, 10, 10
            // and 10 the states are 2, 2, 1, 0.
            if (remaining >= 0)
                block.roundState = 2;
            else
                block.roundState = count > 0 && lists->timeLapseSettings[count - 1].roundState == 2 ? 1 : 0;
            lists->timeLapseSettings.Add(block);
            // Each segment starts a fresh template point, which the following "ob-Settings" lines
            // fill with one image per channel.
            channelCounter = 0;
            templatePoint = CRoundPoint();
            templatePoint.pointX = stageX;
            templatePoint.pointY = stageY;
            templatePoint.pointZ = stageZ;
        } else if (key == "ob-Settings" && n == 7) {
            const int channel = TagChannel(f[2]);
            if (channel == 0)
                continue;
            // Channel 1 takes no name or wavelengths from the header. For the others a missing
            // name means the header does not fit its channel count, and the import fails.
            if (channel != 1) {
                if (channelCounter >= static_cast<int>(channelNames.size()))
                    return fail();
                document->filterSettings.name[channel - 1] = channelNames[channelCounter];
                document->filterSettings.ex[channel - 1] =
                    static_cast<int>(std::lround(IcsGetSensorExcitationWavelength(ics.ics, channelCounter)));
                document->filterSettings.ba[channel - 1] =
                    static_cast<int>(std::lround(IcsGetSensorEmissionWavelength(ics.ics, channelCounter)));
            }
            CObCondition c;
            c.objective = objective;
            c.filter = channel;
            c.light = std::atoi(f[3].c_str());
            c.expTime = FindExposureIndex(f[4]);
            // Cuts the gain to two decimals, 3.456 to 3.45, and then limits it, so that GainIndex
            // gets a value in the range.
            double gain = static_cast<int>(std::atof(f[5].c_str()) * 100.0) / 100.0;
            const double maxGain = document->ccdModel == 12 || document->ccdModel == 13 ? 46.0 : 45.99;
            gain = gain < 1.0 ? 1.0 : gain > maxGain ? maxGain : gain;
            c.detailedgain = gain;
            c.gain = GainIndex(gain);
            c.resolution = ResolutionCode(f[6]);
            c.width = static_cast<int>(width);
            c.height = static_cast<int>(height);
            // Planes without an offset line lie at stageZ. With stageZ 5000 and offsets -20, 0, 20
            // the entries are 4980, 5000, 5020, and plane index 1 becomes registration and focus.
            // If several offsets are 0, the last one counts.
            for (int z = 0; z < planes; ++z) {
                const int offset = z < static_cast<int>(zOffsets.size()) ? zOffsets[z] : 0;
                c.zStack.Add(CZStackEntry(stageZ + offset));
                if (offset == 0)
                    c.zstack_registration = c.zstack_focus = z;
            }
            CRoundImage image;
            image.condition = c;
            image.filename = baseName;
            templatePoint.images.Add(image);
            // The segment's last channel completes the template, which is then copied for each
            // round of the block but never beyond the rounds in the layout: 25 rounds with blocks
            // of 10 fill the list to 10, 20 and 25.
            if (++channelCounter == channels && !lists->timeLapseSettings.IsEmpty()) {
                CRoundInfo round;
                round.points.Add(templatePoint);
                const int limit = static_cast<int>(std::min<std::int64_t>(
                    rounds,
                    static_cast<std::int64_t>(lists->rounds.GetSize()) +
                        lists->timeLapseSettings[lists->timeLapseSettings.GetSize() - 1].rounds));
                while (lists->rounds.GetSize() < limit)
                    lists->rounds.Add(round);
            }
        } else if (key == "zstack-Settings" && n >= 3) {
            zOffsets.push_back(std::atoi(f[2].c_str()));
        } else if (key == "zstack-Sequence" && n >= 2) {
            document->zStackSequence = f[1] == "1" ? 1 : 0;
        } else if (key == "z-origin" && n >= 2) {
            // Replaces the value from the z origin of the layout, and applies only to segments
            // that follow this line.
            stageZ = AwayFromZero(std::atof(f[1].c_str()));
        } else if (key == "experiment-start" && n >= 2) {
            document->timeTimelapseStart = CXmlFileReader::ParseTimestamp(f[1]);
            haveStart = true;
        } else if (key == "experimenter-name" && n >= 2) {
            document->info.experimenter = f[1];
        } else if (key == "experiment-name" && n >= 2) {
            document->info.experiment = f[1];
        } else if (key == "cell-name" && n >= 2) {
            document->info.cell = f[1];
        } else if (key == "photo-Time" && static_cast<std::int64_t>(n) == channels + 2) {
            const int r = std::atoi(f[1].c_str());
            // Rounds exist only once their segment's channels were read, so a time line for a
            // round not yet made is ignored.
            if (r < 1 || r > lists->rounds.GetSize())
                continue;
            CRoundInfo& round = lists->rounds[r - 1];
            CRoundPoint& rp = round.points[0];
            for (int c = 0; c < channels && c < rp.images.GetSize(); ++c) {
                // Keeps the time of the last image read; after the loop it anchors the whole
                // series to the file time.
                lastSeconds = std::atoll(f[2 + c].c_str());
                rp.images[c].time = modified + lastSeconds;
            }
            round.roundStartTime = round.roundScheduleTime = std::atoi(f[2].c_str());
        } else if (key == "round-Mark" && n == 2) {
            CMarkInfo mark;
            mark.round = std::atoi(f[1].c_str());
            lists->marks.Add(mark);
        } else if (key == "cell-Stimulation-Time" && n == 2) {
            // Held back until the start time is settled, since an "experiment-start" line may come
            // later or be absent.
            stimulations.push_back(std::atoll(f[1].c_str()));
        } else if (key == "ROI" && n == 6 && objective >= 1 && objective <= 3) {
            CObROI roi;
            roi.left = std::atoi(f[2].c_str());
            roi.top = std::atoi(f[3].c_str());
            roi.right = std::atoi(f[4].c_str());
            roi.bottom = std::atoi(f[5].c_str());
            pointInfo.rois[objective - 1].Add(roi);
        } else if (key == "tone-curve" && n == 6) {
            const int channel = TagChannel(f[1]);
            if (channel == 0)
                continue;
            TransformParam tone;
            tone.HistogramLow = std::atoi(f[2].c_str());
            tone.HistogramMin = std::atoi(f[3].c_str());
            tone.HistogramHigh = std::atoi(f[4].c_str());
            tone.HistogramMax = std::atoi(f[5].c_str());
            // Tones are placed by channel number, so gaps are filled with defaults: a curve for
            // channel 3 alone leaves defaults at 1 and 2.
            while (pointInfo.tones.GetSize() < channel)
                pointInfo.tones.Add(TransformParam());
            pointInfo.tones[channel - 1] = tone;
        }
    }
    // Without a known objective the index into the region lists would be out of range, and the
    // last round is needed below.
    if (objective < 1 || objective > 3 || lists->rounds.IsEmpty())
        return fail();
    // Moves the series so that the last image read falls on the file's modification time. With
    // modified = 10000 and seconds 0, 600 and 1200 the images end up at 8800, 9400 and 10000.
    for (int r = 0; r < lists->rounds.GetSize(); ++r)
        for (int i = 0; i < lists->rounds[r].points[0].images.GetSize(); ++i)
            lists->rounds[r].points[0].images[i].time -= lastSeconds;
    if (!haveStart)
        document->timeTimelapseStart = modified - lastSeconds;
    for (std::int64_t seconds : stimulations) {
        CStimulationInfo stimulation;
        stimulation.time = document->timeTimelapseStart + seconds;
        lists->stimulations.Add(stimulation);
    }
    document->timeLoggingStart = document->timeTimelapseStart;

    // The last round provides position and conditions for the point entry of the document.
    const CRoundPoint& last = lists->rounds[lists->rounds.GetSize() - 1].points[0];
    CPointInfo point;
    point.pointExec = last.pointExec;
    point.pointX = last.pointX;
    point.pointY = last.pointY;
    point.pointZ = last.pointZ;
    point.rois[objective - 1] = pointInfo.rois[objective - 1];
    for (int i = 0; i < last.images.GetSize(); ++i) {
        const CObCondition& c = last.images[i].condition;
        point.conditions.Add(c);
        // Conditions, tones and mixed tones must grow together, because BuildHeader pairs
        // conditions and tones by index. Here the tone changes from its place by channel number to
        // its place by image, with a default where the header had no curve.
        point.tones.Add(c.filter <= pointInfo.tones.GetSize() ? pointInfo.tones[c.filter - 1] : TransformParam());
        point.mixTones.Add(TransformParam());
    }
    document->AddPoint(point);
    return 1;
}
