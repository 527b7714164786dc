#include "TAppForm.h"

#include "AppContext.h"
#include "Pictures.h"
#include "Prompts.h"
#include "SettingsKeys.h"
#include "Shell.h"
#include "SourceListModel.h"
#include "TFeedbackForm.h"
#include "TNewVer.h"
#include "UpdateCheck.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>

TAppForm::TAppForm(AppContext& context, QWidget* parent)
    : QMainWindow(parent)
    , m_context(context)
{
    m_ui.setupUi(this);
    m_sourceList = new SourceListModel(Pictures::icon(QStringLiteral("file-sound")), this);
    m_ui.ListView1->setModel(m_sourceList);
    m_ui.ListView1->header()->setSectionResizeMode(SourceListModel::FileColumn, QHeaderView::Stretch);
    m_ui.ListView1->header()->setSectionResizeMode(SourceListModel::SizeColumn, QHeaderView::Interactive);
    m_ui.ListView1->header()->resizeSection(SourceListModel::SizeColumn, 100);
    m_updateCheck = new UpdateCheck(
        {context.identity.AppTitle(), context.identity.VersionString, service(),
         UpdateStore::defaultPath(context.identity.CompanyName, context.identity.ProductName)},
        this);
    TimerChecker = new QTimer(this);
    TimerChecker->setObjectName(QStringLiteral("TimerChecker"));
    TimerChecker->setInterval(1000);
    connectCommands();
    FormCreate();
    TimerChecker->start();
    if (const QScreen* s = screen())
        setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(), s->availableGeometry()));
}

TAppForm::~TAppForm() = default;

void TAppForm::connectCommands()
{
    // Toolbar buttons carry no logic of their own: each runs its menu entry.
    connect(m_ui.ToolButton3, &QAction::triggered, m_ui.AddFile1, &QAction::trigger);
    connect(m_ui.ToolButton1, &QAction::triggered, m_ui.AddFolder1, &QAction::trigger);
    connect(m_ui.ToolButton7, &QAction::triggered, m_ui.SendFeedback1, &QAction::trigger);
    connect(m_ui.ToolButton2, &QAction::triggered, m_ui.About1, &QAction::trigger);
    connect(m_ui.ToolButton4, &QAction::triggered, m_ui.Help2, &QAction::trigger);

    connect(m_ui.Help2, &QAction::triggered, this, &TAppForm::Help2Click);
    connect(m_ui.Exit1, &QAction::triggered, this, &TAppForm::Exit1Click);
    connect(m_ui.ResettoDefaults1, &QAction::triggered, this, &TAppForm::ResettoDefaults1Click);
    connect(m_ui.UpdateNotifications1, &QAction::triggered, this, &TAppForm::UpdateNotifications1Click);
    connect(m_ui.SendFeedback1, &QAction::triggered, this, &TAppForm::SendFeedback1Click);
    connect(TimerChecker, &QTimer::timeout, this, &TAppForm::TimerCheckerTimer);

    // Only a change the user makes is stored; restoring the format at start-up selects it silently.
    connect(m_ui.ComboBox1, &QComboBox::activated, this, &TAppForm::ComboBox1Change);
    // Every change of the switch is stored, also the one start-up makes when it restores "ON".
    connect(m_ui.CheckBox1, &QCheckBox::toggled, this, &TAppForm::CheckBox1Click);
}

void TAppForm::FormCreate()
{
    setWindowTitle(m_context.identity.AppTitle());

    const SettingsStore& settings = m_context.settings;
    if (settings.readString(SettingsKeys::section(), SettingsKeys::reencode()) == SettingsKeys::on())
        m_ui.CheckBox1->setChecked(true);

    const QString format = settings.readString(SettingsKeys::section(), SettingsKeys::outputFormat());
    if (!format.isEmpty()) {
        const int index = m_ui.ComboBox1->findText(format, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (index >= 0)
            m_ui.ComboBox1->setCurrentIndex(index);
    }
}

void TAppForm::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    if (m_context.settingsOutcome == SettingsStore::OpenOutcome::MemoryOnly)
        QTimer::singleShot(0, this, &TAppForm::warnAboutUnsavedSettings);
}

