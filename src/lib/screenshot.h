#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "commandDispatch.h"

namespace velvor {

// A picture of the window, saved on the page's "s" as a PNG file in the
// user's pictures folder and named after the show time the page sends. The
// page gives nothing but that number: the host checks it, makes the name and
// picks the folder.

// The show's playback clock runs from 0 to this many seconds.
inline constexpr double kLongestShowTime = 60.0;

// How many names one show time may take ("velvor-12.35s.png",
// "velvor-12.35s-2.png", ...) before a screenshot is refused.
inline constexpr int kScreenshotNamesPerTime = 100;

// The screenshot module: "save" with `time`, the show time in seconds
// (0 to kLongestShowTime); CommandOutcome::screenshot with it in hundredths.
CommandOutcome screenshotModule(std::string_view command, const nlohmann::json& args);

// "velvor-12.35s.png" for 1235 hundredths; from attempt 2 on, for a name
// already taken, "velvor-12.35s-2.png" and so on.
std::string screenshotFileName(std::int32_t hundredths, int attempt = 1);

// The user's pictures folder, or the home folder where none is set.
std::string screenshotFolder(const char* picturesFolder, const char* homeFolder);

}  // namespace velvor
