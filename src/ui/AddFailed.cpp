/*
 * Builds a dialog listing the files that could not be added, with a warning icon, an explanation,
 * a read-only list and two buttons. Close accepts the dialog; More Information opens the support
 * page for the given edition and leaves the dialog open. The icon sits beside the text, and the
 * list takes the spare height above the right-aligned buttons.
 */
#include "AddFailed.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "HelpLinkFuncs.h"

namespace mw {

TFormFailedAddFile::TFormFailedAddFile(const std::vector<std::string>& failed,
                                       const std::string& edition, QWidget* parent)
    : QDialog(parent) {
    setObjectName("FormFailedAddFile");
    setWindowTitle("Failed to Add Files");
    resize(440, 300);

    auto* icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
    icon->setAlignment(Qt::AlignTop);
    auto* text = new QLabel(
        "Failed to add the following files. The converter might not support the file type or "
        "might not support the codec that was used to compress the file. Click \"More "
        "Information\" to view a list of supported file types and relevant codecs.",
        this);
    text->setWordWrap(true);

    m_files = new QListWidget(this);
    m_files->setObjectName("ListViewFiles");
    m_files->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_files->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_files->setMinimumWidth(380);
    // One row per name in the given order; duplicates are kept, and an empty vector leaves the
    // list empty.
    for (const std::string& name : failed) {
        m_files->addItem(QString::fromStdString(name));
    }

    m_close = new QPushButton("Close", this);
    // Default button, so Enter closes the dialog.
    m_close->setDefault(true);
    m_more = new QPushButton("More Information...", this);
    connect(m_close, &QPushButton::clicked, this, &QDialog::accept);
    // edition is copied into the lambda because the referenced string need not outlive the
    // constructor.
    connect(m_more, &QPushButton::clicked, this,
            [edition] { OpenEditionPage(edition, EditionPageKind::Support); });

    auto* top = new QHBoxLayout;
    top->addWidget(icon);
    top->addWidget(text, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_more);
    buttons->addWidget(m_close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(new QLabel("File", this));
    layout->addWidget(m_files, 1);
    layout->addLayout(buttons);
}

}  // namespace mw
