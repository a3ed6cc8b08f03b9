/*
 * Builds the Step5 page where the user gathers links to download, picks the output folder and sets
 * the YouTube quality preference. The links live in a DownloadList model. Every change goes
 * through the model, then ShowLinks rebuilds the list widget from it and calls UpdateActions. That
 * keeps Paste, Remove and Empty in step with the clipboard flag, the selection and the row count.
 * The buttons and the context menu items only forward to those actions and copy their enabled
 * state. LoadDownloadPage fills the folder and quality controls from the settings, and
 * StoreDownloadPage writes them back.
 */
#include "DownloadPages.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <set>

#include "Dialogs.h"
#include "PageWidgets.h"
#include "YouTubeHQ.h"
#include "core/Platform.h"
#include "core/UserSettings.h"
#include "core/UtilFuncs.h"

namespace mw {

namespace {

// A push button that does what its action does and is enabled as the action is.
QPushButton* BoundButton(QAction* action, const char* name, const QRect& geometry,
                         QWidget* parent) {
    // The button forwards each click to the action. Every later change of the action emits
    // changed, which re-reads isEnabled, so the button needs no enable logic of its own.
    auto* button = Placed(new QPushButton(action->text(), parent), name, geometry);
    QObject::connect(button, &QPushButton::clicked, action, &QAction::trigger);
    QObject::connect(action, &QAction::changed, button,
                     [button, action] { button->setEnabled(action->isEnabled()); });
    // changed fires only on later changes, so the action's current state is copied once here.
    button->setEnabled(action->isEnabled());
    return button;
}

}  // namespace

DownloadPage::DownloadPage(UserSettings& settings, QWidget* parent)
    : QWidget(parent), m_settings(settings) {
    setObjectName("TabSheetStep5");
    auto* input = new QGroupBox(" Input URLs ", this);
    input->setGeometry(0, 0, 540, 230);
    m_links = Placed(new QListWidget(input), "ListViewInputURL", {10, 24, 410, 196});
    // With single selection, Remove receives at most one row, although it collects the rows into a
    // set.
    m_links->setSelectionMode(QAbstractItemView::SingleSelection);
    m_links->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // CustomContextMenu makes the list emit customContextMenuRequested instead of showing a
    // default menu; the popup is opened further down.
    m_links->setContextMenuPolicy(Qt::CustomContextMenu);

    m_paste = new QAction("&Paste", this);
    m_paste->setObjectName("ActionURLPaste");
    m_remove = new QAction("&Remove", this);
    m_remove->setObjectName("ActionURLRemove");
    m_empty = new QAction("&Empty", this);
    m_empty->setObjectName("ActionURLEmpty");
    auto* select = new QAction("Select...", this);
    select->setObjectName("ActionURLSelect");
    connect(m_paste, &QAction::triggered, this, &DownloadPage::Paste);
    connect(m_remove, &QAction::triggered, this, &DownloadPage::Remove);
    connect(m_empty, &QAction::triggered, this, &DownloadPage::ClearLinks);
    // Select has no member pointer because nothing else enables or disables it; its button still
    // follows it through BoundButton.
    connect(select, &QAction::triggered, this,
            [this] { SelectFolderInto(*m_folder, m_settings.OutputURLDir); });
    BoundButton(m_paste, "ButtonURLPaste", {430, 24, 100, 28}, input);
    BoundButton(m_remove, "ButtonURLRemove", {430, 58, 100, 28}, input);
    BoundButton(m_empty, "ButtonURLEmpty", {430, 92, 100, 28}, input);

    m_menu = new QMenu(this);
    m_menu->setObjectName("PopupMenuListViewURL");
    QAction* menuPaste = m_menu->addAction("&Paste");
    menuPaste->setObjectName("MenuPaste");
    menuPaste->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_V));
    // This context keeps Ctrl+V tied to the list it is added to, so it does not fire while the
    // folder box has the focus.
    menuPaste->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    QAction* menuDelete = m_menu->addAction("&Remove");
    menuDelete->setObjectName("MenuDelete");
    // The shortcut works while the list has the focus, menu shown or not.
    m_links->addAction(menuPaste);
    // The menu items are separate actions that only trigger the page actions, so each handler
    // lives in one place; the two connections below mirror the enabled state onto them.
    connect(menuPaste, &QAction::triggered, m_paste, &QAction::trigger);
    connect(menuDelete, &QAction::triggered, m_remove, &QAction::trigger);
    connect(m_paste, &QAction::changed, menuPaste,
            [this, menuPaste] { menuPaste->setEnabled(m_paste->isEnabled()); });
    connect(m_remove, &QAction::changed, menuDelete,
            [this, menuDelete] { menuDelete->setEnabled(m_remove->isEnabled()); });
    connect(m_links, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { m_menu->popup(m_links->viewport()->mapToGlobal(at)); });
    connect(m_links, &QListWidget::itemSelectionChanged, this, &DownloadPage::UpdateActions);
    // A double click passes the link's text, as it stands, to OpenWithShell.
    connect(m_links, &QListWidget::itemDoubleClicked, this,
            [](QListWidgetItem* item) { OpenWithShell(item->text().toStdString()); });

    auto* setup = new QGroupBox(" Setup ", this);
    setup->setGeometry(0, 238, 540, 70);
    auto* folderLabel = new QLabel("Output directory:", setup);
    folderLabel->setGeometry(10, 30, 110, 24);
    m_folder = Placed(new QLineEdit(setup), "EditURLOutput", {122, 28, 300, 28});
    BoundButton(select, "ButtonURLSelect", {430, 28, 100, 28}, setup);

    auto* quality = new QGroupBox(" Quality ", this);
    quality->setGeometry(0, 316, 540, 94);
    m_quality = Placed(new QCheckBox("Prefer YouTube high quality", quality),
                       "CheckBoxYouTubeQuality", {10, 26, 300, 24});
    m_qualityConfig = Placed(new QPushButton("Config...", quality), "ButtonYouTubeQualityConfig",
                             {430, 24, 100, 28});
    m_qualityLabel = Placed(new QLabel("[Default Quality - HQ5]", quality), "LabelYouTubeQuality",
                            {10, 56, 520, 28});
    m_qualityLabel->setWordWrap(true);
    // Config starts disabled; the checkbox click and LoadDownloadPage enable it only while the box
    // is checked.
    m_qualityConfig->setEnabled(false);
    // clicked fires only on user clicks, not on setChecked, which is why LoadDownloadPage sets the
    // Config button itself.
    connect(m_quality, &QCheckBox::clicked, this, [this] {
        m_qualityConfig->setEnabled(m_quality->isChecked());
        RefreshQualityLabel();
    });
    connect(m_qualityConfig, &QPushButton::clicked, this, [this] {
        // The dialog is handed the settings' order; the label is redrawn only when it returns
        // true.
        if (EditQualityOrder(m_settings.PreferYouTube, *window())) {
            RefreshQualityLabel();
        }
    });
    // Initial states: Paste is off because no clipboard report has arrived yet, and Remove and
    // Empty are off because the list is empty.
    UpdateActions();
}

