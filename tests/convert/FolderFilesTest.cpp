/*
 * Tests FindFolderFiles, which walks a folder through every depth and splits what it finds into
 * media files and other files, each list sorted by full path. The fixture builds a tree under a
 * root with a trailing slash, using one-byte files and symbolic links. Under turns relative names
 * into the full paths the function returns.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "convert/FolderFiles.h"
#include "support/TempDir.h"

namespace mw {
namespace {

namespace fs = std::filesystem;

class FolderFilesTest : public ::testing::Test {
protected:
    std::string Root() const { return m_dir.File("root/"); }
    // Parent folders are created first, so a name may contain any depth of subfolders.
    void File(const std::string& name) {
        fs::create_directories(fs::path(Root() + name).parent_path());
        test::WriteTextFile(Root() + name, "x");
    }
    void Link(const std::string& name, const std::string& target) {
        fs::create_directories(fs::path(Root() + name).parent_path());
        fs::create_symlink(target, Root() + name);
    }
    std::vector<std::string> Under(const std::vector<std::string>& names) const {
        std::vector<std::string> paths;
        for (const std::string& name : names) {
            paths.push_back(Root() + name);
        }
        return paths;
    }

    test::TempDir m_dir;
};

TEST_F(FolderFilesTest, MediaAtEveryDepthSortedByPathTheRestApart) {
    for (const char* name : {"sub/z.mp3", "b.mp4", "sub/deeper/c.AVI", "a.mkv", "notes.txt",
                             "sub/cover.jpg", "sub/deeper/readme"}) {
        File(name);
    }
    const FolderFiles found = FindFolderFiles(Root());
    // The extension match ignores case (c.AVI), and sorting is by the whole path, so a.mkv comes
    // before sub/z.mp3.
    EXPECT_EQ(found.Media, Under({"a.mkv", "b.mp4", "sub/deeper/c.AVI", "sub/z.mp3"}));
    // A file without an extension, such as readme, goes with the others.
    EXPECT_EQ(found.Others, Under({"notes.txt", "sub/cover.jpg", "sub/deeper/readme"}));
}

TEST_F(FolderFilesTest, HiddenFilesAndFoldersAreLeftOut) {
    for (const char* name :
         {".hidden/clip.mp4", ".clip.mp4", "sub/.notes.txt", "sub/.cache/x.mp3", "sub/shown.mp3"}) {
        File(name);
    }
    const FolderFiles found = FindFolderFiles(Root());
    // Dot-named files and folders are skipped at every depth, from both lists.
    EXPECT_EQ(found.Media, Under({"sub/shown.mp3"}));
    EXPECT_TRUE(found.Others.empty());
}

TEST_F(FolderFilesTest, LinksAreFollowedAndLoopsEnd) {
    File("own/clip.mp4");
    test::WriteTextFile(m_dir.File("elsewhere.mp3"), "x");
    fs::create_directories(m_dir.File("outside/inner"));
    test::WriteTextFile(m_dir.File("outside/inner/song.mp3"), "x");
    // Loops come back to the root in three ways: directly, through a relative "..", and through a
    // self-link. Each must end without listing anything twice.
    Link("own/back", Root());                     // to the walked folder itself
    Link("own/up", "..");                         // to a parent, relative
    Link("own/self", Root() + "own/self");        // a link to itself
    // A dangling link with a media extension is not listed.
    Link("own/gone.mp4", m_dir.File("missing"));  // a link to nothing
    Link("song.mp3", m_dir.File("elsewhere.mp3"));
    Link("linked", m_dir.File("outside"));
    Link("linked/inner/loop", m_dir.File("outside"));

    const FolderFiles found = FindFolderFiles(Root());
    // Files reached through links are listed under the link's path, not the target's. The loop
    // inside the linked folder is not walked again.
    EXPECT_EQ(found.Media, Under({"linked/inner/song.mp3", "own/clip.mp4", "song.mp3"}));
    EXPECT_TRUE(found.Others.empty());
}

TEST_F(FolderFilesTest, AMissingFolderHasNoFiles) {
    // A missing folder gives two empty lists rather than throwing.
    const FolderFiles found = FindFolderFiles(m_dir.File("missing"));
    EXPECT_TRUE(found.Media.empty());
    EXPECT_TRUE(found.Others.empty());
}

}  // namespace
}  // namespace mw
