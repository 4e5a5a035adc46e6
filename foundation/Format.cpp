#include "Format.h"

#include "Text.h"

QString formatGB(double value, const QLocale& locale) {
    const int decimals = value >= 100.0 ? 0 : 1;
    return locale.toString(value, 'f', decimals) + QStringLiteral(" GB");
}

QString formatGB(double value) {
    return formatGB(value, appLocale());
}

const QLocale& appLocale() {
    static const QLocale locale = [] {
        QLocale chosen(preferredLocalization(QLocale::system().uiLanguages(), availableLocalizations()));
        chosen.setNumberOptions(QLocale::OmitGroupSeparator);
        return chosen;
    }();
    return locale;
}
