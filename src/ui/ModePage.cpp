/*
 * Shows the two modes, each as a picture with a radio button, and makes a press on a picture check
 * and focus that picture's radio button. The two radio buttons act as one choice, so exactly one
 * is checked; download is checked on creation. The window uses CheckChoice to restore a stored
 * mode and FocusChoice to give keyboard focus to whichever is checked.
 */
#include "ModePage.h"

#include <QEvent>
#include <QLabel>
#include <QRadioButton>

#include "PageWidgets.h"

namespace mw {

ModePage::ModePage(QWidget* parent) : QWidget(parent) {
    setObjectName("TabSheetMode");
    // Each picture has room round it for the focus mark.
    m_downloadImage = Placed(new QLabel(this), "ImageDownloadVideo", {48, 58, 204, 134});
    m_convertImage = Placed(new QLabel(this), "ImageConvertVideo", {288, 58, 204, 134});
    m_download = Placed(new QRadioButton("Download video from YouTube", this),
                        "RadioButtonDownloadVideo", {50, 222, 460, 26});
    // Download is checked from the start, so Next on the mode page always has a choice.
    m_download->setChecked(true);
    m_convert =
        Placed(new QRadioButton("Convert audio/video (previously downloaded) from file", this),
               "RadioButtonConvertVideo", {50, 256, 460, 26});
    for (QLabel* image : {m_downloadImage, m_convertImage}) {
        image->setCursor(Qt::PointingHandCursor);
        image->installEventFilter(this);
        MakePressable(*image, [this, image] { Choose(image); });
    }
}

void ModePage::Choose(QLabel* image) {
    // Any label other than the download picture maps to convert.
    QRadioButton* radio = image == m_downloadImage ? m_download : m_convert;
    radio->setChecked(true);
    radio->setFocus();
}

void ModePage::CheckChoice(bool convert) {
    (convert ? m_convert : m_download)->setChecked(true);
}

void ModePage::FocusChoice() {
    (m_convert->isChecked() ? m_convert : m_download)->setFocus();
}

void ModePage::SetPictures(const QPixmap& download, const QPixmap& convert) {
    m_downloadImage->setPixmap(download);
    m_convertImage->setPixmap(convert);
}

bool ModePage::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress) {
        // The filter is installed only on the two pictures, so the cast always sees one of them.
        // Returning true consumes the press.
        Choose(static_cast<QLabel*>(watched));
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace mw
