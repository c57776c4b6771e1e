// Runs ffprobe on a movie and gives its first video stream's entries as key/value pairs.
#pragma once

#include "OutsideTools.h"

#include <cstdio>
#include <map>
#include <string>

inline std::map<std::string, std::string> FfprobeVideo(const std::string& path)
{
    EXPECT_TRUE(tevok::test::NeedTool("ffprobe"));
    const std::string cmd = "ffprobe -v error -count_frames -count_packets -select_streams v:0 -show_entries "
                            "stream=codec_name,codec_tag_string,width,height,pix_fmt,r_frame_rate,nb_frames,"
                            "nb_read_frames,nb_read_packets,duration -of default=nw=1 '" +
                            path + "' 2>&1";
    std::map<std::string, std::string> out;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return out;
    char line[512];
    while (std::fgets(line, sizeof line, p)) {
        std::string s(line);
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
        const auto eq = s.find('=');
        if (eq == std::string::npos) out["error"] += s + "\n";
        else out[s.substr(0, eq)] = s.substr(eq + 1);
    }
    out["exit"] = std::to_string(::pclose(p));
    return out;
}
