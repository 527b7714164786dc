#pragma once

#include "FfmpegCommand.h"
#include "OutputDraft.h"

#include <QObject>
#include <QTimer>
#include <functional>

class OutputDetailsDialog;
class Prompts;
class SettingsStore;
class SourceListModel;
struct MainWindowUi;

// Wires the output's choices beyond its format (OutputPanel): the bit rate and Mono of the lossy formats,
// remembered per format and shown for the format chosen, usable only while the files are re-encoded; the
// box that keeps the files' own chapters; and the output's details and cover (OutputDraft), which follow
// the list's files and are edited in "Details...".
class OutputControls final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OutputControls)

public:
    // Stores one setting of settings.ini (the window's way: at once, telling the user when it fails).
    using Store = std::function<void(const QString& key, const QString& value)>;

    OutputControls(const MainWindowUi& ui, SourceListModel& list, const SettingsStore& settings,
                   Prompts& prompts, Store store, QObject* parent = nullptr);

    // What the next join takes for its output besides the list's chapter names.
    OutputChoices choices() const;
    EncoderQuality quality() const;
    const OutputDraft& draft() const { return m_draft; }
    // The open "Details..." dialog, or nothing.
    OutputDetailsDialog* detailsDialog() const { return m_dialog; }

    void openDetails();

private:
    void showQuality();
    void enableQuality();
    void saveBitrate();
    void saveMono();
    void followList();

    const MainWindowUi& m_ui;
    SourceListModel& m_list;
    const SettingsStore& m_settings;
    Prompts& m_prompts;
    Store m_store;
    OutputDraft m_draft;
    QTimer m_listChanged; // gathers the list's changes into one look at its files
    OutputDetailsDialog* m_dialog = nullptr;
};
