#pragma once
// "Texterkennung": the one recognition window of the program. It shows the recognised text, starts
// new and appended runs on the active document window, copies, saves and hides the text, steers the
// layout through its "&Formatierung" menu, edits the engine's options, and keeps all of it in the
// per-user settings store under "Skrivola1.1".
#include "ocr/Engine.h"
#include "ocr/LayoutSettings.h"
#include "ocr/Lexicon.h"
#include "ocr/Results.h"
#include "ocr/StoredSettings.h"

#include <QFont>
#include <QMainWindow>
#include <QPointer>
#include <functional>

class QAction;
class QMenu;
class QPushButton;
class QStatusBar;

namespace richtext {
class RichTextBox;
}

namespace ocr {

class Formatting;

class frmOCR : public QMainWindow {
    Q_OBJECT
public:
    // The settings store's application name.
    static inline const QString& kApplication = kSettingsApplication;

    // parent: the main frame, whose end ends this window too; anchor: the document window that the
    // window is placed beside when no usable placement is stored.
    explicit frmOCR(QWidget* parent = nullptr, QWidget* anchor = nullptr);
    ~frmOCR() override;

    // The window, while it exists.
    static frmOCR* instance();
    // The window, created (hidden) on first use.
    static frmOCR* open(QWidget* frame, QWidget* anchor);
    // What "&Neu" and "&Anfügen" run: the recognition command of the window in front.
    void setRecogniseAgain(std::function<void()> command) { recogniseAgain_ = std::move(command); }

    // Module state of recognition: the last results and the page resolution they came from (pixels
    // per metre), the layout settings, the configured engine options and append mode.
    Results& results() { return results_; }
    float pageResolution() const { return pageResolution_; }
    void setPageResolution(float perMetre) { pageResolution_ = perMetre; }
    LayoutSettings& settings() { return settings_; }
    TOCRJOBINFO& configuredJob() { return configured_; }
    bool appendMode() const { return appendMode_; }
    void setAppendMode(bool on) { appendMode_ = on; }
    const QString& resultsPath() const { return resultsPath_; }
    const QString& sourcePath() const { return sourcePath_; }
    Lexicon& lexicon() { return lexicon_; }

    const EngineCalls& engine() const { return *engine_; }
    // For tests: calls that stand in for the engine library's (not owned; must outlive the window).
    void setEngine(const EngineCalls* calls) { engine_ = calls ? calls : &engineLibrary(); }

    // The drawing surface the layout measures on takes the text box's font.
    void takeMeasuringFont();
    const QFont& measuringFont() const { return measuringFont_; }
    // Lays the last results out and applies the lexicon when it is switched on.
    void layOut();

    // True once the window is going: settings saved, engine shut down.
    bool unloaded() const { return unloaded_; }

    // The stored settings applied to the window, and the window's handed to the store.
    void loadSettings();
    void saveSettings();
    // The check marks and the threshold's caption of "&Formatierung" as the settings are.
    void showChecks();

    // "Änderungen gehen verloren! Fortsetzen?" when there is text that a layout would replace;
    // true when the user chose not to go on.
    bool confirmDiscard();
    // Re-creates the text from the last results with the current settings.
    void relayout();

    // Commands of the button bar and the menus.
    void newRun();
    void appendRun();
    void copyText();
    void hideText();
    void closeText();
    void saveText();
    void chooseFont();
    void processOptions();
    void helpTopics();
    void helpAbout();
    // "&Formatierung".
    Formatting& formatting() { return *formatting_; }

    QAction* action(const QString& name) const;

    // Controls, by their names.
    QWidget* Picture1;
    QPushButton* cNeu;
    QPushButton* cPlus;
    QPushButton* cCopy;
    QPushButton* cAbbruch;
    QPushButton* cEnde;
    QPushButton* cMaennchen;
    QPushButton* cWeibchen;
    QPushButton* cMaennchen2;
    QPushButton* cWeibchen2;
    richtext::RichTextBox* RTF0;
    QStatusBar* stb;
    QMenu* mnuPopup1;

    // The male and female signs of the symbol buttons.
    static constexpr char16_t kMale = u'\u2642';
    static constexpr char16_t kFemale = u'\u2640';

signals:
    // The window is going: the engine is about to be shut down.
    void unloading();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildControls();
    void buildMenus();
    void placeBeside(QWidget* anchor);
    // The settings are saved and the engine shut down once, however the window goes.
    void unload();
    // The recognition command of the window in front, as the last recognition named it.
    void runOnActiveDocument();

    Formatting* formatting_;   // a child of the window
    std::function<void()> recogniseAgain_;
    QPointer<QWidget> anchor_;
    const EngineCalls* engine_ = &engineLibrary();
    Results results_;
    float pageResolution_ = 0;
    LayoutSettings settings_;
    TOCRJOBINFO configured_{};
    TOCRJOBINFO working_{};
    QString resultsPath_;
    QString sourcePath_;
    bool appendMode_ = false;
    bool unloaded_ = false;
    QFont measuringFont_;
    Lexicon lexicon_;
};

} // namespace ocr
