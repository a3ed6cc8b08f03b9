/*
 * Builds the frameless, skinned main wizard window: logos, sidebar class buttons, bottom buttons
 * driven by QActions, a help menu and a stack of eight pages. The constructor builds the controls
 * first, then connects the library logger and the ConversionDriver callbacks, then runs
 * CreationSequence, which skins the window, loads settings and placement, loads the media
 * libraries and posts StartupDone to show the window. During a run the driver's OnChanged and
 * OnFinish feed the progress page, the window title and the finish page. Closing asks the pending
 * question, stops the engine and any download, then saves settings and both placements.
 */
#include "Main.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAction>
#include <QBitmap>
#include <QClipboard>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTextEdit>
#include <QWindow>

#include "About.h"
#include "ApplicationTitle.h"
#include "DesktopNotice.h"
#include "Dialogs.h"
#include "DownloadPages.h"
#include "FinishPage.h"
#include "FormatPage.h"
#include "HelpLinkFuncs.h"
#include "ImageButton.h"
#include "InputPage.h"
#include "Log.h"
#include "LogLines.h"
#include "ModePage.h"
#include "PageWidgets.h"
#include "Placements.h"
#include "ProgressPage.h"
#include "Shutdown.h"
#include "SidebarButton.h"
#include "SidebarLayout.h"
#include "Theme.h"
#include "convert/CompletionActions.h"
#include "convert/ConversionDriver.h"
#include "core/EditionTable.h"
#include "core/Placement.h"
#include "core/Platform.h"
#include "core/SettingsFolder.h"
#include "core/UtilFuncs.h"
#include "engine/FFmpegLogger.h"
#include "formats/FormatCatalog.h"
#include "youtube/DownloadRun.h"

