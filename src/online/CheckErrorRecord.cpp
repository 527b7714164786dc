#include "CheckErrorRecord.h"

#include "ServiceText.h"

void CheckErrorRecord::AddCheckError(const QString& message)
{
    if (TrimControls(message).isEmpty())
        return;
    m_flag = true;
    if (m_text.isEmpty())
        m_text = message;
    else
        m_text += QLatin1String("\r\r") + message;
}

void CheckErrorRecord::ClearCheckErrors()
{
    m_flag = false;
    m_text.clear();
}
