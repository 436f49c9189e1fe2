// List-file lines of the store's contents, one entry a line: "TAG;field;field;...".
#pragma once

#include <string>

namespace vkstandin {

// A wave's line, from its file header; empty when the file is no sound file.
std::string WaveListLine(const std::string& path, const std::string& name);
// A head map's line, from its SOFA file; empty when the file is not one.
std::string HeadMapListLine(const std::string& path, const std::string& name);
// An equalisation filter's line: a sound file holding one impulse response per channel.
std::string FilterListLine(const std::string& path, const std::string& name);
// A live channel's line: "live<n>.<ext>" files of the live folder are channel n.
std::string ChannelListLine(int channel, const std::string& path);

} // namespace vkstandin