namespace mw {

namespace {

constexpr QSize kDesignedWindow(760, 550);
constexpr QRect kDesignedPages(203, 74, 540, 418);
// Pixels of this magenta in the main skin image become holes in the window's mask, which gives the
// frameless window its shape.
const QColor kTransparentKey(255, 0, 255);

QLabel* NewLabel(const char* name, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    return label;
}

ImageButton* NewImageButton(const char* name, QPoint at, QWidget* parent) {
    auto* button = new ImageButton(parent);
    button->setObjectName(name);
    button->move(at);
    return button;
}

// Enter presses a push button that has the focus (check boxes and radio buttons leave it to
// the window).
bool PressFocusedButton(QWidget* focus) {
    auto* button = qobject_cast<QAbstractButton*>(focus);
    if (!button || button->isCheckable()) {
        return false;
    }
    // A disabled focused button still returns true: Enter is consumed and does not fall through to
    // Next.
    if (button->isEnabled()) {
        button->click();
    }
    return true;
}

// Lists and text boxes keep Enter for themselves: it must not leave the page from there.
bool TakesEnterItself(const QWidget* focus) {
    return qobject_cast<const QAbstractItemView*>(focus) || qobject_cast<const QLineEdit*>(focus) ||
           qobject_cast<const QPlainTextEdit*>(focus) || qobject_cast<const QTextEdit*>(focus) ||
           qobject_cast<const QAbstractSpinBox*>(focus);
}

// The button shows its action's caption and enabled state and triggers it.
void BindButton(ImageButton* button, QAction* action) {
    button->setText(action->text());
    QObject::connect(button, &QAbstractButton::clicked, action, &QAction::trigger);
    // changed fires on text and enabled-state changes alike, so from here on the button follows
    // both.
    QObject::connect(action, &QAction::changed, button, [button, action] {
        button->setText(action->text());
        button->setEnabled(action->isEnabled());
    });
}

}  // namespace

TFormMain::TFormMain(const EditionConfig& edition, TFormLog& log, CompletionPlatform& completion,
                     QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint),
      m_edition(edition),
      m_log(log),
      m_completion(completion),
      m_notice(new DesktopNotice(QString::fromStdString(edition.Name), this)) {
    setObjectName("FormMain");
    // The window's shape comes from the mask set in ApplySkin, not from a translucent background.
    setAttribute(Qt::WA_TranslucentBackground, false);
    resize(kDesignedWindow);
    CreateControls();

    // Every library message reaches the log window, in full detail; the window chooses
    // which it shows.
    TFFLogger& logger = TFFLogger::Instance();
    logger.SetOnLog(
        [this](const void*, std::uint32_t threadId, TLogLevel level, const std::string& text) {
            m_log.AddLogLine(LibraryLogLine(threadId, level, QString::fromStdString(text)));
        });
    logger.SetLogLevel(llDebug);

    m_driver = std::make_unique<ConversionDriver>(
        m_engine, m_settings, m_edition.Merge,
        [this](const std::string& line) { m_log.AddLogLine(QString::fromStdString(line)); });
    // Each change re-renders the progress page and then puts the run's percentage into the window
    // title.
    m_driver->OnChanged = [this] {
        m_progressPage->Render(*m_driver);
        ShowRunProgress();
    };
    m_driver->OnFinish = [this] { FinishRun(); };
    // m_progressPage exists only after CreateControls, which is why the controls are built before
    // this point.
    connect(m_progressPage, &ProgressPage::PauseClicked, this, &TFormMain::TogglePause);

    try {
        CreationSequence();
    } catch (const std::exception& error) {
        // If CreationSequence throws, the rest of it is skipped, StartupDone is not posted and the
        // window is not shown by it; the flag records the failure.
        m_startupFailed = true;
        ShowErrorText(this, QString::fromStdString(error.what()));
    }
}

TFormMain::~TFormMain() {
    // The logger is process-wide; clearing its callback stops it from calling into this destroyed
    // window.
    TFFLogger::Instance().SetOnLog(nullptr);
}

void TFormMain::CreateControls() {
    m_topLogo = NewLabel("ImageTopLogo", this);
    m_topLogo->move(10, 4);
    m_leftLogo = NewLabel("ImageLeftLogo", this);
    m_leftLogo->move(10, 74);
    for (QLabel* logo : {m_topLogo, m_leftLogo}) {
        // Filtered so that a left press on either logo drags the frameless window (see
        // eventFilter).
        logo->installEventFilter(this);
    }
    for (FormatClass formatClass : {FormatClass::Video, FormatClass::Device, FormatClass::Audio}) {
        const std::string_view name = ClassName(formatClass);
        auto* button =
            new SidebarButton(QString::fromUtf8(name.data(), qsizetype(name.size())), m_leftLogo);
        button->setObjectName(QString("ButtonSidebar%1").arg(button->text()));
        connect(button, &QAbstractButton::clicked, this,
                [this, formatClass] { ChooseClassFromSidebar(formatClass); });
        // Buttons are children of the left logo and stored at their FormatClass value, so
        // ApplySkin can place slot i on sidebar row i.
        m_sidebarClasses[static_cast<std::size_t>(formatClass)] = button;
    }
    m_title = NewLabel("LabelTitle", this);
    QFont titleFont = m_title->font();
    titleFont.setBold(true);
    titleFont.setPixelSize(13);
    m_title->setFont(titleFont);
    m_title->setWordWrap(true);
    // A first placement only; ApplySkin moves the title and widens it to the window.
    m_title->setGeometry(24, 43, 716, 28);
    m_version = NewLabel("LabelVersion", this);
    m_moreTools = NewLabel("LabelMoreTools", this);
    m_moreTools->setCursor(Qt::PointingHandCursor);
    // The filter turns a mouse release on this label into the More Tools action.
    m_moreTools->installEventFilter(this);

    m_min = NewImageButton("ButtonMin", {696, 4}, this);
    m_close = NewImageButton("ButtonClose", {728, 4}, this);
    m_help = NewImageButton("ButtonHelp", {40, 510}, this);
    m_logButton = NewImageButton("ButtonLog", {138, 510}, this);
    m_back = NewImageButton("ButtonBack", {426, 510}, this);
    m_next = NewImageButton("ButtonNext", {522, 510}, this);
    m_exit = NewImageButton("ButtonExit", {672, 510}, this);
    connect(m_min, &QAbstractButton::clicked, this, &QWidget::showMinimized);
    // Goes through closeEvent, so a running job's question is still asked.
    connect(m_close, &QAbstractButton::clicked, this, &QWidget::close);

    const auto action = [this](const char* name, const QString& caption) {
        auto* created = new QAction(caption, this);
        created->setObjectName(name);
        // Adding each action to the window lets its shortcut fire while the window has focus, not
        // only through its button.
        addAction(created);
        return created;
    };
    m_actionNext = action("ActionNext", "Next");
    m_actionBack = action("ActionBack", "Back");
    m_actionExit = action("ActionExit", "Exit");
    // Alt+F4 asks the Exit questions instead of closing at once.
    m_actionExit->setShortcut(QKeySequence("Alt+F4"));
    QAction* actionHelp = action("ActionHelp", "Help");
    QAction* actionLog = action("ActionLog", "Log");
    connect(m_actionNext, &QAction::triggered, this, &TFormMain::ActionNextExecute);
    connect(m_actionBack, &QAction::triggered, this, &TFormMain::ActionBackExecute);
    connect(m_actionExit, &QAction::triggered, this, &TFormMain::ActionExitExecute);
    connect(actionHelp, &QAction::triggered, this, &TFormMain::ButtonHelpClick);
    connect(actionLog, &QAction::triggered, &m_log, &TFormLog::ShowLog);
    BindButton(m_next, m_actionNext);
    BindButton(m_back, m_actionBack);
    BindButton(m_exit, m_actionExit);
    BindButton(m_help, actionHelp);
    BindButton(m_logButton, actionLog);

    m_helpMenu = new QMenu(this);
    m_helpMenu->setObjectName("PopupMenuHelp");
    // Each help entry opens the edition's web page of its kind.
    const auto page = [this](const char* name, const QString& caption, EditionPageKind kind) {
        QAction* entry = m_helpMenu->addAction(caption);
        entry->setObjectName(name);
        connect(entry, &QAction::triggered, this,
                [this, kind] { OpenEditionPage(m_edition.Name, kind); });
        return entry;
    };
    QAction* helpContent = page("ActionHelpContent", "Help Content", EditionPageKind::HelpContents);
    helpContent->setShortcut(QKeySequence(Qt::Key_F1));
    // F1 works only because the entry is also added to the window; a menu's actions respond to
    // shortcuts only while it is open.
    addAction(helpContent);
    page("ActionHowTosTutorialVideos", "How Tos && Tutorial Videos...",
         EditionPageKind::HowToVideos);
    m_helpMenu->addSeparator();
    page("ActionHomePage", "Home Page...", EditionPageKind::HomePage);
    // Kept so the label and StartupDone can reach this entry later.
    m_actionMoreTools =
        page("ActionMoreFreeTools", "More Free Tools...", EditionPageKind::MoreTools);
    MakePressable(*m_moreTools, [this] { m_actionMoreTools->trigger(); });
    m_helpMenu->addSeparator();
    page("ActionCheckforUpdates", "Check for Updates...", EditionPageKind::Updates);
    page("ActionContactTechnicalSupport", "Contact Technical Support...", EditionPageKind::Support);
    m_helpMenu->addSeparator();
    QAction* about = m_helpMenu->addAction("About");
    about->setObjectName("ActionAbout");
    connect(about, &QAction::triggered, this, [this] { ShowAboutWindow(m_edition, *this); });

    m_pages = new QStackedWidget(this);
    m_pages->setObjectName("PageControlMain");
    m_pages->setGeometry(kDesignedPages);
    const auto logLine = [this](const std::string& line) {
        m_log.AddLogLine(QString::fromStdString(line));
    };
    m_modePage = new ModePage(m_pages);
    m_inputPage = new InputPage(m_inputs, m_engine, m_settings, m_edition.Name, logLine, m_pages);
    m_formatPage = new FormatPage(m_settings, m_pages);
    m_progressPage = new ProgressPage(m_settings, m_pages);
    m_finishPage = new FinishPage(m_settings, m_pages);
    m_downloadPage = new DownloadPage(m_settings, m_pages);
    m_downloadProgressPage = new DownloadProgressPage(m_pages);
    m_downloadFinishPage = new DownloadFinishPage(m_settings, m_pages);
    for (QWidget* pageWidget : std::initializer_list<QWidget*>{
             m_modePage, m_inputPage, m_formatPage, m_progressPage, m_finishPage, m_downloadPage,
             m_downloadProgressPage, m_downloadFinishPage}) {
        // The order of adding sets each page's index in the stack.
        m_pages->addWidget(pageWidget);
    }
    connect(m_pages, &QStackedWidget::currentChanged, this, &TFormMain::RefreshPage);
    // Qt calls slots in connection order, so RefreshPage runs before PageChanged.
    connect(m_pages, &QStackedWidget::currentChanged, this, &TFormMain::PageChanged);
    // The download summary appears when a download run ends.
    m_downloadProgressPage->OnRunEnded = [this] { ShowDownloadSummary(); };
    m_downloadProgressPage->OnLogLine = [this](const QString& line) { m_log.AddLogLine(line); };
    connect(m_downloadFinishPage->ButtonConvertDownloaded(), &QPushButton::clicked, this,
            &TFormMain::ConvertDownloaded);

    // Tab leads through the page, then along the bottom row from left to right, then to the
    // title bar's buttons.
    setTabOrder(m_exit, m_min);
    // Completes the order after the Exit button: minimize, then close.
    setTabOrder(m_min, m_close);
}

void TFormMain::CreationSequence() {
    const QString title = QString::fromStdString(m_edition.Name);
    setWindowTitle(title);
    m_finishPage->SetTitle(title, m_edition.Merge);
    m_downloadFinishPage->SetTitle(title);
    m_version->setText(QString("Version: %1").arg(QString::fromStdString(m_edition.Version)));
    const int skin = m_edition.SkinNumber();
    const SkinImages images = LoadSkinImages(ImageFolder(m_edition));
    // ApplySkin resizes the window to the background image; this size is what
    // LoadSettingsAndPlacement later centres on first start.
    ApplySkin(images, skin);

    const EditionRow* row = FindEdition(m_edition.Name);
    // Compact editions hide the version, more-tools, help and log controls.
    if (row && row->CompactWindow) {
        for (QWidget* hidden :
             std::initializer_list<QWidget*>{m_version, m_moreTools, m_help, m_logButton}) {
            hidden->hide();
        }
    }

    LoadSettingsAndPlacement();
    RefreshPage();

    // Libraries load only once. On failure the error goes to the log and the method returns, so
    // the clipboard watch, the start page and StartupDone are all skipped.
    if (!m_engine.LibrariesLoaded() && !m_engine.LoadLibraries(ProgramDir() + "lib")) {
        m_log.AddLogLine(QString::fromStdString(m_engine.LastErrorMessage()));
        return;
    }
    QClipboard* clipboard = QGuiApplication::clipboard();
    const auto clipboardChanged = [this, clipboard] {
        const QMimeData* offered = clipboard->mimeData();
        m_clipboardLacksText = !(offered && offered->hasText());
        m_downloadPage->SetClipboardHasText(!m_clipboardLacksText);
    };
    connect(clipboard, &QClipboard::dataChanged, this, clipboardChanged);
    // Called once at once so the download page starts with the clipboard's present state.
    clipboardChanged();
    GoToStartPage();
    // Queued, so StartupDone runs from the event loop after the constructor has returned and the
    // creator could connect StartupFinished.
    QMetaObject::invokeMethod(this, &TFormMain::StartupDone, Qt::QueuedConnection);
}

void TFormMain::ApplySkin(const SkinImages& images, int skin) {
    m_background = images.Main;
    // The window takes the background image's size, and magenta in that image is cut out by the
    // mask.
    resize(m_background.size());
    setMask(m_background.createMaskFromColor(kTransparentKey, Qt::MaskInColor));
    m_topLogo->setPixmap(images.TopLogo);
    m_topLogo->adjustSize();
    m_leftLogo->setPixmap(images.LeftLogo);
    m_leftLogo->adjustSize();
    for (std::size_t slot = 0; slot < m_sidebarClasses.size(); ++slot) {
        m_sidebarClasses[slot]->setGeometry(
            SidebarRow(static_cast<int>(slot), m_leftLogo->width()));
        // Sidebar buttons show only for classes the edition offers.
        m_sidebarClasses[slot]->setVisible(ClassOffered(m_edition, static_cast<FormatClass>(slot)));
    }
    m_modePage->SetPictures(images.DownloadVideo, images.ConvertVideo);
    m_min->SetPictures({images.Min.begin(), images.Min.end()});
    m_close->SetPictures({images.Close.begin(), images.Close.end()});
    for (ImageButton* button : {m_help, m_logButton, m_back, m_next, m_exit}) {
        button->SetPictures({images.Bottom.begin(), images.Bottom.end()});
    }

    m_inputPage->SetDvdVisible(m_edition.DVD);

    QColor titleColor(0x1d, 0x2b, 0x3e);
    QColor infoColor(128, 128, 128);
    if (const std::optional<SkinLayout> layout = SkinLayoutOf(skin)) {
        m_min->move(layout->Min);
        m_close->move(layout->Close);
        m_help->move(layout->Help);
        m_helpMenuOffset = layout->HelpMenuOffset;
        m_logButton->move(layout->Log);
        m_back->move(layout->Back);
        m_next->move(layout->Next);
        m_exit->move(layout->Exit);
        m_pages->move(layout->PageControl);
        m_title->move(layout->Title);
        infoColor = layout->InfoText;
        // A skin with white info text also gets a white title.
        if (infoColor == Qt::white) {
            titleColor = Qt::white;
        }
    }
    // Stretched to 16 pixels short of the right edge: at x=24 in a 760-wide window the title is
    // 720 wide.
    m_title->resize(width() - m_title->x() - 16, m_title->height());
    for (QLabel* label : {m_version, m_moreTools}) {
        label->setStyleSheet(QString("QLabel { color: %1; border: 1px solid transparent; }"
                                     "QLabel:focus { border: 1px dotted %1; }")
                                 .arg(infoColor.name()));
    }
    m_title->setStyleSheet(QString("color: %1;").arg(titleColor.name()));
    const QRect logo = m_leftLogo->geometry();
    // The version and more-tools lines sit 6 and 24 pixels below the left logo, each 18 pixels
    // high.
    m_version->setGeometry(logo.left() + 6, logo.bottom() + 6, logo.width(), 18);
    m_moreTools->setGeometry(logo.left() + 6, logo.bottom() + 24, logo.width(), 18);

    m_formatPage->LayoutButtons(m_edition);
    ApplyTheme(*m_pages, images.Accent());
}

void TFormMain::LoadSettingsAndPlacement() {
    m_settingsFolder = PrepareSettingsFolder(ShellFolderPath("AppData"), m_edition.Name);
    m_log.SetSettingsFolder(m_settingsFolder);
    // Defaults are set first and the settings file is read over them; existed is false when no
    // file was read.
    AssignDefaultSettings(m_settings, m_edition, ShellFolderPath("Personal"));
    const bool existed =
        LoadSettings(m_settings, m_settingsFolder + std::string(kSettingsFileName));
    // A shutdown applies to the run it was chosen for, never to one of a later start.
    m_settings.ShutDownWhenFinished = false;
    KeepEnabledFormats(m_settings, m_edition);
    m_modePage->CheckChoice(m_settings.LastMode == kConvertMode);
    if (!existed) {
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->geometry();
            // Only on a first start is the window centred on the screen: a 760x550 window on
            // 1920x1080 goes to (580, 265). The saved placement is still applied below.
            move((area.width() - width()) / 2, (area.height() - height()) / 2);
        }
    }
    m_formatPage->FillPresetLists();
    setAcceptDrops(true);
    RestoreWindowPlacement(*this, kMainPlacementSection, m_settingsFolder);
}

