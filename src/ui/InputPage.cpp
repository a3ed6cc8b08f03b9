/*
 * Builds the first page: the input grid with its button column, shortcuts and context menu, and
 * each way names reach the input list (open dialog, folder, drop, DVD title). Each button and menu
 * entry is driven by one QAction, so enabling or hiding an action changes both. Each list edit
 * made here ends in ListChanged, which rebuilds the model, restores the current row from the
 * list's selection and re-enables actions. Selection flows back the other way through
 * currentChanged into the list's Select. File names are added through AddAndReport, which probes
 * them one by one under a progress dialog and gathers refused and failed names into one report.
 */
#include "InputPage.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QProgressDialog>
#include <QPushButton>
#include <filesystem>

#include "AddFailed.h"
#include "Busy.h"
#include "Dialogs.h"
#include "DvdSource.h"
#include "InputGrid.h"
#include "convert/FolderFiles.h"
#include "core/Platform.h"
#include "core/UserSettings.h"
#include "core/UtilFuncs.h"
#include "engine/FFmpegVCL.h"

namespace mw {

namespace {

// The filter of the open-file dialog; each group ends with the formats common on Linux.
constexpr const char* kOpenFilter =
    "All Supported "
    "Formats|*.AVI;*.AVM;*.ASF;*.WMV;*.AVS;*.FLV;*.MKV;*.MOV;*.3GP;*.MP4;*.MPG;*.MPEG;*.DAT;*."
    "OGM;*.VOB;*.RM;*.RMVB;*.TS;*.TP;*.IFO;*.NSV;*.SWF;*.WEBM;*.M4V;*.M2TS;*.OGV;*.3G2;*.MP3;*."
    "AAC;*.WAV;*.WMA;*.CDA;*.FLAC;*.M4A;*.MID;*.MKA;*.MP2;*.MPA;*.MPC;*.APE;*.OFR;*.OGG;*.RA;*.WV;"
    "*.TTA;*.AC3;*.DTS;*.OPUS;*.AIFF;*.OGA;|All Video Formats (all "
    "types)|*.AVI;*.AVM;*.ASF;*.WMV;*.AVS;*.FLV;*.MKV;*.MOV;*.3GP;*.MP4;*.MPG;*.MPEG;*.DAT;*."
    "OGM;*.VOB;*.RM;*.RMVB;*.TS;*.TP;*.IFO;*.NSV;*.SWF;*.WEBM;*.M4V;*.M2TS;*.OGV;*.3G2;|All "
    "Audio Formats (all "
    "types)|*.MP3;*.AAC;*.WAV;*.WMA;*.CDA;*.FLAC;*.M4A;*.MID;*.MKA;*.MP2;*.MPA;*.MPC;*.APE;*."
    "OFR;*.OGG;*.RA;*.WV;*.TTA;*.AC3;*.DTS;*.OPUS;*.AIFF;*.OGA;|All Files|*.*";

constexpr std::size_t kDroppedNameLimit = 255;
// The button column starts 8 pixels right of the 420-pixel grid. Each step is a 28-pixel button
// plus a 4-pixel gap.
constexpr int kButtonLeft = 428;
constexpr int kButtonWidth = 108;
constexpr int kButtonStep = 32;

// The media files under a folder go to the names to add, the others to the refused lines.
void CollectFolder(const std::string& folder, std::vector<std::string>& media,
                   std::vector<std::string>& refused) {
    // Appends to both vectors without clearing them, so several dropped folders add up in one
    // report.
    const FolderFiles found = FindFolderFiles(folder);
    media.insert(media.end(), found.Media.begin(), found.Media.end());
    for (const std::string& other : found.Others) {
        refused.push_back(NotMediaText(other));
    }
}

}  // namespace

InputPage::InputPage(InputList& inputs, TFFmpegVCL& engine, UserSettings& settings,
                     std::string edition, std::function<void(const std::string&)> log,
                     QWidget* parent)
    : QWidget(parent),
      m_inputs(inputs),
      m_engine(engine),
      m_settings(settings),
      m_edition(std::move(edition)),
      m_log(std::move(log)) {
    setObjectName("TabSheetStep1");
    m_model = new InputGridModel(m_inputs, this);
    m_grid = new NextGrid(this);
    m_grid->setModel(m_model);
    m_grid->setGeometry(0, 0, 420, 418);

    // Each action is added to the page and uses a window-wide shortcut context, so its shortcut
    // fires anywhere in the window.
    const auto action = [this](const char* name, const QString& caption,
                               const QKeySequence& shortcut) {
        auto* created = new QAction(caption, this);
        created->setObjectName(name);
        created->setShortcut(shortcut);
        created->setShortcutContext(Qt::WindowShortcut);
        addAction(created);
        return created;
    };
    m_add = action("ActionAdd", "&Add Video...", QKeySequence("Ctrl+O"));
    m_addFolder = action("ActionAddFolder", "Add &Folder...", QKeySequence("Ctrl+Shift+O"));
    m_delete = action("ActionDelete", "&Delete", QKeySequence(Qt::Key_Delete));
    m_clear = action("ActionClear", "&Clear", QKeySequence("Shift+Del"));
    m_moveUp = action("ActionMoveUp", "&Move Up", {});
    m_moveDown = action("ActionMoveDown", "M&ove Down", {});
    m_play = action("ActionPlay", "&Play", QKeySequence("Ctrl+P"));
    m_loadDvd = action("ActionLoadDVD", "&Load DVD...", {});
    m_cropTrim = action("ActionCropTrim", "C&rop && Trim", {});
    // Crop & Trim gets no button, so hiding it affects only the popup menu.
    m_cropTrim->setVisible(false);
    m_dvd = std::make_unique<DvdSource>(ProgramDir());

    // Clicking a button triggers its action, and the action's changed signal mirrors its enabled
    // and visible state onto the button. The initial enabled state is copied here because changed
    // only reports later changes.
    const auto button = [this](const char* name, QAction* bound, int top) {
        auto* created = new QPushButton(bound->text(), this);
        created->setObjectName(name);
        created->setGeometry(kButtonLeft, top, kButtonWidth, 28);
        connect(created, &QPushButton::clicked, bound, &QAction::trigger);
        connect(bound, &QAction::changed, created, [created, bound] {
            created->setEnabled(bound->isEnabled());
            created->setVisible(bound->isVisible());
        });
        created->setEnabled(bound->isEnabled());
        return created;
    };
    // The buttons start at tops 8, 40 and 72. SetDvdVisible shifts Add and Add Folder up when the
    // DVD button is hidden.
    m_addDvdButton = button("ButtonAddDVD", m_loadDvd, 8);
    m_addButton = button("ButtonAdd", m_add, 40);
    m_addFolderButton = button("ButtonAddFolder", m_addFolder, 40 + kButtonStep);
    button("ButtonDelete", m_delete, 122);
    button("ButtonClear", m_clear, 154);
    button("ButtonMoveUp", m_moveUp, 204);
    button("ButtonMoveDown", m_moveDown, 236);
    button("ButtonPlay", m_play, 286);

    m_popup = new QMenu(this);
    m_popup->setObjectName("PopupMenuGrid");
    m_popup->addAction(m_add);
    m_popup->addAction(m_addFolder);
    m_popup->addAction(m_delete);
    m_popup->addAction(m_clear);
    m_popup->addSeparator();
    m_popup->addAction(m_moveUp);
    m_popup->addAction(m_moveDown);
    m_popup->addSeparator();
    m_popup->addAction(m_play);
    m_popup->addAction(m_cropTrim);
    m_grid->setContextMenuPolicy(Qt::CustomContextMenu);
    // The request reports the point in viewport coordinates, so it is mapped from the viewport to
    // global screen coordinates.
    connect(m_grid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { m_popup->popup(m_grid->viewport()->mapToGlobal(at)); });

    connect(m_add, &QAction::triggered, this, &InputPage::ActionAddExecute);
    connect(m_addFolder, &QAction::triggered, this, &InputPage::ActionAddFolderExecute);
    // Each list edit is followed by ListChanged so the grid and the enabled actions match the new
    // list.
    const auto listAction = [this](QAction* bound, std::function<void(InputList&)> change) {
        connect(bound, &QAction::triggered, this, [this, change = std::move(change)] {
            change(m_inputs);
            ListChanged();
        });
    };
    listAction(m_delete, [](InputList& list) { list.DeleteSelected(); });
    listAction(m_clear, [](InputList& list) { list.Clear(); });
    listAction(m_moveUp, [](InputList& list) { list.MoveUp(); });
    listAction(m_moveDown, [](InputList& list) { list.MoveDown(); });
    connect(m_play, &QAction::triggered, this, &InputPage::ActionPlayExecute);
    connect(m_loadDvd, &QAction::triggered, this, &InputPage::ActionLoadDVDExecute);
    connect(m_grid, &QAbstractItemView::doubleClicked, this, &InputPage::ActionPlayExecute);
    connect(m_grid, &NextGrid::RowDragged, this, [this](int from, int to) {
        m_inputs.Move(from, to);
        ListChanged();
    });
    // The grid's current row becomes the list's selection, with -1 when nothing is current, and
    // the actions follow it. ListChanged setting the current index feeds the same row back here.
    connect(m_grid->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                m_inputs.Select(current.isValid() ? current.row() : -1);
                UpdateActions();
            });
    UpdateActions();
}

