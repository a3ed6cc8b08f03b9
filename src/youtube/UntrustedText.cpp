#include "UntrustedText.h"

#include "core/UtilFuncs.h"

namespace mw {

namespace {

// The room a "(N)" added to a taken name needs.
constexpr std::size_t kNumberRoom = 8;

bool IsContinuationByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

}  // namespace

std::string WithoutControls(std::string_view text) {
    std::string clean;
    clean.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F) {
            continue;
        }
        // U+0080 to U+009F are 0xC2 0x80 to 0xC2 0x9F.
        if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
            static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            ++i;
            continue;
        }
        clean.push_back(text[i]);
    }
    return clean;
}

bool HasLineBreak(std::string_view text) {
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

std::string SavedFileName(std::string_view title, std::string_view id, std::string_view extension) {
    std::string name = SanitizeFileName(WithoutControls(title));
    if (name.find_first_not_of(" .") == std::string::npos) {
        name = SanitizeFileName(WithoutControls(id));
    }
    // Dots alone would name this folder or the one above it.
    if (!name.empty() && name.find_first_not_of(" .") == std::string::npos) {
        name = "_";
    }
    const std::size_t room = kFileNameLimit - kNumberRoom - extension.size();
    if (name.size() > room) {
        std::size_t cut = room;
        while (cut > 0 && IsContinuationByte(name[cut])) {
            --cut;
        }
        name.resize(cut);
    }
    return name + std::string(extension);
}

}  // namespace mw
