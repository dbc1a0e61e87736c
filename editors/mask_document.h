// The grading-mask document ("grade08_mask"): a JSON object with "enabled",
// "invert" and the "shapes" array (rectangles and ellipses by two corner
// "points", pen paths by Bezier "nodes" or, in the older polygon form, by
// corner "points"). Keys it does not know are kept at both levels. These
// functions read it into canvas records and write edited records back.
#pragma once

#include "editors/shape13.h"

#include <obs.h>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <vector>

// The root without "shapes" (always holding "enabled" and "invert") and the
// "shapes" array.
struct MaskDocument {
	QJsonObject root{{QStringLiteral("enabled"), false}, {QStringLiteral("invert"), false}};
	QJsonArray shapes;

	bool operator==(const MaskDocument &other) const { return root == other.root && shapes == other.shapes; }
	bool operator!=(const MaskDocument &other) const { return !(*this == other); }
};

constexpr int kMaskShapesShown = 8;    // only the first entries are shown and edited
constexpr int kMaskPolygonPoints = 32; // most corners kept in the polygon form
constexpr int kMaskPenNodesMin = 3;
constexpr int kMaskPenNodesMax = 512;

// JSON text to document: anything that is no JSON object reads as the empty
// document; a missing "enabled" or "invert" becomes false; "shapes" of
// another type becomes an empty array.
MaskDocument parseMaskDocument(const QByteArray &json);
// The same from the host's settings object (null: the empty document).
MaskDocument maskDocumentFromData(obs_data_t *mask);
// The whole document, "shapes" included.
QJsonObject maskDocumentObject(const MaskDocument &document);
// The document as a new host settings object (the caller releases it).
obs_data_t *maskDocumentToData(const MaskDocument &document);

// {"x", "y", "in_x", "in_y", "out_x", "out_y"} with both handles on (x, y);
// not clamped.
QJsonObject cornerNode(double x, double y);
// Every node's handles equal its point (JSON value equality); true when empty.
bool penNodesAreCorners(const QJsonArray &nodes);
// 3..512 nodes, each with all six members JSON numbers, finite, in 0..1.
bool validPenNodes(const QJsonArray &nodes);

// The canvas record of shapes[index] (id = index, purpose 4); false when the
// entry cannot be shown (a pen path without valid nodes, a box with fewer
// than two points).
bool readMaskShape(const QJsonArray &shapes, int index, Shape13 *record);
// The records of the entries shown, skipped entries left out.
std::vector<Shape13> readMaskShapes(const QJsonArray &shapes);
// Whether the shape object holds the record's kind and geometry as it reads.
bool sameStoredGeometry(const QJsonObject &shape, const Shape13 &record);
// Writes the record's type and geometry into the shape object. A pen path
// keeps the polygon form ("points") while it is not new, has no "nodes", has
// at most 32 nodes and all of them are corners; otherwise it gets "nodes".
// Other keys stay.
void writeMaskShape(QJsonObject &shape, const Shape13 &record, bool isNew);
// The list label of a record: its name, or "蒙版 N" (N = index + 1) when empty.
QString maskShapeDisplayName(const Shape13 &record);