void TFormMain::StartupDone() {
    show();
    const EditionRow* row = FindEdition(m_edition.Name);
    // Editions with a simple About drop the word "free" from both more-tools captions.
    const bool simple = row && row->SimpleAbout;
    m_moreTools->setText(simple ? "more tools..." : "more free tools...");
    m_actionMoreTools->setText(simple ? "More Tools..." : "More Free Tools...");
    emit StartupFinished();
}

void TFormMain::ButtonHelpClick() {
    // The window is frameless, so x() and y() are its client origin; the menu opens just below the
    // help button, shifted by the skin's offset.
    const QPoint at(x() + m_help->x() + m_helpMenuOffset, y() + m_help->y() + m_help->height());
    m_helpMenu->popup(at);
}

void TFormMain::StartRun() {
    // A close that came before the posted start leaves nothing to run.
    if (m_closing) {
        return;
    }
    // Settings are saved before every run; a failure is only logged, so the run still starts.
    SaveChoicesOnTheWay();
    m_driver->StartRun(m_inputs);
    emit RunStarted();
}

// Marks the converted inputs, shows the finish page and summary, raises a desktop notice, opens
// the output folder if anything was written, then runs the completion actions, which may count
// down to a shutdown.
void TFormMain::FinishRun() {
    if (m_closing) {
        return;
    }
    MarkConvertedInputs();
    SetPage(WizardPage::Step4);
    m_finishPage->ShowSummary(*m_driver);
    NotifyRunEnd();
    if (m_settings.OpenOutputFolderWhenFinished && !m_driver->RunWritten().empty()) {
        OpenWithShell(m_settings.OutputFileDir);
    }
    const std::string refused =
        RunCompletionActions(m_settings, m_driver->RunSucceeded(), m_driver->RunTotalFiles(),
                             m_completion, [this] { return RunShutdownCountdown(this); });
    // The shutdown was chosen for this run only.
    m_settings.ShutDownWhenFinished = false;
    // A non-empty text means the shutdown was refused; it is logged and shown.
    if (!refused.empty()) {
        const QString text =
            "The computer could not be shut down: " + QString::fromStdString(refused);
        m_log.AddLogLine(text);
        ShowNotice(this, text);
    }
}

