#pragma once
// The "&Anmerkung" menu and the annotation tools of the tool panel: choosing a tool (a right
// mouse button on its button opens its properties), deleting marked annotations, hiding, fixing,
// embedding or linking a picture, and undo.
#include <QObject>
#include <QString>
#include <cstdint>

class QAction;
class QAbstractButton;
class QRadioButton;
class QToolButton;

namespace viewer {

class frmSample;

class AnnotationCommands : public QObject {
    Q_OBJECT
public:
    explicit AnnotationCommands(frmSample* window);

    // tool: 1 pointer ... 9 text from file, 10 the stamp.
    void chooseTool(int16_t tool);
    void noTool();
    void deleteMarked();
    void hideOrShow();
    void burnIn(bool onlyMarked);
    // embed: "Graphik einbetten", otherwise "Graphik verknüpfen".
    void placePicture(bool embed);
    void undo();
    void toolPalette(bool show);

    // The viewer's events.
    void toolReported(int16_t tool);
    void annotationMarked();

    QToolButton* loesch = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void checkTool(const QString& entry);
    frmSample* w_;
    QRadioButton* buttons_[11] = {};   // by tool number; 0 has none
};

} // namespace viewer
