/*
 * Tests the download list's text handling: which strings count as links of the site and how a link
 * is rewritten, how pasted text is cut into lines, what Paste asks about and when a refusal stops
 * it, and which row is selected after rows are removed. Questions go through an ask callback. The
 * Asked helper records each message and replies from a scripted list, so a test can read what was
 * asked and choose where a refusal falls.
 */
#include <gtest/gtest.h>

#include "youtube/DownloadList.h"
#include "youtube/SiteLink.h"

namespace mw {
namespace {

// A link of the site is http or https to one of its hosts, in any letter case, naming a
// video or a playlist; a host that merely contains the site's name is another site's.
TEST(LinkTest, SiteLinksAreVideosOrPlaylistsOfTheSitesHosts) {
    // Leading spaces are accepted. Refused are a link without a scheme, one whose site host only
    // appears inside another host or inside a query, a file path, the bare host, an empty video id
    // and an id holding an encoded line break.
    const struct {
        const char* Text;
        bool Link;
    } cases[] = {
        {"http://www.youtube.com/watch?v=abc", true},
        {"HTTP://WWW.YOUTUBE.COM/WATCH?V=ABC", true},
        {"  https://youtube.com/watch?v=abc", true},
        {"http://youtu.be/abc", true},
        {"https://youtu.be/abc?si=xyz&t=10", true},
        {"https://www.youtube.com/shorts/abc", true},
        {"https://m.youtube.com/watch?v=abc&feature=share", true},
        {"https://music.youtube.com/watch?v=abc&list=RDAMVM", true},
        {"https://www.youtube.com/watch?feature=x&v=abc#t=1", true},
        {"https://www.youtube.com/playlist?list=PL123", true},
        {"www.youtube.com/watch?v=abc", false},
        {"http://www.example.com/watch?v=abc", false},
        {"http://youtube.com.evil.example/watch?v=abc", false},
        {"http://evilyoutube.com/watch?v=abc", false},
        {"http://example.com/?u=http://www.youtube.com/watch?v=abc", false},
        {"file:///home/http/youtube.com/watch?v=abc", false},
        {"https://www.youtube.com/", false},
        {"https://www.youtube.com/watch?v=", false},
        {"https://www.youtube.com/watch?v=a%0Ab", false},
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsYouTubeLink(c.Text), c.Link) << c.Text;
    }
    // Scheme, host and path letter case are ignored and a trailing slash after the id is allowed,
    // but the id keeps its case: the shorts link becomes the watch link for "AbC-_1".
    const std::optional<SiteLink> shorts = ParseSiteLink("HTTPS://WWW.YOUTUBE.COM/SHORTS/AbC-_1/");
    ASSERT_TRUE(shorts);
    EXPECT_EQ(WatchLink(*shorts), "https://www.youtube.com/watch?v=AbC-_1");
    // A playlist link parses to the Playlist kind, with the list parameter as the id, here "PL1".
    const std::optional<SiteLink> list = ParseSiteLink("https://www.youtube.com/playlist?list=PL1");
    ASSERT_TRUE(list);
    EXPECT_EQ(list->What, SiteLink::Kind::Playlist);
    EXPECT_EQ(list->Id, "PL1");
}

// CR, LF and CRLF each end a line, and empty lines are dropped while spaces and tabs inside a line
// stay. A break between a matching pair of double or single quotes stays in the line, and a quote
// of the other kind does not close the pair. An unclosed quote lets the next break end the line,
// as in "open \"quote" then "next".
TEST(PasteTest, LinesEndAtCrOrLfKeepSpacesAndQuotedBreaks) {
    const struct {
        const char* Text;
        std::vector<std::string> Lines;
    } cases[] = {
        {"a\r\nb\nc\rd", {"a", "b", "c", "d"}},
        {"\n\n a \r\n\r\n\tb", {" a ", "\tb"}},
        {"x \"one\ntwo\" y\nz", {"x \"one\ntwo\" y", "z"}},
        {"'a\r\nb'\n'c", {"'a\r\nb'", "'c"}},
        {"\"mixed'\nquote\"", {"\"mixed'\nquote\""}},
        {"open \"quote\nnext", {"open \"quote", "next"}},
        {"", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SplitPastedLines(c.Text), c.Lines) << c.Text;
    }
}

// Records what DownloadList asks and answers from a script, so a test can check the messages and
// place a refusal.
struct Asked {
    std::vector<std::string> Messages;
    std::vector<bool> Answers;  // OK for each question, OK when they run out