InputPage::~InputPage() = default;

void InputPage::SetDvdVisible(bool visible) {
    m_loadDvd->setVisible(visible);
    m_loadDvd->setEnabled(visible);
    m_addDvdButton->setVisible(visible);
    // With the DVD button hidden, Add moves to top 8 and Add Folder to 40.
    const int top = visible ? 40 : 8;
    m_addButton->move(kButtonLeft, top);
    m_addFolderButton->move(kButtonLeft, top + kButtonStep);
}

void InputPage::AddFiles(const std::vector<std::string>& names) {
    AddAndReport(names, {});
}

void InputPage::AddFolder(const std::string& folder) {
    BusyScope busy;
    std::vector<std::string> media;
    std::vector<std::string> refused;
    CollectFolder(folder, media, refused);
    AddAndReport(media, std::move(refused));
}

void InputPage::AddAndReport(const std::vector<std::string>& names,
                             std::vector<std::string> refused) {
    // With nothing to add and nothing refused, the page shows no dialog and does not refresh.
    if (names.empty() && refused.empty()) {
        return;
    }
    BusyScope busy;
    // The count before adding tells, afterwards, whether any row was added and so whether to
    // scroll to the end.
    const int before = m_inputs.Count();
    std::vector<std::string> failed;
    {
        // Many files take a while: after a second the window shows how far it got.
        QProgressDialog progress("Adding files...", QString(), 0, static_cast<int>(names.size()),
                                 window());
        // The dialog blocks the window, stays hidden unless the work lasts more than 1000 ms, and
        // has no cancel button, so the loop always runs to the end or to an exception.
        progress.setWindowModality(Qt::WindowModal);
        progress.setMinimumDuration(1000);
        progress.setCancelButton(nullptr);
        try {
            for (std::size_t i = 0; i < names.size(); ++i) {
                progress.setValue(static_cast<int>(i));
                // Each name is probed on its own call so the progress value advances per name.
                // Failure texts returned by AddFiles are collected for the report.
                for (std::string& text : m_inputs.AddFiles(m_engine.Probe(), {names[i]}, m_log)) {
                    failed.push_back(std::move(text));
                }
            }
        } catch (const std::exception& error) {
            // Rows added before the exception stay in the grid. The error text is shown instead of
            // the failure report.
            ListChanged();
            ShowErrorText(window(), QString::fromStdString(error.what()));
            return;
        }
    }
    ListChanged();
    if (m_inputs.Count() > before) {
        m_grid->scrollTo(m_model->index(m_inputs.Count() - 1, 0));
    }
    // Refused names come before the probe failures in the report.
    failed.insert(failed.begin(), std::make_move_iterator(refused.begin()),
                  std::make_move_iterator(refused.end()));
    if (!failed.empty()) {
        TFormFailedAddFile report(failed, m_edition, window());
        // The report is centred on the main window's frame.
        const QRect main = window()->frameGeometry();
        report.move(main.left() + (main.width() - report.width()) / 2,
                    main.top() + (main.height() - report.height()) / 2);
        ExecModal(report);
    }
}

