// What the video site and yt-dlp answer: a watch page read for its title and media address,
// and yt-dlp's JSON answer read for its encodings.
#include <string>
#include <string_view>

#include "FuzzFiles.h"
#include "youtube/RealUrl.h"
#include "youtube/YtDlpJson.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace mw;
    const std::string_view text = fuzz::Bytes(data, size);
    ItemCaption(PageTitle(text));
    MediaUrl(text);
    std::string problem;
    ParseYtDlpJson(text, problem);
    return 0;
}
