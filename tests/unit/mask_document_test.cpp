/*
 * Checks how a mask document moves between JSON bytes, an in-memory form with a root object and a
 * shapes array, and the host's obs_data. Small helpers build JSON text for nodes and points; the
 * tables feed it to parseMaskDocument and readMaskShape and compare the Shape13 records that come
 * out. The last test goes the other way: writeMaskShape edits a stored shape object in place,
 * keeps members it does not own and chooses between the points form and the nodes form. The tests
 * share no state, as each builds its own input.
 */
#include "editors/mask_document.h"

#include "core/host/obs_holders.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

using r417::DataRef;

namespace {

QJsonObject object(const char *json)
{
	return QJsonDocument::fromJson(QByteArray(json)).object();
}

QJsonArray array(const std::string &json)
{
	return QJsonDocument::fromJson(QByteArray::fromStdString(json)).array();
}

// dx and dy set the handles apart from the anchor, in one direction and out the other; left at 0
// they sit on it, which makes a corner node. %.17g writes enough digits for a double to be read
// back unchanged.
std::string node(double x, double y, double dx = 0, double dy = 0)
{
	char b[200];
	std::snprintf(b, sizeof(b),
		      "{\"x\":%.17g,\"y\":%.17g,\"in_x\":%.17g,\"in_y\":%.17g,\"out_x\":%.17g,\"out_y\":%.17g}", x, y,
		      x - dx, y - dy, x + dx, y + dy);
	return b;
}

// The nodes lie on a circle around (0.5, 0.5). Radius 0.3 stays well within 0..1, while ring(4,
// 0.5) reaches the edges, which still count as inside.
std::string ring(int n, double r = 0.3)
{
	std::string s = "[";
	for (int i = 0; i < n; ++i)
		s += (i ? "," : "") + node(0.5 + r * std::cos(6.283185 * i / n), 0.5 + r * std::sin(6.283185 * i / n));
	return s + "]";
}

std::string points(int n)
{
	std::string s = "[";
	for (int i = 0; i < n; ++i) {
		char b[80];
		std::snprintf(b, sizeof(b), "%s{\"x\":%.17g,\"y\":%.17g}", i ? "," : "",
			      0.5 + 0.3 * std::cos(6.283185 * i / n), 0.5 + 0.3 * std::sin(6.283185 * i / n));
		s += b;
	}
	return s + "]";
}

} // namespace

TEST(MaskDocument, ParseNormalisesTheRoot)
{
	// Unreadable input, an array at the top and a "shapes" that is no array give no shapes. Other
	// members are kept as they came, even an "invert" that holds a string, so that saving does not
	// lose them.
	struct Case {
		const char *json;
		const char *root; // expected root without "shapes"
		int shapes;
	} cases[] = {
		{"{\"shapes\":[]}", "{\"enabled\":false,\"invert\":false}", 0},
		{"", "{\"enabled\":false,\"invert\":false}", 0},
		{"not json", "{\"enabled\":false,\"invert\":false}", 0},
		{"[1,2]", "{\"enabled\":false,\"invert\":false}", 0},
		{"{\"enabled\":true,\"shapes\":5}", "{\"enabled\":true,\"invert\":false}", 0},
		{"{\"invert\":\"yes\",\"later\":{\"a\":[1]},\"shapes\":[{},{}]}",
		 "{\"enabled\":false,\"invert\":\"yes\",\"later\":{\"a\":[1]}}", 2},
	};
	for (const Case &c : cases) {
		const MaskDocument d = parseMaskDocument(QByteArray(c.json));
		EXPECT_EQ(d.root, object(c.root)) << c.json;
		EXPECT_EQ(int(d.shapes.size()), c.shapes) << c.json;
	}
	EXPECT_EQ(maskDocumentObject(parseMaskDocument("{\"shapes\":[]}")),
		  object("{\"enabled\":false,\"invert\":false,\"shapes\":[]}"));
}

TEST(MaskDocument, HostCarrierRoundTrip)
{
	// A large number (Qt 6 writes 1e21 as a 22-digit integer) and an integer beyond 32 bits.
	const char *json = "{\"enabled\":true,\"invert\":false,\"later\":{\"k\":\"v\",\"big\":1e21,"
			   "\"id\":4294967297},\"shapes\":[{\"type\":2,"
			   "\"feather\":0.123,\"tag\":\"x\",\"points\":[{\"x\":0.1,\"y\":0.2},{\"x\":0.7,\"y\":0.2},"
			   "{\"x\":0.3,\"y\":0.9}]}]}";
	const MaskDocument d = parseMaskDocument(QByteArray(json));
	DataRef data(maskDocumentToData(d));
	ASSERT_TRUE(data);
	EXPECT_EQ(maskDocumentFromData(data.get()), d);
	// 4294967297 is 2^32 + 1 and would turn into 1 if a step cut it to 32 bits.
	EXPECT_EQ(obs_data_get_int(DataRef(obs_data_get_obj(data.get(), "later")).get(), "id"), 4294967297LL);
	r417::DataArrayRef shapes(obs_data_get_array(data.get(), "shapes"));
	DataRef shape(obs_data_array_item(shapes.get(), 0));
	// obs_data_item_byname returns a counted item, so it needs the release below; the holders used
	// here cover only objects and arrays.
	obs_data_item_t *type = obs_data_item_byname(shape.get(), "type");
	EXPECT_EQ(obs_data_item_numtype(type), OBS_DATA_NUM_INT) << "whole numbers stay integers";
	obs_data_item_release(&type);
	EXPECT_EQ(maskDocumentFromData(nullptr), MaskDocument());
}

