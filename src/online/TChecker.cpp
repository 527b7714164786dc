/*
 * Asks the web service, in a thread of its own, which version it offers and compares that with the
 * installed one. A run reads the last check's date, count and download address from the update
 * store, sends a request unless checking is switched off or the day's requests are used up, and
 * puts the outcome into the shared UpdateCheckResults. Standard exceptions are recorded there as
 * text instead of leaving the thread. CheckFinished is set last, so the other results are complete
 * once it turns true.
 */
#include "TChecker.h"

#include "ClientIdentity.h"
#include "PostFields.h"
#include "ServiceText.h"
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

constexpr int kTimeoutMs = 10000;
constexpr int kRequestsPerDay = 5;
// Lower than kRequestsPerDay: the fourth and fifth answers of a day can still refresh the stored
// values but raise no notice.
constexpr int kNoticesPerDay = 3;

constexpr QLatin1String kCheckPath("php/check2.php");

// Names of the values in the update store.
constexpr QLatin1String kShowUpdate("ShowUpdate");
constexpr QLatin1String kLastUpdateCheck("LastUpdateCheck");
constexpr QLatin1String kLastUpdateCheckCount("LastUpdateCheckCount");
constexpr QLatin1String kInstalledVersion("InstalledVersion");
constexpr QLatin1String kCurrentVersion("CurrentVersion");
// Kept scrambled in the store: ScrambleText on writing, UnscrambleText on reading.
constexpr QLatin1String kCurrentURL("CurrentURL");

QString errorTypeName(const std::exception& error)
{
    // std::exception is polymorphic, so typeid gives the type that was really thrown, not the base
    // class.
    const char* mangled = typeid(error).name();
#if defined(__GNUG__)
    int status = 0;
    // The demangler allocates its result with malloc, hence std::free as the deleter.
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
    // CR LF stands first in the pattern; tried after the single CR, it would count as two breaks
    // with an empty line between them.
    static const QRegularExpression kLineBreak(QStringLiteral("\r\n|\r|\n"));
    QStringList lines = answer.split(kLineBreak);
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
    version.toInt(&ok); // within 32 bits
    return ok;
}

} // namespace

// The results are kept by reference and written from the thread, so they must outlive the run.
TChecker::TChecker(UpdateCheckSetup setup, UpdateCheckResults& results, QObject* parent)
    : QThread(parent)
    , m_setup(std::move(setup))
    , m_results(results)
{}

void TChecker::run()
{
    Execute();
}

void TChecker::Execute()
{
    m_results.CheckFinished.store(false, std::memory_order_relaxed);
    try {
        CheckNow();
    } catch (const std::exception& error) {
        // Nothing is published; the program goes on without the check's outcome.
        m_results.errors.AddCheckError(errorTypeName(error) + QLatin1String(" Error:\r") +
                                       QString::fromLocal8Bit(error.what()));
    }
}

