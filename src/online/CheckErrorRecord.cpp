/*
 * Gathers a check's error messages; trimming only decides whether one counts, and the text keeps
 * it untrimmed.
 */
#include "CheckErrorRecord.h"

#include "ServiceText.h"

void CheckErrorRecord::add(const QString& message)
{
    if (trimControls(message).isEmpty())
        return;
    m_flag = true;
    if (m_text.isEmpty())
        m_text = message;
    else
        m_text += QLatin1String("\r\r") + message;
}

void CheckErrorRecord::clear()
{
    m_flag = false;
    m_text.clear();
}
