// Reads movies back with ffprobe and ffmpeg. Either tool missing, a non-zero exit or anything on
// its error output fails the calling test, naming the tool.
#pragma once

#include "OutsideTools.h"
#include "TestSandbox.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace avitest {

struct ToolRun {
    std::string out;
    std::string errors;
    int exit = -1;
};

// Runs `tool` with `arguments` (already quoted for the shell), gathering its output and its
// error output apart; a test failure names the tool when it is missing or complains.
inline ToolRun RunTool(const std::string& tool, const std::string& arguments)
{
    ToolRun run;
    if (const auto installed = tevok::test::NeedTool(tool); !installed) {
        ADD_FAILURE() << installed.message();
        return run;
    }
    const std::string errorFile = tevok::test::SandboxDir() + "/" + tool + ".errors";
    FILE* p = ::popen((tool + " " + arguments + " 2>'" + errorFile + "'").c_str(), "r");
    if (!p) {
        ADD_FAILURE() << tool << " could not be started";
        return run;
    }
    char buf[65536];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;)
        run.out.append(buf, n);
    run.exit = ::pclose(p);
    run.errors = tevok::test::ReadFileText(errorFile);
    std::remove(errorFile.c_str());
    EXPECT_EQ(run.exit, 0) << tool << " " << arguments << "\n" << run.errors;
    EXPECT_EQ(run.errors, "") << tool << " " << arguments;
    return run;
}

inline std::string Quoted(const std::string& path) { return "'" + path + "'"; }

} // namespace avitest

// ffprobe's entries of a movie's first video stream as key/value pairs.
inline std::map<std::string, std::string> FfprobeVideo(const std::string& path)
{
    const avitest::ToolRun run =
        avitest::RunTool("ffprobe",
                         "-v error -count_frames -count_packets -select_streams v:0 -show_entries "
                         "stream=codec_name,codec_tag_string,width,height,pix_fmt,r_frame_rate,nb_frames,"
                         "nb_read_frames,nb_read_packets,duration -of default=nw=1 " +
                             avitest::Quoted(path));
    std::map<std::string, std::string> out;
    std::size_t at = 0;
    while (at < run.out.size()) {
        std::size_t end = run.out.find('\n', at);
        if (end == std::string::npos)
            end = run.out.size();
        const std::string line = run.out.substr(at, end - at);
        at = end + 1;
        const auto eq = line.find('=');
        if (eq != std::string::npos)
            out[line.substr(0, eq)] = line.substr(eq + 1);
    }
    out["exit"] = std::to_string(run.exit);
    return out;
}

// Every frame of a movie as ffmpeg decodes it: top-down rows of BGR pixels, `width` x `height`.
inline std::vector<std::string> DecodedFrames(const std::string& path, int width, int height)
{
    const avitest::ToolRun run =
        avitest::RunTool("ffmpeg", "-nostdin -v error -i " + avitest::Quoted(path) + " -f rawvideo -pix_fmt bgr24 -");
    const std::size_t size = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3;
    EXPECT_EQ(run.out.size() % size, 0u) << "a torn frame";
    std::vector<std::string> frames;
    for (std::size_t at = 0; at + size <= run.out.size(); at += size)
        frames.push_back(run.out.substr(at, size));
    return frames;
}
