/*
 * Keeps the sources' details, worked out afresh on each setSources(), apart from the edits laid
 * over them.
 */
#include "OutputDraft.h"

void OutputDraft::setSources(const QStringList& paths, const QList<AudioFacts>& facts)
{
    m_paths = paths;
    m_facts = facts;
    m_fromSources = OutputDetails::fromSources(facts);
}

void OutputDraft::clear()
{
    *this = OutputDraft();
}

QString OutputDraft::value(OutputDetails::Field field) const
{
    // Tests isSet(), not emptiness: a field edited to empty text stays empty.
    return m_edits.isSet(field) ? m_edits.value(field) : m_fromSources.value(field);
}

void OutputDraft::edit(OutputDetails::Field field, const QString& text)
{
    // Otherwise unchanged text would become an edit and stop following the sources.
    if (text != value(field))
        m_edits.set(field, text);
}