    // The callback captures this, so the Asked object must outlive every list call that may ask.
    DownloadList::AskFunction Ask() {
        return [this](const std::string& message) {
            Messages.push_back(message);
            // For the n-th question Messages holds n entries. Past the end of Answers the first
            // operand returns true before any index is read; otherwise Answers[n-1] is the reply.
            return Messages.size() > Answers.size() || Answers[Messages.size() - 1];
        };
    }
};

// RemoveTest appends a digit to kA to build as many distinct links as it needs.
const std::string kA = "http://www.youtube.com/watch?v=a";
const std::string kB = "http://www.youtube.com/watch?v=b";
const std::string kC = "http://www.youtube.com/watch?v=c";

// A line that is not a site link asks with the line, a blank line ("\n\r\n\r") and the reason. An
// accepted answer skips that line and goes on; a refused one stops the paste, so no later line is
// added.
TEST(PasteTest, ForeignLinesAndDuplicatesAskAndCancelStops) {
    {
        DownloadList list;
        Asked asked;
        // The default answers accept, so the foreign line is left out and kC still follows kA.
        list.Paste(kA + "\nhttp://example.com/x\n" + kC, asked.Ask());
        EXPECT_EQ(list.Links(), (std::vector<std::string>{kA, kC}));
        ASSERT_EQ(asked.Messages.size(), 1u);
        EXPECT_EQ(asked.Messages[0],
                  "http://example.com/x\n\r\n\rThis is not a YouTube video link.");
    }
    {
        DownloadList list;
        Asked asked{{}, {false}};
        // The first question is refused, so kC after "not a link" is never added.
        list.Paste(kA + "\nnot a link\n" + kC, asked.Ask());
        EXPECT_EQ(list.Links(), (std::vector<std::string>{kA}));
    }
    {
        DownloadList list;
        Asked asked{{}, {false}};
        list.Paste(kA + "\n" + kB, asked.Ask());
        // The first paste asks nothing. In the second, kB is already listed and refusing that
        // question stops before kC, leaving the list as it was after the first paste.
        list.Paste(kB + "\n" + kC, asked.Ask());
        EXPECT_EQ(list.Links(), (std::vector<std::string>{kA, kB}));
        ASSERT_EQ(asked.Messages.size(), 1u);
        EXPECT_EQ(asked.Messages[0], kB + "\n\r\n\rThis video is already in the download list.");
    }
    {
        DownloadList list;
        Asked asked;
        const std::string upper = "http://www.youtube.com/watch?v=A";
        // Duplicates are matched by exact text. An id that differs only in case and a line with
        // leading spaces are new links, added as written, with nothing asked.
        list.Paste(kA + "\n" + upper + "\n  " + kA, asked.Ask());
        EXPECT_EQ(list.Links(), (std::vector<std::string>{kA, upper, "  " + kA}));
        EXPECT_TRUE(asked.Messages.empty());
    }
}

// Remove returns the row to select afterwards, or -1 when no row is left or no existing row was
// removed.
TEST(RemoveTest, SelectionMovesToTheRowThatTookThePlace) {
    const struct {
        int Count;
        std::set<int> Removed;
        int Selected;
        int Left;
    } cases[] = {
        {5, {4}, 3, 4},     // the last of five: the fourth, now the last
        {5, {1}, 1, 4},     // the second: the link that moved into its place
        {5, {0, 4}, 0, 3},  // several: the lowest position
        {1, {0}, -1, 0},    // the only one: nothing to select
        {3, {}, -1, 3},     // nothing selected
        {3, {7}, -1, 3},    // a row that does not exist
    };
    for (const auto& c : cases) {
        DownloadList list;
        Asked asked;
        // The links a0, a1 and so on all differ, so AddLink never asks about a duplicate here.
        for (int i = 0; i < c.Count; ++i) {
            list.AddLink(kA + std::to_string(i), asked.Ask());
        }
        EXPECT_EQ(list.Remove(c.Removed), c.Selected) << c.Count;
        EXPECT_EQ(static_cast<int>(list.Links().size()), c.Left);
    }
}

}  // namespace
}  // namespace mw