void TFormMain::MarkConvertedInputs() {
    const std::vector<ConversionRow>& rows = m_driver->Rows();
    for (std::size_t row = 0; row < m_inputs.Items().size(); ++row) {
        // A join writes one file from every row; otherwise each row has its own.
        const std::size_t from = m_edition.Merge ? 0 : row;
        // With three joined inputs, each input gets rows[0].Written; without a join, input 2 gets
        // rows[2], and an input without a row gets an empty name.
        m_inputs.MarkConverted(row, from < rows.size() ? rows[from].Written : std::string());
    }
    m_inputPage->Refresh();
}

void TFormMain::NotifyRunEnd() {
    // The notice appears only when the window is not active, since the finish page already shows
    // the outcome.
    if (isActiveWindow()) {
        return;
    }
    const auto files = [](int count, const char* what) {
        // The two-argument arg fills %2 and %3 at once: 1 gives "1 file converted", 2 gives "2
        // files failed".
        return QString("%1 %2 %3").arg(count).arg(count == 1 ? "file" : "files", what);
    };
    QStringList parts = {files(m_driver->RunSucceeded(), "converted")};
    if (m_driver->RunFailed() > 0) {
        parts << files(m_driver->RunFailed(), "failed");
    }
    if (m_driver->RunNotConverted() > 0) {
        parts << files(m_driver->RunNotConverted(), "not converted");
    }
    const char* outcome =
        m_edition.Merge
            ? (m_driver->RunCancelled() ? "The joining was cancelled." : "The joining is finished.")
            : (m_driver->RunCancelled() ? "The conversion was cancelled."
                                        : "The conversion is finished.");
    m_notice->Show(QString("%1: %2").arg(QString::fromStdString(m_edition.Name), outcome),
                   parts.join(", ") + ".", "Open folder",
                   [this] { OpenWithShell(m_settings.OutputFileDir); });
}

