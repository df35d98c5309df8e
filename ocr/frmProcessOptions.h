#pragma once
// "Verarbeitungsoptionen": the engine's processing options of a job record, the page orientation,
// and the grid of characters the engine may recognise. Works on its own copy; "OK" hands it back.
#include "platform/ocrengine/TOCRDll.h"

#include <QCheckBox>
#include <QDialog>
#include <QVector>
#include <utility>

class QLabel;
class QLineEdit;
class QListWidget;
class QRadioButton;

namespace ocr {

// A class box: a click ticks a grey or cleared box and clears a ticked one.
class ClassBox : public QCheckBox {
    Q_OBJECT
public:
    using QCheckBox::QCheckBox;
protected:
    void nextCheckState() override;
};

// The picture of the characters 32-255, 32 to a row; disabled ones carry a red cross.
class CharacterGrid : public QWidget {
    Q_OBJECT
public:
    static constexpr int kColumns = 32;
    static constexpr int kRows = 7;

    explicit CharacterGrid(const int16_t* disabled, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    int cellWidth() const;
    int cellHeight() const;
    // The cell under a press, or -1 on a grid line, outside the cells or on a cell without a
    // grid character.
    int cellAt(QPoint p) const;
    QRect cellRect(int cell) const;

signals:
    void pressed(Qt::MouseButton button, int cell);
    void released();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    const int16_t* disabled_;
};

class frmProcessOptions : public QDialog {
    Q_OBJECT
public:
    using Range = std::pair<int, int>;

    // working: the record the dialog starts from and, on "OK", writes back into.
    frmProcessOptions(TOCRJOBINFO& working, QWidget* parent = nullptr);
    ~frmProcessOptions() override;

    // 1 when "OK" was used, else 0.
    int result() const { return result_; }

    static bool isGridCharacter(int code);
    static int cellOf(int code);
    static int codeOf(int cell);

    // For every grid character of the ranges whose entry differs from disable: set it.
    void setClass(const QVector<Range>& ranges, bool disable);
    // Ticked when none of the ranges' grid characters is disabled, cleared when all are, else grey.
    Qt::CheckState classState(const QVector<Range>& ranges) const;
    void refreshClasses();

    const TOCRPROCESSOPTIONS& options() const { return copy_.ProcessOptions; }

    // The recognition languages: the installed ones are listed, those given ticked and first, in
    // their order; languages() are the ticked ones in the list's order, the main one first.
    void setLanguages(const QStringList& languages);
    QStringList languages() const;
    CharacterGrid* grid() const { return picCharacters; }

    // The controls, by their names.
    QCheckBox* chkInvertWholePage;
    QCheckBox* chkDeskew;
    QCheckBox* chkNoiseRemove;
    QCheckBox* chkLineRemove;
    QCheckBox* chkDeshade;
    QCheckBox* chkInvert;
    QCheckBox* chkSectioning;
    QCheckBox* chkMergeBreak;
    QCheckBox* chkLineReject;
    QCheckBox* chkCharacterReject;
    QCheckBox* chkLex;
    QListWidget* lstLanguages;
    QVector<QRadioButton*> optRotate;
    ClassBox* chkEnableAll;
    ClassBox* chkEnableLwcAlpha;
    ClassBox* chkEnableUpcAlpha;
    ClassBox* chkEnableNumeric;
    ClassBox* chkEnableUpcAccent;
    ClassBox* chkEnableLwcAccent;
    QPushButton* cmdReset;
    QPushButton* cmdOK;
    QPushButton* cmdCancel;
    QLabel* picBigChar;
    QLineEdit* txtCharNo;

    // "Zurücksetzen".
    void reset();

protected:
    void hideEvent(QHideEvent* event) override;

private:
    struct ClassEntry {
        ClassBox* box;
        QVector<Range> ranges;
    };
    void classClicked(const ClassEntry& entry);
    void gridPressed(Qt::MouseButton button, int cell);
    void gridReleased();

    TOCRJOBINFO& working_;
    TOCRJOBINFO copy_;
    int result_ = 0;
    bool updating_ = false;
    CharacterGrid* picCharacters;
    QVector<ClassEntry> classes_;
};

} // namespace ocr
