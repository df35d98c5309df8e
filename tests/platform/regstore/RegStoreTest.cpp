/*
 * Tests regstore, a registry-style key and value store kept in a file that storePath places in the
 * TempDir's config folder as "userkeys". The two helpers read and write that file directly, so
 * tests can inspect it or plant damaged contents. The tests cover case-insensitive names that keep
 * their first spelling, and round trips of text, number and binary values. They cover the error
 * codes for missing keys, bad paths, wrong types and closed or stale handles. Damaged files must
 * be moved aside while a fresh store serves, size and depth bounds must leave the file untouched
 * on refusal, and an unwritable folder must give CantWrite.
 */
#include "platform/regstore/RegStore.h"
#include "tests/support/TempDir.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace regstore;

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    // A missing or unreadable file gives an empty array.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& bytes)
{
    // Parent folders are created so that a store can be planted before regstore has made one.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // Truncate ensures no old bytes trail the new ones.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

} // namespace

TEST(RegStore, KeysAndValuesSurviveInTheConfigFolder)
{
    testing_support::TempDir tmp;
    EXPECT_EQ(QString::fromStdString(storePath()), tmp.configDir() + "/userkeys");

    Key key = 0;
    bool created = false;
    // created reports whether the key was new.
    ASSERT_EQ(createKey(CurrentUser, "SOFTWARE\\Maker\\Viewer", "REG_SZ", key, &created), error::Success);
    EXPECT_TRUE(created);
    // The blob holds a zero, 0xFF, a newline and a space, and it must come back byte for byte
    // (checked below).
    const uint8_t blob[] = {0, 1, 0xFF, '\n', ' '};
    EXPECT_EQ(setText(key, "Name mit Leer=zeichen", "Grüße\n"), error::Success);
    EXPECT_EQ(setNumber(key, "Zoom", 0xDEADBEEF), error::Success);
    // The empty name is the key's default value, here stored as binary.
    EXPECT_EQ(setValue(key, "", type::Binary, blob, sizeof blob), error::Success);
    // "zoom" matches "Zoom" regardless of case, so 7 replaces 0xDEADBEEF while the stored name
    // stays "Zoom", as the enumeration shows.
    EXPECT_EQ(setNumber(key, "zoom", 7), error::Success); // same value, other case: overwritten
    EXPECT_EQ(closeKey(key), error::Success);

    Key again = 0;
    // A path spelled in other letter case finds the same key, so created becomes false.
    ASSERT_EQ(createKey(CurrentUser, "software\\MAKER\\viewer", "", again, &created), error::Success);
    EXPECT_FALSE(created);
    std::string text;
    uint32_t number = 0;
    EXPECT_EQ(queryText(again, "name mit leer=zeichen", text), error::Success);
    EXPECT_EQ(text, "Grüße\n");
    EXPECT_EQ(queryNumber(again, "ZOOM", number), error::Success);
    EXPECT_EQ(number, 7u);

    std::vector<std::string> names;
    std::string name;
    uint32_t valueType = 0;
    std::vector<uint8_t> data;
    // Enumeration runs from index 0 until any code other than Success. The expected order, empty
    // name first, differs from the order in which the values were set.
    for (uint32_t i = 0; enumValue(again, i, name, valueType, data) == error::Success; ++i)
        names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"", "Name mit Leer=zeichen", "Zoom"}));
    EXPECT_EQ(queryValue(again, "", valueType, data), error::Success);
    EXPECT_EQ(valueType, type::Binary);
    EXPECT_EQ(data, std::vector<uint8_t>(blob, blob + sizeof blob));

    Key maker = 0;
    ASSERT_EQ(openKey(CurrentUser, "SOFTWARE\\Maker", maker), error::Success);
    EXPECT_EQ(enumKey(maker, 0, name), error::Success);
    EXPECT_EQ(name, "Viewer"); // the case it was created with
    // Maker has one subkey, so index 1 gives NoMoreItems.
    EXPECT_EQ(enumKey(maker, 1, name), error::NoMoreItems);
    closeKey(maker);
    closeKey(again);
}

