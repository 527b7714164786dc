/*
 * Keeps the output widgets, the stored settings and the draft of details and cover in step. A
 * change of format refills the quality widgets from the settings, and the user's own choices there
 * go back through the store callback. Changes of the file list start a zero-delay timer, whose
 * followList hands the files to the draft. The draft is edited by the details dialog and read by
 * choices.
 */
#include "OutputControls.h"

#include "MainWindowUi.h"
#include "OutputDetailsDialog.h"
#include "OutputFormats.h"
#include "RestoredChoices.h"
#include "SettingsKeys.h"
#include "SourceListModel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QSignalBlocker>

// ui, list, settings and prompts are kept by reference, so they have to outlive this object.
OutputControls::OutputControls(const MainWindowUi& ui, SourceListModel& list, const SettingsStore& settings,
                               Prompts& prompts, Store store, QObject* parent)
    : QObject(parent)
    , m_ui(ui)
    , m_list(list)
    , m_settings(settings)
    , m_prompts(prompts)
    , m_store(std::move(store))
{
    const OutputPanel& panel = ui.outputPanel;
    {
        // What was stored stays as it was (nothing at all on a first start).
        const QSignalBlocker quiet(panel.keepChaptersBox);
        panel.keepChaptersBox->setChecked(RestoredChoices::keepChapters(settings));
    }
    connect(panel.keepChaptersBox, &QCheckBox::toggled, this, [this](bool on) {
        m_store(SettingsKeys::keepChapters(), on ? SettingsKeys::on() : SettingsKeys::off());
    });

    // The format box may be set silently at start-up; each of its changes shows that format's quality.
    connect(ui.formatBox, &QComboBox::currentIndexChanged, this, &OutputControls::showQuality);
    connect(ui.reencodeBox, &QCheckBox::toggled, this, &OutputControls::enableQuality);
    // activated and clicked come only from the user, unlike currentIndexChanged and toggled, so
    // filling the widgets in showQuality never writes a setting back.
    connect(panel.bitrateBox, &QComboBox::activated, this, &OutputControls::saveBitrate);
    connect(panel.monoBox, &QCheckBox::clicked, this, &OutputControls::saveMono);
    showQuality();

    connect(panel.detailsButton, &QPushButton::clicked, this, &OutputControls::openDetails);
    // With a zero interval the timer fires once control is back in the event loop. A burst of
    // changes merely restarts it, so inserting many files in one go leads to a single followList.
    m_listChanged.setSingleShot(true);
    m_listChanged.setInterval(0);
    connect(&m_listChanged, &QTimer::timeout, this, &OutputControls::followList);
    auto changed = [this] { m_listChanged.start(); };
    // An emptied list forgets the details and cover at once, even when files come in before the next look.
    auto emptied = [this] {
        if (m_list.rowCount() == 0)
            m_draft.clear();
        m_listChanged.start();
    };
    connect(&list, &SourceListModel::rowsInserted, this, changed);
    connect(&list, &SourceListModel::rowsRemoved, this, emptied);
    connect(&list, &SourceListModel::modelReset, this, emptied);
    connect(&list, &SourceListModel::layoutChanged, this, changed);
    connect(&list, &SourceListModel::dataChanged, this, changed);
}

void OutputControls::showQuality()
{
    const OutputPanel& panel = m_ui.outputPanel;
    const OutputFormat* format = OutputFormats::find(m_ui.formatBox->currentText());
    const QList<int> rates = format ? format->bitrates() : QList<int>();
    // Clearing and refilling the box would otherwise announce passing values that nobody chose.
    const QSignalBlocker quietRates(panel.bitrateBox);
    const QSignalBlocker quietMono(panel.monoBox);
    panel.bitrateBox->clear();
    panel.bitrateBox->addItem(tr("Default"), QVariant(0));
    for (int kbps : rates)
        panel.bitrateBox->addItem(tr("%1 kbps").arg(kbps), QVariant(kbps));
    const int stored = format ? RestoredChoices::bitrate(m_settings, format->displayName()) : 0;
    // findData gives -1 for a stored rate this format does not offer, and max turns that into
    // index 0, the default entry. With 64 and 128 on offer, a stored 96 therefore shows as the
    // default.
    panel.bitrateBox->setCurrentIndex(std::max(0, panel.bitrateBox->findData(stored)));
    // A format without bit rates shows Mono unchecked, whatever is stored for it.
    panel.monoBox->setChecked(format && !rates.isEmpty() &&
                              RestoredChoices::mono(m_settings, format->displayName()));
    enableQuality();
}

void OutputControls::enableQuality()
{
    const OutputFormat* format = OutputFormats::find(m_ui.formatBox->currentText());
    m_ui.outputPanel.qualityRow->setEnabled(format && !format->lossless && m_ui.reencodeBox->isChecked());
}

void OutputControls::saveBitrate()
{
    const QString format = m_ui.formatBox->currentText();
    // The key depends on the format's name, so each format keeps its own rate; the default entry
    // is stored as 0.
    m_store(SettingsKeys::bitrate(format),
            QString::number(m_ui.outputPanel.bitrateBox->currentData().toInt()));
}

void OutputControls::saveMono()
{
    m_store(SettingsKeys::mono(m_ui.formatBox->currentText()),
            m_ui.outputPanel.monoBox->isChecked() ? SettingsKeys::on() : SettingsKeys::off());
}

EncoderQuality OutputControls::quality() const
{
    const OutputFormat* format = OutputFormats::find(m_ui.formatBox->currentText());
    // An unknown or lossless format yields an empty quality, whatever the widgets show. The
    // re-encode box is not consulted here; it only governs whether the row is enabled.
    if (!format || format->lossless)
        return {};
    return {m_ui.outputPanel.bitrateBox->currentData().toInt(), m_ui.outputPanel.monoBox->isChecked()};
}

OutputChoices OutputControls::choices() const
{
    OutputChoices result;
    result.details = m_draft.edits();
    result.cover = m_draft.cover();
    result.keepSourceChapters = m_ui.outputPanel.keepChaptersBox->isChecked();
    return result;
}

void OutputControls::followList()
{
    if (m_list.rowCount() == 0) {
        m_draft.clear();
        return;
    }
    // The two lists run in parallel: entry r of both describes row r, in the list's order.
    QStringList paths;
    QList<AudioFacts> facts;
    paths.reserve(m_list.rowCount());
    facts.reserve(m_list.rowCount());
    for (int r = 0; r < m_list.rowCount(); ++r) {
        paths.append(m_list.row(r).path);
        facts.append(m_list.row(r).facts);
    }
    m_draft.setSources(paths, facts);
}

void OutputControls::openDetails()
{
    // One dialog at a time: a second request brings the open one to the front, with its unsaved
    // edits intact.
    if (m_dialog) {
        m_dialog->raise();
        return;
    }
    // What the list says now, even if its last change has not been looked at yet.
    if (m_listChanged.isActive()) {
        // Stopped first, since followList is run right here and the timer would only repeat it.
        m_listChanged.stop();
        followList();
    }
    m_dialog = new OutputDetailsDialog(m_draft, m_prompts, m_ui.saveAsButton->window());
    m_dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The dialog deletes itself on closing. Without this reset the next openDetails would call
    // raise on a deleted object.
    connect(m_dialog, &QObject::destroyed, this, [this] { m_dialog = nullptr; });
    // open returns at once; the user's edits reach m_draft later, through the dialog's accept.
    m_dialog->open();
}
