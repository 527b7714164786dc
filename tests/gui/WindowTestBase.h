#pragma once

#include "AppContext.h"
#include "MainWindow.h"
#include "RecordingShell.h"
#include "ScriptedPrompts.h"
#include "TestAppContext.h"

#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

// What the main window's tests share: a program folder (with the data folder in it) and a folder of files of
// the test's own, prompts that record what was shown, a shell that records calls, and the window itself.
class WindowTestBase
{
protected:
    QTemporaryDir m_program;
    QTemporaryDir m_files;
    ScriptedPrompts m_prompts;
    RecordingShell m_shell;
    std::unique_ptr<AppContext> m_context;
    std::unique_ptr<MainWindow> m_form;

    QString file(const QString& name) const { return m_files.filePath(name); }

    // Forgets what earlier tests saw and answered.
    void clearRecords()
    {
        m_prompts.shown.clear();
        m_prompts.questionAnswers.clear();
        m_shell.calls.clear();
    }

    // A fresh context over the program folder.
    std::unique_ptr<AppContext> makeContext(const QString& productName = QStringLiteral("Chainwave Studio"))
    {
        return TestAppContext::make(m_program.path(), m_prompts, m_shell, productName);
    }

    // Opens a fresh window over a fresh context, with `arguments` as the program's command line.
    MainWindow& openWindow(const QStringList& arguments = {})
    {
        m_context = makeContext();
        m_form = std::make_unique<MainWindow>(*m_context, CommandLine::parse(arguments));
        return *m_form;
    }

    // Closes the window; no busy cursor may outlive it.
    void closeWindow()
    {
        m_form.reset();
        m_context.reset();
        QVERIFY(!QGuiApplication::overrideCursor());
    }
};
