#pragma once

#include "platform/PropertyBag.h"

#include <QStringView>
#include <QtGlobal>
#include <functional>
#include <initializer_list>
#include <limits>
#include <optional>
#include <type_traits>
#include <vector>

// The stored properties of one kind of control, one entry per key: the key, its default and
// where its value lives. The same table reads the properties from a bag and writes them, so
// every key and its default are written down once.
//
// Reading puts each value in place directly, without the side effects of its property; the
// control runs its follow-up steps (layout, redraw) itself afterwards. A missing key puts the
// default; an unreadable value, or one the entry's put refuses, leaves the value as it was.
//
// The stored kind is the value's type: bool; qint16, qint32, quint8 (whole numbers within
// their type's range, narrowed further with `within`); ColourValue; QString; QFont; QImage.
//
// A control builds its table once, inside one of its own functions (so that the entries may
// name its private members):
//
//     using Table = PropertyTable<Box>;
//     static const Table table{
//         Table::member(QStringLiteral("Caption"), &Box::m_caption, QString()),
//         // an int member that holds a 16-bit value
//         Table::member<qint16>(QStringLiteral("BorderStyle"), &Box::m_borderStyle, 0),
//         Table::value<bool>(QStringLiteral("Enabled"), true, &Box::isEnabled,
//                            [](Box &b, bool on) { b.QWidget::setEnabled(on); }),
//         Table::value<QFont>(QStringLiteral("Font"), &Box::hostFont, &Box::font,
//                             &Box::putFont),
//     };
//     table.read(bag, *this);                         // in the table's order, or
//     table.read(bag, *this, {u"Font", u"Caption"});  // in an order of its own
//     table.write(bag, *this);                        // always in the table's order
//
// A default is a value, or a function of the control (the host's font).
template<class Owner> class PropertyTable
{
public:
    class Entry
    {
    public:
        const QString &key() const { return m_key; }

        // Whole numbers outside min..max are unreadable (a style index, a texture number).
        Entry within(qint64 min, qint64 max) const
        {
            Entry narrowed = *this;
            narrowed.m_min = qMax(min, m_min);
            narrowed.m_max = qMin(max, m_max);
            return narrowed;
        }

        // True when the value was put in place (a stored value or the default).
        bool read(const PropertyBag &bag, Owner &owner) const { return m_read(*this, bag, owner); }
        void write(PropertyBag &bag, const Owner &owner) const { m_write(*this, bag, owner); }

    private:
        friend class PropertyTable;
        Entry() = default;

        QString m_key;
        qint64 m_min = std::numeric_limits<qint64>::min();
        qint64 m_max = std::numeric_limits<qint64>::max();
        std::function<bool(const Entry &, const PropertyBag &, Owner &)> m_read;
        std::function<void(const Entry &, PropertyBag &, const Owner &)> m_write;
    };

    // A value held in a data member of the control, read into it and written from it. S,
    // when given, is the stored kind of a member of a wider type (a 16-bit value in an int).
    template<class S = void, class M, class D>
    static Entry member(const QString &key, M Owner::*field, const D &def)
    {
        using Stored = std::conditional_t<std::is_void_v<S>, M, S>;
        return value<Stored>(
            key, def, [field](const Owner &owner) -> const M & { return owner.*field; },
            [field](Owner &owner, const Stored &v) { owner.*field = M(v); });
    }

    // A value behind accessors: `get(owner)` gives what is written; `put(owner, value)` puts
    // a read value in place and may return false to refuse it (the old value then stays).
    // Both may be member functions of the control.
    template<class S, class D, class Get, class Put>
    static Entry value(const QString &key, const D &def, Get get, Put put)
    {
        static_assert(isStoredKind<S>(), "not a kind of value a property bag stores");
        Entry e;
        e.m_key = key;
        if constexpr (isWholeNumber<S>()) {
            e.m_min = std::numeric_limits<S>::min();
            e.m_max = std::numeric_limits<S>::max();
        }
        std::function<S(const Owner &)> defaultOf;
        if constexpr (std::is_invocable_r_v<S, const D &, const Owner &>)
            defaultOf = [def](const Owner &owner) {
                return S(std::invoke(def, owner));
            };
        else
            defaultOf = [fixed = S(def)](const Owner &) {
                return fixed;
            };

        e.m_read = [defaultOf, put](const Entry &self, const PropertyBag &bag, Owner &owner) {
            const std::optional<S> v = readStored<S>(bag, self, defaultOf(owner));
            if (!v)
                return false;
            if constexpr (std::is_same_v<std::invoke_result_t<Put, Owner &, const S &>, bool>) {
                return bool(std::invoke(put, owner, *v));
            } else {
                std::invoke(put, owner, *v);
                return true;
            }
        };
        e.m_write = [defaultOf, get](const Entry &self, PropertyBag &bag, const Owner &owner) {
            writeStored<S>(bag, self.m_key, std::invoke(get, owner), defaultOf(owner));
        };
        return e;
    }

    PropertyTable(std::initializer_list<Entry> entries) : m_entries(entries) {}

    // Reads every key in the table's order. Returns the keys whose values stayed as they were.
    QStringList read(const PropertyBag &bag, Owner &owner) const
    {
        QStringList kept;
        for (const Entry &e : m_entries) {
            if (!e.read(bag, owner))
                kept.append(e.key());
        }
        return kept;
    }

    // Reads the given keys in the given order, for a control that reads in another order than
    // it writes. A key that is not in the table is a mistake of the caller: it is reported,
    // skipped and returned with the kept ones.
    QStringList read(const PropertyBag &bag, Owner &owner,
                     std::initializer_list<QStringView> order) const
    {
        QStringList kept;
        for (const QStringView key : order) {
            const Entry *e = find(key);
            if (!e)
                qWarning("PropertyTable: no stored property \"%s\"", qPrintable(key.toString()));
            if (!e || !e->read(bag, owner))
                kept.append(key.toString());
        }
        return kept;
    }

    // Writes every key in the table's order; a value equal to its default is not written.
    void write(PropertyBag &bag, const Owner &owner) const
    {
        for (const Entry &e : m_entries)
            e.write(bag, owner);
    }

    const Entry *find(QStringView key) const
    {
        for (const Entry &e : m_entries) {
            if (e.key() == key)
                return &e;
        }
        return nullptr;
    }

    QStringList keys() const
    {
        QStringList all;
        for (const Entry &e : m_entries)
            all.append(e.key());
        return all;
    }

private:
    // ColourValue is quint32, so a 32-bit unsigned value is always a colour.
    template<class S> static constexpr bool isWholeNumber()
    {
        return std::is_integral_v<S> && !std::is_same_v<S, bool> &&
               !std::is_same_v<S, ColourValue> && (std::is_signed_v<S> || sizeof(S) < 8);
    }

    template<class S> static constexpr bool isStoredKind()
    {
        return isWholeNumber<S>() || std::is_same_v<S, bool> || std::is_same_v<S, ColourValue> ||
               std::is_same_v<S, QString> || std::is_same_v<S, QFont> || std::is_same_v<S, QImage>;
    }

    template<class S>
    static std::optional<S> readStored(const PropertyBag &bag, const Entry &e, const S &def)
    {
        if constexpr (std::is_same_v<S, bool>) {
            return bag.readBool(e.m_key, def);
        } else if constexpr (std::is_same_v<S, ColourValue>) {
            return bag.readColour(e.m_key, def);
        } else if constexpr (isWholeNumber<S>()) {
            const std::optional<qint64> n = bag.readInteger(e.m_key, def, e.m_min, e.m_max);
            return n ? std::optional<S>(S(*n)) : std::nullopt;
        } else if constexpr (std::is_same_v<S, QString>) {
            return bag.readText(e.m_key, def);
        } else if constexpr (std::is_same_v<S, QFont>) {
            return bag.readFont(e.m_key, def);
        } else {
            return bag.readImage(e.m_key, def);
        }
    }

    // Whole numbers are written from the value as it is, so that a wider member keeps its
    // full value in the store.
    template<class S, class V>
    static void writeStored(PropertyBag &bag, const QString &key, const V &value, const S &def)
    {
        if constexpr (std::is_same_v<S, bool>)
            bag.writeBool(key, bool(value), def);
        else if constexpr (std::is_same_v<S, ColourValue>)
            bag.writeColour(key, ColourValue(value), def);
        else if constexpr (isWholeNumber<S>())
            bag.writeInteger(key, qint64(value), qint64(def));
        else if constexpr (std::is_same_v<S, QString>)
            bag.writeText(key, value, def);
        else if constexpr (std::is_same_v<S, QFont>)
            bag.writeFont(key, value, def);
        else
            bag.writeImage(key, value, def);
    }

    std::vector<Entry> m_entries;
};