void TChecker::CheckNow()
{
    CheckErrorRecord& errors = m_results.errors;
    errors.ClearCheckErrors();

    QString guid;
    try {
        guid = ReadMachineGuid(m_setup.machineIdPath);
    } catch (const MachineGuidError&) {
        // The check goes on without it: guid stays empty and the field is sent with no value.
        errors.AddCheckError(QStringLiteral("Error: GUID generate problem!"));
    }

    // Replaces a store left by an earlier run. readAnswer reaches this same one through m_results,
    // so it must be in place before the exchange.
    UpdateStore& store = m_results.store.emplace(m_setup.storePath);
    if (!store.isOpen())
        errors.AddCheckError(QStringLiteral("Error: Registry open problem!"));

    const QString lastDate = store.readString(kLastUpdateCheck);
    int count = store.readInteger(kLastUpdateCheckCount, 0);
    store.writeString(kInstalledVersion, m_setup.VersionString);
    const QString storedUrl = store.readString(kCurrentURL);
    // Offers the address from an earlier answer until a new one replaces it, also when no request
    // is made.
    if (!storedUrl.isEmpty())
        m_results.DownloadURL = UnscrambleText(storedUrl);
    m_results.ShowUpdateValue = store.readInteger(kShowUpdate, 1);

    // The date is stored as text and compared only for equality, so a changed date format counts
    // as a new day.
    const QString today = QLocale().toString(m_setup.today(), QLocale::ShortFormat);
    // With 5 requests stored for today the next check asks nothing. On another day the old count
    // does not matter and starts again at 1.
    const bool skip = m_results.ShowUpdateValue == 0 || (lastDate == today && count >= kRequestsPerDay);
    if (!skip) {
        count = lastDate == today ? count + 1 : 1;
        // Date and count are written before the request, so an attempt that fails counts too.
        store.writeString(kLastUpdateCheck, today);
        store.writeInteger(kLastUpdateCheckCount, count);

        const QStringList fields{
            QStringLiteral("cmd=check"),
            QLatin1String("appname=") + m_setup.AppTitle,
            QLatin1String("version=") + m_setup.VersionString,
            QLatin1String("os=") + OSDescription(),
            QLatin1String("local=") + LocaleName2(),
            QLatin1String("guid=") + guid,
        };
        try {
            readAnswer(exchange(fields), count);
        } catch (const std::exception& error) {
            // Caught here rather than in Execute, so that CheckFinished is still set after a
            // failed exchange.
            errors.AddCheckError(errorTypeName(error) + QLatin1String(" Error:\r") +
                                 QString::fromLocal8Bit(error.what()));
        }
    }

    // Release order: a thread that loads true with acquire order also sees the results written
    // before this.
    m_results.CheckFinished.store(true, std::memory_order_release);
}

QString TChecker::exchange(const QStringList& fields)
{
    CheckErrorRecord& errors = m_results.errors;
    const QString address = m_setup.service.serviceAddress(kCheckPath);
    try {
        return PostFields(ServiceEndpoint::https() + address, fields, kTimeoutMs, m_setup.service.tls);
    } catch (const PostFieldsError& error) {
        errors.AddCheckError(QLatin1String("HTTPS Response:\r") + error.message());
    }
    try {
        QString answer =
            PostFields(ServiceEndpoint::http() + address, fields, kTimeoutMs, m_setup.service.tls);
        // The answer came after all: what went wrong before it no longer counts.
        errors.ClearCheckErrors();
        return answer;
    } catch (const PostFieldsError& error) {
        errors.AddCheckError(QLatin1String("HTTP Response:\r") + error.message());
    }
    // Both attempts are on record by now, so readAnswer returns before it would use this empty
    // text.
    return {};
}

void TChecker::readAnswer(const QString& answer, int count)
{
    const QStringList lines = answerLines(answer);
    if (answer.startsWith(QLatin1String("ERROR")))
        m_results.errors.AddCheckError(QStringLiteral("INVALIDSERVERRESPONSE"));
    // Anything recorded in this run, also before the exchange, means the answer is not trusted.
    if (m_results.errors.CheckErrorFlag())
        return;

    UpdateStore& store = *m_results.store;
    if (!lines.isEmpty()) {
        // A line that is not exactly this element gives empty text, which is stored too and then
        // fails isNumericVersion below.
        m_results.ServiceVersion = ExtractTag(lines.at(0), QStringLiteral("version"));
        store.writeString(kCurrentVersion, m_results.ServiceVersion);
    }
    if (lines.size() >= 2) {
        m_results.DownloadURL = ExtractTag(lines.at(1), QStringLiteral("url"));
        store.writeString(kCurrentURL, ScrambleText(m_results.DownloadURL));
    }
    // The versions are compared for being different, not for which is higher. A ShowUpdateValue
    // other than 0 and 1 lets the request go out but never raises the notice.
    m_results.NewVersionFound = m_results.ServiceVersion != m_setup.VersionString &&
                                isNumericVersion(m_results.ServiceVersion) &&
                                m_results.ShowUpdateValue == 1 && count <= kNoticesPerDay;
}
