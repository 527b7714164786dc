#pragma once

#include <QCoreApplication>
#include <QString>

// Gives a namespace of free functions the tr() that Q_DECLARE_TR_FUNCTIONS gives a class: texts are
// translated in the context `context`, the namespace's name.
#define CHAINWAVE_DECLARE_TR_FUNCTIONS(context)                                                              \
    [[maybe_unused]] inline QString tr(const char* sourceText, const char* disambiguation = nullptr,         \
                                       int n = -1)                                                           \
    {                                                                                                        \
        return QCoreApplication::translate(#context, sourceText, disambiguation, n);                         \
    }
