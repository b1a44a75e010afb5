/*
 * Checks how the program's global objects come up and go down, and how language texts reach their
 * users. StartProgramObjects builds the set and records the names in construction order;
 * StopProgramObjects tears it down and returns the names it removed. Between the two calls the
 * tests reach the objects through the returned reference, which must not be used after the stop.
 * The language store is a global shared by the tests, so those that load rows also empty it again.
 */
#include "zem/app/program_objects.h"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"
#include "zem/base/lang_lookup.h"
#include "zem/charts/plot_captions.h"
#include "zem/db/database_convert.h"
#include "zem/devices/comm/com_port_list.h"
#include "zem/devices/control/com_port_source.h"
#include "zem/devices/control/device_type_table.h"
#include "zem/devices/control/record_defaults.h"
#include "zem/ui/language_store.h"

namespace zem {
namespace {

TEST(ProgramObjects, CreatedInOrderAndDestroyedInReverse) {
    ProgramObjects& o = StartProgramObjects();
    EXPECT_EQ(&StartProgramObjects(), &o);  // once only
    const std::vector<std::string> order = {"gdiplus",      "deviceTypes",  "app",          "timerThreads",
                                            "plotCaptions", "comMessage1",  "comMessage2",  "socketLock",
                                            "traceLog",     "messageHooks", "languageStore"};
    EXPECT_EQ(o.constructed, order);
    EXPECT_EQ(o.deviceTypes, &DeviceTypeTable());
    ASSERT_TRUE(o.plotCaptions);
    EXPECT_TRUE(o.plotCaptions->IsBlank());
    EXPECT_NE(o.comMessage1, o.comMessage2);
    EXPECT_EQ(LanguageTexts(), &g_languageStore);
    EXPECT_NE(GetEngineConverter(), nullptr);  // outdated Access files can be converted

    // The result is a list of its own, so it can be compared after the objects are gone; the
    // expected order likewise comes from the local list, not from the object set.
    std::vector<std::string> gone = StopProgramObjects();
    std::vector<std::string> reverse(order.rbegin(), order.rend());
    // Four of the eleven constructed names are not reported on the way down, so they are taken out
    // and seven remain, from languageStore to app.
    reverse.erase(std::remove(reverse.begin(), reverse.end(), "deviceTypes"), reverse.end());
    reverse.erase(std::remove(reverse.begin(), reverse.end(), "comMessage1"), reverse.end());
    reverse.erase(std::remove(reverse.begin(), reverse.end(), "comMessage2"), reverse.end());
    reverse.erase(std::remove(reverse.begin(), reverse.end(), "gdiplus"), reverse.end());
    EXPECT_EQ(gone, reverse);
    EXPECT_EQ(CurrentProgramObjects(), nullptr);
    EXPECT_EQ(LanguageTexts(), nullptr);
}

TEST(ProgramObjects, LookupFollowsTheLoadedStore) {
    StartProgramObjects();
    // Rows left in the global store would make the lookup count as loaded and ignore the default
    // text.
    g_languageStore.ClearLanguages();
    EXPECT_EQ(LookupLangText(10302, "default"), "default");
    EXPECT_EQ(LookupLangText(10302, nullptr), "");
    LanguageRow en;
    en.Short = "EN";
    en.Description = "English";
    en.CodePage = 1252;
    TextRow row;
    row.CtrlID = 10302;
    row.texts = {"Database not found"};
    ASSERT_TRUE(g_languageStore.LoadRows({en}, {row}));
    EXPECT_EQ(LookupLangText(10302, "default"), "Database not found");
    EXPECT_EQ(LookupLangText(4711, "default"), "");  // loaded: an unknown id is empty
    g_languageStore.ClearLanguages();
    StopProgramObjects();
}

}  // namespace
}  // namespace zem

namespace zem {
namespace {

TEST(ProgramObjects, TheAppKeepsTheComPortListAndItsChannelCaptions) {
    // Declared before the start and destroyed after the stop, so it is in place for the whole life
    // of the app object.
    vexo::test::ScopedRegistry registry;
    ProgramObjects& o = StartProgramObjects();
    ASSERT_TRUE(o.app && o.app->comPorts);
    EXPECT_TRUE(o.app->comPorts->IsScanning());
    // New device records take their ports from the app's list.
    EXPECT_EQ(&FreePortSource(), static_cast<IFreePortSource*>(o.app->freePorts.get()));
    EXPECT_STREQ(o.app->comPorts->Settings().channel.names[0], "Channel 1");

    LanguageRow de;
    de.Short = "DE";
    de.Description = "Deutsch";
    de.CodePage = 1252;
    TextRow one, two;
    one.CtrlID = 10092;
    one.texts = {"Kanal 1"};
    two.CtrlID = 10093;
    two.texts = {"Kanal 2"};
    ASSERT_TRUE(g_languageStore.LoadRows({de}, {one, two}));
    // Loading rows does not by itself renew texts that were copied earlier; this call passes the
    // new ones on to the plot captions and the channel names.
    g_languageStore.RefreshTextCaches();
    EXPECT_STREQ(o.plotCaptions->Text(10046), "");  // the rows hold no text 10046
    EXPECT_FALSE(o.plotCaptions->IsBlank());        // but the units and "BLO:" are there
    const auto& channel = o.app->comPorts->Settings().channel;
    EXPECT_STREQ(channel.names[0], "Kanal 1");
    EXPECT_STREQ(channel.names[1], "Kanal 2");
    // The captions are translated, while the values that belong to them are still 1 and 10.
    EXPECT_EQ(channel.values, (std::vector<int32_t>{1, 10}));
    g_languageStore.ClearLanguages();

    StopProgramObjects();
    // Afterwards the defaults find no port, and a refresh calls nothing.
    int position = 0;
    EXPECT_FALSE(FreePortSource().FindFreePort(&position));
    g_languageStore.RefreshTextCaches();
}

}  // namespace
}  // namespace zem
