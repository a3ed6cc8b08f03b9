// What the video site and yt-dlp answer, and the links a user pastes: a watch page read for
// its title and media address, yt-dlp's JSON answer read for its encodings, a title made a
// file name, a link read for its video or playlist.
#include <string>
#include <string_view>

#include "FuzzFiles.h"
#include "youtube/RealUrl.h"
#include "youtube/SiteLink.h"
#include "youtube/UntrustedText.h"
#include "youtube/YtDlpJson.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace mw;
    const std::string_view text = fuzz::Bytes(data, size);
    SavedFileName(WithoutControls(PageTitle(text)), "id", ".mp4");
    MediaUrl(text);
    std::string problem;
    ParseYtDlpJson(text, problem);
    if (const std::optional<SiteLink> link = ParseSiteLink(text)) {
        WatchLink(*link);
    }
    return 0;
}