TEST(RegStore, ReportsRegistryErrors)
{
    testing_support::TempDir tmp;
    Key key = 0;
    ASSERT_EQ(createKey(CurrentUser, "A", "", key), error::Success);
    ASSERT_EQ(setText(key, "t", "x"), error::Success);
    // out is preset to 123 to show that a failed open resets it to 0.
    Key out = 123;
    std::string text;
    uint32_t number = 0;
    EXPECT_EQ(openKey(CurrentUser, "A\\Missing", out), error::FileNotFound);
    EXPECT_EQ(out, 0u);
    // A doubled backslash makes an empty path part, which is rejected.
    EXPECT_EQ(openKey(CurrentUser, "A\\\\B", out), error::InvalidParameter);
    // 256-character names are rejected here, while 255-character names pass this check; the depth
    // test below gets CantWrite with them, not InvalidParameter.
    EXPECT_EQ(createKey(CurrentUser, std::string(256, 'k'), "", out), error::InvalidParameter);
    EXPECT_EQ(queryText(key, "missing", text), error::FileNotFound);
    // "t" holds text, so reading it as a number fails.
    EXPECT_EQ(queryNumber(key, "t", number), error::InvalidParameter);
    EXPECT_EQ(setValue(key, "n", type::Binary, nullptr, 4), error::InvalidParameter);
    EXPECT_EQ(closeKey(key), error::Success);
    // A second close of the same handle fails, and the handle stays unusable afterwards.
    EXPECT_EQ(closeKey(key), error::InvalidHandle);
    EXPECT_EQ(queryText(key, "t", text), error::InvalidHandle);

    // A handle whose key vanished from the file (another process rewrote it) says so.
    ASSERT_EQ(openKey(CurrentUser, "A", key), error::Success);
    // Overwrites the file with a store that lacks key A. The still-open handle must then report
    // KeyDeleted rather than find the file damaged.
    writeAll(QString::fromStdString(storePath()), "folianta-regstore 1\nK\n");
    EXPECT_EQ(queryText(key, "t", text), error::KeyDeleted);
    closeKey(key);
}

// Builds a single key line with depth parts: depth 2 gives "K :k :k".
static QByteArray deepStore(int depth)
{
    QByteArray line = "K";
    for (int i = 0; i < depth; ++i)
        line += " :k";
    return "folianta-regstore 1\n" + line + "\n";
}

TEST(RegStore, ADamagedStoreIsKeptAsideAndDefaultsServe)
{
    // Each entry is damaged in one way. For every entry, opening A must give FileNotFound, the
    // bytes must be moved unchanged to ".damaged", and a fresh store must accept writes.
    const QByteArray damaged[] = {
        "not a store\n",
        "folianta-regstore 1\nV 1 :a :31\n",           // value before any key
        "folianta-regstore 1\nK :A\nV 1 :a :3\n",      // odd hex
        "folianta-regstore 1\nK :A\nV x :a :31\n",     // bad type
        "folianta-regstore 1\nK :A%2\n",               // cut escape
        "folianta-regstore 1\nK :A b\n",               // unescaped blank
        "folianta-regstore 1\nK :A\nX\n",
        deepStore(int(kMaxDepth) + 1),                  // nested deeper than keys may be
        deepStore(30000),                               // once a stack overflow
        "folianta-regstore 1\nK\nV 3 :x :" + QByteArray(16 * 1024 * 1024, 'a') + "\n",   // too large
    };
    for (const QByteArray& bytes : damaged) {
        // A new TempDir per case gives each case an empty config folder of its own.
        testing_support::TempDir tmp;
        QString path = QString::fromStdString(storePath());
        writeAll(path, bytes);
        const std::string what = bytes.left(40).toStdString();
        Key key = 0;
        EXPECT_EQ(openKey(CurrentUser, "A", key), error::FileNotFound) << what;
        EXPECT_EQ(readAll(path + ".damaged"), bytes) << what;
        ASSERT_EQ(createKey(CurrentUser, "B", "", key), error::Success) << what;
        EXPECT_EQ(setText(key, "v", "1"), error::Success) << what;
        closeKey(key);
        std::string text;
        ASSERT_EQ(openKey(CurrentUser, "B", key), error::Success) << what;
        EXPECT_EQ(queryText(key, "v", text), error::Success);
        EXPECT_EQ(text, "1");
        closeKey(key);
        // Writing the fresh store must leave the kept copy untouched.
        EXPECT_EQ(readAll(path + ".damaged"), bytes) << what;
    }

    // A second damaged store does not take the place of the first.
    testing_support::TempDir tmp;
    QString path = QString::fromStdString(storePath());
    writeAll(path, "erster Schaden\n");
    Key key = 0;
    EXPECT_EQ(openKey(CurrentUser, "A", key), error::FileNotFound);
    writeAll(path, "zweiter Schaden\n");
    EXPECT_EQ(openKey(CurrentUser, "A", key), error::FileNotFound);
    EXPECT_EQ(readAll(path + ".damaged"), "erster Schaden\n");
    // The second damaged file goes to ".damaged.1", and the first copy is kept.
    EXPECT_EQ(readAll(path + ".damaged.1"), "zweiter Schaden\n");
}

