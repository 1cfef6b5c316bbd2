/*
 * Turns add-links messages and their answers into compact JSON and back. Both decoders first go
 * through JsonObjectError, which separates broken JSON from valid JSON that is no object, and then
 * check the type of the fields they depend on. Individual links are left to LinkOffers, so a
 * single malformed link fails the whole message.
 */
#include "handover/HandoverMessage.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace HandoverMessage {

namespace {

const QString KindField = QStringLiteral("kind");
const QString LinksField = QStringLiteral("links");
const QString ShowField = QStringLiteral("show");
const QString OkField = QStringLiteral("ok");
const QString ErrorField = QStringLiteral("error");

QByteArray compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace

QString JsonObjectError(const QByteArray &json, QJsonObject &object)
{
    QJsonParseError parse;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parse);
    if (parse.error != QJsonParseError::NoError)
        return QStringLiteral("Not JSON: ") + parse.errorString() +
               QStringLiteral(" at byte %1").arg(parse.offset);
    if (!document.isObject())
        return QStringLiteral("Not a JSON object");
    object = document.object();
    return QString();
}

QByteArray Encode(const AddLinks &message)
{
    QJsonArray links;
    for (const LinkOffer &link : message.links)
        links.append(LinkOffers::ToJson(link));
    QJsonObject object{{KindField, Kind}, {LinksField, links}};
    // Written only when set: Decode reads a missing "show" as false, so both forms mean the same.
    if (message.show)
        object.insert(ShowField, true);
    return compact(object);
}

bool Decode(const QByteArray &json, AddLinks &message, QString *error)
{
    QJsonObject object;
    if (const QString problem = JsonObjectError(json, object); !problem.isEmpty()) {
        *error = problem;
        return false;
    }
    // A missing "kind" yields an undefined value, which also differs from Kind and is refused
    // here.
    if (object.value(KindField) != Kind) {
        *error = QStringLiteral("Not an \"add-links\" message");
        return false;
    }
    const QJsonValue links = object.value(LinksField);
    if (!links.isArray()) {
        *error = QStringLiteral("\"links\" is no list");
        return false;
    }
    const QJsonValue show = object.value(ShowField);
    // Checked before toBool below, which would quietly turn a text such as "yes" into the default
    // false.
    if (!show.isUndefined() && !show.isBool()) {
        *error = QStringLiteral("\"show\" is neither true nor false");
        return false;
    }
    // Collected in a local, so a bad link halfway through the list leaves the caller's message
    // unchanged.
    AddLinks read;
    read.show = show.toBool(false);
    for (const QJsonValue &link : links.toArray()) {
        LinkOffer offer;
        // FromJson has already put its reason in `error`.
        if (!LinkOffers::FromJson(link, offer, error))
            return false;
        read.links.append(offer);
    }
    message = read;
    return true;
}

QByteArray EncodeAnswer(const Answer &answer)
{
    QJsonObject object{{OkField, answer.ok}};
    if (!answer.ok)
        object.insert(ErrorField, answer.error);
    return compact(object);
}

Answer DecodeAnswer(const QByteArray &json)
{
    QJsonObject object;
    if (const QString problem = JsonObjectError(json, object); !problem.isEmpty())
        return {false, QStringLiteral("The window answered with no answer: ") + problem};
    const QJsonValue ok = object.value(OkField);
    if (!ok.isBool())
        return {false, QStringLiteral("The window answered without \"ok\"")};
    if (ok.toBool())
        return {true, QString()};
    // A missing or non-text "error" becomes an empty string here, so a refusal still reaches the
    // caller with some reason: {"ok": false} gives the general text below.
    const QString error = object.value(ErrorField).toString();
    return {false, error.isEmpty() ? QStringLiteral("The window refused the links") : error};
}

} // namespace HandoverMessage