void TAppForm::warnAboutUnsavedSettings()
{
    m_context.prompts.message(
        this, Prompts::Icon::Warning, tr("WARNING"),
        tr("The settings file %1 can neither be read nor replaced, so settings cannot be saved in this "
           "session. The program uses its defaults.")
            .arg(m_context.settings.fileName()));
}

void TAppForm::setStatusText(const QString& text)
{
    m_ui.StatusPanel->setText(text);
}

QString TAppForm::statusText() const
{
    return m_ui.StatusPanel->text();
}

void TAppForm::storeSetting(const QString& key, const QString& value)
{
    SettingsStore& settings = m_context.settings;
    settings.writeString(SettingsKeys::section(), key, value);
    if (!settings.isPersistent())
        return; // already said once at start-up
    QString error;
    if (!settings.flush(&error)) {
        m_context.prompts.message(this, Prompts::Icon::Warning, tr("WARNING"),
                                  tr("The setting could not be saved to %1:\n%2")
                                      .arg(settings.fileName(), error));
    }
}

void TAppForm::ComboBox1Change()
{
    storeSetting(SettingsKeys::outputFormat(), m_ui.ComboBox1->currentText());
}

void TAppForm::CheckBox1Click()
{
    storeSetting(SettingsKeys::reencode(),
                 m_ui.CheckBox1->isChecked() ? SettingsKeys::on() : SettingsKeys::off());
}

void TAppForm::Help2Click()
{
    m_context.shell.openUrl(QUrl(HelpAddress(m_context.build.siteUrl, m_context.identity.ProductName)));
}

void TAppForm::Exit1Click()
{
    close();
}

void TAppForm::ResettoDefaults1Click()
{
    const int answer = m_context.prompts.customMessageDialog(
        this, tr("Restart Application?"), Prompts::Icon::Question, Prompts::Yes | Prompts::No,
        tr("Confirmation"), {tr("Yes"), tr("No")});
    if (answer != Prompts::IdYes)
        return;
    const QString fileName = m_context.settings.fileName();
    if (QFile::exists(fileName) && !QFile::remove(fileName)) {
        m_context.prompts.message(this, Prompts::Icon::Warning, tr("WARNING"),
                                  tr("The settings file %1 could not be deleted.").arg(fileName));
        return;
    }
    m_context.shell.startDetached(m_context.executablePath, {});
    close();
}

ServiceEndpoint TAppForm::service() const
{
    return {m_context.build.serviceHost, QSslConfiguration::defaultConfiguration()};
}

void TAppForm::TimerCheckerTimer()
{
    if (!m_updateCheck->tick())
        return;
    TimerChecker->stop();
    const UpdateCheckResults& results = m_updateCheck->results();
    m_ui.UpdateNotifications1->setEnabled(true);
    if (results.ShowUpdateValue == 0)
        m_ui.UpdateNotifications1->setChecked(false);
    if (results.NewVersionFound) {
        m_newVer =
            std::make_unique<TNewVer>(TNewVer::Content{m_context.identity.ProductName, results.ServiceVersion,
                                                       results.DownloadURL, service().HomePageAddress()},
                                      m_context.shell, this);
    }
}

void TAppForm::UpdateNotifications1Click()
{
    // The item has already toggled its check mark; the choice counts from the next start.
    m_updateCheck->storeShowUpdate(m_ui.UpdateNotifications1->isChecked());
}

void TAppForm::SendFeedback1Click()
{
    auto* form = new TFeedbackForm({m_context.identity.AppTitle(), m_context.identity.VersionString,
                                    m_context.identity.ProductName, service()},
                                   m_context.prompts, m_context.shell, this);
    form->exec(); // deletes itself when closed
}
