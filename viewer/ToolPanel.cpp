// The tool panel's controls and their fixed arrangement.
#include "viewer/ToolPanel.h"
#include "viewer/PageField.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace viewer {
namespace {

// SP_CustomBase serves as "no icon": the buttons given no icon, like klein and gross, show only
// their text.
QToolButton* toolButton(QWidget* parent, const char* name, const QString& text, const QString& tip,
                        QStyle::StandardPixmap icon = QStyle::SP_CustomBase)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(text);
    if (icon != QStyle::SP_CustomBase)
        b->setIcon(parent->style()->standardIcon(icon));
    b->setToolTip(tip);
    b->setAutoRaise(true);
    return b;
}

// A fixed width keeps the field from growing with the row's free space.
PageField* field(QWidget* parent, const char* name, int width)
{
    auto* f = new PageField(parent);
    f->setObjectName(QString::fromLatin1(name));
    f->setFixedWidth(width);
    return f;
}

// button points at the ToolPanel member that optionBox fills, so each created radio button reaches
// its accessor.
struct Option {
    const char* name;
    QString caption;
    QRadioButton** button;
};

// A frame of option buttons side by side. It keeps its size: a narrow window cuts the panel off
// at the right instead of squeezing it.
QGroupBox* optionBox(QWidget* parent, const char* name, std::initializer_list<Option> options)
{
    auto* box = new QGroupBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(4, 0, 4, 0);
    // Buttons line up left to right in the order given. All share the box as parent, which is what
    // makes plain radio buttons exclude each other.
    for (const Option& o : options) {
        auto* b = new QRadioButton(o.caption, box);
        b->setObjectName(QString::fromLatin1(o.name));
        row->addWidget(b);
        *o.button = b;
    }
    return box;
}

} // namespace

ToolPanel::ToolPanel(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("panel"));
    // Three rows top to bottom: row, lower, and the tool row added at the end.
    auto* rows = new QVBoxLayout(this);
    rows->setContentsMargins(4, 2, 4, 2);
    rows->setSpacing(2);
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    auto* lower = new QHBoxLayout;
    lower->setSpacing(6);
    rows->addLayout(row);
    rows->addLayout(lower);

    speichern_ = toolButton(this, "speichern", QStringLiteral("Speichern"), QStringLiteral("Datei speichern"),
                            QStyle::SP_DialogSaveButton);
    rueck_ = toolButton(this, "rueck", QStringLiteral("◀"), QStringLiteral("vorige Seite"), QStyle::SP_ArrowBack);
    seite_ = field(this, "seite", 56);
    buchseite_ = field(this, "buchseite", 56);
    // Created hidden but already in the row, beside seite.
    buchseite_->setVisible(false);
    Command1_ = toolButton(this, "Command1", QStringLiteral("Anfügen"), QStringLiteral("Seiten aus Zwischenablage anfügen"),
                           QStyle::SP_FileDialogNewFolder);
    AddScan_ = toolButton(this, "AddScan", QStringLiteral("Scannen"), QStringLiteral("Scanner Seiten anfügen"),
                          QStyle::SP_DriveHDIcon);
    vor_ = toolButton(this, "vor", QStringLiteral("▶"), QStringLiteral("nächste Seite"), QStyle::SP_ArrowForward);
    klein_ = toolButton(this, "klein", QStringLiteral("−"), QStringLiteral("verkleinern"));
    mag_ = field(this, "mag", 64);
    gross_ = toolButton(this, "gross", QStringLiteral("+"), QStringLiteral("vergrößern"));
    // The row's order differs from the creation order: save, append, scan, back, the page fields,
    // forward, then zoom.
    for (QWidget* w : std::initializer_list<QWidget*>{speichern_, Command1_, AddScan_, rueck_, seite_, buchseite_, vor_,
                                                      klein_, mag_, gross_})
        row->addWidget(w);

    row->addWidget(optionBox(this, "fitFrame",
                             {{"Voll", QStringLiteral("Voll"), &Voll_},
                              {"Hoch", QStringLiteral("Hoch"), &Hoch_},
                              {"Breit", QStringLiteral("Breit"), &Breit_}}));
    // The fit options behave as one group, yet a percentage zoom may clear all three.
    auto* fitGroup = new QButtonGroup(this);
    // Neither the group nor the buttons exclude, so all three can be clear. Keeping at most one
    // set is left to whoever checks them.
    fitGroup->setExclusive(false);
    for (QRadioButton* b : {Voll_, Hoch_, Breit_}) {
        b->setAutoExclusive(false);
        fitGroup->addButton(b);
    }
    // The stretch ends row 0; addControl inserts before it.
    row->addStretch(1);

    lower->addWidget(optionBox(this, "layoutFrame",
                               {{"einzel", QStringLiteral("Einzelseiten"), &einzel_},
                                {"Doppel", QStringLiteral("Doppelseiten (Buch)"), &Doppel_}}));
    // Single pages start checked; the views and tools frames start with nothing checked.
    einzel_->setChecked(true);
    lower->addWidget(optionBox(this, "viewFrame",
                               {{"einzeln", QStringLiteral("Seite"), &einzeln_},
                                {"album", QStringLiteral("Kleinbild"), &album_},
                                {"kombination", QStringLiteral("Seite und Kleinbild"), &kombination_}}));
    QGroupBox* toolFrame = optionBox(this, "toolFrame",
                                     {{"mark", QStringLiteral("Markieren"), &mark_},
                                      {"hand", QStringLiteral("Verschieben"), &hand_}});
    hand_->setToolTip(QStringLiteral("verschieben"));
    // optionBox always gives its box a QHBoxLayout, so the cast holds.
    auto* toolRow = static_cast<QHBoxLayout*>(toolFrame->layout());
    // With this stretch, row 2 controls go inside the tool frame, where radio buttons exclude hand
    // and mark.
    toolRow->addStretch(1);
    lower->addStretch(1);
    // The tools have a row of their own: the annotation tools join hand and mark there.
    auto* tools = new QHBoxLayout;
    tools->setSpacing(6);
    tools->addWidget(toolFrame);
    tools->addStretch(1);
    rows->addLayout(tools);
    // rows_ maps addControl's row numbers 0, 1 and 2 to these layouts.
    rows_[0] = row;
    rows_[1] = lower;
    rows_[2] = toolRow;
    // The minimum width from the size hint makes a narrow window cut the panel rather than squeeze
    // it. The height is fixed to the rows.
    setMinimumWidth(sizeHint().width());
    setFixedHeight(sizeHint().height());
}

void ToolPanel::addControl(int row, QWidget* control)
{
    // Out-of-range rows are clamped: -1 becomes row 0, 5 becomes row 2.
    QHBoxLayout* layout = rows_[std::clamp(row, 0, 2)];
    // The last item is the closing stretch. Row 0 holds 10 widgets, the fit box and the stretch
    // (12 items), so index 11 puts the control after the fit box. max guards an empty layout.
    layout->insertWidget(std::max(0, layout->count() - 1), control);
    // Both measures are taken again because the new control can widen the row.
    setMinimumWidth(sizeHint().width());
    setFixedHeight(sizeHint().height());
}

} // namespace viewer
