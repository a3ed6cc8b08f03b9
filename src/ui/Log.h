#pragma once

#include <QDialog>
#include <string>

class QCheckBox;
class QPlainTextEdit;
class QPushButton;
class QWidget;

namespace mw {

// The log window: every line the program and the media libraries report, for the life of
// the process. Of the libraries' messages it shows warnings and errors unless asked for all.
// Long lines wrap. Closing it only hides it; its place and size are kept in the settings.
class TFormLog : public QDialog {
    Q_OBJECT
public:
    explicit TFormLog(QWidget* parent = nullptr);

    // Where the window's placement is kept; empty until the settings folder is known.
    void SetSettingsFolder(const std::string& folder) { m_settingsFolder = folder; }

    void AddLogLine(const QString& text);
    void ShowLog();
    // Every line, shown or not.
    QStringList Lines() const;
    // The lines the window shows.
    QStringList ShownLines() const;

    QPlainTextEdit* MemoLog() const { return m_memo; }
    QCheckBox* CheckBoxShowAll() const { return m_showAll; }

    QPushButton* ButtonOK() const { return m_ok; }
    QPushButton* ButtonDelete() const { return m_delete; }
    QPushButton* ButtonSave() const { return m_save; }

    // The group of buttons centred in the bottom panel.
    void LayoutButtons();
    // Stores the placement (also done by the main window at the program's end).
    void SavePlacement();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void ButtonDeleteClick();
    void ButtonSaveClick();
    bool Shown(const QString& line) const;
    void ShowLines();
    void RestoreSize();

    QPlainTextEdit* m_memo;
    QStringList m_lines;
    QWidget* m_panelBottom;
    QCheckBox* m_showAll;
    QPushButton* m_ok;
    QPushButton* m_delete;
    QPushButton* m_save;
    std::string m_settingsFolder;
};

}  // namespace mw