void InputPage::DropFiles(const std::vector<std::string>& names) {
    BusyScope busy;
    std::vector<std::string> media;
    std::vector<std::string> refused;
    for (const std::string& dropped : names) {
        // Overlong dropped names are cut to the limit. The error_code overload of is_directory
        // returns false instead of throwing when the path cannot be checked.
        const std::string name = dropped.substr(0, kDroppedNameLimit);
        std::error_code error;
        if (std::filesystem::is_directory(name, error)) {
            CollectFolder(name, media, refused);
        } else if (IsMediaExtension(FileExtension(name))) {
            media.push_back(name);
        }
    }
    AddAndReport(media, std::move(refused));
}

void InputPage::Refresh() {
    ListChanged();
}

void InputPage::ActionAddExecute() {
    FileRequest request;
    request.Caption = "Open";
    request.Folder = QString::fromStdString(m_settings.LastOpenDir);
    request.Filter = kOpenFilter;
    const std::vector<std::string> names = ChooseOpenFiles(window(), request);
    // An empty result means the dialog was closed without a choice, and LastOpenDir is then left
    // as it was.
    if (names.empty()) {
        return;
    }
    AddFiles(names);
    // The folder of the first chosen file is remembered for the next dialog.
    m_settings.LastOpenDir = WithTrailingBackslash(ExtractFilePath(names.front()));
}

