// Store contents and event helpers of the widget tests.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <functional>

#include "zem/ui/language_store.h"

namespace zem::qt::test {

// English and German texts of the ids the tests use, loaded into the
// program-wide store, with the device placeholders applied; English current.
inline void LoadTestTexts() {
    // The order sets the language numbers: English is 1 and German is 2.
    const std::vector<LanguageRow> languages = {{"EN", "English", 1252, "Arial", ""},
                                                {"DE", "Deutsch", 1252, "Arial", ""}};
    // Each row has an id and its texts in the order of the languages. An empty German text, as for
    // 1 or 34021, makes the store fall back to English.
    const std::vector<TextRow> rows = {
        {1, {"Ok", ""}},
        {2, {"Cancel", "Abbrechen"}},
        {8, {"Close", "Schließen"}},
        {10, {"Clear", "Löschen"}},
        {102, {"Debug - Information", "Debug - Informationen"}},
        {113, {"$ACTIVEDEVICE1$ - Message", "$ACTIVEDEVICE1$ - Meldung"}},
        {120, {"Program settings", "Programmeinstellungen"}},
        {1160, {"Device Data / Calculations:", "Gerätedaten / Berechnungen:"}},
        {1300, {"Units", "Einheiten"}},
        {1301, {"&Metric", "&Metrisch"}},
        {1302, {"Never used", "Nie"}},
        {10112, {"ext. Device", "ext. Gerät"}},
        {10121, {"ZEM Device", "ZEM Gerät"}},
        {10300, {"Device not ready", "Gerät nicht bereit"}},
        {10301, {"Line 1\\nLine 2", ""}},
        {34001, {"&Project", "&Projekt"}},
        {34002, {"&Options", "&Optionen"}},
        {34021, {"$ACTIVEDEVICE1$", ""}},
        {57601, {"&Open...", "Ö&ffnen..."}},
        {57665, {"E&xit", "&Beenden"}},
        {32173, {"Settings $DEVICE1$", "Einstellungen $DEVICE1$"}},
        {32174, {"Curves", "Kurven"}},
    };
    CLanguageStore& store = g_languageStore;
    store.LoadRows(languages, rows);
    // The store lives as long as the program, so a second load would otherwise add the four
    // placeholders again and shift the numbers they are set by.
    store.ClearPlaceholders();
    // The values are read once, with English current, and stay "ZEM Device" and "ext. Device"
    // after a change of language.
    store.AddPlaceholder("$DEVICE1$", store.GetText(10121));
    store.AddPlaceholder("$DEVICE2$", store.GetText(10112));
    store.AddPlaceholder("$ACTIVEDEVICE1$", store.GetText(10121));
    store.AddPlaceholder("$ACTIVEDEVICE2$", store.GetText(10112));
    // Comes last, when the rows and all four placeholders are in place.
    store.ApplyPlaceholders();
}

// Runs posted events, deferred deletes included.
inline void Pump() {
    // Handling one event can post another, so several rounds are run; work posted in the last
    // round may still be waiting.
    for (int i = 0; i < 3; ++i) {
        // processEvents() does not by itself carry out a deleteLater() made outside a running
        // event loop, so these events are sent by type.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

}  // namespace zem::qt::test
