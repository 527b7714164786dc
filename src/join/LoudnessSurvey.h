#pragma once

#include "LoudnessScan.h"
#include "MediaProbe.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

// The list's "Measure Loudness": the loudness of files measured in the background, each in its own rate
// and channels (what reading it told), on every processor. Files that were not read, cannot be read or
// cannot be decoded are left out.
class LoudnessSurvey final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LoudnessSurvey)

public:
    explicit LoudnessSurvey(QObject* parent = nullptr);

    // Starts measuring the files; false while a survey runs or when none of them can be measured.
    bool start(const QStringList& paths, const QList<AudioFacts>& facts);
    void cancel() { m_scan.cancel(); }
    bool isRunning() const { return m_scan.isRunning(); }

signals:
    // "Measuring loudness: 3 of 12".
    void statusText(const QString& text);
    // The integrated loudness in LUFS by path (-infinity for a file too quiet or too short), and what to
    // say of the survey as it ends.
    void measured(const QHash<QString, double>& loudness, const QString& summary);

private:
    void onFinished(LoudnessScan::Outcome outcome);

    LoudnessScan m_scan;
    QStringList m_paths;
};
