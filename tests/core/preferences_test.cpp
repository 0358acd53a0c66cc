/*
 * Checks the core's value helpers: random codes and identifiers, game code normalising, JSON text,
 * and settings kept as JSON text in a key-value store. The settings tests write through one
 * PersistedSetting and read back through a newly built one, because an existing object keeps its
 * own value and does not show what the store holds. Stores that refuse reads or writes stand for
 * failing storage, and the last test reopens a real file to show that entries outlive the object
 * that wrote them.
 */
#include "core/json.h"
#include "core/persistedsetting.h"
#include "core/randomstrings.h"
#include "core/settingkeys.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace hl;

TEST(RandomStrings, GameCodesUseOnlyTheCodeAlphabet)
{
    QSet<QString> seen;
    for (int i = 0; i < 2000; ++i) {
        const QString code = newGameCode();
        ASSERT_EQ(code.size(), 6);
        for (QChar c : code)
            ASSERT_TRUE(QString::fromLatin1(kCodeAlphabet).contains(c)) << code.toStdString();
        // The check against kCodeAlphabet would still pass if one of these look-alikes were added
        // to that alphabet, so they are ruled out by name.
        for (QChar bad : QStringLiteral("ILO01"))
            ASSERT_FALSE(code.contains(bad));
        seen.insert(code);
    }
    // Among 2000 codes about 2 million pairs could match; over some 887 million codes that gives
    // roughly 0.002 expected repeats, while the bound tolerates nine.
    EXPECT_GT(seen.size(), 1990); // 31^6 codes: repeats are vanishingly rare
}

