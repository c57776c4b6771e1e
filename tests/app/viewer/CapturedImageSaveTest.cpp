// Saving the capture strip's stills: names and numbering, files never replaced, the written files
// as outside tools read them, and the boxes of a save that cannot go on.
#include "CaptureStripDlg.h"
#include "CaptureStripRules.h"
#include "CapturedImageSave.h"

#include "OutsideTools.h"
#include "Settings.h"
#include "TestSandbox.h"

#include "model/ExperimentDoc.h"
#include "res/CaptureStripResourceIds.h"
#include "res/ResourceTables.h"
#include "ui/DialogService.h"
#include "ui/TestDriver.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <fcntl.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

TEST(CapturedImageSaveNames, ChosenPathToFolderAndBase)
{
    // An extension comes off only when it is one of the save types in lower case; ".old", ".TIF"
    // and ".jpeg" stay in the base. One underscore with four digits is then dropped as well, so
    // choosing an earlier still, cell_0008.tif, continues the series "cell". Two digits, as in
    // cell_12, are part of the name, and x_0001_0002 loses just its last number.
    const struct {
        const char* path;
        const char* folder;
        const char* base;
    } cases[] = {
        {"/d/cell.tif", "/d/", "cell"},
        {"/d/cell_0008.tif", "/d/", "cell"},
        {"/d/cell.old", "/d/", "cell.old"},
        {"/d/cell.png", "/d/", "cell"},
        {"/d/cell.TIF", "/d/", "cell.TIF"},
        {"/d/cell.jpeg", "/d/", "cell.jpeg"},
        {"/d/cell.", "/d/", "cell."},
        {"/d/cell_12", "/d/", "cell_12"},
        {"/d/x_0001_0002.bmp", "/d/", "x_0001"},
        {"/a b;c/cell", "/a b;c/", "cell"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const CaptureSaveName name = SplitCaptureSavePath(c.path);
        EXPECT_EQ(name.folder, c.folder);
        EXPECT_EQ(name.base, c.base);
    }
    EXPECT_EQ(NumberedCaptureName("cell.old", 0, "png"), "cell.old_0000.png");
    // The order of the types matters: the dialog's filter index counts from 1 in this list, while
    // FILE_DEFAULT_CAPTURE counts from 0, so PNG is filter 3 and setting 2.
    EXPECT_EQ(CaptureSaveFilter(),
              "BMP files (*.bmp)|*.bmp|JPG files (*.jpg;*.jpeg)|*.jpg;*.jpeg|PNG files "
              "(*.png)|*.png|TIF files (*.tif;*.tiff)|*.tif;*.tiff||");
}

// An existing file would be truncated here. The default text marks a file that a save must leave
// alone.
void Touch(const std::string& path, const std::string& text = "kept") { std::ofstream(path) << text; }

// Makes the file only while its name is free, as the imaging kit's exclusive save does.
bool CreateNew(const std::string& path, const std::string& text)
{
    // O_CREAT with O_EXCL makes the existence check and the creation one atomic step, so a name
    // taken by someone else fails instead of being overwritten.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0644);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    // close stands first so that the descriptor is released even after a short write, which counts
    // as a failure.
    return ::close(fd) == 0 && written;
}

// Empties the folder left by an earlier run or loop case, because leftover files would shift the
// numbering. The result ends in a slash, since callers append file names directly.
std::string FreshFolder(const std::string& name)
{
    const std::string folder = tevok::test::SandboxDir() + "/" + name + "/";
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

TEST(CapturedImageSaveNames, NumberingStartsAboveTheHighestAndNothingIsReplaced)
{
    const std::string folder = FreshFolder("numbering");
    EXPECT_EQ(FirstCaptureNumber(folder, "cell", "tif"), 0);
    Touch(folder + "cell_0007.tif");
    Touch(folder + "cell_0003.tif");
    Touch(folder + "cell_0020.png");
    // The result is the highest number plus one, 7 + 1 = 8. The gap after 3 is not filled, and
    // cell_0020.png does not count because its extension differs.
    EXPECT_EQ(FirstCaptureNumber(folder, "cell", "tif"), 8);
    Touch(folder + "cell_9999.tif");
    // The count itself has no upper limit; the four-digit limit is enforced by the save, which
    // shows a box.
    EXPECT_EQ(FirstCaptureNumber(folder, "cell", "tif"), 10000);

    bool wrote = false;
    EXPECT_EQ(WriteFileExclusively(folder + "cell_0007.tif",
                                   [&](const std::string& target) {
                                       wrote = true;
                                       return CreateNew(target, "new");
                                   }),
              ExclusiveWrite::Exists);
    EXPECT_EQ(tevok::test::ReadFileText(folder + "cell_0007.tif"), "kept");
    // A file made after the check but before the name is taken still survives.
    EXPECT_EQ(WriteFileExclusively(folder + "late.tif",
                                   [&](const std::string& target) {
                                       // Takes the final name from inside the writer, which stands
                                       // for another program creating the file in the middle of a
                                       // save.
                                       Touch(folder + "late.tif", "late");
                                       return CreateNew(target, "new");
                                   }),
              ExclusiveWrite::Exists);
    EXPECT_EQ(tevok::test::ReadFileText(folder + "late.tif"), "late");
    // The parent folder does not exist, so nothing can be created. This must be told apart from a
    // taken name and reported as Failed.
    EXPECT_EQ(WriteFileExclusively(folder + "missing/x.tif",
                                   [](const std::string& target) { return CreateNew(target, "new"); }),
              ExclusiveWrite::Failed);
    // Runs after a taken name, a lost race and a failed write, so none of these outcomes may leave
    // a file starting with ".capture-" behind.
    for (const auto& entry : fs::directory_iterator(folder))
        EXPECT_NE(entry.path().filename().string().rfind(".capture-", 0), 0u) << "nothing left aside";
}

// Stands in for the strip's owner: it supplies fixed or preset answers and records the calls a
// save makes, so tests can check what was annotated and which folder was opened.
class SaveHost : public CaptureStripHost {
public:
    void GetCapturePlace(int& x, int& y, int& z, int& well) override
    {
        x = 1000;
        y = 2000;
        z = 0;
        well = 0;
    }
    CObCondition GetLiveCondition() override { return condition; }
    // A green ramp: the stills are saved with a palette of their own.
    void GetLivePalette(RGBQUAD palette[256]) override
    {
        for (int i = 0; i < 256; ++i)
            palette[i] = RGBQUAD{0, static_cast<BYTE>(i), 0, 0};
    }
    void MoveToDishPosition(int, int, int, int, int) override { }
    // Draws nothing. It copies the filter settings at the moment of the call, so a later change to
    // the document cannot alter what the test compares.
    void AnnotateStill(CxImage&, const CCaptureImage& still) override
    {
        annotated.push_back(still.mergedChannels);
        if (document)
            filtersAtOverlay.push_back(document->filterSettings);
    }
    void OpenFolder(const std::string& folder) override { opened.push_back(folder); }
    CObCondition condition;
    // The document whose filter set the overlays read.
    const CExperimentDoc* document = nullptr;
    std::vector<CFilterSettings> filtersAtOverlay;
    std::vector<int> annotated;
    std::vector<std::string> opened;
};

class CapturedImageSave : public ::testing::Test {
protected:
    void SetUp() override
    {
        ui::test::StartToolkit();
        ui::InstallResources(&ProgramResources());
        // g_settings is shared by the whole process, and saves write to it. The copy is put back
        // in TearDown so that one test's settings do not reach the next.
        m_saved = *g_settings.Snapshot();
        ASSERT_TRUE(
            m_window.CreateEx(0, AfxRegisterWndClass(0), "", WS_POPUP | WS_VISIBLE, 0, 0, 860, 200, nullptr, 0));
        m_strip = std::make_unique<CCaptureStripDlg>(&m_window);
        // The document and host are set before Create, so they are in place for anything the
        // dialog does while it is being built.
        m_strip->m_pDocument = &m_doc;
        m_strip->m_pHost = &m_host;
        ASSERT_TRUE(m_strip->Create(IDD_CAPTURE_STRIP, &m_window));
    }
    void TearDown() override
    {
        // The strip goes before its parent window, and before m_doc and m_host, to which it holds
        // plain pointers.
        m_strip->DestroyWindow();
        m_strip.reset();
        m_window.DestroyWindow();
        g_settings.Replace(m_saved);
    }
    // The channel is not an argument of AddCapturedImage; it reaches the strip through the host's
    // live condition, so it has to be set first.
    void Capture(int channel)
    {
        m_host.condition.filter = channel;
        std::vector<std::uint16_t> frame(800 * 600);
        // A ramp along each row. Its largest value is 799 * 80 = 63920, which still fits in 16
        // bits.
        for (std::size_t i = 0; i < frame.size(); ++i)
            frame[i] = static_cast<std::uint16_t>((i % 800) * 80);
        // The last argument is a size in bytes, two for each pixel: 480000 pixels give 960000.
        m_strip->AddCapturedImage(800, 600, frame.data(), frame.size() * 2);
    }
    // Type 0 is BMP, 1 JPG, 2 PNG, 3 TIF and 4 raw 16-bit TIF. The folder "/old/" is a marker:
    // finding it unchanged after a save shows that the save did not store its folder.
    void Settings(int type, int overlays, const std::string& folder = "/old/")
    {
        g_settings.Change([&](AppSettings& s) {
            s.FILE_DEFAULT_CAPTURE = type;
            s.DRAW_SETTING_LIVE = overlays;
            s.SHOW_CAPTURE_FOLDER = 1;
            s.CAPTURE = folder;
        });
    }
    // Queues the answer to the save dialog, so it has to be called before SaveImages.
    void Choose(const std::string& path)
    {
        ui::TestAnswerer::Answer answer;
        answer.accept = true;
        answer.path = path;
        m_answers->Script(answer);
    }
    int Saved(int i)
    {
        auto lists = m_doc.Lists();
        return lists->captureImages[i].saved;
    }
    // Error output is captured too, so a tool's complaint shows up in the failed expectation's
    // message. The exit status is not checked; callers judge the text.
    static std::string Run(const std::string& command)
    {
        const std::string out = tevok::test::SandboxDir() + "/tool.out";
        std::system((command + " >'" + out + "' 2>&1").c_str());
        return tevok::test::ReadFileText(out);
    }

    AppSettings m_saved;
    CWnd m_window;
    CExperimentDoc m_doc;
    SaveHost m_host;
    std::unique_ptr<CCaptureStripDlg> m_strip;
    ui::ScopedTestAnswerer m_answers;
};

TEST_F(CapturedImageSave, NumbersContinueAboveTheHighestExistingFile)
{
    const std::string folder = FreshFolder("continue");
    Touch(folder + "cell_0007.tif");
    Touch(folder + "cell_0003.tif");
    Capture(1);
    Capture(2);
    Capture(3);
    m_strip->SelectAll();
    Settings(3, 1);
    // The 8 in the chosen name is dropped, and the numbering comes from the folder: the highest
    // file is 7, so three stills become 8, 9 and 10.
    Choose(folder + "cell_0008.tif");
    m_strip->SaveImages();
    EXPECT_TRUE(m_answers->MessageTexts().empty());
    for (const char* name : {"cell_0008.tif", "cell_0009.tif", "cell_0010.tif"})
        EXPECT_TRUE(fs::exists(folder + name)) << name;
    EXPECT_FALSE(fs::exists(folder + "cell_0004.tif"));
    EXPECT_EQ(tevok::test::ReadFileText(folder + "cell_0007.tif"), "kept");
    EXPECT_EQ(Saved(0) + Saved(1) + Saved(2), 3);
    // An 8-bit save with overlays switched on annotates each of the three stills once.
    EXPECT_EQ(m_host.annotated.size(), 3u);
    EXPECT_EQ(g_settings->CAPTURE, folder);
    EXPECT_EQ(g_settings->FILE_DEFAULT_CAPTURE, 3);
    ASSERT_EQ(m_host.opened.size(), 1u);
    EXPECT_EQ(m_host.opened[0], folder);

    ASSERT_TRUE(tevok::test::NeedTool("tiffinfo"));
    const std::string info = Run("tiffinfo '" + folder + "cell_0008.tif'");
    EXPECT_NE(info.find("Bits/Sample: 8"), std::string::npos) << info;
    EXPECT_NE(info.find("palette"), std::string::npos) << info;
}

TEST_F(CapturedImageSave, OverlaysShowTheFilterSettingsAsTheyAreAtTheSave)
{
    const std::string folder = FreshFolder("filters");
    // Lets the host record the document's filter settings at each overlay call.
    m_host.document = &m_doc;
    Capture(2);
    Capture(3);
    m_strip->SelectAll();
    // Changed after the document and its stills were made.
    g_settings.Change([](AppSettings& s) {
        s.FL1 = "Venus";
        s.FL2 = "mCherry";
        s.FL1_COL = 3;
        s.FL2_CUSTOM_USE = 1;
        s.FL2_CUSTOM_COL = RGB(200, 10, 90);
        s.FL1_DM = 515;
        s.FL2_EX = 587;
        s.PH_BA = 610;
    });
    Settings(3, 1);
    Choose(folder + "cell");
    m_strip->SaveImages();
    // Default construction takes the current settings, so this is the set the overlays should have
    // seen.
    const CFilterSettings now;
    ASSERT_EQ(m_host.filtersAtOverlay.size(), 2u);
    for (const CFilterSettings& seen : m_host.filtersAtOverlay) {
        // Channel 2 takes its name from FL1 and channel 3 from FL2.
        EXPECT_EQ(seen.GetName(2), "Venus");
        EXPECT_EQ(seen.GetName(3), "mCherry");
        EXPECT_TRUE(seen == now) << "every channel field of section FILTER";
    }
    // The save refreshes the document's own settings, not just a copy passed to the overlays.
    EXPECT_TRUE(m_doc.filterSettings == now);
}

TEST_F(CapturedImageSave, SixteenBitsWritesRawGreyWithoutOverlaysAndMergedAsColour)
{
    const std::string folder = FreshFolder("sixteen");
    Capture(1);
    Capture(2);
    m_strip->SelectAll();
    // The merge adds a third still after the two grey ones, which is why it is written as
    // raw_0002. Selecting again makes sure that it takes part in the save.
    m_strip->MergeImages();
    m_strip->SelectAll();
    Settings(4, 1);
    Choose(folder + "raw");
    m_strip->SaveImages();
    EXPECT_EQ(m_host.annotated, std::vector<int>{4}) << "only the merged image gets overlays";
    EXPECT_EQ(g_settings->FILE_DEFAULT_CAPTURE, 4);
    ASSERT_TRUE(tevok::test::NeedTool("tiffinfo"));
    // The grey stills keep their 16 bits and have no palette, so the green ramp from the host must
    // not appear here.
    const std::string grey = Run("tiffinfo '" + folder + "raw_0000.tif'");
    EXPECT_NE(grey.find("Bits/Sample: 16"), std::string::npos) << grey;
    EXPECT_NE(grey.find("min-is-black"), std::string::npos) << grey;
    const std::string colour = Run("tiffinfo '" + folder + "raw_0002.tif'");
    EXPECT_NE(colour.find("Samples/Pixel: 3"), std::string::npos) << colour;
    EXPECT_NE(colour.find("RGB"), std::string::npos) << colour;
}

TEST_F(CapturedImageSave, TheDialogsBitDepthPairChoosesRawSixteenBits)
{
    // Depth 1 means 8 bits and 2 means 16; filter 0 leaves the type as it was. In the second row
    // 16 bits are offered because type 4 was remembered, but 8 bits with filter 3 give PNG,
    // remembered as 2. In the last row depth 2 is answered although it was not offered, and the
    // save stays at 8 bits, type 3.
    const struct {
        const char* name;
        int remembered;
        bool grey8;
        int clickedDepth;
        int clickedFilter;
        int offeredDepth;
        bool sixteenOffered;
        const char* written;
        const char* bits;
        int rememberedAfter;
    } cases[] = {
        {"16 bits clicked", 3, false, 2, 0, 1, true, "raw_0000.tif", "Bits/Sample: 16", 4},
        {"8 bits clicked after a remembered 16, PNG chosen", 4, false, 1, 3, 2, true, "raw_0000.png", nullptr, 2},
        {"an 8-bit still disables 16 bits", 4, true, 2, 0, 1, false, "raw_0000.tif", "Bits/Sample: 8", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = FreshFolder("depth");
        {
            // The document lives through all cases, so the stills of the previous one are removed.
            // The inner block ends the use of the lists before Capture adds to them.
            auto lists = m_doc.Lists();
            lists->captureImages.RemoveAll();
        }
        Capture(1);
        if (c.grey8) {
            // One 8-bit still next to a 16-bit one is enough to withdraw the 16-bit choice for the
            // whole selection.
            std::vector<BYTE> pixels(64 * 48, 100);
            CCaptureImage still;
            still.SetFrame(64, 48, kStillGrey8, pixels.data());
            auto lists = m_doc.Lists();
            lists->captureImages.Add(still);
        }
        m_strip->SelectAll();
        Settings(c.remembered, 0);
        // Drops the previous case's requests, so that asked[0] is this case's save dialog.
        m_answers->Clear();
        ui::TestAnswerer::Answer answer;
        answer.accept = true;
        answer.path = folder + "raw";
        answer.bitDepth = c.clickedDepth;
        answer.filterIndex = c.clickedFilter;
        m_answers->Script(answer);
        m_strip->SaveImages();
        const auto asked = m_answers->Requests();
        ASSERT_FALSE(asked.empty());
        EXPECT_EQ(asked[0].bitDepth, c.offeredDepth);
        EXPECT_EQ(asked[0].allowSixteenBits, c.sixteenOffered);
        ASSERT_TRUE(fs::exists(folder + c.written));
        EXPECT_EQ(g_settings->FILE_DEFAULT_CAPTURE, c.rememberedAfter);
        // The PNG case has no expected text, as tiffinfo reads TIFF files only.
        if (c.bits) {
            ASSERT_TRUE(tevok::test::NeedTool("tiffinfo"));
            const std::string info = Run("tiffinfo '" + folder + c.written + "'");
            EXPECT_NE(info.find(c.bits), std::string::npos) << info;
        }
    }
}

TEST_F(CapturedImageSave, OtherTypesAsTheirToolsReadThem)
{
    // The remembered type decides the extension, not the typed one: "cell.png" with type 0 becomes
    // cell_0000.bmp. An unknown ending stays in the base, as in cell.old_0000.png.
    const struct {
        int type;
        const char* typed;
        const char* written;
        const char* tool;
        const char* expect;
    } cases[] = {
        {2, "cell.old", "cell.old_0000.png", "pngcheck", "OK"},
        {0, "cell.png", "cell_0000.bmp", "file", "PC bitmap"},
        {1, "shot", "shot_0000.jpg", "djpeg -verbose", "JFIF"},
    };
    // The same still is saved in each case; having been saved before does not exclude it.
    Capture(1);
    m_strip->SelectAll();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.written);
        const std::string folder = FreshFolder("types");
        Settings(c.type, 0);
        Choose(folder + c.typed);
        m_strip->SaveImages();
        ASSERT_TRUE(fs::exists(folder + c.written));
        // Takes the program name up to the first space, so "djpeg -verbose" is looked up as
        // "djpeg". Without a space, find gives npos and the whole string is kept.
        const std::string tool = std::string(c.tool).substr(0, std::string(c.tool).find(' '));
        ASSERT_TRUE(tevok::test::NeedTool(tool));
        const std::string out =
            Run(std::string(c.tool) + " '" + folder + c.written + "'" + (tool == "djpeg" ? " >/dev/null" : ""));
        EXPECT_NE(out.find(c.expect), std::string::npos) << out;
    }
}

TEST_F(CapturedImageSave, BoxesWhenTheSaveCannotGoOn)
{
    Capture(1);
    Capture(2);
    Capture(3);
    m_strip->SelectAll();

    const std::string folder = FreshFolder("full");
    // Three stills would need 9999, 10000 and 10001. The whole save is refused before the first
    // file, so even the free number 9999 is not used.
    Touch(folder + "cell_9998.tif");
    Settings(3, 1);
    Choose(folder + "cell");
    m_strip->SaveImages();
    ASSERT_EQ(m_answers->MessageTexts(), std::vector<std::string>{"The file number exceeds 9999."});
    EXPECT_FALSE(fs::exists(folder + "cell_9999.tif"));
    EXPECT_EQ(g_settings->CAPTURE, "/old/");

    m_answers->Clear();
    // FreshFolder creates the parent but not "missing/", so the first write fails and the box
    // names that file.
    const std::string gone = FreshFolder("gone") + "missing/";
    Choose(gone + "cell");
    m_strip->SaveImages();
    ASSERT_EQ(m_answers->MessageTexts(), std::vector<std::string>{"File write error [" + gone + "cell_0000.tif]."});
    EXPECT_EQ(g_settings->CAPTURE, "/old/");
    EXPECT_EQ(g_settings->FILE_DEFAULT_CAPTURE, 3);
    // Covers both refused saves: the folder is opened only after a save that succeeded, and a
    // still that was not written stays unmarked.
    EXPECT_TRUE(m_host.opened.empty());
    EXPECT_EQ(Saved(0), 0);

    // Without clearing, the requests of the earlier saves would still be listed and the last check
    // could not pass.
    m_answers->Clear();
    m_strip->DeselectAll();
    m_strip->SaveImages();
    EXPECT_TRUE(m_answers->Requests().empty()) << "nothing selected: no dialog";
}

} // namespace
