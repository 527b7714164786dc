#pragma once

#include "CoverArt.h"
#include "OutputDetails.h"

#include <QList>
#include <QStringList>

// The output's details and cover as the user sees them before a join: the sources' own (their tags, their
// cover), with the user's edits standing over them. The sources change as the list does; an edited field
// keeps what the user gave it, the others follow the sources.
class OutputDraft final
{
public:
    // The list now holds these sources, in join order, with what reading them told.
    void setSources(const QStringList& paths, const QList<AudioFacts>& facts);
    // The list was emptied: the sources, the user's edits and the cover chosen are forgotten.
    void clear();

    // The field as shown: the user's value when edited, else the sources'.
    QString value(OutputDetails::Field field) const;
    bool isEdited(OutputDetails::Field field) const { return m_edits.isSet(field); }
    // The user gives the field `text`; the same text as shown leaves the field as it stands.
    void edit(OutputDetails::Field field, const QString& text);

    const CoverChoice& cover() const { return m_cover; }
    void chooseCover(const QString& pictureFile) { m_cover = {CoverChoice::Kind::File, pictureFile}; }
    void removeCover() { m_cover = {CoverChoice::Kind::None, {}}; }
    // The picture the sources give the output unless the user chooses another.
    CoverPicture sourcesCover() const { return CoverArt::defaultFor(m_paths, m_facts); }

    // What the join is to take: the user's edits (the rest comes from the sources' tags as the join reads
    // them) and the cover.
    const OutputDetails& edits() const { return m_edits; }

private:
    QStringList m_paths;
    QList<AudioFacts> m_facts;
    OutputDetails m_fromSources;
    OutputDetails m_edits;
    CoverChoice m_cover;
};