void InputPage::ActionAddFolderExecute() {
    std::string folder = m_settings.LastOpenDir;
    if (!BrowseForFolder(window(), folder, "Add Folder")) {
        return;
    }
    AddFolder(folder);
    m_settings.LastOpenDir = WithTrailingBackslash(folder);
}

void InputPage::ActionPlayExecute() {
    // CanPlay gates the use of Selected() as an index into the list's items.
    if (m_inputs.CanPlay()) {
        // A DVD title's row names no file: its disc is what can be opened.
        const InputItem& item = m_inputs.Items()[static_cast<std::size_t>(m_inputs.Selected())];
        OpenWithShell(item.Dvd ? item.Dvd->Root : item.FileFullName);
    }
}

void InputPage::ActionLoadDVDExecute() {
    const std::optional<DvdTitleChoice> choice = m_dvd->LoadDvd(this);
    if (!choice) {
        return;
    }
    // Pending events are handled after the DVD dialog closes and before the title is added.
    QCoreApplication::processEvents();
    m_inputs.AddDvdTitle(*choice);
    ListChanged();
}

void InputPage::ListChanged() {
    m_model->Reset();
    // Resetting the model clears the view's current index, so it is restored from the list's
    // selection. A selection of -1 leaves no row current.
    if (m_inputs.Selected() >= 0) {
        m_grid->setCurrentIndex(m_model->index(m_inputs.Selected(), 0));
    }
    UpdateActions();
}

void InputPage::UpdateActions() {
    // Each action's enabled state comes from the list's matching check, and the buttons follow it
    // through the changed connection.
    m_delete->setEnabled(m_inputs.CanDelete());
    m_play->setEnabled(m_inputs.CanPlay());
    m_clear->setEnabled(m_inputs.CanClear());
    m_moveUp->setEnabled(m_inputs.CanMoveUp());
    m_moveDown->setEnabled(m_inputs.CanMoveDown());
}

}  // namespace mw