TEST(RegStore, DepthAndSizeAreBounded)
{
    testing_support::TempDir tmp;
    Key key = 0;
    ASSERT_EQ(createKey(CurrentUser, "Keep", "", key), error::Success);
    closeKey(key);
    const QString path = QString::fromStdString(storePath());
    const QByteArray before = readAll(path);

    // Joins depth names with backslashes, each nameLength long and cycling through a to z:
    // chain(3, 2) gives "aa\bb\cc".
    auto chain = [](int depth, size_t nameLength) {
        std::string sub;
        for (int i = 0; i < depth; ++i)
            sub += (i ? "\\" : "") + std::string(nameLength, char('a' + i % 26));
        return sub;
    };
    // One level beyond kMaxDepth is refused as a parameter error.
    EXPECT_EQ(createKey(CurrentUser, chain(int(kMaxDepth) + 1, 1), "", key), error::InvalidParameter);
    // Allowed depth, yet long names at every level would make a file of about 100 MB.
    EXPECT_EQ(createKey(CurrentUser, chain(int(kMaxDepth), 255), "", key), error::CantWrite);
    // The refused writes must leave the file byte for byte as it was.
    EXPECT_EQ(readAll(path), before);

    ASSERT_EQ(createKey(CurrentUser, chain(int(kMaxDepth), 1), "", key), error::Success);
    EXPECT_EQ(setText(key, "tief", "ja"), error::Success);
    closeKey(key);
    std::string text;
    ASSERT_EQ(openKey(CurrentUser, chain(int(kMaxDepth), 1), key), error::Success);
    EXPECT_EQ(queryText(key, "tief", text), error::Success);
    EXPECT_EQ(text, "ja");
    closeKey(key);
    // A store at the full depth must read back without being treated as damaged.
    EXPECT_FALSE(QFile::exists(path + ".damaged"));
}

TEST(RegStore, UnwritableFolderIsAnErrorNotALoss)
{
    testing_support::TempDir tmp;
    Key key = 0;
    ASSERT_EQ(createKey(CurrentUser, "Keep", "", key), error::Success);
    closeKey(key);
    QByteArray before = readAll(QString::fromStdString(storePath()));

    // The config folder's place is taken by a plain file: nothing can be written there.
    writeAll(tmp.file("blocker"), "x");
    // With a plain file in the config folder's place, the store cannot be written.
    qputenv("XDG_CONFIG_HOME", tmp.file("blocker").toLocal8Bit());
    EXPECT_EQ(createKey(CurrentUser, "New", "", key), error::CantWrite);
    // Points back at tmp.path()/config, so that storePath finds the earlier file again.
    qputenv("XDG_CONFIG_HOME", (tmp.path() + "/config").toLocal8Bit());
    EXPECT_EQ(readAll(QString::fromStdString(storePath())), before);
    // "userkeys" must be the only file there, so the failed write left no other file behind.
    EXPECT_EQ(QDir(tmp.configDir()).entryList(QDir::Files), QStringList{"userkeys"});
}
