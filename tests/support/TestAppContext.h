#pragma once

// For tests that link the application library: the program's context over a program folder of the test's own.

#include "AppContext.h"

#include <memory>

namespace TestAppContext {

// TARNWICK's product at version 1.3, its data folder in `programFolder`, a web site nobody visits and a web
// service address nothing answers at.
inline std::unique_ptr<AppContext> make(const QString& programFolder, Prompts& prompts, Shell& shell,
                                        const QString& productName = QStringLiteral("Chainwave Studio"))
{
    return std::make_unique<AppContext>(
        AppIdentity{QStringLiteral("TARNWICK"), productName, QStringLiteral("1.3")},
        programFolder + QLatin1String("/chainwave-studio"), programFolder, prompts, shell,
        BuildSettings{QStringLiteral("https://site.example/"), QStringLiteral("https://127.0.0.1:9/"),
                      QStringLiteral("1.3")});
}

} // namespace TestAppContext
