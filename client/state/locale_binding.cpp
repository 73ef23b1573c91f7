#include "state/locale_binding.h"

#include "i18n/i18n.h"
#include "state/settings_store.h"

#include <QObject>

namespace zephrin {

void bindLocalePreference(SettingsStore& settings, I18n& i18n) {
    i18n.setLocalePreference(settings.localePreference());
    // Neither side signals a value it already holds, so the two connections cannot loop.
    QObject::connect(&settings, &SettingsStore::localePreferenceChanged, &i18n,
                     [&settings, &i18n] { i18n.setLocalePreference(settings.localePreference()); });
    QObject::connect(&i18n, &I18n::localePreferenceChanged, &settings,
                     [&settings, &i18n] { settings.setLocalePreference(i18n.localePreference()); });
}

} // namespace zephrin
