#pragma once
// The recognition languages the user ticked in "Verarbeitungsoptionen", kept with the recognition
// window's settings and handed to the engine for every recognition: the marked rectangle, a
// whole page and a whole book.
#include <QString>
#include <QStringList>

class QWidget;

namespace ocr {

// The German name of a language as the options list it ("Deutsch", "Fraktur"); an unknown name
// as it is.
QString languageName(const QString& code);

// The languages kept in the settings, the main one first; "deu" when none are kept.
QStringList keptLanguages();
void keepLanguages(const QStringList& languages);

// Hands the languages to the engine. Those that are not installed are left out, and message
// says which (German); when none is left the engine goes on with German. False when the engine
// could not take the choice (its worker program cannot be run): message then says so.
bool applyLanguages(const QStringList& languages, QString& message);
// The kept languages applied; a problem is told the user through the prompt.
void applyKeptLanguages(QWidget* parent);

} // namespace ocr
