#pragma once
// "&Formatierung" of the recognition window: the switches that steer the layout, the confidence
// threshold, and the symbols. A part of the window, which owns it and wires the menu to it.
#include "ocr/LayoutSettings.h"

#include <QObject>
#include <QString>

namespace ocr {

class frmOCR;

class Formatting : public QObject {
    Q_OBJECT
public:
    explicit Formatting(frmOCR& window);

    // A toggle runs when its entry was triggered, its check mark already inverted.
    void characterMode();
    void wordMode();
    void toggleLeftMargin();
    void toggleBlankLines();
    void toggleParagraphs();
    void toggleBrackets();
    void toggleNumberWords();
    void toggleLexicon();
    void askThreshold();
    void insertSymbol(QChar symbol);

    // "&Schwellenwert für Fehleranzeige " with the threshold in percent.
    QString thresholdCaption() const;

private:
    void toggleSetting(const char* entryName, bool LayoutSettings::*field, bool inverse = false);

    frmOCR& w_;
};

} // namespace ocr
