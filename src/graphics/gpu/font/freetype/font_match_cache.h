// Which font files fontconfig chose, kept between starts. Loading fontconfig's configuration
// costs more than the rest of the font start-up together, and its answer changes only with that
// configuration, the font folders and the environment it reads. The file keeps, beside the
// answers, the state of each of those as it was when they were given: any change (a file or
// folder touched, made or removed, a variable set) and fontconfig is asked again.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct _FcConfig;

namespace gpu {

struct FontMatch {
    std::string family;  // as requested, UTF-8
    uint16_t weight = 0;
    bool italic = false;
    uint8_t stretch = 0;
    std::string path;  // the font file and the face in it
    int index = 0;
};

// A file or folder as stat saw it; a missing one is a state too.
struct PathStamp {
    std::string path;
    bool exists = false;
    int64_t size = 0, seconds = 0, nanoseconds = 0;
    uint64_t inode = 0;
    bool operator==(const PathStamp&) const = default;
};

struct FontMatches {
    uint32_t fontconfigVersion = 0;
    std::vector<std::string> environment;  // "NAME=value", or "NAME" when unset
    std::vector<PathStamp> stamps;
    std::vector<FontMatch> matches;
};

// Fontconfig's version, the variables it reads and the paths' stamps, as they are now.
FontMatches currentState(const std::vector<std::string>& paths);

// A tag, a checksum of the rest, then the fields. decodeFontMatches is false for anything else
// (a torn or edited file), leaving out untouched.
std::string encodeFontMatches(const FontMatches& matches);
bool decodeFontMatches(const std::string& bytes, FontMatches& out);

// True when fontconfig's version, the environment and every stamped path are as recorded.
bool stillCurrent(const FontMatches& matches);

// The file's matches when it is readable and still current; none otherwise.
std::vector<FontMatch> readFontMatches(const std::string& file);
// Writes the matches with the state they depend on now: the configuration's files and folders,
// its font and cache folders, the places a user's own configuration would be, and the font files
// themselves. A refused write only means asking fontconfig again at the next start.
void writeFontMatches(const std::string& file, _FcConfig* config, const std::vector<FontMatch>& matches);

}  // namespace gpu
