/*
 * Converts matting parameters between JSON, a struct and filter settings, with one table of ranges
 * driving all three. Import is strict: parseMattingFile refuses anything unknown, missing or out
 * of range and returns at the first problem. Values from filter settings are repaired instead, by
 * clamping, so that they can be written out and imported again.
 */
#include "workspace/matting_file.h"

#include "workspace/file_io.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <QStringList>

#include <algorithm>
#include <cmath>

// Each row ties a key to its struct member, so parsing, clamping and writing loop over the same
// rows. low ends at 0.999 to leave room for a high 0.001 above it. A new row also changes the
// count of 7 that parseMattingFile expects.
const MattingDetailRange kMattingDetailRanges[6] = {
	{"similarity", 0.0, 1.0, &MattingDetails::similarity},
	{"softness", 0.001, 0.5, &MattingDetails::softness},
	{"low", 0.0, 0.999, &MattingDetails::low},
	{"high", 0.001, 1.0, &MattingDetails::high},
	{"edge_adjust", -1.0, 1.0, &MattingDetails::edge_adjust},
	{"despill", 0.0, 2.0, &MattingDetails::despill},
};

namespace {

const char *const kSchema = "orv08-matting-details";
const char *const kDesaturate = "desaturate";

MattingFileCheck refuse(const QString &message)
{
	MattingFileCheck check;
	check.message = message;
	return check;
}

bool isParameter(const QString &key)
{
	if (key == QLatin1String(kDesaturate))
		return true;
	for (const MattingDetailRange &range : kMattingDetailRanges)
		if (key == QLatin1String(range.key))
			return true;
	return false;
}

} // namespace

bool readMattingFile(const QString &path, QByteArray *bytes)
{
	return readRegularFile(path, kMattingFileLimit, bytes);
}

MattingFileCheck parseMattingFile(const QByteArray &bytes)
{
	// readMattingFile delivers up to one byte more than the limit, so 65537 bytes are refused here
	// while 65536 pass.
	if (bytes.size() > kMattingFileLimit)
		return refuse(QStringLiteral("无法读取参数文件。"));

	QJsonParseError error{};
	const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
	if (error.error != QJsonParseError::NoError || !document.isObject())
		return refuse(QStringLiteral("参数文件格式无效。"));
	const QJsonObject top = document.object();

	const QStringList topKeys = top.keys();
	for (const QString &key : topKeys)
		if (key != QLatin1String("schema") && key != QLatin1String("version") &&
		    key != QLatin1String("parameters"))
			return refuse(QStringLiteral("参数文件包含不支持的字段：%1").arg(key));

	// A missing member reads as undefined and fails the type tests below, so it needs no check of
	// its own.
	const QJsonValue schema = top.value(QLatin1String("schema"));
	const QJsonValue version = top.value(QLatin1String("version"));
	const QJsonValue parameters = top.value(QLatin1String("parameters"));
	const double v = version.toDouble();
	const bool versionOk = version.isDouble() && std::isfinite(v) && std::floor(v) == v && v == 1.0;
	if (!schema.isString() || schema.toString() != QLatin1String(kSchema) || !versionOk || !parameters.isObject())
		return refuse(QStringLiteral("参数文件 schema 或 version 不受支持。"));

	const QJsonObject params = parameters.toObject();
	// An object holds each key once, so seven members that are all known names mean that none is
	// missing.
	if (params.size() != 7)
		return refuse(QStringLiteral("参数文件必须完整包含 7 个抠像细节参数。"));
	const QStringList paramKeys = params.keys();
	for (const QString &key : paramKeys)
		if (!isParameter(key))
			return refuse(QStringLiteral("参数文件包含不支持的字段：%1").arg(key));

	MattingFileCheck check;
	for (const MattingDetailRange &range : kMattingDetailRanges) {
		const QJsonValue value = params.value(QLatin1String(range.key));
		const double number = value.toDouble();
		// Both bounds are allowed: a despill of 2.0 passes, 2.1 is refused rather than clamped.
		if (!value.isDouble() || !std::isfinite(number) || number < range.min || number > range.max)
			return refuse(QStringLiteral("参数值无效：%1").arg(QLatin1String(range.key)));
		check.values.*range.field = number;
	}
	const QJsonValue desaturate = params.value(QLatin1String(kDesaturate));
	if (!desaturate.isBool())
		return refuse(QStringLiteral("参数类型无效：desaturate"));
	check.values.desaturate = desaturate.toBool();

	// Equal limits are refused too, such as 0.5 and 0.5.
	if (!(check.values.low < check.values.high))
		return refuse(QStringLiteral("透明下限必须小于保留下限。"));
	check.ok = true;
	return check;
}

MattingDetails renderedMattingDetails(obs_data_t *settings)
{
	MattingDetails values;
	for (const MattingDetailRange &range : kMattingDetailRanges) {
		const double v = obs_data_get_double(settings, range.key);
		// An infinite value ends at the nearer bound.
		values.*range.field = std::isnan(v) ? range.min : std::min(range.max, std::max(range.min, v));
	}
	// Crossed or equal limits keep low and move high: 0.6 and 0.4 become 0.6 and 0.601, which
	// parseMattingFile accepts.
	if (values.low >= values.high)
		values.high = std::min(1.0, values.low + 0.001);
	values.desaturate = obs_data_get_bool(settings, kDesaturate);
	return values;
}

QByteArray mattingFileDocument(const MattingDetails &values)
{
	QJsonObject parameters;
	// Values must be finite: JSON has no NaN or infinity, QJsonDocument writes null for them, and
	// the import refuses that.
	for (const MattingDetailRange &range : kMattingDetailRanges)
		parameters.insert(QLatin1String(range.key), values.*range.field);
	parameters.insert(QLatin1String(kDesaturate), values.desaturate);
	QJsonObject top;
	top.insert(QLatin1String("schema"), QLatin1String(kSchema));
	top.insert(QLatin1String("version"), 1);
	top.insert(QLatin1String("parameters"), parameters);
	return QJsonDocument(top).toJson(QJsonDocument::Indented);
}

bool writeMattingFile(const QString &path, const QByteArray &bytes, QString *error)
{
	return writeFileAtomically(path, bytes, error);
}
