/*
 * Runs one update check on its own thread: it reads and updates the state in the update store,
 * posts a form to the service when the day's limit allows it and keeps the answer. checkOnce()
 * leads, exchange() does the network part and readAnswer() turns the text into results. Failures
 * are recorded in m_results.errors, and a record there makes readAnswer() discard the answer.
 * Setting `finished` comes last, since from then on the GUI thread reads the results.
 */
#include "UpdateCheckWorker.h"

#include "ClientIdentity.h"
#include "PostFields.h"
#include "ServiceText.h"
#include "TextLines.h"
#include "UpdateCheckResults.h"

#include <QLocale>
#include <QRegularExpression>
#include <typeinfo>
#if defined(__GNUG__)
#include <cstdlib>
#include <cxxabi.h>
#include <memory>
#endif

namespace {

constexpr int kRequestsPerDay = 5;
constexpr int kNoticesPerDay = 3;

constexpr QLatin1String kCheckPath("php/check2.php");

using namespace UpdateStoreKeys;

// Gives the class name for the error record: with GCC or Clang "St13runtime_error" becomes
// "std::runtime_error"; if demangling fails, the raw name is used.
QString errorTypeName(const std::exception& error)
{
    const char* mangled = typeid(error).name();
#if defined(__GNUG__)
    int status = 0;
    const std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                      std::free);
    if (status == 0 && name)
        return QString::fromLatin1(name.get());
#endif
    return QString::fromLatin1(mangled);
}

// The answer's lines, split at CR, LF or CR LF; a line break at the very end starts no further line.
QStringList answerLines(const QString& answer)
{
    QStringList lines = TextLines::split(answer);
    // An empty answer ends up as an empty list, from which readAnswer() takes neither a version
    // nor an address.
    if (!lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast();
    return lines;
}

// A version such as "1.4" is a number once its dots are gone; "1.4b" is not.
bool isNumericVersion(QString version)
{
    static const QRegularExpression kInteger(QStringLiteral("^[+-]?[0-9]+$"));
    version.remove(QLatin1Char('.'));
    if (!kInteger.match(version).hasMatch())
        return false;
    bool ok = false;
    // "1.4" is tested as 14; "30.20.30.40.50" becomes 3020304050, which is above 2147483647, and
    // is refused.
    version.toInt(&ok); // within 32 bits
    return ok;
}

} // namespace

UpdateCheckWorker::UpdateCheckWorker(UpdateCheckSetup setup, UpdateCheckResults& results, QObject* parent)
    : QThread(parent)
    , m_setup(std::move(setup))
    , m_results(results)
{}

void UpdateCheckWorker::run()
{
    m_results.finished.store(false, std::memory_order_relaxed);
    try {
        checkOnce();
    } catch (const std::exception& error) {
        // Nothing is published; the program goes on without the check's outcome.
        m_results.errors.add(errorTypeName(error) + QLatin1String(" Error:\r") +
                             QString::fromLocal8Bit(error.what()));
    }
}

void UpdateCheckWorker::checkOnce()
{
    CheckErrorRecord& errors = m_results.errors;
    errors.clear();

    QString guid;
    try {
        guid = readMachineGuid(m_setup.machineIdPath);
    } catch (const MachineGuidError&) {
        // The check goes on with an empty guid, yet this record makes readAnswer() drop whatever
        // comes back.
        errors.add(QStringLiteral("Error: GUID generate problem!"));
    }

    UpdateStore& store = m_results.store.emplace(m_setup.storePath);
    if (!store.isOpen())
        errors.add(
            QStringLiteral("Error: cannot open the update check's settings file %1!").arg(store.path()));

    const QString lastDate = store.readString(kLastUpdateCheck);
    int count = store.readInteger(kLastUpdateCheckCount, 0);
    store.writeString(kInstalledVersion, m_setup.versionString);
    const QString storedUrl = store.readString(kCurrentURL);
    // This address stands when the request is skipped or its answer is not used.
    if (!storedUrl.isEmpty())
        m_results.downloadUrl = unscrambleText(storedUrl);
    m_results.showUpdates = store.readInteger(kShowUpdate, 1);

    const QString today = QLocale().toString(m_setup.today(), QLocale::ShortFormat);
    const bool skip = m_results.showUpdates == 0 || (lastDate == today && count >= kRequestsPerDay);
    if (!skip) {
        // With 4 stored for today this is request 5 and the next one is skipped; on a new day it
        // is request 1. The count is stored before the exchange, so a failed attempt uses up a
        // request too.
        count = lastDate == today ? count + 1 : 1;
        store.writeString(kLastUpdateCheck, today);
        store.writeInteger(kLastUpdateCheckCount, count);

        const QStringList fields{
            QStringLiteral("cmd=check"),
            QLatin1String("appname=") + m_setup.appTitle,
            QLatin1String("version=") + m_setup.versionString,
            QLatin1String("os=") + osDescription(),
            QLatin1String("local=") + localeTag(),
            QLatin1String("guid=") + guid,
        };
        try {
            readAnswer(exchange(fields), count);
        } catch (const std::exception& error) {
            // Caught here so that the outcome is still published below; an exception from the
            // steps before the request ends in run() and leaves `finished` false.
            errors.add(errorTypeName(error) + QLatin1String(" Error:\r") +
                       QString::fromLocal8Bit(error.what()));
        }
    }

    m_results.finished.store(true, std::memory_order_release);
}

QString UpdateCheckWorker::exchange(const QStringList& fields)
{
    // One attempt in the service's own scheme: after a failed https exchange nothing is sent over plain
    // http, where anyone on the way could read the fields and answer in the service's name.
    const QString address = m_setup.service.serviceAddress(kCheckPath);
    try {
        return postFormAndWait(address, fields, m_setup.deadlineMs, m_setup.service.tls);
    } catch (const FormPostError& error) {
        const bool https = address.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
        m_results.errors.add(
            (https ? QLatin1String("HTTPS Response:\r") : QLatin1String("HTTP Response:\r")) +
            describeServiceFailure(error.failure()) + QLatin1String(": ") + error.message());
    }
    // The empty text goes to readAnswer(), which stops at the error just recorded.
    return {};
}

void UpdateCheckWorker::readAnswer(const QString& answer, int count)
{
    const QStringList lines = answerLines(answer);
    if (answer.startsWith(QLatin1String("ERROR")))
        m_results.errors.add(QStringLiteral("INVALIDSERVERRESPONSE"));
    // Anything recorded in this run, also before the exchange, means the answer is not trusted.
    if (m_results.errors.hasErrors())
        return;

    UpdateStore& store = *m_results.store;
    if (!lines.isEmpty()) {
        m_results.serviceVersion = extractTag(lines.at(0), QStringLiteral("version"));
        store.writeString(kCurrentVersion, m_results.serviceVersion);
    }
    if (lines.size() >= 2) {
        m_results.downloadUrl = extractTag(lines.at(1), QStringLiteral("url"));
        store.writeString(kCurrentURL, scrambleText(m_results.downloadUrl));
    }
    // The reported version only has to be numeric and differ from the installed one, whether
    // higher or lower. Requests 4 and 5 of a day still update the store but raise no notice.
    m_results.newVersionFound = m_results.serviceVersion != m_setup.versionString &&
                                isNumericVersion(m_results.serviceVersion) && m_results.showUpdates == 1 &&
                                count <= kNoticesPerDay;
}
