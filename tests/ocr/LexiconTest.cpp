// The abbreviation lexicon: where it is read from, how it is read, and what it replaces.
#include "ocr/Lexicon.h"
#include "platform/richtext/RichTextBox.h"
#include "tests/support/ScriptedPrompt.h"
#include "tests/support/TempDir.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// Each test gets its own temporary directory, a scripted prompt that records every message instead
// of showing it, and one text box that apply reuses.
class LexiconTest : public ::testing::Test {
protected:
    testing_support::TempDir dir;
    testing_support::ScriptedPrompt prompts;
    richtext::RichTextBox box;

    // mkpath also succeeds when the folder already exists; the returned path is what tests pass to
    // the lexicon as a search folder.
    QString folder(const QString& name)
    {
        QDir(dir.path()).mkpath(name);
        return dir.file(name);
    }
    void write(const QString& folder, const QByteArray& bytes)
    {
        // The file name is fixed, and the bytes are written raw, so each test chooses the encoding
        // and the line ends itself.
        QFile f(folder + "/Lexikon.txt");
        // A failed ASSERT here returns only from write; the test then goes on and fails on its own
        // expectations.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QString apply(const QString& text, const QStringList& folders)
    {
        box.setText(text);
        // A fresh Lexicon is built from the folder list on every call, so a file removed between
        // calls is noticed at the next apply.
        ocr::Lexicon(folders).apply(box, nullptr);
        return box.text();
    }
};

TEST_F(LexiconTest, ReplacesCaseSensitivelyEverywhereAndInOrder)
{
    QString user = folder("user");
    write(user, "z.B.|zum Beispiel\r\n\r\nd.h.|das heißt\r\nBeispiel|Fall\r\n");
    // Entries run in file order over the already replaced text: "z.B." becomes "zum Beispiel",
    // then "Beispiel|Fall" turns it into "zum Fall". "Z.B." differs in case and stays, and matches
    // inside words ("xz.B.y") are replaced too.
    EXPECT_EQ(apply("z.B. hier, Z.B. nicht, xz.B.y d.h. so", {user}),
              "zum Fall hier, Z.B. nicht, xzum Fally das heißt so");
    EXPECT_TRUE(prompts.messages().isEmpty());
}

TEST_F(LexiconTest, ReadsTheUsersFileFirstInEitherEncodingAndEitherLineEnd)
{
    QString user = folder("user"), program = folder("program");
    write(program, "a|Programm\r\n");
    // Windows-1252 with line feeds only.
    write(user, QByteArray("Str.|Stra\xdf" "e\nusw.|und so weiter\n"));
    // "a" stays because only the first folder with a file is read. After the user's file is
    // removed, the program's entry applies.
    EXPECT_EQ(apply("Str. 1 usw. a", {user, program}), "Straße 1 und so weiter a");
    QFile::remove(user + "/Lexikon.txt");
    EXPECT_EQ(apply("a", {user, program}), "Programm");
}

TEST_F(LexiconTest, AFileWithoutAnyEntryOrNoFileSaysSoAndLeavesTheText)
{
    QString user = folder("user");
    write(user, "nur Text\r\nohne Strich\r\n");
    EXPECT_EQ(apply("nur Text", {user}), "nur Text");
    QFile::remove(user + "/Lexikon.txt");
    EXPECT_EQ(apply("nur Text", {user}), "nur Text");
    // A file with no usable entry and a missing file both produce the same message, once per
    // apply.
    EXPECT_EQ(prompts.messages(), QStringList({"Keine gültige Abkürzungsdatei", "Keine gültige Abkürzungsdatei"}));
    EXPECT_EQ(prompts.asked().front().icon, prompt::Icon::None);
}

TEST_F(LexiconTest, LinesWithoutABarAndEmptyAbbreviationsAreSkipped)
{
    QString user = folder("user");
    // The comment line has no bar and "|nichts" has an empty abbreviation, so both are dropped.
    // The remaining valid entry keeps the run free of messages.
    write(user, "Kommentar ohne Strich\r\n|nichts\r\nab|AB\r\n");
    EXPECT_EQ(apply("ab", {user}), "AB");
    EXPECT_TRUE(prompts.messages().isEmpty());
}

} // namespace