void TFormMain::TogglePause() {
    if (m_driver->RunPaused()) {
        m_driver->ResumeRun();
    } else {
        m_driver->PauseRun();
    }
}

void TFormMain::ShowRunProgress() {
    const QString title = QString::fromStdString(m_edition.Name);
    if (!m_driver->Running()) {
        setWindowTitle(title);
        return;
    }
    // For example "45% - 2 of 5 files done - <edition name>"; once the run stops, the title goes
    // back to the plain name.
    setWindowTitle(QString("%1% - %2 of %3 files done - %4")
                       .arg(m_driver->RunPercent())
                       .arg(m_driver->FilesDone())
                       .arg(m_driver->RunTotalFiles())
                       .arg(title));
}

void TFormMain::DropFiles(const std::vector<std::string>& names) {
    m_inputPage->DropFiles(names);
}

void TFormMain::OpenFiles(const std::vector<std::string>& names) {
    // Switches to the input page first, so the user sees the files arrive.
    SetPage(WizardPage::Step1);
    DropFiles(names);
}

void TFormMain::paintEvent(QPaintEvent*) {
    if (!m_background.isNull()) {
        QPainter painter(this);
        painter.drawPixmap(0, 0, m_background);
    }
}

// Questions in order of priority: a running conversion, then a running download, then, only for
// closes the system started, the quit question. An empty text closes without asking.
QString TFormMain::CloseQuestion(bool fromSystem) const {
    // A run under way is cancelled only on Yes to its own question.
    if (m_driver->Running()) {
        return kCancelConversionQuestion;
    }
    if (m_downloadRun && m_downloadRun->Running()) {
        return kCancelDownloadQuestion;
    }
    if (fromSystem && ExitQuits()) {
        return kQuitQuestion;
    }
    return {};
}

