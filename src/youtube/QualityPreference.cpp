/*
 * Keeps a fixed table of the eight site encodings and answers lookups by type index, by tag and by
 * format code. Attempt positions are read through an order vector that AttemptOrder builds.
 * Position 0, positions past the order and entries outside the table fall back to the default
 * encoding's tag and extension. The kBestAttempt entry resolves to a separate row that sits
 * outside the table. PreferenceLabel and QualityDescription turn orders and tags into the text the
 * page shows.
 */
#include "QualityPreference.h"

#include <algorithm>

namespace mw {

namespace {

// The row index is the quality type, and saved preference orders hold these indices, so moving
// rows changes what every saved order means.
constexpr std::array<QualityType, kQualityTypeCount> kQualityTypes = {{
    {"[HQ6]", "&fmt=6", "FLV", "480x270", "Mono",
     "[HQ6] - Format: FLV; Video: 480x270; Audio: Mono", ".flv"},
    {"[HQ18]", "&fmt=18", "MP4", "480x360", "Stereo",
     "[HQ18] - Format: MP4; Video: 480x360; Audio: Stereo", ".mp4"},
    {"[HQ35]", "&fmt=35", "FLV", "640x360", "Mono",
     "[HQ35] - Format: FLV; Video: 640x360; Audio: Mono", ".flv"},
    {"[HQ22]", "&fmt=22", "MP4", "1280x720", "Stereo",
     "[HQ22] - Format: MP4; Video: 1280x720; Audio: Stereo", ".mp4"},
    {"[HQ13]", "&fmt=13", "3GP", "176x144", "Mono",
     "[HQ13] - Format: 3GP; Video: 176x144; Audio: Mono", ".3gp"},
    {"[HQ17]", "&fmt=17", "3GP", "176x144", "Stereo",
     "[HQ17] - Format: 3GP; Video: 176x144; Audio: Stereo", ".3gp"},
    {"[HQ34]", "&fmt=34", "FLV", "320x240", "Mono",
     "[HQ34] - Format: FLV; Video: 320x240; Audio: Mono", ".flv"},
    {"[HQ37]", "&fmt=37", "MP4", "1920x1080", "Stereo",
     "[HQ37] - Format: MP4; Video: 1920x1080; Audio: Stereo", ".mp4"},
}};

// The attempt that takes the largest picture the site has, whatever its codec.
constexpr QualityType kBestRow = {
    "[Best]",  "",     "Best",
    "largest", "best", "[Best] - Best Available: the largest picture the site has",
    ".mkv"};

// The order's entry of an attempt position, or none for position 0 and beyond the order.
const QualityType* EntryOf(const std::vector<int>& order, int position) {
    // Positions are 1-based into order: for {8, 7, 3}, position 1 is kBestAttempt, position 3 is
    // type 3, and positions 0 and 4 give null.
    if (position < 1 || position > static_cast<int>(order.size())) {
        return nullptr;
    }
    const int type = order[static_cast<std::size_t>(position - 1)];
    // Any entry other than kBestAttempt that lies outside 0..7 gives null here, and the callers
    // then use the default encoding.
    return type == kBestAttempt ? &kBestRow : QualityTypeOf(type);
}

}  // namespace

const QualityType* QualityTypeOf(int type) {
    if (type < 0 || type >= kQualityTypeCount) {
        return nullptr;
    }
    return &kQualityTypes[static_cast<std::size_t>(type)];
}

int QualityTypeOfTag(std::string_view tag) {
    const auto it = std::find_if(kQualityTypes.begin(), kQualityTypes.end(),
                                 [tag](const QualityType& type) { return type.Tag == tag; });
    // Unknown text, "[Best]" and the default tag all map to type 0, the same as "[HQ6]"; no error
    // is reported.
    return it == kQualityTypes.end() ? 0 : static_cast<int>(it - kQualityTypes.begin());
}

std::optional<int> QualityTypeOfFmt(int fmtCode) {
    // Builds the table's own parameter text, so 22 becomes "&fmt=22" and matches row 3.
    const std::string parameter = "&fmt=" + std::to_string(fmtCode);
    const auto it = std::find_if(
        kQualityTypes.begin(), kQualityTypes.end(),
        [&parameter](const QualityType& type) { return type.UrlParameter == parameter; });
    if (it == kQualityTypes.end()) {
        return std::nullopt;
    }
    return static_cast<int>(it - kQualityTypes.begin());
}

std::string QualityTag(const std::vector<int>& order, int position) {
    const QualityType* type = EntryOf(order, position);
    return std::string(type ? type->Tag : kDefaultQualityTag);
}

std::string QualityDescription(std::string_view tag) {
    // The best row is tested first because it is not in kQualityTypes. Unmatched text, the default
    // tag among it, is described by the default tag itself.
    if (tag == kBestRow.Tag) {
        return std::string(kBestRow.Description);
    }
    for (const QualityType& type : kQualityTypes) {
        if (type.Tag == tag) {
            return std::string(type.Description);
        }
    }
    return std::string(kDefaultQualityTag);
}

std::string FmtParameter(int type) {
    const QualityType* row = QualityTypeOf(type);
    return row ? std::string(row->UrlParameter) : std::string();
}

std::optional<int> FmtCode(int type) {
    const QualityType* row = QualityTypeOf(type);
    if (row == nullptr) {
        return std::nullopt;
    }
    // Parses the digits after '=' in the row's parameter: "&fmt=37" gives "37", then 37. Every row
    // contains '='.
    return std::stoi(std::string(row->UrlParameter.substr(row->UrlParameter.find('=') + 1)));
}

std::string QualityExtension(const std::vector<int>& order, int position) {
    const QualityType* type = EntryOf(order, position);
    return std::string(type ? type->Extension : kDefaultQualityExtension);
}

std::string PreferenceLabel(const QualityPreference& order, bool preferHighQuality) {
    if (!preferHighQuality) {
        return std::string(kDefaultQualityTag);
    }
    std::string label = "Prefer: ";
    // One entry outside 0..7 turns the whole label into the default text, not a partial list.
    // kDefaultQualityOrder gives "Prefer: [HQ18] > [HQ35] > [HQ22] > [HQ6] > ...".
    for (std::size_t i = 0; i < order.size(); ++i) {
        const QualityType* type = QualityTypeOf(order[i]);
        if (type == nullptr) {
            return std::string(kDefaultQualityTag);
        }
        label += (i == 0 ? "" : " > ") + std::string(type->Tag);
    }
    return label;
}

std::vector<int> AttemptOrder(const QualityPreference& order) {
    std::vector<int> attempts(order.begin(), order.end());
    // Only an exact match of the best-available order gets kBestAttempt put in front.
    // {7,3,2,1,0,6,4,5} becomes nine attempts starting 8, 7, 3, and an order that differs in any
    // entry gets none added.
    if (order == kBestAvailableQualityOrder) {
        attempts.insert(attempts.begin(), kBestAttempt);
    }
    return attempts;
}

}  // namespace mw