void DownloadPage::LoadDownloadPage() {
    m_folder->setText(QString::fromStdString(m_settings.OutputURLDir));
    m_quality->setChecked(m_settings.PreferYouTubeQuality);
    m_qualityConfig->setEnabled(m_quality->isChecked());
    RefreshQualityLabel();
}

void DownloadPage::StoreDownloadPage() {
    // The folder is stored in the form WithTrailingBackslash returns, not exactly as typed.
    m_settings.OutputURLDir = WithTrailingBackslash(m_folder->text().toStdString());
    m_settings.PreferYouTubeQuality = m_quality->isChecked();
}

void DownloadPage::SetClipboardHasText(bool hasText) {
    // The flag is kept so that each later UpdateActions call, from a selection or list change,
    // keeps Paste in line with the last report.
    m_clipboardHasText = hasText;
    UpdateActions();
}

void DownloadPage::ClearLinks() {
    m_model.Clear();
    ShowLinks();
}

void DownloadPage::Paste() {
    const QString text = QGuiApplication::clipboard()->text();
    // An empty clipboard does nothing, so the model never receives an empty paste.
    if (text.isEmpty()) {
        return;
    }
    // The model gets a callback for asking the user; it shows an OK/Cancel box over the window and
    // returns what AskOkCancel returns.
    m_model.Paste(text.toStdString(), [this](const std::string& message) {
        return AskOkCancel(window(), QString::fromStdString(message));
    });
    ShowLinks();
}

void DownloadPage::Remove() {
    // Rows are collected as list indexes, which match model indexes because ShowLinks fills the
    // widget in the model's order.
    std::set<int> selected;
    for (const QListWidgetItem* item : m_links->selectedItems()) {
        selected.insert(m_links->row(item));
    }
    const int next = m_model.Remove(selected);
    ShowLinks();
    // The model returns the row to select next; a negative value skips the reselection.
    if (next >= 0) {
        m_links->setCurrentRow(next);
        m_links->scrollToItem(m_links->item(next));
    }
    // Focus goes back to the list, so Ctrl+V keeps working after a button press.
    m_links->setFocus();
}

void DownloadPage::ShowLinks() {
    // The widget is cleared and refilled from the model, so row i always shows link i, which
    // Remove depends on.
    m_links->clear();
    for (const std::string& link : m_model.Links()) {
        m_links->addItem(QString::fromStdString(link));
    }
    UpdateActions();
}

void DownloadPage::UpdateActions() {
    m_paste->setEnabled(m_clipboardHasText);
    // Remove needs a selection and Empty needs at least one row.
    m_remove->setEnabled(!m_links->selectedItems().isEmpty());
    m_empty->setEnabled(m_links->count() > 0);
}

void DownloadPage::RefreshQualityLabel() {
    m_qualityLabel->setText(
        QString::fromStdString(PreferenceLabel(m_settings.PreferYouTube, m_quality->isChecked())));
}

}  // namespace mw