void TFormMain::closeEvent(QCloseEvent* event) {
    // Once m_closing is set, a later close skips the questions.
    if (!m_closing) {
        const QString question = CloseQuestion(event->spontaneous());
        if (!question.isEmpty() && !AskQuestion(this, question)) {
            event->ignore();
            return;
        }
    }
    m_closing = true;
    // The engine's callbacks are cleared before its tasks are stopped, so no progress or finish
    // reaches the window during teardown; StartRun and FinishRun also check m_closing.
    m_engine.SetOnProgress(nullptr);
    m_engine.SetOnTerminate(nullptr);
    m_engine.SetOnCustomHook(nullptr);
    m_engine.StopTasks(true);
    // Both transfers stop and the partial file goes; no summary follows.
    m_downloadRun.reset();
    // The clipboard handler touches the download page, so it is disconnected before the window
    // goes.
    disconnect(QGuiApplication::clipboard(), nullptr, this, nullptr);
    try {
        SaveChoices();
    } catch (const std::exception& error) {
        ShowErrorText(this, QString::fromStdString(error.what()));
    }
    // The log is a separate window and would otherwise stay open.
    m_log.hide();
    event->accept();
}

void TFormMain::SaveChoices() {
    // Settings are written only once they were read from their folder.
    if (m_settingsFolder.empty()) {
        return;
    }
    SaveSettings(m_settings, m_settingsFolder + std::string(kSettingsFileName));
    SaveWindowPlacement(*this, kMainPlacementSection, m_settingsFolder);
    m_log.SavePlacement();
}

