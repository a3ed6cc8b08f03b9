/*
 * Drives DVDPlugIn against a throwaway program folder whose lib directory holds whichever plug-in
 * variant a test installs. Each test builds a ProgramFolder, installs a variant, constructs
 * DVDPlugIn on that folder's path and calls Load before any title request. The loading tests check
 * the text each kind of failure leaves in LastErrorMessage, and that a later Load on the same
 * object succeeds once a working library is in place. The reader tests check that a crashing or
 * hanging title becomes an invalid caption while the other titles still read, and that Cancel ends
 * a blocked request until ClearCancel is called.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "DvdTestSupport.h"
#include "support/DvdFixture.h"
#include "support/TempDir.h"

namespace mw {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using namespace mw::dvd;
namespace fs = std::filesystem;

// A program directory of its own: the real reader beside a lib folder holding the named
// plug-in (a faulty variant, the real one, or none).
class ProgramFolder {
public:
    ProgramFolder() {
        // The reader is linked, not copied, so every folder runs the real binary while the lib
        // folder beside it stays private to the test.
        fs::create_symlink(MW_PROGRAM_DIR + std::string(kReaderFileName),
                           m_folder.File(kReaderFileName));
        fs::create_directory(m_folder.File("lib"));
    }
    void Install(const std::string& library) {
        // overwrite_existing lets a later Install replace an earlier variant in place, which the
        // first test needs when it swaps three libraries under one DVDPlugIn.
        fs::copy_file(library, LibraryPath(), fs::copy_options::overwrite_existing);
    }
    void InstallFaulty(const std::string& variant) {
        Install(MW_FAULTY_PLUGINS + variant + "/" + kPlugInFileName);
    }
    std::string LibraryPath() const { return m_folder.File("lib/") + kPlugInFileName; }
    const std::string& Path() const { return m_folder.Path(); }

private:
    test::TempDir m_folder;
};

// One plugIn object is loaded four times; each failed Load leaves it unloaded, and the next call
// tries again with whatever library is installed at that moment.
TEST(DvdPlugInLoading, FailuresCarryTheirTextsAndAreTriedAgain) {
    ProgramFolder program;
    DVDPlugIn plugIn(program.Path());

    EXPECT_FALSE(plugIn.Load());
    EXPECT_FALSE(plugIn.Loaded());
    EXPECT_THAT(plugIn.LastErrorMessage(),
                HasSubstr("Load library " + program.LibraryPath() + " error: "));
    EXPECT_THAT(plugIn.LastErrorMessage(), HasSubstr("No such file"));

    program.InstallFaulty("no_version");
    EXPECT_FALSE(plugIn.Load());
    EXPECT_THAT(plugIn.LastErrorMessage(),
                HasSubstr("Load function DVDGetLibVersion@libdvddec.so error: "));
    EXPECT_THAT(plugIn.LastErrorMessage(), HasSubstr("undefined symbol"));

    program.InstallFaulty("init");
    EXPECT_FALSE(plugIn.Load());
    EXPECT_THAT(plugIn.LastErrorMessage(), HasSubstr("could not initialize"));
    // After a failed initialisation, enumerating titles yields 0 rather than reaching the library.
    EXPECT_EQ(plugIn.DVDEnumTitle(test::DvdFixtureRoot()), 0);

    program.Install(MW_PROGRAM_DIR "lib/" + std::string(kPlugInFileName));
    ASSERT_TRUE(plugIn.Load()) << plugIn.LastErrorMessage();
    EXPECT_TRUE(plugIn.Loaded());
    EXPECT_EQ(plugIn.DVDEnumTitle(test::DvdFixtureRoot()), 3);
}

TEST(DvdPlugInLoading, AMissingReaderIsALoadFailure) {
    test::TempDir empty;
    DVDPlugIn plugIn(empty.Path());
    EXPECT_FALSE(plugIn.Load());
    EXPECT_THAT(plugIn.LastErrorMessage(), HasSubstr("mediawizard-dvdreader cannot be started"));
}

TEST(DvdReader, ACrashOnOneTitleLeavesTheOthersReadable) {
    ProgramFolder program;
    program.InstallFaulty("crash");
    DVDPlugIn plugIn(program.Path());
    ASSERT_TRUE(plugIn.Load()) << plugIn.LastErrorMessage();

    const std::optional<DvdDisc> disc = ReadDvdRoot(plugIn, "/any/root/");
    ASSERT_TRUE(disc);
    EXPECT_THAT(
        test::Captions(*disc),
        ElementsAre("Title #1 Length: 0:00:10", "Title #2 is invalid", "Title #3 Length: 0:00:30"));
    EXPECT_EQ(std::count(disc->Log.begin(), disc->Log.end(), "Calling DVDGetTitle(#2) failed."), 1);
    // The crash is counted once, and Loaded stays true: a crashed title does not unload the
    // plug-in.
    EXPECT_EQ(plugIn.ReaderCrashes(), 1);
    EXPECT_TRUE(plugIn.Loaded());
}

TEST(DvdReader, AHungReaderIsKilledAtTheTimeLimit) {
    ProgramFolder program;
    program.InstallFaulty("hang");
    // A two-second limit ends the hung first title, which is then reported invalid; the kill is
    // not counted as a crash.
    DVDPlugIn plugIn(program.Path(), std::chrono::seconds(2));
    ASSERT_TRUE(plugIn.Load()) << plugIn.LastErrorMessage();

    const std::optional<DvdDisc> disc = ReadDvdRoot(plugIn, "/any/root/");
    ASSERT_TRUE(disc);
    EXPECT_THAT(
        test::Captions(*disc),
        ElementsAre("Title #1 is invalid", "Title #2 Length: 0:00:20", "Title #3 Length: 0:00:30"));
    EXPECT_EQ(plugIn.ReaderCrashes(), 0);
}

TEST(DvdReader, CancelEndsTheRequestUnderWay) {
    ProgramFolder program;
    program.InstallFaulty("hang");
    // With an hour's limit, only Cancel can end the hung request within the test's run time.
    DVDPlugIn plugIn(program.Path(), std::chrono::hours(1));
    ASSERT_TRUE(plugIn.Load()) << plugIn.LastErrorMessage();
    ASSERT_EQ(plugIn.DVDEnumTitle("/any/root/"), 3);

    std::thread worker([&] {
        TDVDTitle record;
        EXPECT_FALSE(plugIn.DVDGetTitle(0, record));
    });
    // The worker is blocked in its request for as long as it takes; cancelling ends it.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    plugIn.Cancel();
    worker.join();
    // While the cancel is in force, a whole read of the root gives no disc at all.
    EXPECT_FALSE(ReadDvdRoot(plugIn, "/any/root/"));

    // ClearCancel must come before further requests; title index 1 is the second title, whose
    // length is 20 seconds.
    plugIn.ClearCancel();
    TDVDTitle record;
    EXPECT_TRUE(plugIn.DVDGetTitle(1, record));
    EXPECT_EQ(record.Length, 20.0);
}

}  // namespace
}  // namespace mw
