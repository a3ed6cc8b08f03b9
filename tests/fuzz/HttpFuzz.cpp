// A server's response header block, line by line as the transfer receives it, with the
// values the transfer reads from it: dates, the realm of a password request, a redirection
// address.
#include <string>
#include <string_view>

#include "FuzzFiles.h"
#include "http/HttpDates.h"
#include "http/ResponseHeaders.h"
#include "http/UrlParts.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace mw;
    const std::string_view text = fuzz::Bytes(data, size);
    TResponseHeaders headers;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        end = end == std::string_view::npos ? text.size() : end + 1;
        headers.AddLine(text.substr(start, end - start));
        start = end;
    }
    headers.RawCRLF();
    for (const char* name : {"Date", "Last-Modified", "Expires"}) {
        HttpDateToDateTime(headers.Text(name));
    }
    if (const std::optional<std::string> realm = headers.Value("WWW-Authenticate")) {
        RealmOf(*realm);
    }
    if (const std::optional<std::string> location = headers.Value("Location")) {
        TUrlParts parts;
        SplitUrl(*location, parts);
        DecodeEscapes(*location);
    }
    HttpDateToDateTime(text);
    GmtOffsetStrToDateTime(text);
    return 0;
}