TEST(RandomStrings, IdentifiersAreSixteenLowerCaseLettersAndDigits)
{
    QSet<QChar> chars;
    for (int i = 0; i < 500; ++i) {
        const QString id = newIdentifier();
        ASSERT_EQ(id.size(), 16);
        for (QChar c : id) {
            ASSERT_TRUE((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9'));
            chars.insert(c);
        }
    }
    // 8000 characters are drawn, about 222 for each of the 36, so a missing one means it cannot
    // occur rather than bad luck.
    EXPECT_EQ(chars.size(), 36); // every character of the alphabet is reachable
}

TEST(RandomStrings, NormalizeGameCode)
{
    // Upper-casing has to come before filtering: the sharp s becomes SS and survives, whereas
    // filtering first would drop it and give STRAE. Twenty letters are cut to twelve, not to the
    // six of a generated code. The sharp s literal is split because the hex escape would otherwise
    // take the following e as another digit.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"", ""},
        {"k7qm-2x", "K7QM2X"},
        {"  ab cd-ef  ", "ABCDEF"},
        {"abcdefghijklmnopqrst", "ABCDEFGHIJKL"},
        {"il0o1", "IL0O1"}, // typed characters outside the code alphabet stay
        {"a.b,c;d!?", "ABCD"},
        {"ééé9", "9"},
        {"stra\xc3\x9f" "e", "STRASSE"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(normalizeGameCode(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

TEST(Json, TextOfAnyTypeRoundTrips)
{
    const QJsonValue values[] = {QJsonValue(true), QJsonValue(QStringLiteral("a \"b\"")), QJsonValue(3.5),
                                 QJsonValue::Null, QJsonArray{1, "x"}, QJsonObject{{"k", 1}}};
    for (const auto& v : values) {
        const auto parsed = parseJsonText(jsonText(v));
        ASSERT_TRUE(parsed.has_value()) << jsonText(v).toStdString();
        EXPECT_EQ(*parsed, v);
    }
    // Some of these look valid once put inside brackets: 1,2 would become a two-element array, so
    // it must be refused as a single value.
    for (const char* bad : {"", "nope", "1,2", "{", "\"open", "1]", "[1]]", "1],[2"})
        EXPECT_FALSE(parseJsonText(QString::fromLatin1(bad)).has_value()) << bad;
}

TEST(PersistedSetting, EveryKeyHasItsDefault)
{
    MemoryKeyValueStore store;
    // The store is empty, so each value comes from the key's default. QString() becomes an empty
    // JSON string, which is not equal to the null expected for the deck.
    const struct {
        QString key;
        QJsonValue expected;
    } cases[] = {
        {settings::kPlayerName, QString()},
        {settings::kSignalUrl, settings::defaultSignalUrl()},
        {settings::kHideCode, false},
        {settings::kMediaPrefs, settings::defaultMediaPrefs()},
        {settings::kKeystone, QJsonObject{}},
        {settings::kCameraTuning, QJsonObject{}},
        {settings::kDetectionAreas, QJsonObject{}},
        {settings::kSaveSamples, false},
        {settings::kDeck, QJsonValue::Null},
        {settings::kDeckOnly, true},
        {settings::kTrackCards, true},
        {settings::kShowTracking, true},
        {settings::kCameraLayout, QStringLiteral("grid")},
        {settings::kDice3d, true},
        {settings::kLogHideTracking, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PersistedSetting(store, c.key).value(), c.expected) << c.key.toStdString();
    EXPECT_EQ(settings::defaultMediaPrefs().value("quality").toString(), "1080p");
}

TEST(PersistedSetting, ReadsStoredJsonAndFallsBackOnBadText)
{
    MemoryKeyValueStore store;
    // Stored text is JSON, so a string carries its own quotes; the space before the closing one
    // belongs to the name and is kept.
    store.write("player-name", "\"Alex \"");
    store.write("dice-3d", "not json");
    store.write("hide-code", "true");
    EXPECT_EQ(PersistedSetting(store, "player-name").text(), "Alex ");
    EXPECT_EQ(PersistedSetting(store, "dice-3d").value(), QJsonValue(true));
    EXPECT_TRUE(PersistedSetting(store, "hide-code").flag());

    PersistedSetting dice(store, "dice-3d");
    dice.set(false); // an unreadable value is overwritten at the next change
    EXPECT_EQ(store.read("dice-3d"), QString("false"));
    EXPECT_FALSE(PersistedSetting(store, "dice-3d").flag());
}

TEST(PersistedSetting, WritesWholeValuesAndSurvivesAFailingStore)
{
    MemoryKeyValueStore store;
    PersistedSetting prefs(store, settings::kMediaPrefs);
    prefs.set(QJsonObject{{"rotation", 90}}); // replaced, never merged
    EXPECT_EQ(PersistedSetting(store, settings::kMediaPrefs).value(), QJsonObject({{"rotation", 90}}));

    store.setWritable(false);
    prefs.set(QJsonObject{{"rotation", 180}});
    EXPECT_EQ(prefs.value(), QJsonObject({{"rotation", 180}})); // the in-memory value still changes
    EXPECT_EQ(PersistedSetting(store, settings::kMediaPrefs).value(), QJsonObject({{"rotation", 90}}));

    // An unreadable store counts as one without the key: the rotation of 90 read just before gives
    // way to the default.
    store.setReadable(false);
    EXPECT_EQ(PersistedSetting(store, settings::kMediaPrefs).value(), settings::defaultMediaPrefs());
}

TEST(PersistedSetting, EachUserHoldsItsOwnCopy)
{
    MemoryKeyValueStore store;
    PersistedSetting lobby(store, settings::kHideCode);
    PersistedSetting game(store, settings::kHideCode);
    game.set(true);
    // This is the first read of lobby, made after true was stored, so false shows that the value
    // is taken at construction and not refreshed.
    EXPECT_FALSE(lobby.flag());
    EXPECT_TRUE(PersistedSetting(store, settings::kHideCode).flag());
}

TEST(SettingsKeyValueStore, KeepsKeysWithSlashesAndColonsFlat)
{
    QTemporaryDir dir;
    // The inner scope destroys the first store before the second opens the file, so the later
    // reads depend on what was saved.
    const QString file = dir.filePath("settings.ini");
    {
        SettingsKeyValueStore store(file);
        EXPECT_TRUE(store.write("claim:abc", "1"));
        EXPECT_TRUE(store.write("a/b\\c", "\"x\""));
    }
    SettingsKeyValueStore store(file);
    EXPECT_EQ(store.read("claim:abc"), QString("1"));
    EXPECT_EQ(store.read("a/b\\c"), QString("\"x\""));
    EXPECT_FALSE(store.read("a").has_value());
    store.remove("claim:abc");
    EXPECT_FALSE(store.read("claim:abc").has_value());
}
