/*
 * Typed access to the JSON of a report definition, for the code that turns it into a definition.
 * The getters share one pattern: an absent key gives the fallback or, if required, an error, and a
 * value of the wrong type or range is refused. Errors go through the member fail(), which adds the
 * definition's name and throws, so a getter that returns has a usable value.
 */
#pragma once

#include "Fail.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QSet>
#include <QString>

namespace reportengine
{

// Reads the values of one definition file, and refuses a wrong one with a message that names
// the file and the key.
class DefinitionReader
{
  public:
    explicit DefinitionReader(const QString& name) : m_name(name) {}

    // Hides the namespace's function of the same name, hence the qualified call inside. Since it
    // never returns, the checks below need no else branch.
    [[noreturn]] void fail(const QString& what) const
    {
        reportengine::fail(QStringLiteral("The report definition \"%1\" is not valid: %2.").arg(m_name, what));
    }

    // Catches a misspelt key, which would otherwise be passed over while its fallback was used in
    // silence.
    void onlyKeys(const QJsonObject& object, const QString& where, const QSet<QString>& known) const
    {
        for (auto it = object.begin(); it != object.end(); ++it)
            if (!known.contains(it.key()))
                fail(QStringLiteral("%1 has the unknown key \"%2\"").arg(where, it.key()));
    }

    QString text(const QJsonObject& object, const QString& key, const QString& where, bool required,
                 const QString& fallback = {}) const
    {
        const QJsonValue value = object.value(key);
        if (value.isUndefined()) {
            if (required)
                fail(QStringLiteral("%1 lacks \"%2\"").arg(where, key));
            return fallback;
        }
        // An optional text may be given as empty; a required one may not. A JSON null is not
        // undefined, so it is refused here and does not count as absent.
        if (!value.isString() || (required && value.toString().isEmpty()))
            fail(QStringLiteral("\"%1\" of %2 must be a non-empty text").arg(key, where));
        return value.toString();
    }

    bool flag(const QJsonObject& object, const QString& key, const QString& where, bool fallback) const
    {
        const QJsonValue value = object.value(key);
        if (value.isUndefined())
            return fallback;
        if (!value.isBool())
            fail(QStringLiteral("\"%1\" of %2 must be true or false").arg(key, where));
        return value.toBool();
    }

    // A number from low to high, in the unit named for the message.
    double number(const QJsonObject& object, const QString& key, const QString& where, double fallback, double low,
                  double high, const QString& unit) const
    {
        const QJsonValue value = object.value(key);
        if (value.isUndefined())
            return fallback;
        // Both bounds are themselves allowed.
        if (!value.isDouble() || value.toDouble() < low || value.toDouble() > high)
            fail(QStringLiteral("\"%1\" of %2 must be a number of %3 from %4 to %5")
                     .arg(key, where, unit, QString::number(low), QString::number(high)));
        return value.toDouble();
    }

    int whole(const QJsonObject& object, const QString& key, const QString& where, int fallback, int low,
              int high) const
    {
        const QJsonValue value = object.value(key);
        if (value.isUndefined())
            return fallback;
        // JSON does not tell whole numbers from others, so the value is compared with its
        // truncated self: 3.0 passes as 3, while 2.5 becomes 2 and is refused.
        const double number = value.toDouble(-1);
        if (!value.isDouble() || number != double(int(number)) || number < low || number > high)
            fail(
                QStringLiteral("\"%1\" of %2 must be a whole number from %3 to %4").arg(key, where).arg(low).arg(high));
        return int(number);
    }

    QJsonObject object(const QJsonObject& parent, const QString& key, bool required) const
    {
        const QJsonValue value = parent.value(key);
        // An absent optional object comes back empty, so lookups in it find no keys and give their
        // own fallbacks. An absent required one falls through to the type check and fails there.
        if (value.isUndefined() && !required)
            return {};
        if (!value.isObject())
            fail(QStringLiteral("\"%1\" must be an object").arg(key));
        return value.toObject();
    }

  private:
    QString m_name;
};

struct LabelSheet;
// The "labels" object of a label sheet; refuses a sheet whose labels do not fit its paper.
LabelSheet readLabelSheet(const DefinitionReader& reader, const QJsonObject& labels);

} // namespace reportengine