// Unlike closeEvent, this reports a failure to the log rather than in a dialog.
void TFormMain::SaveChoicesOnTheWay() {
    try {
        SaveChoices();
    } catch (const std::exception& error) {
        m_log.AddLogLine(QString("The settings could not be saved: %1").arg(error.what()));
    }
}

void TFormMain::dragEnterEvent(QDragEnterEvent* event) {
    // Drags are accepted only on the input page; dropEvent checks the page again.
    if (event->mimeData()->hasUrls() && Page() == WizardPage::Step1) {
        event->acceptProposedAction();
    }
}

void TFormMain::dropEvent(QDropEvent* event) {
    if (Page() != WizardPage::Step1) {
        return;
    }
    std::vector<std::string> names;
    for (const QUrl& url : event->mimeData()->urls()) {
        // Only local files are passed on; other URLs are skipped.
        if (url.isLocalFile()) {
            names.push_back(url.toLocalFile().toStdString());
        }
    }
    event->acceptProposedAction();
    DropFiles(names);
}

void TFormMain::keyPressEvent(QKeyEvent* event) {
    constexpr Qt::KeyboardModifiers kChords =
        Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier | Qt::ShiftModifier;
    // Any modifier, Shift included, passes the key to default handling, so Shift+Enter does not
    // trigger Next.
    if (event->modifiers() & kChords) {
        QWidget::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
        case Qt::Key_Escape:
            // Escape goes through the Exit action, with its questions, rather than closing at
            // once.
            m_actionExit->trigger();
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // The keys the page's controls left alone come here.
            if (PressFocusedButton(focusWidget())) {
                return;
            }
            if (!TakesEnterItself(focusWidget())) {
                m_actionNext->trigger();
            }
            return;
        default:
            QWidget::keyPressEvent(event);
    }
}

bool TFormMain::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_moreTools && event->type() == QEvent::MouseButtonRelease) {
        m_actionMoreTools->trigger();
        return true;
    }
    if ((watched == m_topLogo || watched == m_leftLogo) &&
        event->type() == QEvent::MouseButtonPress) {
        const auto* press = static_cast<QMouseEvent*>(event);
        // The frameless window has no title bar, so a left press on a logo starts a system move;
        // windowHandle can be null before the window exists natively.
        if (press->button() == Qt::LeftButton && windowHandle()) {
            windowHandle()->startSystemMove();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace mw
