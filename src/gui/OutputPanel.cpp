/*
 * Creates two separate rows of widgets and leaves placing them to the caller. Only bitrateBox
 * starts out empty, as its entries depend on the chosen format and are filled in by
 * OutputControls. The members are null until setupUi has run, so it has to come before any
 * connecting.
 */
#include "OutputPanel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QObject>
#include <QPushButton>
#include <QVBoxLayout>

void OutputPanel::setupUi(QWidget* parent)
{
    // The widgets belong to Qt's parent chain: parent owns the row and the row owns what is in it,
    // so the struct's plain pointers are never deleted here.
    qualityRow = new QWidget(parent);
    qualityRow->setObjectName(QStringLiteral("qualityRow"));
    auto* quality = new QHBoxLayout(qualityRow);
    quality->setContentsMargins(0, 0, 0, 0);
    quality->setSpacing(4);
    bitrateBox = new QComboBox(qualityRow);
    bitrateBox->setObjectName(QStringLiteral("bitrateBox"));
    // The stretch of 1 gives spare width to the bit rates, while Mono keeps its natural size.
    quality->addWidget(bitrateBox, 1);
    monoBox = new QCheckBox(QObject::tr("Mono"), qualityRow);
    monoBox->setObjectName(QStringLiteral("monoBox"));
    quality->addWidget(monoBox);
    const QString why = QObject::tr("The bit rate and Mono apply when the files are re-encoded into a lossy "
                                    "format; a copy keeps the files' own audio.");
    // The casts give both entries one type; a braced list of different pointer types would not
    // compile in this loop.
    for (QWidget* widget : {static_cast<QWidget*>(bitrateBox), static_cast<QWidget*>(monoBox)})
        widget->setToolTip(why);

    bookRow = new QWidget(parent);
    bookRow->setObjectName(QStringLiteral("bookRow"));
    auto* book = new QVBoxLayout(bookRow);
    book->setContentsMargins(0, 0, 0, 0);
    book->setSpacing(4);
    keepChaptersBox = new QCheckBox(QObject::tr("Keep the Files' Own Chapters"), bookRow);
    keepChaptersBox->setObjectName(QStringLiteral("keepChaptersBox"));
    keepChaptersBox->setToolTip(
        QObject::tr("A file that has chapters of its own brings them in place of its one chapter"));
    book->addWidget(keepChaptersBox);
    detailsButton = new QPushButton(QObject::tr("Details..."), bookRow);
    detailsButton->setObjectName(QStringLiteral("detailsButton"));
    detailsButton->setToolTip(
        QObject::tr("The output's title, author, narrator and other details, and its cover"));
    book->addWidget(detailsButton);
}
