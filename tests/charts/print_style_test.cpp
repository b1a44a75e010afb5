// The print layout choice without a screen.
#include "zem/charts/print_style.h"

#include <gtest/gtest.h>

#include "tests/support/scripted_prompt.h"
#include "tests/support/temp_dir.h"
#include "zem/charts/plot_captions.h"
#include "zem/ui/language_store.h"

namespace zem {
namespace {

// Drives CPrintStyle without a window by calling the dialog's handlers in the order a user would
// cause them: SetOptions gives the preset and the print-all permission, OnInitDialog returns the
// entry to select, and OnOK takes the selected one. ApplyPrintStyle then turns an accepted dialog
// into the list of layouts to render and stores the choice in a ReportLayoutChoice that outlives
// the dialog.
TEST(PrintStyle, OpensOnThePresetAndEntryZeroOutsideTheLayouts) {
    // Pairs of preset and expected entry: 3 is the last layout, so 4 and 255 both fall back to 0.
    const std::pair<int, int> cases[] = {{0, 0}, {2, 2}, {3, 3}, {4, 0}, {255, 0}};
    for (auto [preset, entry] : cases) {
        CPrintStyle style;
        style.SetOptions(uint8_t(preset), true);
        EXPECT_EQ(style.OnInitDialog(), entry) << preset;
        style.OnOK(style.OnInitDialog());
        EXPECT_EQ(style.Layout(), entry) << preset;
    }
    CPrintStyle style;
    style.OnOK(-1);  // no selection
    EXPECT_EQ(style.Layout(), 0);
    EXPECT_TRUE(style.Accepted());
}

TEST(PrintStyle, PrintAllTogglesOnlyWhileAllowed) {
    CPrintStyle jpeg;
    jpeg.SetOptions(1, false);
    jpeg.OnInitDialog();
    // An odd number of presses, so that ignored toggles cannot be mistaken for toggles that cancel
    // out.
    for (int i = 0; i < 3; ++i) jpeg.OnPrintAll();
    EXPECT_EQ(jpeg.PrintAll(), 0);
    EXPECT_TRUE(jpeg.ListEnabled());

    CPrintStyle pdf;
    pdf.SetOptions(1, true);
    pdf.OnInitDialog();
    pdf.OnPrintAll();
    EXPECT_EQ(pdf.PrintAll(), 1);
    EXPECT_FALSE(pdf.ListEnabled());
    pdf.OnPrintAll();
    EXPECT_EQ(pdf.PrintAll(), 0);
    EXPECT_TRUE(pdf.ListEnabled());
}

TEST(PrintStyle, CallersRenderTheChoiceAndKeepItOnlyWhenAccepted) {
    ReportLayoutChoice kept{2, 0};
    CPrintStyle cancelled;
    cancelled.SetOptions(kept.layout, true);
    cancelled.OnInitDialog();
    cancelled.OnPrintAll();
    cancelled.OnCancel();
    EXPECT_FALSE(cancelled.Accepted());
    // The empty list tells the caller to render nothing.
    EXPECT_TRUE(ApplyPrintStyle(cancelled, &kept).empty());
    EXPECT_EQ(kept.layout, 2);
    EXPECT_EQ(kept.printAll, 0);

    CPrintStyle one;
    one.SetOptions(kept.layout, true);
    one.OnOK(3);
    EXPECT_EQ(ApplyPrintStyle(one, &kept), std::vector<int>{3});
    EXPECT_EQ(kept.layout, 3);

    CPrintStyle every;
    every.SetOptions(kept.layout, true);
    every.OnInitDialog();
    every.OnPrintAll();
    every.OnOK(1);
    // Print all renders the four layouts whatever entry is selected; entry 1 is still kept as the
    // choice.
    EXPECT_EQ(ApplyPrintStyle(every, &kept), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(kept.layout, 1);
    EXPECT_EQ(kept.printAll, 1);
}

TEST(PrintStyle, LayoutNamesComeFromTheCaptionTable) {
    vexo::test::TempDir dir;
    vexo::test::ScriptedPrompt prompt;
    vexo::test::ScopedPrompt scope{prompt};
    ASSERT_TRUE(g_languageStore.Load(dir.path().c_str()));  // the built-in table
    g_languageStore.SetLanguage(1);
    CPlotCaptions captions;
    // Before Load the captions have no text, so the names are empty.
    EXPECT_EQ(CPrintStyle::LayoutNames(captions)[0], "");
    captions.Load(false, false);
    const auto names = CPrintStyle::LayoutNames(captions);
    EXPECT_EQ(names, (std::array<std::string, 4>{"History of Peak-Values", "Actual Curves", "Statistics",
                                                 "Gaussian distributions"}));
}

}  // namespace
}  // namespace zem
