#pragma once
// "&Drucken..." (and the button druck), "Seite &Drucken" and "&Senden...".
#include <QObject>

namespace viewer {

class frmSample;

class PrintCommands : public QObject {
    Q_OBJECT
public:
    explicit PrintCommands(frmSample* window);

    void print();
    void printPage();
    void send();

private:
    frmSample* w_;
};

} // namespace viewer
