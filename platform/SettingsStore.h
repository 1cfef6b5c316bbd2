#pragma once

#include "platform/Product.h"

#include <QString>
#include <memory>

class QSettings;

// The per-user settings store: application "Vortaq Host", values kept as text under a
// section and a key. It lives in the user's configuration folder as "Vortaq Host.ini"
// (on Linux ~/.config/Vortaq Host.ini); a test hands in a file of its own.
class SettingsStore
{
public:
    static inline const QString Application = Product::Name;
    static inline const QString ConfigSection = QStringLiteral("Config");

    // The user's own store.
    SettingsStore();
    // A store kept in `iniFile`, for tests and tools.
    explicit SettingsStore(const QString &iniFile);
    ~SettingsStore();
    SettingsStore(const SettingsStore &) = delete;
    SettingsStore &operator=(const SettingsStore &) = delete;

    // The stored text, or `defaultValue` when the key is absent.
    QString read(const QString &section, const QString &key, const QString &defaultValue) const;
    // The leading number of the stored text (text without one reads as 0), or of
    // `defaultValue` when the key is absent.
    double readNumber(const QString &section, const QString &key,
                      const QString &defaultValue) const;
    void save(const QString &section, const QString &key, const QString &text);
    bool contains(const QString &section, const QString &key) const;

    // Writes what is pending to disk; false when the file could not be written.
    bool sync();
    QString fileName() const;

private:
    std::unique_ptr<QSettings> m_settings;
};
