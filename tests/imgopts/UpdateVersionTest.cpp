/*
 * Tests the one-time move of settings from the former maker's registry keys to the current maker's
 * through the regstore layer, whose keys live in a file at storePath. The helpers write and read
 * text values under SOFTWARE paths of the current user and read or overwrite the store file's raw
 * bytes. The single test prepares keys, damages the store so the first call fails and sets the
 * file aside, restores it, and then checks that the next call copies the family's component keys
 * with subkeys and numbers, overwrites clashing values, keeps the current maker's own values,
 * skips foreign keys, writes a marker and leaves later calls with nothing to do.
 */
#include "imgopts/UpdateVersion.h"
#include "platform/regstore/RegStore.h"
#include "tests/support/TempDir.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace regstore;
namespace names = ambrel::version;

namespace {

// Joins the parts under "SOFTWARE" with backslashes, so {former, viewer} gives
// "SOFTWARE\former\viewer".
std::string path(std::initializer_list<std::string> parts)
{
    std::string out = "SOFTWARE";
    for (const std::string& p : parts)
        out += "\\" + p;
    return out;
}

// createKey also creates missing keys along the path; a failed ASSERT returns only from this
// helper.
void setTextAt(const std::string& keyPath, const std::string& name, const std::string& text)
{
    Key key = 0;
    ASSERT_EQ(createKey(CurrentUser, keyPath, "", key), error::Success);
    ASSERT_EQ(setText(key, name, text), error::Success);
    closeKey(key);
}

// Starts with "<fehlt>" so that a key that cannot be opened reads as that text, which lets the
// test tell an absent key from an empty value.
std::string textAt(const std::string& keyPath, const std::string& name)
{
    Key key = 0;
    std::string text = "<fehlt>";
    if (openKey(CurrentUser, keyPath, key) == error::Success) {
        queryText(key, name, text);
        closeKey(key);
    }
    return text;
}

QByteArray readStore()
{
    QFile f(QString::fromStdString(storePath()));
    // An unreadable store reads as an empty array.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeStore(const QByteArray& bytes)
{
    QFile f(QString::fromStdString(storePath()));
    // Truncate so that shorter bytes leave no tail of the old file behind.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

} // namespace

// One test: the migration flag lives as long as the process.
TEST(UpdateVersion, MovesTheFormerMakersKeysOnceAndRetriesAfterAFailure)
{
    testing_support::TempDir tmp;
    const std::string former = names::kFormerMaker, current = names::kCurrentMaker;
    const std::string viewer = names::kComponents[0], scan = names::kComponents[3];

    setTextAt(path({former, viewer}), "Zoom", "200");
    setTextAt(path({former, viewer, "Werkzeuge", "Stempel"}), "Text", "Eingang");
    Key key = 0;
    ASSERT_EQ(openKey(CurrentUser, path({former, viewer, "Werkzeuge"}), key), error::Success);
    ASSERT_EQ(setNumber(key, "Farbe", 0x00FF00), error::Success);
    closeKey(key);
    setTextAt(path({former, scan}), "Quelle", "Flachbett");
    setTextAt(path({former, "Fremd"}), "x", "bleibt");               // not one of the family's keys
    setTextAt(path({current, viewer}), "Zoom", "100");                // overwritten
    setTextAt(path({current, viewer}), "Eigen", "bleibt");            // kept
    // The good store is saved before it is damaged, so it can be written back for the retry.
    const QByteArray prepared = readStore();

    // A damaged store is kept aside untouched; with nothing to move the call fails ...
    writeStore("kaputt");
    // The store holds only "kaputt", so nothing can be moved and the call must report an error.
    EXPECT_NE(UpdateVersion(0), error::Success);
    QFile aside(QString::fromStdString(storePath()) + ".damaged");
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    EXPECT_EQ(aside.readAll(), QByteArray("kaputt"));

    // ... and the next call tries again.
    writeStore(prepared);
    EXPECT_EQ(UpdateVersion(0), error::Success);
    EXPECT_EQ(textAt(path({current, viewer}), "Zoom"), "200");
    EXPECT_EQ(textAt(path({current, viewer}), "Eigen"), "bleibt");
    EXPECT_EQ(textAt(path({current, viewer, "Werkzeuge", "Stempel"}), "Text"), "Eingang");
    EXPECT_EQ(textAt(path({current, scan}), "Quelle"), "Flachbett");
    // "Fremd" is not among the family's component keys, so it stays only under the former maker.
    EXPECT_EQ(textAt(path({current, "Fremd"}), "x"), "<fehlt>");
    uint32_t number = 0;
    ASSERT_EQ(openKey(CurrentUser, path({current, viewer, "Werkzeuge"}), key), error::Success);
    EXPECT_EQ(queryNumber(key, "Farbe", number), error::Success);
    EXPECT_EQ(number, 0x00FF00u);
    closeKey(key);

    uint32_t valueType = 0;
    std::vector<uint8_t> data;
    ASSERT_EQ(openKey(CurrentUser, path({current}), key), error::Success);
    EXPECT_EQ(queryValue(key, names::kMarker, valueType, data), error::Success);
    // The marker is a string value holding "1" and its terminating zero.
    EXPECT_EQ(valueType, type::Sz);
    EXPECT_EQ(data, (std::vector<uint8_t>{'1', 0}));
    closeKey(key);

    // Once done, later calls in the same process touch nothing.
    setTextAt(path({former, viewer}), "Zoom", "400");
    const QByteArray after = readStore();
    EXPECT_EQ(UpdateVersion(0), error::Success);
    EXPECT_EQ(readStore(), after);
    EXPECT_EQ(textAt(path({current, viewer}), "Zoom"), "200");
}
