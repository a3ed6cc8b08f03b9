/*
 * Builds the Step2 page where the user picks the output folder, a format class, a format within it
 * and that format's preset, plus the copy and target-size encoding options. Each class has a
 * ClassPage with its format buttons and an inner stack holding one preset combo box per format,
 * both indexed by the format's Index; the outer stack shows one class page at a time. Choosing a
 * button disables it as the current choice, switches the stacks and writes the choice into the
 * settings at once. The folder and preset rows are read back only in ReadFormatSelection.
 * ApplyFormatSelection relies on FillPresetLists having filled the boxes, since a stored row at or
 * beyond a list's count selects nothing.
 */
#include "FormatPage.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <algorithm>

#include "ChoiceButton.h"
#include "PageWidgets.h"
#include "core/EditionConfig.h"
#include "core/UserFolder.h"
#include "core/UserSettings.h"
#include "core/UtilFuncs.h"
#include "formats/PresetCatalog.h"

namespace mw {

namespace {

// All sizes are in pixels. The class pages sit 172 down when the class buttons show, and their
// height also places the encoding panel beneath them.
constexpr int kPageWidth = 540;  // page Step2
constexpr int kClassPageWidth = 520;
constexpr QSize kFormatCell(62, 57);
constexpr QSize kClassCell(171, 32);
constexpr int kPresetListTop = 170;
constexpr int kClassPageHeight = 204;

// A FormatClass value doubles as the array slot for the three name tables below and for m_pages
// and m_classButtons.
std::size_t ClassSlot(FormatClass formatClass) {
    return static_cast<std::size_t>(formatClass);
}

const std::array<const char*, 3> kClassPageNames = {
    "TabSheetToFormatVideo", "TabSheetToFormatDevice", "TabSheetToFormatAudio"};
const std::array<const char*, 3> kClassButtonNames = {"ButtonToFormatVideo", "ButtonToFormatDevice",
                                                      "ButtonToFormatAudio"};
const std::array<const char*, 3> kPresetLabelNames = {"LabelPresetsVideo", "LabelPresetsDevice",
                                                      "LabelPresetsAudio"};

// A chosen button is disabled, and a disabled button gives its focus to the next control in
// the chain, which wraps round to the folder box and selects its text. The keyboard's focus
// goes on to the control the choice leads to instead.
void HandFocusOver(QWidget& from, QWidget* to) {
    // Focus moves only if the button that was just chosen held it, so a choice made by code while
    // the focus is elsewhere leaves the focus alone.
    if (to && from.window()->focusWidget() == &from) {
        to->setFocus(Qt::OtherFocusReason);
    }
}

QString ButtonCaption(const OutputFormat& format) {
    QString caption = QString::fromUtf8(format.Name.data(), qsizetype(format.Name.size()));
    // Only the button caption is recapitalised; the format's stored name stays as it is.
    if (caption == "mobile phone") {
        caption = "Mobile Phone";
    }
    return caption;
}

}  // namespace

FormatPage::FormatPage(UserSettings& settings, QWidget* parent)
    : QWidget(parent), m_settings(settings) {
    setObjectName("TabSheetStep2");
    auto* folderLabel = new QLabel("Output folder:", this);
    folderLabel->setGeometry(18, 14, 300, 20);
    m_outputDir = Placed(new QLineEdit(this), "EditOutputDir", {18, 38, 400, 28});
    auto* select = Placed(new QPushButton("Select...", this), "ButtonSelectDir", {426, 38, 96, 28});
    connect(select, &QPushButton::clicked, this, &FormatPage::ButtonSelectDirClick);

    auto* formatLabel = new QLabel("Output format:", this);
    formatLabel->setObjectName("LabelOutputFormat");
    QFont bold = formatLabel->font();
    bold.setBold(true);
    formatLabel->setFont(bold);
    formatLabel->setGeometry(18, 100, 300, 24);

    m_classPages = Placed(new QStackedWidget(this), "RzPageControlToFormat",
                          {10, 172, kClassPageWidth, kClassPageHeight});

    for (FormatClass formatClass : {FormatClass::Video, FormatClass::Device, FormatClass::Audio}) {
        const std::size_t slot = ClassSlot(formatClass);
        ClassPage& page = m_pages[slot];
        // The page is created without a parent; addWidget on the stack reparents it.
        page.Page = new QWidget;
        page.Page->setObjectName(kClassPageNames[slot]);
        m_classPages->addWidget(page.Page);

        auto* classButton =
            new ChoiceButton(QString::fromUtf8(ClassName(formatClass).data(),
                                               qsizetype(ClassName(formatClass).size())),
                             {}, this);
        classButton->setObjectName(kClassButtonNames[slot]);
        classButton->resize(kClassCell);
        connect(classButton, &QAbstractButton::clicked, this,
                [this, formatClass] { SelectFormatClass(formatClass); });
        m_classButtons[slot] = classButton;

        auto* presetsLabel = new QLabel("Presets:", page.Page);
        presetsLabel->setObjectName(kPresetLabelNames[slot]);
        presetsLabel->setGeometry(10, kPresetListTop - 22, 200, 20);
        // Buttons and PresetLists are looked up by format.Index elsewhere, so the catalogue order
        // pushed below has to match each format's Index.
        page.Lists = new QStackedWidget(page.Page);
        page.Lists->setGeometry(10, kPresetListTop, 500, 30);

        for (const OutputFormat& format : OutputFormatsOf(formatClass)) {
            auto* button = new ChoiceButton(
                ButtonCaption(format),
                QString::fromUtf8(format.Extension.data(), qsizetype(format.Extension.size())),
                page.Page);
            button->setObjectName(
                QString::fromUtf8(format.ButtonName.data(), qsizetype(format.ButtonName.size())));
            button->resize(kFormatCell);
            connect(
                button, &QAbstractButton::clicked, this,
                [this, formatClass, index = format.Index] { SelectFormat(formatClass, index); });
            page.Buttons.push_back(button);

            auto* list = new QComboBox;
            list->setObjectName(QString::fromUtf8(format.PresetListName.data(),
                                                  qsizetype(format.PresetListName.size())));
            list->setMaxVisibleItems(10);
            page.Lists->addWidget(list);
            page.PresetLists.push_back(list);
        }
    }

    m_encoding = new QWidget(this);
    m_encoding->setObjectName("PanelEncoding");
    // Placed just under the class pages; LayoutButtons moves it again whenever the pages move.
    m_encoding->setGeometry(20, 172 + kClassPageHeight, 500, 28);
    m_copyWhatFits = new QCheckBox("Copy what already fits (no quality lost)", m_encoding);
    m_copyWhatFits->setObjectName("CheckBoxCopyWhatFits");
    m_copyWhatFits->setToolTip(
        "Streams that already suit the preset are copied as they are instead of being encoded "
        "again.");
    m_copyWhatFits->setGeometry(0, 2, 290, 24);
    auto* sizeLabel = new QLabel("Target size:", m_encoding);
    sizeLabel->setGeometry(300, 2, 80, 24);
    m_targetSize = new QSpinBox(m_encoding);
    m_targetSize->setObjectName("SpinEditTargetSize");
    // A value of 0 shows as "any size" through the special value text; the upper limit is 1000000
    // MB.
    m_targetSize->setRange(0, 1000000);
    m_targetSize->setSuffix(" MB");
    m_targetSize->setSpecialValueText("any size");
    m_targetSize->setToolTip(
        "The size each converted file aims at, at most; any size: the "
        "preset's quality decides.");
    m_targetSize->setGeometry(382, 0, 100, 28);
    sizeLabel->setBuddy(m_targetSize);
    // Both controls write into the settings on every change, including when ApplyFormatSelection
    // loads them from the settings.
    connect(m_copyWhatFits, &QCheckBox::toggled, this,
            [this](bool copy) { m_settings.AlwaysEncode = !copy; });
    connect(m_targetSize, &QSpinBox::valueChanged, this,
            [this](int megabytes) { m_settings.TargetSizeMB = megabytes; });

    // Tab goes from the folder to the classes, then to the formats and the preset list of
    // the class shown and the encoding choices; hidden controls are passed over.
    std::vector<QWidget*> chain = {m_outputDir, select};
    chain.insert(chain.end(), m_classButtons.begin(), m_classButtons.end());
    for (const ClassPage& page : m_pages) {
        chain.insert(chain.end(), page.Buttons.begin(), page.Buttons.end());
        chain.insert(chain.end(), page.PresetLists.begin(), page.PresetLists.end());
    }
    chain.push_back(m_copyWhatFits);
    chain.push_back(m_targetSize);
    // Each pair of neighbours is chained in turn, for example folder box to Select, then Select to
    // the first class button.
    for (std::size_t i = 1; i < chain.size(); ++i) {
        setTabOrder(chain[i - 1], chain[i]);
    }
}

void FormatPage::LayoutButtons(const EditionConfig& edition) {
    // Shows only the formats the edition enables and packs them into the grid in catalogue order
    // without gaps. Classes left with no format are hidden, and the visible class buttons are laid
    // out after that.
    std::vector<ChoiceButton*> visibleClasses;
    for (FormatClass formatClass : {FormatClass::Video, FormatClass::Device, FormatClass::Audio}) {
        ClassPage& page = m_pages[ClassSlot(formatClass)];
        int cell = 0;
        for (const OutputFormat& format : OutputFormatsOf(formatClass)) {
            ChoiceButton* button = page.Buttons[static_cast<std::size_t>(format.Index)];
            const bool enabled = FormatEnabled(edition, format);
            button->setVisible(enabled);
            if (enabled) {
                // cell counts only the visible buttons, so a hidden format leaves no hole; for
                // example, with the second format disabled, the third takes cell 1.
                const CellRect rect = GridCellRect(kClassPageWidth, 5, 10, cell++,
                                                   kFormatCell.width(), kFormatCell.height(), 3, 2);
                button->move(rect.Left, rect.Top);
            }
        }
        ChoiceButton* classButton = m_classButtons[ClassSlot(formatClass)];
        classButton->setVisible(cell > 0);
        if (cell > 0) {
            visibleClasses.push_back(classButton);
        }
    }
    for (std::size_t i = 0; i < visibleClasses.size(); ++i) {
        const CellRect rect = GridCellRect(kPageWidth, 135, 18, static_cast<int>(i),
                                           kClassCell.width(), kClassCell.height(), 0, 0);
        visibleClasses[i]->move(rect.Left, rect.Top);
    }
    // With one class left, all class buttons are hidden and the pages move up from 172 to 120,
    // into the row they would have used.
    if (visibleClasses.size() == 1) {
        for (ChoiceButton* button : m_classButtons) {
            button->setVisible(false);
        }
        m_classPages->move(m_classPages->x(), 120);
    } else {
        m_classPages->move(m_classPages->x(), 172);
    }
    // The encoding panel follows the pages' top; for example, 120 + 204 puts it at 324.
    m_encoding->move(m_encoding->x(), m_classPages->y() + kClassPageHeight);
}

void FormatPage::SetAccent(const QColor& accent) {
    // This reaches every ChoiceButton below the page, class and format buttons alike.
    for (ChoiceButton* button : findChildren<ChoiceButton*>()) {
        button->SetAccent(accent);
    }
}

void FormatPage::FillPresetLists() {
    for (const OutputFormat& format : OutputFormats()) {
        QComboBox* list = PresetList(format);
        for (const PresetRow& row : PresetsOf(format).Rows) {
            list->addItem(QString::fromUtf8(row.Label.data(), qsizetype(row.Label.size())));
        }
        // The list opens as wide as its longest row, so that every label reads in full.
        list->view()->setMinimumWidth(list->view()->sizeHintForColumn(0) + 24);
        // -1 leaves each list with no row chosen until ApplyFormatSelection picks the stored one.
        list->setCurrentIndex(-1);
    }
}

ChoiceButton* FormatPage::ClassButton(FormatClass formatClass) const {
    return m_classButtons[ClassSlot(formatClass)];
}

ChoiceButton* FormatPage::FormatButton(const OutputFormat& format) const {
    return m_pages[ClassSlot(format.Class)].Buttons[static_cast<std::size_t>(format.Index)];
}

QComboBox* FormatPage::PresetList(const OutputFormat& format) const {
    return m_pages[ClassSlot(format.Class)].PresetLists[static_cast<std::size_t>(format.Index)];
}

void FormatPage::SelectFormatClass(FormatClass formatClass) {
    const ClassPage& page = m_pages[ClassSlot(formatClass)];
    m_classPages->setCurrentIndex(static_cast<int>(ClassSlot(formatClass)));
    // The first format button that is enabled and shown on its class page takes the focus, or else
    // the current preset list; isVisibleTo measures against the class page because that page may
    // not be on screen yet.
    const auto offered = std::find_if(page.Buttons.begin(), page.Buttons.end(), [&](QWidget* b) {
        return b->isEnabled() && b->isVisibleTo(page.Page);
    });
    HandFocusOver(*m_classButtons[ClassSlot(formatClass)],
                  offered != page.Buttons.end() ? *offered : page.Lists->currentWidget());
    // The chosen class button is disabled and the others enabled, which marks the choice.
    for (std::size_t slot = 0; slot < m_classButtons.size(); ++slot) {
        m_classButtons[slot]->setEnabled(slot != ClassSlot(formatClass));
    }
    m_settings.OutputFormatClass = static_cast<std::uint8_t>(formatClass);
    // Sound alone is always encoded, and its size follows from its bit rate.
    m_encoding->setVisible(formatClass != FormatClass::Audio);
}

void FormatPage::SelectFormat(FormatClass formatClass, int index) {
    ClassPage& page = m_pages[ClassSlot(formatClass)];
    page.Lists->setCurrentIndex(index);
    // The range check guards only the focus step. For an index out of range, the loop below
    // enables every button.
    if (index >= 0 && index < static_cast<int>(page.Buttons.size())) {
        HandFocusOver(*page.Buttons[static_cast<std::size_t>(index)],
                      page.PresetLists[static_cast<std::size_t>(index)]);
    }
    for (std::size_t i = 0; i < page.Buttons.size(); ++i) {
        page.Buttons[i]->setEnabled(static_cast<int>(i) != index);
    }
    const auto value = static_cast<std::uint8_t>(index);
    switch (formatClass) {
        case FormatClass::Video:
            m_settings.OutputVideoFormat = value;
            break;
        case FormatClass::Device:
            m_settings.OutputDeviceFormat = value;
            break;
        case FormatClass::Audio:
            m_settings.OutputAudioFormat = value;
            break;
    }
}

void FormatPage::ApplyFormatSelection() {
    m_outputDir->setText(QString::fromStdString(m_settings.OutputFileDir));
    m_copyWhatFits->setChecked(!m_settings.AlwaysEncode);
    m_targetSize->setValue(m_settings.TargetSizeMB);
    // Stored class values above 2 are ignored, and the pages stay as they were.
    if (m_settings.OutputFormatClass <= 2) {
        SelectFormatClass(static_cast<FormatClass>(m_settings.OutputFormatClass));
    }
    const std::pair<FormatClass, int> stored[] = {
        {FormatClass::Audio, m_settings.OutputAudioFormat},
        {FormatClass::Video, m_settings.OutputVideoFormat},
        {FormatClass::Device, m_settings.OutputDeviceFormat},
    };
    for (const auto& [formatClass, index] : stored) {
        // A stored format index is applied only if it falls within its class's catalogue; a larger
        // value leaves that class unchanged.
        if (index < static_cast<int>(OutputFormatsOf(formatClass).size())) {
            SelectFormat(formatClass, index);
        }
    }
    for (const OutputFormat& format : OutputFormats()) {
        // A null pointer, meaning no stored slot for this format's key, also selects nothing.
        const std::int32_t* row = m_settings.PresetIndex(format.SettingsKey);
        QComboBox* list = PresetList(format);
        // A stored row beyond the list selects nothing.
        list->setCurrentIndex(row && *row < list->count() ? *row : -1);
    }
}

void FormatPage::ReadFormatSelection() {
    // "~/Videos" means the home folder's; the box then shows the folder in full. A relative
    // folder stays as typed, and the wizard asks for a full one.
    const std::string typed = m_outputDir->text().toStdString();
    const std::optional<std::string> full = FullUserFolder(typed);
    // The settings get the expanded folder when FullUserFolder returns one, otherwise the typed
    // text, both in the form WithTrailingBackslash returns.
    m_settings.OutputFileDir = WithTrailingBackslash(full ? *full : typed);
    if (full) {
        // Only an expanded folder is written back to the box.
        m_outputDir->setText(QString::fromStdString(m_settings.OutputFileDir));
    }
    for (const OutputFormat& format : OutputFormats()) {
        // The current row of each preset list is saved, -1 when nothing is chosen; formats without
        // a stored slot are skipped.
        if (std::int32_t* row = m_settings.PresetIndex(format.SettingsKey)) {
            *row = PresetList(format)->currentIndex();
        }
    }
}

void FormatPage::ButtonSelectDirClick() {
    // This uses the same helper as the download page's Select, here with the conversion output
    // folder.
    SelectFolderInto(*m_outputDir, m_settings.OutputFileDir);
}

}  // namespace mw
