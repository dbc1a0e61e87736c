/*
 * Translates the mask JSON into canvas records and edited records back into JSON, and carries the
 * whole document to and from the host's settings objects. Reading goes from text or settings
 * through parseMaskDocument to readMaskShapes, which skips entries that cannot be shown. Writing
 * goes through writeMaskShape into a single shape object, then maskDocumentToData for the host. A
 * record's id is its index in the stored array, and that index is the link between the two sides.
 * Geometry is read through the same helpers for display and for comparison, so an unedited shape
 * can keep its stored form.
 */
#include "editors/mask_document.h"

#include "core/host/data_json.h"
#include "core/regions/grade_mask_raster.h"

#include <QJsonDocument>
#include <QJsonValue>
#include <QVariant>

#include <algorithm>
#include <cmath>

namespace {

const QString kEnabled = QStringLiteral("enabled");
const QString kInvert = QStringLiteral("invert");
const QString kShapes = QStringLiteral("shapes");
const QString kType = QStringLiteral("type");
const QString kName = QStringLiteral("name");
const QString kPoints = QStringLiteral("points");
const QString kNodes = QStringLiteral("nodes");
const QString kX = QStringLiteral("x");
const QString kY = QStringLiteral("y");
const char *const kNodeMembers[] = {"x", "y", "in_x", "in_y", "out_x", "out_y"};

// "type" as a whole number clamped to 0..2; 0 for anything else.
int shapeKind(const QJsonValue &type)
{
	// 1 stays 1, 7 becomes 2, and -1, 1.5 or "2" as text become 0.
	const double v = type.toDouble(0.0);
	if (!type.isDouble() || v != std::floor(v))
		return 0;
	return int(std::clamp(v, 0.0, 2.0));
}

QJsonObject point(const QJsonValue &x, const QJsonValue &y)
{
	return QJsonObject{{kX, x}, {kY, y}};
}

// Declared ahead because it and setMember call each other for nested objects.
obs_data_t *dataFromObject(const QJsonObject &object);

// Whole numbers stay integers in the host's settings; the rest are doubles.
void setNumber(obs_data_t *data, const char *key, const QJsonValue &value)
{
	const QVariant number = value.toVariant();
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
	if (number.typeId() == QMetaType::LongLong) {
		obs_data_set_int(data, key, number.toLongLong());
		return;
	}
#endif
	const double v = number.toDouble();
	// Branch for Qt 5, where JSON numbers arrive as doubles. Up to 2^53 a double holds every whole
	// number exactly, so the cast loses nothing.
	if (QT_VERSION < QT_VERSION_CHECK(6, 0, 0) && v == std::floor(v) && std::fabs(v) <= 9007199254740992.0)
		obs_data_set_int(data, key, static_cast<long long>(v));
	else
		obs_data_set_double(data, key, v);
}

// One member into the host's settings object. What those cannot hold (null,
// array entries that are no objects) is left out, as their JSON reader does.
void setMember(obs_data_t *data, const char *key, const QJsonValue &value)
{
	switch (value.type()) {
	case QJsonValue::Bool:
		obs_data_set_bool(data, key, value.toBool());
		break;
	case QJsonValue::Double:
		setNumber(data, key, value);
		break;
	case QJsonValue::String:
		obs_data_set_string(data, key, value.toString().toUtf8().constData());
		break;
	case QJsonValue::Object: {
		obs_data_t *child = dataFromObject(value.toObject());
		// The settings object takes its own reference, so the one from creation is released here;
		// the array branch does the same.
		obs_data_set_obj(data, key, child);
		obs_data_release(child);
		break;
	}
	case QJsonValue::Array: {
		obs_data_array_t *array = obs_data_array_create();
		for (const QJsonValue &item : value.toArray()) {
			// Later objects move up when an entry is skipped, and an array of plain numbers ends
			// up empty.
			if (!item.isObject())
				continue;
			obs_data_t *child = dataFromObject(item.toObject());
			obs_data_array_push_back(array, child);
			obs_data_release(child);
		}
		obs_data_set_array(data, key, array);
		obs_data_array_release(array);
		break;
	}
	default:
		break;
	}
}

// Built member by member rather than from JSON text: the host's JSON reader
// refuses whole numbers beyond 64 bits, which Qt writes for large doubles.
obs_data_t *dataFromObject(const QJsonObject &object)
{
	// The caller owns the returned reference.
	obs_data_t *data = obs_data_create();
	for (auto it = object.begin(); it != object.end(); ++it)
		setMember(data, it.key().toUtf8().constData(), it.value());
	return data;
}

// A box corner's coordinate as the filter reads it: within 0..1, anything else 0.
double unit(const QJsonValue &value)
{
	const double v = value.toDouble(0.0);
	return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0;
}

// The normalised box through a box shape's first two points.
QRectF boxOf(const QJsonArray &points)
{
	// Callers check for two points first. Corners (0.8, 0.2) and (0.3, 0.6) give a box at (0.3,
	// 0.2) that is 0.5 wide and 0.4 high, whichever corner was stored first.
	const QJsonObject a = points.at(0).toObject(), b = points.at(1).toObject();
	return QRectF(QPointF(unit(a.value(kX)), unit(a.value(kY))), QPointF(unit(b.value(kX)), unit(b.value(kY))))
		.normalized();
}

QJsonObject cornerNodeOf(const QJsonObject &point)
{
	return cornerNode(point.value(kX).toDouble(0.0), point.value(kY).toDouble(0.0));
}

} // namespace