TEST(MaskDocument, ReadingRules)
{
	// The first point is the lower right corner and the second the upper left, so a reader must
	// sort them; boxes ignore the third point.
	const std::string rect = "\"points\":[{\"x\":0.8,\"y\":0.6},{\"x\":0.2,\"y\":0.1},{\"x\":5,\"y\":5}]";
	struct Case {
		std::string shape;
		bool shown;
		// Whole types are brought into 0..2, so -3 reads as 0 and 7 as 2, while 1.5 and the string
		// "1" fall back to 0. A nodes list needs at least 3 and at most 512 entries, and one node
		// outside 0..1 or with a coordinate that is no number rejects the whole shape.
		int kind;
	} cases[] = {
		{"{" + rect + "}", true, 0},
		{"{\"type\":1," + rect + "}", true, 1},
		{"{\"type\":-3," + rect + "}", true, 0},
		{"{\"type\":7,\"nodes\":" + ring(5) + "}", true, 2},
		{"{\"type\":1.5," + rect + "}", true, 0},
		{"{\"type\":\"1\"," + rect + "}", true, 0},
		{"{\"type\":0,\"points\":[{\"x\":0.8,\"y\":0.6}]}", false, 0},
		{"{\"type\":2,\"points\":" + points(3) + "}", true, 2},
		{"{\"type\":2,\"points\":" + points(2) + "}", false, 2},
		{"{\"type\":2,\"points\":" + points(40) + "}", true, 2},
		{"{\"type\":2,\"nodes\":" + ring(3) + "}", true, 2},
		{"{\"type\":2,\"nodes\":" + ring(2) + "}", false, 2},
		{"{\"type\":2,\"nodes\":" + ring(512) + "}", true, 2},
		{"{\"type\":2,\"nodes\":" + ring(513) + "}", false, 2},
		{"{\"type\":2,\"nodes\":" + ring(4, 0.5) + "}", true, 2},
		{"{\"type\":2,\"nodes\":[" + node(0.2, 0.2) + "," + node(1.0001, 0.2) + "," + node(0.5, 0.8) + "]}",
		 false, 2},
		{"{\"type\":2,\"nodes\":[" + node(0.2, 0.2) + "," + node(0.8, 0.2) +
			 ",{\"x\":0.5,\"y\":\"0.8\",\"in_x\":0.5,\"in_y\":0.8,\"out_x\":0.5,\"out_y\":0.8}]}",
		 false, 2},
		{"{\"type\":2,\"nodes\":[" + node(0.2, 0.2) + "," + node(0.8, 0.2) +
			 ",{\"x\":0.5,\"y\":null,\"in_x\":0.5,\"in_y\":0.8,\"out_x\":0.5,\"out_y\":0.8}]}",
		 false, 2},
		// "nodes" takes precedence, even when it is no array.
		{"{\"type\":2,\"nodes\":{},\"points\":" + points(4) + "}", false, 2},
	};
	for (const Case &c : cases) {
		const QJsonArray shapes = array("[" + c.shape + "]");
		Shape13 r;
		ASSERT_EQ(readMaskShape(shapes, 0, &r), c.shown) << c.shape.substr(0, 90);
		if (!c.shown)
			continue;
		EXPECT_EQ(r.shape, c.kind) << c.shape.substr(0, 90);
		EXPECT_EQ(r.purpose, 4);
		if (c.kind != 2) {
			EXPECT_EQ(r.rect, QRectF(QPointF(0.2, 0.1), QPointF(0.8, 0.6))) << c.shape;
		}
	}

	// Box corners read as the filter reads them, within 0..1: drawn as stored,
	// a disabled box far outside the picture kept the UI thread stroking its
	// dashed outline for good. Unedited, the stored numbers stay.
	const QJsonArray far = array("[{\"type\":1,\"enabled\":false,\"points\":[{\"x\":-1e308,\"y\":2},"
				     "{\"x\":1e308,\"y\":0.5}]}]");
	Shape13 farBox;
	ASSERT_TRUE(readMaskShape(far, 0, &farBox));
	// (-1e308, 2) is read as (0, 1) and (1e308, 0.5) as (1, 0.5); sorted they span (0, 0.5) to (1,
	// 1).
	EXPECT_EQ(farBox.rect, QRectF(QPointF(0.0, 0.5), QPointF(1.0, 1.0)));
	EXPECT_TRUE(sameStoredGeometry(far.at(0).toObject(), farBox));

	// Polygon form: one corner node per point.
	Shape13 poly;
	ASSERT_TRUE(readMaskShape(array("[{\"type\":2,\"points\":[{\"x\":0.1,\"y\":0.2},{\"x\":0.9},{}]}]"), 0, &poly));
	// A missing coordinate reads as 0 in the points form, so {} is a corner at the origin, whereas
	// the nodes form above rejects a shape for a null one.
	const QJsonArray expected{cornerNode(0.1, 0.2), cornerNode(0.9, 0.0), cornerNode(0.0, 0.0)};
	EXPECT_EQ(poly.path, expected);

	// Name, enabled (a non-boolean counts as true), and skipped entries keep their indices.
	const QJsonArray mixed = array("[{\"type\":0,\"points\":[]},{\"name\":\"a\",\"enabled\":false," + rect +
				       "},{\"name\":3,\"enabled\":\"no\"," + rect + "}]");
	// Entry 0 has no usable points and gives no record. The id stays the array index, so a record
	// still finds its own entry, and the shown name adds one: id 2 is number 3.
	const std::vector<Shape13> records = readMaskShapes(mixed);
	ASSERT_EQ(records.size(), 2u);
	EXPECT_EQ(records[0].id, 1);
	EXPECT_EQ(records[0].name, QStringLiteral("a"));
	EXPECT_FALSE(records[0].enabled);
	EXPECT_EQ(records[1].id, 2);
	EXPECT_TRUE(records[1].enabled);
	EXPECT_EQ(maskShapeDisplayName(records[1]), QStringLiteral("蒙版 3"));

	// Only the first eight entries are read.
	QJsonArray ten;
	for (int i = 0; i < 10; ++i)
		ten.append(array("[{" + rect + "}]").at(0));
	EXPECT_EQ(readMaskShapes(ten).size(), 8u);
}

