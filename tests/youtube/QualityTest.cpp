/*
 * Tests the quality tables: how a preference list becomes attempt positions, and what tag,
 * extension, description, fmt parameter and label each position or stored value yields. Position 0
 * is the default encoding, and the following positions follow the preference list. Stored values
 * outside the table fall back to the default.
 */
#include <gtest/gtest.h>

#include "youtube/QualityPreference.h"

namespace mw {
namespace {

std::vector<int> Order(const QualityPreference& order) {
    return AttemptOrder(order);
}

// Position p reads the (p-1)-th preference. Position 9, past the eight preferences, is the default
// again, and an unknown tag such as "[HQ99]" is described as the default.
TEST(QualityTest, AttemptPositionsOfTheDefaultOrder) {
    const std::vector<int> order = Order(kDefaultQualityOrder);
    const struct {
        int Position;
        const char* Tag;
        const char* Extension;
        const char* Description;
    } cases[] = {
        {0, "[Default Quality - HQ5]", ".flv", "[Default Quality - HQ5]"},
        {1, "[HQ18]", ".mp4", "[HQ18] - Format: MP4; Video: 480x360; Audio: Stereo"},
        {2, "[HQ35]", ".flv", "[HQ35] - Format: FLV; Video: 640x360; Audio: Mono"},
        {3, "[HQ22]", ".mp4", "[HQ22] - Format: MP4; Video: 1280x720; Audio: Stereo"},
        {4, "[HQ6]", ".flv", "[HQ6] - Format: FLV; Video: 480x270; Audio: Mono"},
        {5, "[HQ13]", ".3gp", "[HQ13] - Format: 3GP; Video: 176x144; Audio: Mono"},
        {6, "[HQ17]", ".3gp", "[HQ17] - Format: 3GP; Video: 176x144; Audio: Stereo"},
        {7, "[HQ34]", ".flv", "[HQ34] - Format: FLV; Video: 320x240; Audio: Mono"},
        {8, "[HQ37]", ".mp4", "[HQ37] - Format: MP4; Video: 1920x1080; Audio: Stereo"},
        {9, "[Default Quality - HQ5]", ".flv", "[Default Quality - HQ5]"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(QualityTag(order, c.Position), c.Tag) << c.Position;
        EXPECT_EQ(QualityExtension(order, c.Position), c.Extension) << c.Position;
        EXPECT_EQ(QualityDescription(QualityTag(order, c.Position)), c.Description) << c.Position;
    }
    EXPECT_EQ(QualityDescription("[HQ99]"), "[Default Quality - HQ5]");
}

TEST(QualityTest, FormatCodesAndTagsMapBothWays) {
    // The table these functions map between, from type index to fmt code: type 1 is fmt 18, tag
    // "[HQ18]" and parameter "&fmt=18".
    const int codes[] = {6, 18, 35, 22, 13, 17, 34, 37};
    for (int type = 0; type < kQualityTypeCount; ++type) {
        const std::string code = std::to_string(codes[type]);
        EXPECT_EQ(FmtParameter(type), "&fmt=" + code);
        EXPECT_EQ(QualityTypeOfTag("[HQ" + code + "]"), type);
        EXPECT_EQ(QualityTypeOfFmt(codes[type]), type);
    }
    // Types 8 and -1 lie outside the table and give no parameter, which means the default
    // encoding. The default's tag "[HQ5]" maps to type 0, while fmt 5 has no type.
    EXPECT_EQ(FmtParameter(8), "");
    EXPECT_EQ(FmtParameter(-1), "");
    EXPECT_EQ(QualityTypeOfTag("[HQ5]"), 0);
    EXPECT_EQ(QualityTypeOfFmt(5), std::nullopt);
}

// With the box off, the label names only the default whatever the order. With it on, the label
// lists each tag in order, joined by " > ".
TEST(QualityTest, LabelFollowsTheCheckBoxAndTheOrder) {
    EXPECT_EQ(PreferenceLabel(kDefaultQualityOrder, false), "[Default Quality - HQ5]");
    EXPECT_EQ(PreferenceLabel(kDefaultQualityOrder, true),
              "Prefer: [HQ18] > [HQ35] > [HQ22] > [HQ6] > [HQ13] > [HQ17] > [HQ34] > [HQ37]");
    EXPECT_EQ(PreferenceLabel(kBestAvailableQualityOrder, true),
              "Prefer: [HQ37] > [HQ22] > [HQ35] > [HQ18] > [HQ6] > [HQ34] > [HQ13] > [HQ17]");
}

TEST(QualityTest, StoredValuesOutsideTheTableStandForTheDefaultEncoding) {
    // 200 is outside the eight types. The whole label then falls back to the default, while only
    // the attempt reading it, position 2 from order[1], becomes the default encoding, with .flv
    // and no fmt parameter. Position 1 stays [HQ18].
    const QualityPreference edited = {1, 200, 3, 0, 4, 5, 6, 7};
    const std::vector<int> order = Order(edited);
    EXPECT_EQ(PreferenceLabel(edited, true), "[Default Quality - HQ5]");
    EXPECT_EQ(QualityTag(order, 2), "[Default Quality - HQ5]");
    EXPECT_EQ(QualityExtension(order, 2), ".flv");
    EXPECT_EQ(FmtParameter(order[1]), "");
    EXPECT_EQ(QualityTag(order, 1), "[HQ18]");
}

}  // namespace
}  // namespace mw
