#pragma once

#include <QWidget>

class QLabel;
class QListWidget;
class QListWidgetItem;
class QPlainTextEdit;

namespace mw {

class ConversionDriver;
struct UserSettings;

// Page Step4: the summary of a run: how it ended, its counts, its time and size, the folder
// and every file it wrote (each opens from the list), and what did not convert.
class FinishPage : public QWidget {
    Q_OBJECT
public:
    FinishPage(const UserSettings& settings, QWidget* parent);

    // The two finish lines, formatted once with the title; a join edition's lines speak of
    // joining.
    void SetTitle(const QString& title, bool join);
    void ShowSummary(const ConversionDriver& driver);

    // The first line: "... has finished the conversion.", or after a cancelled run
    // "The conversion was cancelled."
    QLabel* LabelFinishTitle() const { return m_title1; }
    // Shown after a cancelled run in place of the finished line.
    QLabel* LabelFinishCancelled() const { return m_cancelled; }
    QLabel* LabelFinishTotalFiles() const { return m_total; }
    QLabel* LabelFinishSuccessed() const { return m_succeeded; }
    QLabel* LabelFinishFailed() const { return m_failed; }
    // Files a cancel ended before they were converted; its row shows only after a cancel.
    QLabel* LabelFinishNotConverted() const { return m_notConverted; }
    QLabel* LabelFinishTime() const { return m_time; }
    QLabel* LabelFinishSize() const { return m_size; }
    // The output folder's path; pressing it opens the folder.
    QLabel* LabelOpenFolder() const { return m_openFolder; }
    // A row per file written, by name; a double click or Enter opens it.
    QListWidget* ListWrittenFiles() const { return m_files; }
    QPlainTextEdit* MemoErrorLog() const { return m_errors; }

private:
    void OpenWritten(const QListWidgetItem* item) const;

    const UserSettings& m_settings;
    QLabel* m_title1;
    QLabel* m_title2;
    QString m_finishedText;
    QLabel* m_cancelled;
    QLabel* m_total;
    QLabel* m_succeeded;
    QLabel* m_failed;
    QLabel* m_notConvertedCaption;
    QLabel* m_notConverted;
    QLabel* m_time;
    QLabel* m_size;
    QLabel* m_openFolder;
    QListWidget* m_files;
    QPlainTextEdit* m_errors;
};

}  // namespace mw