TEST(MaskDocument, WritingForms)
{
	Shape13 box;
	box.shape = 0;
	box.rect = QRectF(0.2, 0.1, 0.6, 0.5);
	QJsonObject rect =
		object("{\"type\":-3,\"name\":\"n\",\"tag\":[1],\"nodes\":[],\"points\":[{\"x\":0.8,\"y\":0.6},"
		       "{\"x\":0.2,\"y\":0.1}]}");
	// The stored object is edited in place: type -3 becomes 0, the stale "nodes" goes and the
	// corners are sorted, while members that are not geometry, such as "tag", stay.
	writeMaskShape(rect, box, false);
	EXPECT_EQ(rect, object("{\"type\":0,\"name\":\"n\",\"tag\":[1],\"points\":[{\"x\":0.2,\"y\":0.1},"
			       "{\"x\":0.8,\"y\":0.6}]}"));

	Shape13 corners;
	corners.shape = 2;
	corners.path = QJsonArray{cornerNode(0.1, 0.1), cornerNode(0.9, 0.1), cornerNode(0.5, 0.9)};
	Shape13 pulled = corners;
	// toObject gives a copy, so the changed node has to be put back into the path. Its out handle
	// at 0.95 no longer sits on the anchor at 0.9.
	QJsonObject n1 = pulled.path.at(1).toObject();
	n1["out_x"] = 0.95;
	pulled.path[1] = n1;
	Shape13 many;
	many.shape = 2;
	for (int i = 0; i < 33; ++i)
		many.path.append(cornerNode(0.5 + 0.3 * std::cos(i * 0.19), 0.5 + 0.3 * std::sin(i * 0.19)));

	const QJsonObject polygon = object("{\"type\":2,\"keep\":true,\"points\":[]}");
	struct Case {
		const char *what;
		QJsonObject shape;
		const Shape13 &record;
		bool isNew;
		bool polygonForm;
	} cases[] = {
		{"corners keep the polygon form", polygon, corners, false, true},
		{"a new pen gets nodes", polygon, corners, true, false},
		{"a pulled handle gets nodes", polygon, pulled, false, false},
		{"more than 32 nodes get nodes", polygon, many, false, false},
		{"nodes once written stay", object("{\"type\":2,\"nodes\":[]}"), corners, false, false},
	};
	// c is a copy because writeMaskShape changes the shape; its record still refers to the objects
	// above.
	for (Case c : cases) {
		writeMaskShape(c.shape, c.record, c.isNew);
		EXPECT_EQ(c.shape.value("type"), QJsonValue(2)) << c.what;
		EXPECT_EQ(c.shape.contains("points"), c.polygonForm) << c.what;
		EXPECT_EQ(c.shape.contains("nodes"), !c.polygonForm) << c.what;
		if (c.polygonForm) {
			EXPECT_EQ(c.shape.value("points").toArray().at(1).toObject(), object("{\"x\":0.9,\"y\":0.1}"))
				<< c.what;
			EXPECT_EQ(c.shape.value("keep"), QJsonValue(true)) << c.what;
		} else {
			EXPECT_EQ(c.shape.value("nodes").toArray(), c.record.path) << c.what;
		}
	}
	EXPECT_TRUE(penNodesAreCorners(QJsonArray()));
	EXPECT_FALSE(penNodesAreCorners(pulled.path));
}
