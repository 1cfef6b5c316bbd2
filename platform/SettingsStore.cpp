/*
 * Keeps text settings in an INI file through one QSettings object that either constructor creates.
 * Reading, saving and presence checks build the same section/key path, so a value saved under a
 * pair is found again under that pair. Numbers have no storage form of their own: they are read as
 * text and then parsed.
 */
#include "platform/SettingsStore.h"

#include "platform/TextNumber.h"

#include <QSettings>

SettingsStore::SettingsStore()
    : m_settings(
          std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, Application))
{}

SettingsStore::SettingsStore(const QString &iniFile)
    : m_settings(std::make_unique<QSettings>(iniFile, QSettings::IniFormat))
{}

// Defined here because the header only forward-declares QSettings, and unique_ptr needs the
// complete type to delete it.
SettingsStore::~SettingsStore() = default;

namespace {

QString pathOf(const QString &section, const QString &key)
{
    return section + QLatin1Char('/') + key;
}

} // namespace

QString SettingsStore::read(const QString &section, const QString &key,
                            const QString &defaultValue) const
{
    const QVariant value = m_settings->value(pathOf(section, key));
    return value.isValid() ? value.toString() : defaultValue;
}

double SettingsStore::readNumber(const QString &section, const QString &key,
                                 const QString &defaultValue) const
{
    return TextNumber::leadingNumber(read(section, key, defaultValue));
}

void SettingsStore::save(const QString &section, const QString &key, const QString &text)
{
    // Changes the settings in memory; QSettings writes the file later, or at once in sync().
    m_settings->setValue(pathOf(section, key), text);
}

bool SettingsStore::contains(const QString &section, const QString &key) const
{
    return m_settings->contains(pathOf(section, key));
}

bool SettingsStore::sync()
{
    m_settings->sync();
    return m_settings->status() == QSettings::NoError;
}

QString SettingsStore::fileName() const
{
    return m_settings->fileName();
}
