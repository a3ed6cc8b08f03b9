#pragma once

#include <QWidget>

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace mw {

class ConversionDriver;
struct ConversionRow;
struct UserSettings;

// Page Step3: the conversion list, the run's status and the post-progress options.
class ProgressPage : public QWidget {
    Q_OBJECT
public:
    ProgressPage(UserSettings& settings, QWidget* parent);

    // Shows the driver's rows, captions, file, percentage and times.
    void Render(const ConversionDriver& driver);
    // The check boxes show the stored options (entering the page).
    void LoadOptions();
    // Empties the list and the run's figures.
    void Clear();

    QTreeWidget* ListViewConverting() const { return m_list; }
    QLabel* LabelCurrentFileTitle() const { return m_currentFileTitle; }
    QLabel* LabelCurrentFile() const { return m_currentFile; }
    QLabel* LabelProgress() const { return m_progressText; }
    // The whole run's share, by duration.
    QProgressBar* ProgressBar() const { return m_progress; }
    // The bar on a row of the list, for its own file; null in join mode.
    QProgressBar* RowProgressBar(int row) const;
    QLabel* LabelEstimated() const { return m_estimated; }
    QLabel* LabelTimeLeft() const { return m_timeLeft; }
    // Pauses the run, and resumes it once paused.
    QPushButton* ButtonPause() const { return m_pause; }
    QCheckBox* CheckBoxPlayASound() const { return m_playSound; }
    QCheckBox* CheckBoxShutdown() const { return m_shutdown; }
    QCheckBox* CheckBoxOpenFolder() const { return m_openFolder; }

signals:
    void PauseClicked();

private:
    void ShowRowProgress(QTreeWidgetItem& item, const ConversionRow& row);

    UserSettings& m_settings;
    QTreeWidget* m_list;
    QLabel* m_currentFileTitle;
    QLabel* m_currentFile;
    QLabel* m_estimated;
    QLabel* m_elapsed;
    QLabel* m_timeLeft;
    QLabel* m_progressText;
    QProgressBar* m_progress;
    QPushButton* m_pause;
    QCheckBox* m_playSound;
    QCheckBox* m_shutdown;
    QCheckBox* m_openFolder;
};

}  // namespace mw
