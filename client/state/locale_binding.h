#pragma once

namespace zephrin {

class I18n;
class SettingsStore;

// Keeps I18n's locale preference in step with the settings store: the stored preference applies
// at once, a change in the store redraws every screen, and a choice made through I18n is stored.
void bindLocalePreference(SettingsStore& settings, I18n& i18n);

} // namespace zephrin
