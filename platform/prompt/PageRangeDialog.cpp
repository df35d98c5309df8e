// The small dialog that asks which pages of a book a command works on.
#include "platform/prompt/Dialogs.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace prompt {

std::optional<PageRangeAnswer> showPageRangeDialog(QWidget* parent, const PageRangeRequest& request)
{
    const int total = std::max(1, request.pageTotal);
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("frmSeitenbereich"));
    dialog.setWindowTitle(request.title.isEmpty() ? programTitle() : request.title);
    auto* all = new QRadioButton(QStringLiteral("&Alle Seiten (%1)").arg(total), &dialog);
    auto* range = new QRadioButton(QStringLiteral("&Seiten"), &dialog);
    auto* from = new QSpinBox(&dialog);
    auto* to = new QSpinBox(&dialog);
    for (QSpinBox* box : {from, to})
        box->setRange(1, total);
    from->setValue(std::clamp(request.currentPage, 1, total));
    to->setValue(total);
    all->setChecked(true);
    auto* redo = new QCheckBox(request.redoText, &dialog);
    redo->setVisible(!request.redoText.isEmpty());

    auto* rangeRow = new QGridLayout;
    rangeRow->addWidget(all, 0, 0, 1, 4);
    rangeRow->addWidget(range, 1, 0);
    rangeRow->addWidget(new QLabel(QStringLiteral("von"), &dialog), 1, 1);
    rangeRow->addWidget(from, 1, 2);
    rangeRow->addWidget(new QLabel(QStringLiteral("bis"), &dialog), 1, 3);
    rangeRow->addWidget(to, 1, 4);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Abbrechen"));
    auto* layout = new QVBoxLayout(&dialog);
    layout->addLayout(rangeRow);
    layout->addWidget(redo);
    layout->addWidget(buttons);

    // Typing a page number means that range.
    for (QSpinBox* box : {from, to})
        QObject::connect(box, &QSpinBox::valueChanged, range, [range] { range->setChecked(true); });
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    PageRangeAnswer answer;
    answer.redo = redo->isChecked();
    if (all->isChecked()) {
        answer.first = 1;
        answer.last = total;
    } else {
        answer.first = std::min(from->value(), to->value());
        answer.last = std::max(from->value(), to->value());
    }
    return answer;
}

} // namespace prompt