MaskDocument parseMaskDocument(const QByteArray &json)
{
	MaskDocument document;
	const QJsonDocument parsed = QJsonDocument::fromJson(json);
	QJsonObject root = parsed.isObject() ? parsed.object() : QJsonObject();
	// Only a missing key gets the default; a present value of another type is kept as it is.
	if (!root.contains(kEnabled))
		root.insert(kEnabled, false);
	if (!root.contains(kInvert))
		root.insert(kInvert, false);
	const QJsonValue shapes = root.value(kShapes);
	document.shapes = shapes.isArray() ? shapes.toArray() : QJsonArray();
	// The shapes live in one place only, so root and array can be compared and replaced
	// separately. maskDocumentObject joins them again.
	root.remove(kShapes);
	document.root = root;
	return document;
}

MaskDocument maskDocumentFromData(obs_data_t *mask)
{
	return parseMaskDocument(QByteArray::fromStdString(r417::dataJson(mask)));
}

QJsonObject maskDocumentObject(const MaskDocument &document)
{
	QJsonObject whole = document.root;
	whole.insert(kShapes, document.shapes);
	return whole;
}

obs_data_t *maskDocumentToData(const MaskDocument &document)
{
	return dataFromObject(maskDocumentObject(document));
}

QJsonObject cornerNode(double x, double y)
{
	return QJsonObject{{QStringLiteral("x"), x},    {QStringLiteral("y"), y},     {QStringLiteral("in_x"), x},
			   {QStringLiteral("in_y"), y}, {QStringLiteral("out_x"), x}, {QStringLiteral("out_y"), y}};
}

bool penNodesAreCorners(const QJsonArray &nodes)
{
	for (const QJsonValue &value : nodes) {
		const QJsonObject node = value.toObject();
		const QJsonValue x = node.value(kX), y = node.value(kY);
		// A missing handle reads as undefined, which differs from a number, so such a node is no
		// corner.
		if (node.value(QStringLiteral("in_x")) != x || node.value(QStringLiteral("out_x")) != x ||
		    node.value(QStringLiteral("in_y")) != y || node.value(QStringLiteral("out_y")) != y)
			return false;
	}
	return true;
}

bool validPenNodes(const QJsonArray &nodes)
{
	const int n = int(nodes.size());
	if (n < kMaskPenNodesMin || n > kMaskPenNodesMax)
		return false;
	for (const QJsonValue &value : nodes) {
		const QJsonObject node = value.toObject();
		for (const char *member : kNodeMembers)
			if (!r417::mask_node_value_valid(node.value(QLatin1String(member))))
				return false;
	}
	return true;
}

