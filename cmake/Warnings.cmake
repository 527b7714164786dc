# One interface target carries the warning flags and safety defines that every target of the project uses.
add_library(chainwave_warnings INTERFACE)
target_compile_options(chainwave_warnings INTERFACE
    -Wall -Wextra -Wpedantic -Wold-style-cast -Wnon-virtual-dtor -Wshadow -Wcast-qual)
if(CHAINWAVE_WERROR)
    target_compile_options(chainwave_warnings INTERFACE -Werror)
endif()
target_compile_definitions(chainwave_warnings INTERFACE
    QT_NO_CAST_FROM_ASCII
    QT_NO_CAST_TO_ASCII
    QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
    QT_NO_URL_CAST_FROM_STRING
    QT_USE_QSTRINGBUILDER
    QT_NO_FOREACH)
