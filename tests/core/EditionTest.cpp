/*
 * Tests LoadEditionConfig, which reads key=value lines from an INI-style "[system]" section into
 * an EditionConfig, and the fixed table of edition rows that FindEdition and EditionPage look up.
 * The config tests write small files into a temporary folder; one test reads the file shipped in
 * assets. The table tests check the rows' count, uniqueness, page layout and exact-name lookup.
 */
#include <gtest/gtest.h>

#include <set>

#include "core/EditionConfig.h"
#include "core/EditionTable.h"
#include "core/UtilFuncs.h"
#include "support/TempDir.h"

namespace mw {
namespace {

TEST(EditionConfig, MissingFileGivesEveryDefault) {
    test::TempDir dir;
    // No file was written, so every field must keep its default.
    const EditionConfig c = LoadEditionConfig(dir.File("lame.dll"));
    EXPECT_EQ(c.Name, "");
    EXPECT_TRUE(c.Download);
    EXPECT_TRUE(c.DVD);
    EXPECT_FALSE(c.Merge);
    EXPECT_EQ(c.Skin, "0");
    EXPECT_EQ(c.SkinNumber(), 0);
    EXPECT_EQ(c.DefaultClass, 0);
    for (bool enabled : c.VideoFormats)
        EXPECT_FALSE(enabled);
    for (bool enabled : c.AudioFormats)
        EXPECT_FALSE(enabled);
    EXPECT_EQ(FindEdition(c.Name), nullptr);
    EXPECT_EQ(EditionPage(c.Name, EditionPageKind::HomePage), "");
}

TEST(EditionConfig, KeysAndTheirRules) {
    test::TempDir dir;
    const std::string path = dir.File("lame.dll");
    // Key names ignore case and surrounding spaces are trimmed from values. FLAC=$1 still counts
    // as enabled, since two flags are set besides the added Opus.
    test::WriteTextFile(path,
                        "[system]\n"
                        "name = My Edition \n"
                        "Version=2.1\nCopyright=Someone\n"
                        "Download=0\nDVD=0\nMerge=1\nRes=2\n"
                        "mp3=1\nFLAC=$1\n3gp=1\nipad=7\n"
                        "DefaultClass=5\nDefaultAudio=259\nDefaultVideo=0x108\n"
                        "DefaultDevice=-1\nSkin= 3 \n");
    const EditionConfig c = LoadEditionConfig(path);
    EXPECT_EQ(c.Name, "My Edition");
    EXPECT_EQ(c.Version, "2.1");
    EXPECT_EQ(c.Copyright, "Someone");
    EXPECT_FALSE(c.Download);
    EXPECT_FALSE(c.DVD);
    EXPECT_TRUE(c.Merge);
    EXPECT_EQ(c.Res, "2");
    // Two audio formats make a several-format edition, which offers Opus unnamed.
    EXPECT_EQ(c.AudioFormats,
              (std::array<bool, 9>{false, true, false, false, false, false, true, false, true}));
    EXPECT_TRUE(c.VideoFormats[8]);
    EXPECT_TRUE(c.DeviceFormats[6]);
    // 5 is out of range and falls back to 0.
    EXPECT_EQ(c.DefaultClass, 0);  // out of range: Video
    // 259 is 0x103; keeping the low 8 bits gives 3. "0x108" is read as hex and gives 8, and -1
    // gives 255.
    EXPECT_EQ(c.DefaultAudio, 3);  // low 8 bits
    EXPECT_EQ(c.DefaultVideo, 8);
    EXPECT_EQ(c.DefaultDevice, 255);
    EXPECT_EQ(c.SkinNumber(), 3);
}

// Edition files written before MKV, WebM, Android, TV, Console and Opus existed do not name
// them: an edition of several formats of a class offers them, a one-format edition stays one,
// and a 0 switches any of them off.
TEST(EditionConfig, FormatsAddedLaterFollowTheEditionsKind) {
    test::TempDir dir;
    const std::string path = dir.File("lame.dll");
    // The section name matches regardless of case. There are two video formats, one device and one
    // audio format (WAV=0).
    test::WriteTextFile(path, "[SYSTEM]\nAVI=1\nMP4=1\nWEBM=0\nIPOD=1\nMP3=1\nWAV=0\n");
    const EditionConfig c = LoadEditionConfig(path);
    EXPECT_TRUE(c.VideoFormats[9]);    // MKV
    EXPECT_FALSE(c.VideoFormats[10]);  // WEBM=0
    EXPECT_FALSE(c.DeviceFormats[7]);  // a one-device edition: no Android
    EXPECT_FALSE(c.AudioFormats[8]);   // a one-audio-format edition: no Opus
}

TEST(EditionConfig, SkinThatIsNoNumberIsAnError) {
    EditionConfig c;
    c.Skin = "x";
    try {
        c.SkinNumber();
        FAIL() << "no error";
    } catch (const ConvertError& error) {
        // ConvertError carries the message, with the bad value quoted.
        EXPECT_STREQ(error.what(), "'x' is not a valid integer value");
    }
    c.Skin = "2";
    EXPECT_EQ(c.SkinNumber(), 2);
}

TEST(EditionConfig, ShippedEditionFileEnablesEverything) {
    const EditionConfig c = LoadEditionConfig(MW_SOURCE_DIR "/assets/lame.dll");
    for (bool enabled : c.VideoFormats)
        EXPECT_TRUE(enabled);
    for (bool enabled : c.DeviceFormats)
        EXPECT_TRUE(enabled);
    for (bool enabled : c.AudioFormats)
        EXPECT_TRUE(enabled);
    EXPECT_TRUE(c.Download);
    EXPECT_TRUE(c.DVD);
    EXPECT_FALSE(c.Merge);
    EXPECT_NO_THROW(c.SkinNumber());
    ASSERT_FALSE(EditionRows().empty());
    // The shipped file names the first edition of the table.
    EXPECT_EQ(c.Name, EditionRows()[0].Name);
}

TEST(EditionTable, RowsFormOneCoherentFamily) {
    const auto rows = EditionRows();
    ASSERT_EQ(rows.size(), 36u);
    std::set<std::string> names;
    int compact = 0;
    int simple = 0;
    int pattern = 0;
    const std::string root = SiteRoot();
    EXPECT_EQ(root, FileUrl(ProgramDir() + "help/"));
    for (const EditionRow& row : rows) {
        EXPECT_TRUE(names.insert(row.Name).second) << "duplicate " << row.Name;
        EXPECT_FALSE(row.IconResource.empty()) << row.Name;
        // FindEdition returns a pointer to the table's own row, not a copy.
        EXPECT_EQ(FindEdition(row.Name), &row);
        if (row.CompactWindow) {
            ++compact;
            // Compact-window rows have no pages at all.
            for (const std::string& page : row.Pages)
                EXPECT_EQ(page, "") << row.Name;
            continue;
        }
        // Every other row links into SiteRoot, the file URL of the program's help folder, with
        // fixed home and support pages.
        for (const std::string& page : row.Pages) {
            EXPECT_TRUE(page.starts_with(root)) << page;
        }
        EXPECT_EQ(row.Pages[2], root + "index.html");
        EXPECT_EQ(row.Pages[5], root + "support/index.html");
        if (row.SimpleAbout) {
            ++simple;
            continue;
        }
        ++pattern;
        // The folder is whatever comes before "help/" in the first page; pages 1, 3 and 4 must sit
        // in that same help folder.
        const std::string folder = row.Pages[0].substr(0, row.Pages[0].rfind("help/"));
        EXPECT_EQ(row.Pages[0], folder + "help/Help_Content.html");
        EXPECT_EQ(row.Pages[1], folder + "help/HowTosVideoDemo.html");
        EXPECT_EQ(row.Pages[3], folder + "help/MoreFreeTools.html");
        EXPECT_EQ(row.Pages[4], folder + "help/CheckForUpdates.html");
    }
    // 2 + 10 + 24 accounts for all 36 rows.
    EXPECT_EQ(compact, 2);
    EXPECT_EQ(simple, 10);
    EXPECT_EQ(pattern, 24);
}

TEST(EditionTable, LookUpIsExactAndCaseSensitive) {
    const std::string name = EditionRows()[1].Name;
    EXPECT_NE(FindEdition(name), nullptr);
    std::string lower = name;
    for (char& ch : lower)
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    EXPECT_EQ(FindEdition(lower), nullptr);
    // Lookup is exact: it neither folds case nor trims a trailing space. An unknown edition gives
    // an empty page.
    EXPECT_EQ(FindEdition(name + " "), nullptr);
    EXPECT_EQ(EditionPage("No Such Edition", EditionPageKind::Support), "");
    EXPECT_EQ(EditionPage(name, EditionPageKind::Updates), EditionRows()[1].Pages[4]);
}

}  // namespace
}  // namespace mw