bool readMaskShape(const QJsonArray &shapes, int index, Shape13 *record)
{
	if (index < 0 || index >= int(shapes.size()))
		return false;
	const QJsonObject object = shapes.at(index).toObject();
	// Filled locally and moved out at the end, so the caller's record is untouched when the result
	// is false.
	Shape13 r;
	r.id = index;
	r.shape = shapeKind(object.value(kType));
	r.purpose = 4;
	r.name = object.value(kName).toString();
	// A shape without the key counts as enabled, unlike the document's own "enabled", which
	// defaults to false.
	r.enabled = object.value(kEnabled).toBool(true);
	const QJsonArray points = object.value(kPoints).toArray();
	if (isPenShape(r.shape)) {
		// "nodes" wins whenever the key exists; if its content is invalid, the shape is rejected
		// without falling back to "points".
		if (object.contains(kNodes)) {
			r.path = object.value(kNodes).toArray();
		} else {
			for (const QJsonValue &value : points)
				r.path.append(cornerNodeOf(value.toObject()));
		}
		// The polygon form is checked too. Its corners are not clamped on the way, whereas box
		// corners are.
		if (!validPenNodes(r.path))
			return false;
		r.rect = shapeBounds(r);
	} else {
		if (points.size() < 2)
			return false;
		r.rect = boxOf(points);
	}
	*record = std::move(r);
	return true;
}

std::vector<Shape13> readMaskShapes(const QJsonArray &shapes)
{
	std::vector<Shape13> records;
	// The limit counts stored entries, not readable ones. With 10 entries of which index 1 is
	// unreadable, the result is 7 records with ids 0 and 2 to 7.
	const int shown = std::min(int(shapes.size()), kMaskShapesShown);
	for (int i = 0; i < shown; ++i) {
		Shape13 record;
		if (readMaskShape(shapes, i, &record))
			records.push_back(std::move(record));
	}
	return records;
}

// Reads the stored side with the conversions of readMaskShape, so a record that was just read
// compares equal even if its corners were stored swapped or out of range.
bool sameStoredGeometry(const QJsonObject &shape, const Shape13 &record)
{
	if (shapeKind(shape.value(kType)) != record.shape)
		return false;
	const QJsonArray points = shape.value(kPoints).toArray();
	if (isPenShape(record.shape)) {
		// Shared node arrays compare by identity: an unedited shape costs nothing.
		if (shape.contains(kNodes))
			return shape.value(kNodes).toArray() == record.path;
		if (points.size() != record.path.size())
			return false;
		for (int i = 0; i < int(points.size()); ++i) {
			if (cornerNodeOf(points.at(i).toObject()) != record.path.at(i).toObject())
				return false;
		}
		return true;
	}
	if (points.size() < 2)
		return false;
	const QRectF r = boxOf(points);
	// Compared member by member because QRectF's own == is approximate and could swallow a very
	// small move.
	return r.x() == record.rect.x() && r.y() == record.rect.y() && r.width() == record.rect.width() &&
	       r.height() == record.rect.height();
}

void writeMaskShape(QJsonObject &shape, const Shape13 &record, bool isNew)
{
	shape.insert(kType, record.shape);
	if (!isPenShape(record.shape)) {
		// The first stored point becomes the top left corner and the second the bottom right.
		const QRectF r = record.rect.normalized();
		shape.insert(kPoints, QJsonArray{point(r.left(), r.top()), point(r.right(), r.bottom())});
		shape.remove(kNodes);
		return;
	}
	// Once a handle leaves its point the shape switches to "nodes", and as that key then exists,
	// later writes keep that form even if all handles return.
	if (!isNew && !shape.contains(kNodes) && record.path.size() <= kMaskPolygonPoints &&
	    penNodesAreCorners(record.path)) {
		QJsonArray points;
		for (const QJsonValue &value : record.path) {
			const QJsonObject node = value.toObject();
			// Handles can be dropped here, since reading rebuilds them from the corner.
			points.append(point(node.value(kX), node.value(kY)));
		}
		shape.insert(kPoints, points);
		return;
	}
	shape.insert(kNodes, record.path);
	// Leaves a single source of geometry in the object.
	shape.remove(kPoints);
}

QString maskShapeDisplayName(const Shape13 &record)
{
	return record.name.isEmpty() ? QStringLiteral("蒙版 %1").arg(record.id + 1) : record.name;
}
