// The controller firmware update against the controller model: an S-record file goes in batches
// of ten records; a faulty file is refused before anything reaches the controller.
#include "StandTestSupport.h"

#include "OutsideTools.h"

#include "win/Clock.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace mictest;
namespace fs = std::filesystem;

namespace {

// A trailing carriage return is dropped because objcopy ends S-record lines with CR LF, while the
// batches are compared as bare records. A file that can't be opened gives an empty list.
std::vector<std::string> ReadLines(const fs::path& path)
{
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// The stream closes on return, so the file is complete before the port opens it. An empty list
// still creates the file, with no bytes in it.
void WriteLines(const fs::path& path, const std::vector<std::string>& lines)
{
    std::ofstream out(path);
    for (const std::string& line : lines)
        out << line << "\n";
}

// A record of `bytes` data bytes at `address` with a sound check byte.
std::string Record(unsigned address, const std::vector<int>& bytes)
{
    // The longest piece is count and address, six digits and the terminator, as long as the
    // address fits in 16 bits.
    char text[8];
    // The count covers two address bytes, the data and the check byte: eight data bytes give 11,
    // written 0B.
    const int count = static_cast<int>(bytes.size()) + 3;
    std::string line = "S1";
    int sum = count + static_cast<int>(address >> 8) + static_cast<int>(address & 0xFF);
    std::snprintf(text, sizeof text, "%02X%04X", count, address);
    line += text;
    for (int b : bytes) {
        std::snprintf(text, sizeof text, "%02X", b);
        line += text;
        sum += b;
    }
    // The check byte is the ones' complement of the sum's low byte. For address 0x1000 and data 1
    // to 7 and 0 the sum is 11 + 16 + 0 + 28 = 55, so 200 is written as C8.
    std::snprintf(text, sizeof text, "%02X", 255 - sum % 256);
    return line + text;
}

class FirmwareUpdate : public StandOnModelTest {
protected:
    void SetUp() override
    {
        StandOnModelTest::SetUp();
        IOrlan2sDevice* raw = nullptr;
        ASSERT_EQ(Stand()->get_Device(&raw), S_OK);
        ASSERT_TRUE(raw);
        // get_Device hands over a reference, and Attach takes it without adding another one.
        m_port.Attach(raw);
        m_writer = hw::EnableFirmwareWrite(*m_model);
        // Discards what setting up the stand has sent, so that tests see only the lines of the
        // update.
        Lines();
    }
    void TearDown() override
    {
        // The port is a member and would otherwise outlive the stand that the base class tears
        // down next.
        m_port.Release();
        StandOnModelTest::TearDown();
    }
    HRESULT Update(const fs::path& file)
    {
        CComBSTR name(file.string().c_str());
        return m_port->UpdateFirmware(name);
    }
    // Twenty-three sound records and a termination record.
    std::vector<std::string> SoundFile()
    {
        // The header record comes first, which makes 25 lines in all and puts data record i at
        // index i + 1.
        std::vector<std::string> lines{"S00600004844521B"};
        // The last data byte is i, so no two data records are alike.
        for (unsigned i = 0; i < 23; ++i)
            lines.push_back(Record(0x1000 + 8 * i, {1, 2, 3, 4, 5, 6, 7, static_cast<int>(i)}));
        lines.push_back("S9030000FC");
        return lines;
    }

    fs::path m_folder = fs::temp_directory_path();
    CComPtr<IOrlan2sDevice> m_port;
    std::shared_ptr<hw::FirmwareWriter> m_writer;
    // Busy pauses and read time-outs cost next to nothing.
    win::ScopedClock m_clock{std::make_shared<win::AcceleratedClock>(1000.0)};
};

} // namespace

TEST_F(FirmwareUpdate, AnImageMadeByObjcopyGoesInBatchesOfTen)
{
    ASSERT_TRUE(tevok::test::NeedTool("objcopy"));
    const fs::path image = m_folder / "image.bin";
    {
        // The block ends the stream's life, so all 600 bytes are written before objcopy reads the
        // file.
        std::ofstream out(image, std::ios::binary);
        for (int i = 0; i < 600; ++i)
            out.put(static_cast<char>(i * 7));
    }
    const fs::path srec = m_folder / "image.srec";
    const std::string command =
        "objcopy -I binary -O srec --srec-len=16 '" + image.string() + "' '" + srec.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::vector<std::string> records = ReadLines(srec);
    // With at most 16 data bytes to a record, 600 bytes need at least 38 data records, which makes
    // several full batches certain.
    ASSERT_GT(records.size(), 30u);

    EXPECT_EQ(Update(srec), S_OK);

    const std::vector<std::vector<std::string>> batches = m_writer->Batches();
    // Rounds up: 40 records make 4 batches, 41 make 5.
    ASSERT_EQ(batches.size(), (records.size() + 9) / 10);
    std::vector<std::string> sent;
    for (std::size_t i = 0; i < batches.size(); ++i) {
        SCOPED_TRACE(i);
        // The last batch takes the remainder: of 43 records the fifth gets 43 - 40 = 3, and of 40
        // the fourth still gets 10.
        EXPECT_EQ(batches[i].size(), i + 1 < batches.size() ? 10u : records.size() - 10 * i);
        sent.insert(sent.end(), batches[i].begin(), batches[i].end());
    }
    EXPECT_EQ(sent, records);
    const std::vector<std::string> lines = Lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "fWPG\r");
}

