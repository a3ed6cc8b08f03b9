/*
 * Checks the class buttons laid over the sidebar picture. Each button is found by hit-testing the
 * middle of its class row as SidebarRow computes it. Clicking a button records the class in the
 * settings and, when files are waiting, moves to the format page, which then shows that class.
 * Editions without a class's formats have no button over that row, and in each skin the buttons
 * lie inside the picture.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QStackedWidget>
#include <QTest>

#include "UiSupport.h"
#include "formats/FormatCatalog.h"
#include "ui/ChoiceButton.h"
#include "ui/FormatPage.h"
#include "ui/InputPage.h"
#include "ui/SidebarButton.h"
#include "ui/SidebarLayout.h"

namespace mw {
namespace {

using test::Find;

// The button under the middle of a class row of the sidebar picture; null when there is none.
SidebarButton* ButtonOverRow(TFormMain& main, FormatClass formatClass) {
    auto* logo = Find<QLabel>(main, "ImageLeftLogo");
    // The class number picks the row, and the row rectangle is computed from the label's width, so
    // pictures of different sizes are handled.
    const QPoint middle = SidebarRow(static_cast<int>(formatClass), logo->width()).center();
    // childAt gives the topmost child at that point; qobject_cast yields null when there is none
    // or it is not a SidebarButton.
    return qobject_cast<SidebarButton*>(logo->childAt(middle));
}

// The format page shows the class as chosen.
void ExpectClassShown(TFormMain& main, FormatClass formatClass) {
    FormatPage& page = *main.Step2();
    EXPECT_EQ(page.PageControlToFormat()->currentIndex(), static_cast<int>(formatClass));
    for (FormatClass other : {FormatClass::Video, FormatClass::Device, FormatClass::Audio}) {
        // Only the shown class's button is disabled: with Audio shown, Video and Device stay
        // enabled.
        EXPECT_EQ(page.ClassButton(other)->isEnabled(), other != formatClass);
    }
}

// One click case: the page to start from, whether files are added first, the row clicked and the
// page expected afterwards.
struct ClickRow {
    const char* Case;
    WizardPage Page;
    bool Inputs;
    FormatClass Clicked;
    WizardPage After;
};

TEST(Sidebar, AClassRowChoosesItsClass) {
    // The format page starts on Audio: every click chooses another class.
    const ClickRow rows[] = {
        {"mode page", WizardPage::Mode, false, FormatClass::Device, WizardPage::Mode},
        {"empty input page", WizardPage::Step1, false, FormatClass::Video, WizardPage::Step1},
        {"input page with files", WizardPage::Step1, true, FormatClass::Video, WizardPage::Step2},
        {"format page", WizardPage::Step2, true, FormatClass::Device, WizardPage::Step2},
        {"download page", WizardPage::Step5, false, FormatClass::Device, WizardPage::Step5},
    };
    for (const ClickRow& row : rows) {
        SCOPED_TRACE(row.Case);
        // A fresh account per row keeps one row's stored class from becoming the next row's start.
        test::UiAccount account;
        EditionConfig edition = test::FullEdition();
        // Starting on Audio makes every clicked class a change.
        edition.DefaultClass = static_cast<std::uint8_t>(FormatClass::Audio);
        test::ProgramWindows windows(edition);
        TFormMain& main = *windows.Main;
        if (row.Inputs) {
            main.SetPage(WizardPage::Step1);
            main.Step1()->AddFiles({test::Media().Song});
        }
        // Step2 is only reachable through Next with files added; SetPage then reselects that same
        // page.
        if (row.Page == WizardPage::Step2) {
            main.ActionNextExecute();
        }
        main.SetPage(row.Page);
        SidebarButton* button = ButtonOverRow(main, row.Clicked);
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);

        EXPECT_EQ(main.Page(), row.After);
        EXPECT_EQ(main.Settings().OutputFormatClass, static_cast<int>(row.Clicked));
        // Rows that stay on another page move on to the format page afterwards, to check that the
        // clicked class was kept.
        if (row.After != WizardPage::Step2) {
            // The format page shows the choice when it is reached.
            main.SetPage(WizardPage::Step1);
            main.Step1()->AddFiles({test::Media().Song});
            main.ActionNextExecute();
            ASSERT_EQ(main.Page(), WizardPage::Step2);
        }
        ExpectClassShown(main, row.Clicked);
    }
}

TEST(Sidebar, ClassesTheEditionLacksHaveNoButton) {
    test::UiAccount account;
    EditionConfig edition = test::FullEdition();
    // Only audio formats remain switched on.
    edition.VideoFormats.fill(false);
    edition.DeviceFormats.fill(false);
    test::ProgramWindows windows(edition);
    TFormMain& main = *windows.Main;
    EXPECT_EQ(ButtonOverRow(main, FormatClass::Video), nullptr);
    EXPECT_EQ(ButtonOverRow(main, FormatClass::Device), nullptr);
    ASSERT_NE(ButtonOverRow(main, FormatClass::Audio), nullptr);
    main.SetPage(WizardPage::Step1);
    main.Step1()->AddFiles({test::Media().Song});
    // With a file added, the audio button goes straight to the format page.
    QTest::mouseClick(ButtonOverRow(main, FormatClass::Audio), Qt::LeftButton);
    EXPECT_EQ(main.Page(), WizardPage::Step2);
    EXPECT_EQ(main.Step2()->PageControlToFormat()->currentIndex(),
              static_cast<int>(FormatClass::Audio));
}

// The skins' pictures differ in size: in each the buttons lie over the class rows, inside it.
TEST(Sidebar, EverySkinHasItsClassButtonsOverItsRows) {
    for (const char* skin : {"0", "1", "2"}) {
        SCOPED_TRACE(skin);
        test::UiAccount account;
        EditionConfig edition = test::FullEdition();
        edition.Skin = skin;
        edition.Res = skin;
        test::ProgramWindows windows(edition);
        for (FormatClass formatClass :
             {FormatClass::Video, FormatClass::Device, FormatClass::Audio}) {
            SidebarButton* button = ButtonOverRow(*windows.Main, formatClass);
            ASSERT_NE(button, nullptr);
            // geometry() is in the parent's coordinates, so it must lie within the parent's rect.
            EXPECT_TRUE(button->parentWidget()->rect().contains(button->geometry()));
        }
    }
}

}  // namespace
}  // namespace mw