TEST_F(FirmwareUpdate, AFaultyRecordIsRefusedWithItsLineBeforeAnythingIsWritten)
{
    struct Case {
        const char* name;
        std::size_t line; // 0-based index in the sound file
        std::string record;
    };
    const std::vector<std::string> sound = SoundFile();
    std::string badCheck = sound[17];
    // Another hexadecimal digit keeps the record well formed, so only the sum is wrong.
    badCheck.back() = badCheck.back() == '0' ? '1' : '0';
    // The faults lie at indexes 4, 17 and 21, in the first, second and third batch, so checking
    // batch by batch would let earlier records out. Count 0x13 asks for 38 digits after it, and
    // the second case has 36.
    const std::vector<Case> cases = {
        {"check byte", 17, badCheck},
        {"count against length", 21, "S113" + std::string(34, '0') + "00"},
        {"not hexadecimal", 4, "S10B1020G102030405060708" + sound[4].substr(sound[4].size() - 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> lines = sound;
        lines[c.line] = c.record;
        const fs::path file = m_folder / "faulty.srec";
        WriteLines(file, lines);

        EXPECT_EQ(Update(file), MicResult(TEVOKMIC_ERROR_INVALIDARG));
        // The message counts lines from 1, so index 17 is reported as "line = 18".
        EXPECT_NE(tevok::test::TakeError().description.find("line = " + std::to_string(c.line + 1)), std::string::npos);
        EXPECT_TRUE(Lines().empty());
        EXPECT_FALSE(m_writer->ModeEntered());
    }
}

TEST_F(FirmwareUpdate, ABusyControllerGetsTheSameBatchAgainABoundedNumberOfTimes)
{
    const fs::path file = m_folder / "sound.srec";
    WriteLines(file, SoundFile());

    m_writer->AnswerBusy(3);
    EXPECT_EQ(Update(file), S_OK);
    const auto batches = m_writer->Batches();
    // Three busy answers add no batches here: the 25 records still arrive as 10, 10 and 5.
    ASSERT_EQ(batches.size(), 3u); // 25 records
    EXPECT_EQ(batches[0][1], SoundFile()[1]);

    // Far more busy answers than the port has retries, so the update must give up by itself.
    m_writer->AnswerBusy(1000);
    Lines();
    EXPECT_EQ(Update(file), MicResult(TEVOKMIC_ERROR_BUSY));
    // The mode switch and the first batch, then one repeat per retry.
    EXPECT_EQ(Lines().size(), 2u + 50u);
}

TEST_F(FirmwareUpdate, AnEmptyFileSwitchesTheModeAndSendsNothingElse)
{
    const fs::path file = m_folder / "empty.srec";
    WriteLines(file, {});
    // With no record to refuse, an empty file counts as a success.
    EXPECT_EQ(Update(file), S_OK);
    EXPECT_EQ(Lines(), std::vector<std::string>{"fWPG\r"});
    EXPECT_TRUE(m_writer->Batches().empty());
}

TEST_F(FirmwareUpdate, AFileThatCannotBeOpenedIsAnInvalidArgument)
{
    EXPECT_EQ(Update(m_folder / "missing.srec"), MicResult(TEVOKMIC_ERROR_INVALIDARG));
    EXPECT_TRUE(Lines().empty());
}
