/*
 * Drives a mask panel and its preview together with simulated mouse, key and focus input, and
 * checks that edits on the canvas, in the shape list or in the detail controls reach the saved
 * JSON document. Fixture owns both widgets, loads a document from text and reads back what the
 * panel would save. The host callbacks append to one string: B opens an edit, C reports a change,
 * F closes it, so a one-step edit reads BCF and a drag with two moves BCCF. Other tests cover
 * calls from a wrong thread or with a wrong widget, either widget dying first, and the saved mask
 * as the filter's readers see it.
 */
#include "editors/cancel_safe_slider.h"
#include "editors/mask_panel.h"
#include "editors/mask_preview.h"
#include "editors/mask_services.h"

#include "core/host/obs_holders.h"
#include "core/regions/grade_mask_raster.h"
#include "core/regions/grade_mask_shapes.h"
#include "tests/support/qt_input.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFocusEvent>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>

using r417::DataRef;

// GoogleTest finds PrintTo through the namespace of the argument type. Qt's JSON types are in the
// global one, so these overloads must stay outside the anonymous namespace to be found.
void PrintTo(const QJsonObject &o, std::ostream *os)
{
	*os << QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString();
}

// A JSON document needs an array or object at its root, so the value is wrapped: true prints as
// [true].
void PrintTo(const QJsonValue &v, std::ostream *os)
{
	*os << QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact).toStdString();
}

namespace {

constexpr int kWait = 10000; // ms; a generous bound on waits for the window system

// Writes a rectangle from two opposite corners in the order given, so reversed corners can be
// tested. `extra` goes in after the points and must bring its own leading comma. Seventeen digits
// let each double read back exactly.
std::string rectShape(double x0, double y0, double x1, double y1, const std::string &extra = "")
{
	// Has to hold the whole text, `extra` included; snprintf cuts off anything longer and the JSON
	// would not parse.
	char b[240];
	std::snprintf(b, sizeof(b), "{\"type\":0,\"points\":[{\"x\":%.17g,\"y\":%.17g},{\"x\":%.17g,\"y\":%.17g}]%s}",
		      x0, y0, x1, y1, extra.c_str());
	return b;
}

// `root` is pasted in as raw members ahead of the shapes, so it must not be empty or end in a
// comma.
std::string document(const std::vector<std::string> &shapes, const std::string &root = "\"enabled\":true")
{
	std::string list;
	for (const std::string &s : shapes)
		list += (list.empty() ? "" : ",") + s;
	return "{" + root + ",\"shapes\":[" + list + "]}";
}

// Text that does not parse gives an empty object, so a slip in an expected value shows up as {} in
// the failure message.
QJsonObject json(const std::string &text)
{
	return QJsonDocument::fromJson(QByteArray::fromStdString(text)).object();
}

using testinput::sliderPart;

// A 600 x 300 preview over a 1200 x 600 frame, so widget (x, y) is the
// normalised point (x / 600, y / 300), and its panel; the three host
// callbacks write B, C and F into `log`.
struct Fixture {
	Fixture()
	{
		preview = create_mask_preview(nullptr);
		panel = create_mask_panel(
			preview, [this] { log += "B"; }, [this] { log += "C"; }, [this] { log += "F"; }, nullptr);
		// The casts open up the classes behind the plain widget handles, so tests can look at
		// members such as the selection and the tool.
		canvas = dynamic_cast<MaskPreview *>(preview);
		p = dynamic_cast<MaskPanel *>(panel);
		preview->resize(600, 300);
		QImage frame(1200, 600, QImage::Format_RGBX8888);
		frame.fill(Qt::darkGray);
		mask_preview_set_frame(preview, frame, QRectF(0, 0, 1, 1), true);
		panel->resize(380, 900);
		panel->show();
	}
	// Either pointer may be null by now: a test that destroys one widget itself clears the
	// pointer, and deleting null does nothing.
	~Fixture()
	{
		delete panel;
		delete preview;
	}

	// From a normalised point to widget pixels: (0.5, 0.3) becomes (300, 90).
	static QPointF at(double x, double y) { return QPointF(600 * x, 300 * y); }

	void load(const std::string &text)
	{
		DataRef data(obs_data_create_from_json(text.c_str()));
		// Leaves only load() on failure, not the calling test, which goes on with the previous
		// document.
		ASSERT_TRUE(data) << text;
		mask_panel_load(panel, data.get());
	}
	QJsonObject saved() const
	{
		DataRef data(mask_panel_save(panel));
		// A non-void function cannot use ASSERT, so a null result is recorded as a failure and an
		// empty object is returned.
		EXPECT_TRUE(data);
		return data ? QJsonDocument::fromJson(obs_data_get_json(data.get())).object() : QJsonObject();
	}
	// An index past the end yields an empty object, not a crash.
	QJsonObject savedShape(int i) const { return saved().value("shapes").toArray().at(i).toObject(); }
	QStringList rows() const
	{
		QStringList texts;
		for (int i = 0; i < p->shapeList->count(); ++i)
			texts << p->shapeList->item(i)->text();
		return texts;
	}
	// Looks the button up by its visible text. If there is none, the failure is recorded and null
	// returned.
	QPushButton *button(const QString &text) const
	{
		for (QPushButton *b : panel->findChildren<QPushButton *>())
			if (b->text() == text)
				return b;
		ADD_FAILURE() << "no button " << text.toStdString();
		return nullptr;
	}
	void drag(QPointF from, QPointF to) { testinput::drag(preview, from, to); }
	// A drag of no distance: press and release at the same point.
	void click(QPointF at) { testinput::drag(preview, at, at); }

	QWidget *preview = nullptr;
	QWidget *panel = nullptr;
	MaskPreview *canvas = nullptr;
	MaskPanel *p = nullptr;
	std::string log;
};

} // namespace

TEST(MaskPanel, DocumentSurvivesEditsAndIsWrittenNormalised)
{
	Fixture f;
	f.load("{\"shapes\":[]}");
	// The switches missing from the input are written out as false.
	EXPECT_EQ(f.saved(), json("{\"enabled\":false,\"invert\":false,\"shapes\":[]}"));
	EXPECT_TRUE(f.log.empty());

	// Unknown keys at both levels and a rectangle with its corners reversed.
	const std::string tagged =
		rectShape(0.8, 0.6, 0.2, 0.1, ",\"tag\":{\"k\":[{\"deep\":1}],\"s\":\"x\"},\"feather\":0.25");
	f.load(document({tagged}, "\"enabled\":true,\"later\":\"keep\""));
	ASSERT_EQ(f.canvas->shapes.size(), 1u);
	// The canvas gets the corners in order although the document stores them reversed; the stored
	// form is left alone until a geometry edit.
	EXPECT_EQ(f.canvas->shapes[0].rect, QRectF(QPointF(0.2, 0.1), QPointF(0.8, 0.6)));
	EXPECT_EQ(f.rows(), QStringList{"蒙版 1 · 矩形"});

	f.p->invertBox->click();
	EXPECT_EQ(f.log, "BCF");
	QJsonObject saved = f.saved();
	EXPECT_EQ(saved.value("invert"), QJsonValue(true));
	EXPECT_EQ(saved.value("later"), QJsonValue("keep"));
	EXPECT_EQ(f.savedShape(0), json(tagged)) << "a switch edit leaves the shape as stored";

	// A move writes the corners top-left first; the other keys stay.
	f.log.clear();
	// The point lies inside the rectangle, so the press takes hold of the shape as a whole.
	testinput::press(f.preview, Fixture::at(0.5, 0.3));
	testinput::move(f.preview, Fixture::at(0.55, 0.35));
	testinput::move(f.preview, Fixture::at(0.6, 0.4));
	EXPECT_EQ(f.log, "BCC");
	// The panel counts as busy between B and F, while the button is held.
	EXPECT_TRUE(mask_panel_is_busy(f.panel));
	testinput::release(f.preview, Fixture::at(0.6, 0.4));
	EXPECT_EQ(f.log, "BCCF");
	EXPECT_FALSE(mask_panel_is_busy(f.panel));
	const QJsonObject moved = f.savedShape(0);
	const QJsonArray corners = moved.value("points").toArray();
	ASSERT_EQ(corners.size(), 2);
	// The pointer went by (0.1, 0.1) in total, so (0.2, 0.1) becomes (0.3, 0.2) and (0.8, 0.6)
	// becomes (0.9, 0.7).
	EXPECT_NEAR(corners[0].toObject().value("x").toDouble(), 0.3, 1e-9);
	EXPECT_NEAR(corners[0].toObject().value("y").toDouble(), 0.2, 1e-9);
	EXPECT_NEAR(corners[1].toObject().value("x").toDouble(), 0.9, 1e-9);
	EXPECT_NEAR(corners[1].toObject().value("y").toDouble(), 0.7, 1e-9);
	EXPECT_EQ(moved.value("tag"), json(tagged).value("tag"));
	EXPECT_EQ(moved.value("feather"), QJsonValue(0.25));
	EXPECT_EQ(f.saved().value("later"), QJsonValue("keep"));
}

TEST(MaskPanel, PenFormsAndHiddenShapes)
{
	Fixture f;
	std::string square =
		"[{\"x\":0.1,\"y\":0.1},{\"x\":0.4,\"y\":0.1},{\"x\":0.4,\"y\":0.4},{\"x\":0.1,\"y\":0.4}]";
	// Forty points once around an ellipse centred on (0.75, 0.6), as 40 × 0.157 is about 6.28. It
	// is clear of the square, so a click hits one shape or the other.
	std::string forty = "[";
	for (int i = 0; i < 40; ++i) {
		char b[80];
		std::snprintf(b, sizeof(b), "%s{\"x\":%.6f,\"y\":%.6f}", i ? "," : "",
			      0.75 + 0.15 * std::cos(i * 0.157), 0.6 + 0.3 * std::sin(i * 0.157));
		forty += b;
	}
	forty += "]";
	const std::string node = "{\"x\":0.5,\"y\":0.5,\"in_x\":0.5,\"in_y\":0.5,\"out_x\":0.5,\"out_y\":0.5}";
	// Three pen shapes that cannot be shown, for different reasons: two nodes only, a coordinate
	// given as a string, and a coordinate just beyond 1.
	const std::string hidden[] = {
		"{\"type\":2,\"nodes\":[" + node + "," + node + "]}",
		"{\"type\":2,\"nodes\":[" + node + "," + node +
			",{\"x\":\"0.5\",\"y\":0.5,\"in_x\":0.5,\"in_y\":0.5,"
			"\"out_x\":0.5,\"out_y\":0.5}]}",
		"{\"type\":2,\"nodes\":[" + node + "," + node +
			",{\"x\":0.5,\"y\":1.0001,\"in_x\":0.5,\"in_y\":0.5,"
			"\"out_x\":0.5,\"out_y\":0.5}]}",
	};
	f.load(document({"{\"type\":2,\"points\":" + square + "}", "{\"type\":7,\"points\":" + forty + "}", hidden[0],
			 hidden[1], hidden[2]}));
	// The unknown type 7 is listed as a pen shape, while the three unusable ones get no row.
	ASSERT_EQ(f.rows(), (QStringList{"蒙版 1 · 钢笔", "蒙版 2 · 钢笔"}));
	ASSERT_EQ(f.canvas->shapes[0].path.size(), 4);
	// A plain polygon point becomes a node whose two handles lie on the point itself.
	EXPECT_EQ(f.canvas->shapes[0].path[1].toObject(),
		  json("{\"x\":0.4,\"y\":0.1,\"in_x\":0.4,\"in_y\":0.1,\"out_x\":0.4,\"out_y\":0.1}"));

	// Select the square, then drag its corner node: still the polygon form.
	f.click(Fixture::at(0.25, 0.25));
	ASSERT_EQ(f.canvas->selection, std::vector<int>{0});
	f.log.clear();
	f.drag(Fixture::at(0.4, 0.1), Fixture::at(0.45, 0.05));
	EXPECT_EQ(f.log, "BCF");
	QJsonObject shape = f.savedShape(0);
	// The handles moved along with their node and still coincide with it, so the short form can
	// hold the shape.
	EXPECT_FALSE(shape.contains("nodes"));
	ASSERT_EQ(shape.value("points").toArray().size(), 4);
	EXPECT_NEAR(shape.value("points").toArray()[1].toObject().value("x").toDouble(), 0.45, 1e-9);
	EXPECT_EQ(f.savedShape(1), json("{\"type\":7,\"points\":" + forty + "}")) << "the other shape is not rewritten";

	// A handle pulled out of a node (as the canvas reports it) writes "nodes".
	std::vector<Shape13> records = f.canvas->shapes;
	QJsonObject pulled = records[0].path[2].toObject();
	// The node's x is 0.4, so its outgoing handle no longer lies on it and the polygon form would
	// lose the curve.
	pulled["out_x"] = 0.5;
	records[0].path[2] = pulled;
	// Calls the canvas's report callback directly in place of a mouse drag on a handle.
	f.canvas->shapesEdited(records);
	shape = f.savedShape(0);
	EXPECT_FALSE(shape.contains("points"));
	ASSERT_EQ(shape.value("nodes").toArray().size(), 4);
	EXPECT_EQ(shape.value("nodes").toArray()[2].toObject().value("out_x"), QJsonValue(0.5));

	// The 40-point shape gets "nodes" and its type at its first geometry edit.
	f.click(Fixture::at(0.75, 0.6));
	ASSERT_EQ(f.canvas->selection, std::vector<int>{1});
	// Starts inside the shape and away from its points, so the whole shape moves.
	f.drag(Fixture::at(0.75, 0.6), Fixture::at(0.7, 0.6));
	shape = f.savedShape(1);
	EXPECT_EQ(shape.value("type"), QJsonValue(2));
	EXPECT_FALSE(shape.contains("points"));
	EXPECT_EQ(shape.value("nodes").toArray().size(), 40);

	// The shapes that cannot be shown are saved as they came.
	for (int i = 0; i < 3; ++i)
		EXPECT_EQ(f.savedShape(2 + i), json(hidden[i])) << i;
}

TEST(MaskPanel, LoadingTheSameDocumentIsQuietAndADifferentOneDropsDrags)
{
	Fixture f;
	const std::string one = document({rectShape(0.2, 0.2, 0.6, 0.6, ",\"feather\":0.1")});
	const std::string two = document({rectShape(0.1, 0.1, 0.3, 0.3)}, "\"enabled\":false,\"invert\":false");
	f.load(one);
	// The item's address serves as a marker: a rebuilt list would hold another item.
	QListWidgetItem *row = f.p->shapeList->item(0);
	f.load(one);
	EXPECT_EQ(f.p->shapeList->item(0), row) << "the list was rebuilt";
	EXPECT_TRUE(f.log.empty());

	// A canvas drag, then a load: the drag is gone without a callback.
	testinput::press(f.preview, Fixture::at(0.4, 0.4));
	testinput::move(f.preview, Fixture::at(0.5, 0.5));
	EXPECT_EQ(f.log, "BC");
	f.load(two);
	EXPECT_EQ(f.log, "BC");
	EXPECT_FALSE(f.canvas->isDrawing());
	EXPECT_FALSE(mask_panel_is_busy(f.panel));
	// With the edit already dropped, this release must not send an F without its B.
	testinput::release(f.preview, Fixture::at(0.5, 0.5));
	EXPECT_EQ(f.log, "BC");
	EXPECT_EQ(f.saved(), json(two));
	ASSERT_EQ(f.canvas->shapes.size(), 1u);
	// QRectF takes a width and height, so 0.2 by 0.2 here stands for the corner at (0.3, 0.3).
	EXPECT_EQ(f.canvas->shapes[0].rect, QRectF(0.1, 0.1, 0.2, 0.2));
	EXPECT_FALSE(f.p->enableBox->isChecked());

	// A feather-slider drag, then a load.
	f.load(one);
	// The feather controls work on the selected shape, so a row has to be selected first.
	f.p->shapeList->item(0)->setSelected(true);
	f.log.clear();
	CancelSafeSlider *slider = f.p->featherSlider;
	const QPoint handle = sliderPart(slider, QStyle::SC_SliderHandle).center();
	testinput::press(slider, handle);
	testinput::move(slider, handle + QPoint(20, 0));
	EXPECT_EQ(f.log, "BC");
	EXPECT_TRUE(mask_panel_is_busy(f.panel));
	f.load(two);
	EXPECT_EQ(f.log, "BC");
	// The load also has to let go of the slider; otherwise the moves below would go on dragging
	// and edit the new document.
	EXPECT_FALSE(slider->isSliderDown());
	EXPECT_FALSE(mask_panel_is_busy(f.panel));
	testinput::move(slider, handle + QPoint(40, 0));
	testinput::release(slider, handle + QPoint(40, 0));
	EXPECT_EQ(f.log, "BC");
	EXPECT_EQ(f.saved(), json(two));
}

TEST(MaskPanel, RefusedCallsChangeNothing)
{
	Fixture f;
	const std::string stored = document({rectShape(0.2, 0.2, 0.6, 0.6)});
	f.load(stored);
	const QImage frame = f.canvas->frame;

	// Each field starts with a value that a refused call must not return, so an answer that was
	// never written cannot pass as correct.
	struct Results {
		bool gui = true;
		QWidget *preview = reinterpret_cast<QWidget *>(1), *panel = reinterpret_cast<QWidget *>(1);
		obs_data_t *saved = reinterpret_cast<obs_data_t *>(1);
		bool busy = true;
		double zoom = -1;
	} r;
	DataRef other(obs_data_create_from_json(document({}).c_str()));
	// An edit is left open on purpose, to show that calls from the other thread do not disturb it.
	testinput::press(f.preview, Fixture::at(0.4, 0.4));
	testinput::move(f.preview, Fixture::at(0.45, 0.4));
	ASSERT_TRUE(mask_panel_is_busy(f.panel));
	std::thread worker([&] {
		r.gui = on_gui_thread();
		r.preview = create_mask_preview(nullptr);
		r.panel = create_mask_panel(f.preview, {}, {}, {}, nullptr);
		r.saved = mask_panel_save(f.panel);
		r.busy = mask_panel_is_busy(f.panel);
		mask_panel_load(f.panel, other.get());
		mask_panel_set_picking(f.panel, true);
		mask_panel_reset_tool(f.panel);
		mask_panel_set_pick_handler(f.panel, [](bool) { return true; });
		mask_preview_set_pick_callback(f.preview, [](QPointF) {});
		mask_preview_set_frame(f.preview, QImage(), QRectF(), false);
		mask_preview_set_source_size(f.preview, QSize(1920, 1080));
		mask_preview_set_zoom(f.preview, 3.0);
		r.zoom = mask_preview_zoom(f.preview);
	});
	// The GUI thread waits here until the worker is done, so the results can be read without a
	// lock and the two never use the widgets at once.
	worker.join();
	EXPECT_FALSE(r.gui);
	EXPECT_EQ(r.preview, nullptr);
	EXPECT_EQ(r.panel, nullptr);
	EXPECT_EQ(r.saved, nullptr) << "a refused save must not look like an empty mask";
	EXPECT_FALSE(r.busy);
	EXPECT_EQ(r.zoom, 0.0);
	EXPECT_EQ(f.log, "BC") << "the drag in progress went on";
	EXPECT_TRUE(f.canvas->isDrawing());
	testinput::release(f.preview, Fixture::at(0.45, 0.4));
	EXPECT_EQ(f.log, "BCF");
	// From here on, the state that the refused calls would have altered is compared with what it
	// was before.
	EXPECT_EQ(f.canvas->tool, 0);
	EXPECT_FALSE(f.p->pickHandler);
	EXPECT_FALSE(f.canvas->pointPicked);
	EXPECT_EQ(f.canvas->frame, frame);
	EXPECT_TRUE(f.canvas->editable);
	EXPECT_TRUE(f.canvas->fit);
	// An invalid size, the default of QSize, means that no source size was ever set.
	EXPECT_EQ(f.canvas->sourceSize, QSize(-1, -1));
	EXPECT_EQ(f.saved().value("shapes").toArray().size(), 1);

	// Wrong handles.
	QWidget plain;
	// Null, a widget of an unrelated class, and the preview given where a panel is expected.
	for (QWidget *w : {static_cast<QWidget *>(nullptr), &plain, f.preview}) {
		EXPECT_EQ(mask_panel_save(w), nullptr);
		EXPECT_FALSE(mask_panel_is_busy(w));
	}
	EXPECT_EQ(create_mask_panel(&plain, {}, {}, {}, nullptr), nullptr);
	EXPECT_EQ(create_mask_panel(f.panel, {}, {}, {}, nullptr), nullptr);
	EXPECT_EQ(mask_preview_zoom(f.panel), 0.0);
	mask_panel_load(f.preview, other.get());
	EXPECT_EQ(f.saved().value("shapes").toArray().size(), 1);
	EXPECT_TRUE(on_gui_thread());
}

TEST(MaskPanel, EightOfMoreShapesShownAllKept)
{
	Fixture f;
	std::vector<std::string> ten;
	// The last rectangle runs from 0.86 to 0.91, so all ten lie inside the frame.
	for (int i = 0; i < 10; ++i)
		ten.push_back(rectShape(0.05 + 0.09 * i, 0.1, 0.1 + 0.09 * i, 0.2));
	f.load(document(ten));
	EXPECT_EQ(f.rows().size(), 8);
	f.p->invertBox->click();
	// The switch edit writes the document anew, and the two shapes without a row must come through
	// it.
	EXPECT_EQ(f.saved().value("shapes").toArray().size(), 10);
	f.log.clear();
	mask_panel_set_picking(f.panel, false);
	f.button("矩形")->click();
	f.drag(Fixture::at(0.2, 0.5), Fixture::at(0.4, 0.8));
	// Eight shapes are the limit for drawing, so the drag does not even open an edit.
	EXPECT_TRUE(f.log.empty());

	// Eight entries of which one cannot be shown: the canvas would take a
	// ninth, the document does not.
	std::vector<std::string> eight(ten.begin(), ten.begin() + 7);
	eight.push_back("{\"type\":2,\"nodes\":[]}");
	f.load(document(eight));
	EXPECT_EQ(f.rows().size(), 7);
	f.drag(Fixture::at(0.2, 0.5), Fixture::at(0.4, 0.8));
	EXPECT_TRUE(f.log.empty());
	EXPECT_EQ(f.saved().value("shapes").toArray().size(), 8);
}

TEST(MaskPanel, FeatherSliderDrag)
{
	Fixture f;
	f.load(document({rectShape(0.2, 0.2, 0.6, 0.6, ",\"feather\":0.1"), rectShape(0.7, 0.2, 0.9, 0.6)}));
	f.p->shapeList->item(0)->setSelected(true);
	CancelSafeSlider *slider = f.p->featherSlider;
	// The slider counts in thousandths: a feather of 0.1 is position 100.
	ASSERT_EQ(slider->value(), 100);
	EXPECT_DOUBLE_EQ(f.p->featherSpin->value(), 0.1);
	// Pressed at the handle's centre at value 100, the pointer position that
	// drags the handle to value v (QSlider's own mapping).
	const QRect groove = sliderPart(slider, QStyle::SC_SliderGroove);
	const QRect handle = sliderPart(slider, QStyle::SC_SliderHandle);
	const QPoint pressAt = handle.center();
	// Turns a slider value into a pointer x. In a groove 200 wide starting at 0 with a handle 20
	// wide, the span is 199 - 20 + 1 = 180, so value 300 of 500 puts the handle at 108. The offset
	// of the grab point within the handle is then added.
	const auto xFor = [&](int v) {
		const int span = groove.right() - handle.width() + 1 - groove.x();
		return groove.x() + QStyle::sliderPositionFromValue(0, 500, v, span) + (pressAt.x() - handle.left());
	};
	const int y = pressAt.y();
	const auto feather = [&] {
		return f.savedShape(0).value("feather").toDouble();
	};

	// The ways a drag can end. Release and loss of focus keep the value and send F; Escape goes
	// back to 0.1, which is one more change before the F.
	struct Ending {
		const char *what;
		std::function<void()> end;
		double kept; // feather afterwards; < 0: the value dragged to
		std::string log;
	} endings[] = {
		{"release", [&] { testinput::release(slider, QPointF(xFor(300), y)); }, -1, "F"},
		{"focus out",
		 [&] {
			 QFocusEvent out(QEvent::FocusOut, Qt::MouseFocusReason);
			 QApplication::sendEvent(slider, &out);
		 },
		 -1, "F"},
		{"escape", [&] { QTest::keyClick(slider, Qt::Key_Escape); }, 0.1, "CF"},
	};
	for (const Ending &e : endings) {
		SCOPED_TRACE(e.what);
		// Puts the slider back to 100, where pressAt was measured. No row is selected again, so
		// the selection made above has to outlast the load.
		f.load(document({rectShape(0.2, 0.2, 0.6, 0.6, ",\"feather\":0.1"), rectShape(0.7, 0.2, 0.9, 0.6)}));
		f.log.clear();
		testinput::press(slider, pressAt);
		ASSERT_TRUE(slider->isSliderDown());
		std::string expected = "B";
		for (int v : {150, 200, 250, 300}) {
			testinput::move(slider, QPointF(xFor(v), y));
			expected += "C";
			// Compared with the slider's own value rather than v, since whole pixels may miss v by
			// a little.
			EXPECT_DOUBLE_EQ(feather(), slider->value() / 1000.0);
			EXPECT_DOUBLE_EQ(f.p->featherSpin->value(), slider->value() / 1000.0);
		}
		EXPECT_EQ(f.log, expected);
		const double dragged = feather();
		// Allows ten slider units for that pixel rounding.
		EXPECT_NEAR(dragged, 0.3, 0.01);
		e.end();
		EXPECT_EQ(f.log, expected + e.log);
		EXPECT_DOUBLE_EQ(feather(), e.kept < 0 ? dragged : e.kept);
		EXPECT_DOUBLE_EQ(slider->value() / 1000.0, feather());
		EXPECT_FALSE(f.savedShape(1).contains("feather")) << "only the selected shape";
		// The rest of the gesture does not reach the slider.
		testinput::move(slider, QPointF(xFor(450), y));
		testinput::release(slider, QPointF(xFor(450), y));
		EXPECT_EQ(f.log, expected + e.log);
		EXPECT_FALSE(mask_panel_is_busy(f.panel));
	}
	// After a cancelled drag, the next press drags again.
	f.log.clear();
	testinput::press(slider, pressAt);
	testinput::move(slider, QPointF(xFor(200), y));
	testinput::release(slider, QPointF(xFor(200), y));
	EXPECT_EQ(f.log, "BCF");
	EXPECT_NEAR(feather(), 0.2, 0.01);

	// The spin box is a one-step edit.
	f.log.clear();
	f.p->featherSpin->setValue(0.05);
	// Slider and spin box show the same value, yet following each other must not produce a second
	// edit.
	EXPECT_EQ(f.log, "BCF");
	EXPECT_EQ(slider->value(), 50);
	EXPECT_DOUBLE_EQ(feather(), 0.05);
}

TEST(MaskPanel, RowChecksNamesAndDelete)
{
	Fixture f;
	f.load(document({rectShape(0.1, 0.1, 0.2, 0.2, ",\"name\":\"a\""), rectShape(0.3, 0.1, 0.4, 0.2),
			 rectShape(0.5, 0.1, 0.6, 0.2, ",\"name\":\"c\""), rectShape(0.7, 0.1, 0.8, 0.2)}));
	// A shape without a name is labelled by its place in the list, starting from 1.
	EXPECT_EQ(f.rows(), (QStringList{"a · 矩形", "蒙版 2 · 矩形", "c · 矩形", "蒙版 4 · 矩形"}));
	QListWidget *list = f.p->shapeList;
	// A shape without the key counts as enabled, hence the default of true.
	const auto enabled = [&](int i) {
		return f.savedShape(i).value("enabled").toBool(true);
	};

	list->item(0)->setSelected(true);
	list->item(2)->setSelected(true);
	EXPECT_EQ(f.canvas->selection, (std::vector<int>{0, 2}));
	EXPECT_FALSE(f.p->nameEdit->isEnabled()) << "no name for two shapes";
	// The row belongs to the selection {0, 2}, so its check mark is applied to both shapes in a
	// single edit.
	list->item(2)->setCheckState(Qt::Unchecked);
	EXPECT_EQ(f.log, "BCF");
	EXPECT_FALSE(enabled(0));
	EXPECT_TRUE(enabled(1));
	EXPECT_FALSE(enabled(2));
	EXPECT_EQ(list->item(0)->checkState(), Qt::Unchecked);
	f.log.clear();
	// This row is outside the selection, so only its own shape changes.
	list->item(1)->setCheckState(Qt::Unchecked);
	EXPECT_EQ(f.log, "BCF");
	EXPECT_FALSE(enabled(1));
	EXPECT_TRUE(enabled(3));
	EXPECT_EQ(f.canvas->selection, (std::vector<int>{0, 2})) << "the selection stays";

	// Names: trimmed; confirming the same name is no edit; an empty name is allowed.
	list->clearSelection();
	list->item(1)->setSelected(true);
	ASSERT_TRUE(f.p->nameEdit->isEnabled());
	EXPECT_EQ(f.p->nameEdit->text(), QString());
	f.log.clear();
	f.p->nameEdit->setText(QStringLiteral("  左侧  "));
	QTest::keyClick(f.p->nameEdit, Qt::Key_Return);
	EXPECT_EQ(f.log, "BCF");
	EXPECT_EQ(f.savedShape(1).value("name"), QJsonValue(QStringLiteral("左侧")));
	EXPECT_EQ(f.rows()[1], QStringLiteral("左侧 · 矩形"));
	// The log still holds one BCF afterwards, because the name is unchanged.
	QTest::keyClick(f.p->nameEdit, Qt::Key_Return);
	EXPECT_EQ(f.log, "BCF");
	f.p->nameEdit->setText(QStringLiteral("   "));
	QTest::keyClick(f.p->nameEdit, Qt::Key_Return);
	// The empty name is stored as an empty string, and the row falls back to its numbered label.
	EXPECT_EQ(f.savedShape(1).value("name"), QJsonValue(QString()));
	EXPECT_EQ(f.rows()[1], QStringLiteral("蒙版 2 · 矩形"));

	// Delete renumbers the rows, empties the selection and keeps the scroll position.
	std::vector<std::string> eight;
	for (int i = 0; i < 8; ++i)
		eight.push_back(rectShape(0.02 + 0.12 * i, 0.5, 0.1 + 0.12 * i, 0.6));
	f.load(document(eight));
	list->item(0)->setSelected(true);
	list->item(1)->setSelected(true);
	QScrollBar *scroll = list->verticalScrollBar();
	ASSERT_GE(scroll->maximum(), 2);
	// A position other than the top, so that a rebuild which resets the scrolling would be
	// noticed.
	scroll->setValue(2);
	f.log.clear();
	f.button("删除选中蒙版")->click();
	QCoreApplication::processEvents(); // the list lays its rows out
	EXPECT_EQ(f.log, "BCF");
	EXPECT_EQ(f.rows(), (QStringList{"蒙版 1 · 矩形", "蒙版 2 · 矩形", "蒙版 3 · 矩形", "蒙版 4 · 矩形",
					 "蒙版 5 · 矩形", "蒙版 6 · 矩形"}));
	EXPECT_TRUE(f.canvas->selection.empty());
	EXPECT_TRUE(list->selectedItems().isEmpty());
	EXPECT_EQ(scroll->value(), 2);
	// Shapes 0 and 1 are gone, so the first one left is the former index 2, at 0.02 + 0.24 = 0.26.
	EXPECT_NEAR(f.savedShape(0).value("points").toArray()[0].toObject().value("x").toDouble(), 0.26, 1e-9);
}

TEST(MaskPanel, PickHandlerGatesTools)
{
	Fixture f;
	f.load(document({rectShape(0.2, 0.2, 0.6, 0.6)}));
	QPushButton *select = f.button("选择"), *rect = f.button("矩形"), *pen = f.button("钢笔");
	// Without a handler the tool changes directly.
	pen->click();
	// The checks in this test tie the tool numbers to the buttons: 0 select, 1 rectangle, 3 pen,
	// and 4 for the eyedropper.
	EXPECT_EQ(f.canvas->tool, 3);
	EXPECT_EQ(f.p->hintLabel->text(),
		  QStringLiteral("逐点绘制，拖动创建曲线手柄；右键结束或点击起点闭合。Esc 取消。"));
	select->click();

	std::vector<bool> asked;
	bool answer = false;
	// The handler hears true before a drawing tool is taken up, and its answer decides whether the
	// change happens.
	mask_panel_set_pick_handler(f.panel, [&](bool on) {
		asked.push_back(on);
		return answer;
	});
	rect->click();
	EXPECT_EQ(asked, std::vector<bool>{true});
	EXPECT_EQ(f.canvas->tool, 0);
	// The click was refused, so the button that was checked before has to be checked again.
	EXPECT_TRUE(select->isChecked());
	EXPECT_FALSE(rect->isChecked());

	answer = true;
	rect->click();
	EXPECT_EQ(f.canvas->tool, 1);
	EXPECT_TRUE(rect->isChecked());
	EXPECT_FALSE(select->isChecked());
	EXPECT_EQ(f.p->hintLabel->text(), QStringLiteral("在左侧预览拖动绘制；支持多个蒙版。"));

	// A list click goes back to the select tool only on a yes.
	QListWidget *list = f.p->shapeList;
	const QPoint row = list->visualItemRect(list->item(0)).center();
	answer = false;
	// Item views receive the mouse on their viewport, not on the list widget itself.
	QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, row);
	// The row is selected whatever the handler answers; only the change of tool depends on it.
	EXPECT_EQ(f.canvas->selection, std::vector<int>{0});
	EXPECT_EQ(f.canvas->tool, 1);
	answer = true;
	list->clearSelection();
	QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, row);
	EXPECT_EQ(f.canvas->tool, 0);

	// 完成／取消绘制: the select tool, then the handler hears false.
	rect->click();
	// Drops the true that the rectangle button has just asked with.
	asked.clear();
	f.button("完成／取消绘制")->click();
	EXPECT_EQ(f.canvas->tool, 0);
	EXPECT_EQ(asked, std::vector<bool>{false});

	// The eyedropper: points go to the pick callback, shapes stay.
	std::vector<QPointF> picked;
	mask_preview_set_pick_callback(f.preview, [&](QPointF p) { picked.push_back(p); });
	mask_panel_set_picking(f.panel, true);
	EXPECT_EQ(f.canvas->tool, 4);
	EXPECT_TRUE(f.canvas->pickCursor);
	EXPECT_FALSE(select->isChecked());
	EXPECT_EQ(f.p->hintLabel->text(), QStringLiteral("点击完整视频画面取色。"));
	f.log.clear();
	f.drag(Fixture::at(0.3, 0.3), Fixture::at(0.5, 0.5));
	ASSERT_EQ(picked.size(), 1u);
	// One point is reported, at the press; the move and the release of the drag add none.
	EXPECT_EQ(picked[0], QPointF(0.3, 0.3));
	EXPECT_TRUE(f.log.empty());
	mask_panel_set_picking(f.panel, false);
	EXPECT_EQ(f.canvas->tool, 0);
	EXPECT_FALSE(f.canvas->pickMode);
}

TEST(MaskPanel, RefreshKeepsTypedNameResetDropsIt)
{
	Fixture f;
	f.load(document({rectShape(0.2, 0.2, 0.6, 0.6, ",\"name\":\"stored\",\"feather\":0.1")}));
	f.p->shapeList->item(0)->setSelected(true);
	f.panel->activateWindow();
	// Keyboard focus is granted only in an active window, and the typed name is kept only while
	// its field is being edited.
	ASSERT_TRUE(QTest::qWaitForWindowActive(f.panel, kWait));
	f.p->nameEdit->setFocus();
	ASSERT_TRUE(QTest::qWaitFor([&] { return f.p->nameEdit->hasFocus(); }, kWait));
	f.p->nameEdit->setText(QStringLiteral("typing"));
	auto *spinText = f.p->featherSpin->findChild<QLineEdit *>();
	ASSERT_NE(spinText, nullptr);
	// Text put in the editor but not confirmed: the spin box's value is still 0.1.
	spinText->setText(QStringLiteral("0.444"));

	// click() from code does not move the focus, so the name field stays in use throughout.
	f.p->invertBox->click(); // an edit elsewhere rebuilds the list and the details
	EXPECT_EQ(f.log, "BCF");
	EXPECT_EQ(f.p->nameEdit->text(), QStringLiteral("typing"));
	// No edit is open after the F; the unconfirmed text alone keeps the panel busy.
	EXPECT_TRUE(mask_panel_is_busy(f.panel));

	f.log.clear();
	mask_panel_reset_tool(f.panel);
	EXPECT_TRUE(f.log.empty());
	EXPECT_EQ(f.p->nameEdit->text(), QStringLiteral("stored"));
	EXPECT_FALSE(f.p->nameEdit->hasFocus());
	// Compared with the text the box itself makes of 0.1, so its number of decimals and the locale
	// do not matter.
	EXPECT_EQ(spinText->text(), f.p->featherSpin->textFromValue(0.1));
	EXPECT_FALSE(mask_panel_is_busy(f.panel));
	EXPECT_EQ(f.savedShape(0).value("name"), QJsonValue("stored"));
}

TEST(MaskPanel, PreviewFrameViewAndZoom)
{
	Fixture f;
	// A zero-width view: the whole frame, not editable.
	mask_preview_set_frame(f.preview, f.canvas->frame, QRectF(0.5, 0, 0, 1), true);
	EXPECT_EQ(f.canvas->viewRect, QRectF(0, 0, 1, 1));
	EXPECT_FALSE(f.canvas->editable);

	// The right half: shape coordinates span that half.
	mask_preview_set_frame(f.preview, f.canvas->frame, QRectF(0.5, 0, 0.5, 1), true);
	ASSERT_TRUE(f.canvas->editable);
	// The view covers x from 0.5 to 1 of the frame, which is the right half of the 600-pixel
	// widget.
	EXPECT_EQ(f.canvas->displayRect(), QRectF(300, 0, 300, 300));
	f.button("矩形")->click();
	// Within the 300-pixel half, x = 375 is (375 - 300) / 300 = 0.25 and x = 450 is 0.5; y = 75
	// and 225 give 0.25 and 0.75.
	f.drag(QPointF(375, 75), QPointF(450, 225));
	EXPECT_EQ(f.log, "BCF");
	const QJsonArray corners = f.savedShape(0).value("points").toArray();
	// These fractions are exact in binary, so the arrays can be compared without a tolerance.
	EXPECT_EQ(corners, (QJsonArray{QJsonObject{{"x", 0.25}, {"y", 0.25}}, QJsonObject{{"x", 0.5}, {"y", 0.75}}}));
	EXPECT_EQ(f.savedShape(0).value("name"), QJsonValue(QStringLiteral("蒙版 01")));
	// No document was loaded, so drawing the first shape also has to switch the mask on.
	EXPECT_EQ(f.saved().value("enabled"), QJsonValue(true));
	EXPECT_EQ(f.canvas->selection, std::vector<int>{0});

	// A new view drops a drag in progress (and reverts it).
	f.button("选择")->click();
	f.log.clear();
	testinput::press(f.preview, QPointF(410, 150));
	testinput::move(f.preview, QPointF(420, 160));
	EXPECT_EQ(f.log, "BC");
	mask_preview_set_frame(f.preview, f.canvas->frame, QRectF(0, 0, 1, 1), true);
	// Unlike a load, a new view leaves the document in place, so putting the shape back is
	// reported as a change and the edit is closed.
	EXPECT_EQ(f.log, "BCCF");
	EXPECT_FALSE(f.canvas->isDrawing());
	EXPECT_EQ(f.savedShape(0).value("points").toArray(), corners);

	// The source size sets the native size and fits; the same size again does nothing.
	mask_preview_set_zoom(f.preview, 2.0);
	EXPECT_EQ(mask_preview_zoom(f.preview), 2.0);
	mask_preview_set_source_size(f.preview, QSize(1920, 1080));
	EXPECT_EQ(f.canvas->nativeSize(), QSize(1920, 1080));
	// A zoom of 0 stands for fitting the picture to the widget.
	EXPECT_EQ(mask_preview_zoom(f.preview), 0.0);
	mask_preview_set_zoom(f.preview, 1.5);
	mask_preview_set_source_size(f.preview, QSize(1920, 1080));
	EXPECT_EQ(mask_preview_zoom(f.preview), 1.5);
	mask_preview_set_source_size(f.preview, QSize(0, 1080));
	EXPECT_EQ(f.canvas->nativeSize(), QSize(1200, 600)) << "unknown: the frame's size";
	// Zero, a negative number and NaN all mean fit. The zoom is set to 3 before each, so that the
	// 0 read back cannot be left over.
	for (double factor : {0.0, -1.0, std::nan("")}) {
		mask_preview_set_zoom(f.preview, 3.0);
		mask_preview_set_zoom(f.preview, factor);
		EXPECT_EQ(mask_preview_zoom(f.preview), 0.0) << factor;
		EXPECT_TRUE(f.canvas->fit);
	}
}

TEST(MaskPanel, DestroyingThePanelMidEditCallsNothing)
{
	Fixture f;
	f.load(document({rectShape(0.2, 0.2, 0.6, 0.6)}));
	testinput::press(f.preview, Fixture::at(0.4, 0.4));
	testinput::move(f.preview, Fixture::at(0.5, 0.5));
	EXPECT_EQ(f.log, "BC");
	delete f.panel;
	// Keeps the fixture's destructor from deleting the panel a second time.
	f.panel = nullptr;
	EXPECT_EQ(f.log, "BC");
	// The canvas lets go of its panel here, so the release and the new source size below have
	// nobody to report to.
	EXPECT_FALSE(f.canvas->owner);
	EXPECT_FALSE(f.canvas->isDrawing());
	testinput::release(f.preview, Fixture::at(0.5, 0.5));
	mask_preview_set_source_size(f.preview, QSize(640, 480));
	EXPECT_EQ(f.log, "BC");
}

TEST(MaskPanel, APanelWhosePreviewIsGoneKeepsItsDocument)
{
	Fixture f;
	const std::string stored = document({rectShape(0.2, 0.2, 0.6, 0.6)});
	f.load(stored);
	f.p->shapeList->item(0)->setSelected(true);
	delete f.preview;
	f.preview = nullptr;
	EXPECT_FALSE(mask_panel_is_busy(f.panel));
	mask_panel_set_picking(f.panel, true);
	mask_panel_reset_tool(f.panel);
	f.p->featherSpin->setValue(0.2);
	f.p->invertBox->click();
	f.button("删除选中蒙版")->click();
	f.button("完成／取消绘制")->click();
	EXPECT_EQ(f.log, "BCF") << "only the switch, which needs no canvas";
	QJsonObject expected = json(stored);
	expected["invert"] = true;
	// Still the feather and shape that were loaded: the spin box and the delete button had no
	// effect.
	EXPECT_EQ(f.saved(), expected);
	// Loading must still work without a canvas.
	f.load(document({}));
	EXPECT_EQ(f.saved().value("shapes").toArray().size(), 0);
}

// What the panel saves reads back, through the filter's own mask readers, as
// the shapes drawn: rectangles and ellipses as analytic shapes, pen paths
// through the rasteriser.
TEST(MaskPanel, SavedMaskRasterisesAsDrawn)
{
	Fixture f;
	f.button("矩形")->click();
	f.drag(Fixture::at(0.1, 0.1), Fixture::at(0.4, 0.5));
	f.button("圆形")->click();
	f.drag(Fixture::at(0.5, 0.1), Fixture::at(0.9, 0.4));
	f.button("钢笔")->click();
	// The fourth click is 1.2 by 0.6 pixels from the first, near enough to close the path instead
	// of adding a node.
	for (QPointF p : {QPointF(0.55, 0.6), QPointF(0.95, 0.6), QPointF(0.75, 0.95), QPointF(0.552, 0.602)})
		f.click(Fixture::at(p.x(), p.y()));
	ASSERT_EQ(f.rows(), (QStringList{"蒙版 01 · 矩形", "蒙版 02 · 圆形", "蒙版 03 · 钢笔"}));

	DataRef saved(mask_panel_save(f.panel));
	DataRef settings(obs_data_create());
	// The readers take the filter's whole settings, so the mask is placed under its key there.
	obs_data_set_obj(settings.get(), "grade08_mask", saved.get());

	r417::grade08_mask_arrays arrays;
	r417::grade08_mask_read(settings.get(), &arrays);
	// The pen path is not among these arrays; grade_mask_read_paths picks it up below.
	ASSERT_EQ(arrays.count, 2);
	// For each shape its type, 0 for the rectangle and 1 for the ellipse, then the two corners.
	const float expected[2][5] = {{0, 0.1f, 0.1f, 0.4f, 0.5f}, {1, 0.5f, 0.1f, 0.9f, 0.4f}};
	for (int s = 0; s < 2; ++s) {
		EXPECT_EQ(arrays.meta[s][0], expected[s][0]);
		EXPECT_EQ(arrays.meta[s][1], 2.0f);
		EXPECT_NEAR(arrays.points[s][0][0], expected[s][1], 1e-6);
		EXPECT_NEAR(arrays.points[s][0][1], expected[s][2], 1e-6);
		EXPECT_NEAR(arrays.points[s][1][0], expected[s][3], 1e-6);
		EXPECT_NEAR(arrays.points[s][1][1], expected[s][4], 1e-6);
	}

	r417::grade_mask_job job;
	r417::grade_mask_read_paths(settings.get(), &job.paths, nullptr);
	ASSERT_EQ(job.paths.size(), 1u);
	job.target_width = 1200;
	job.target_height = 600;
	job.generation = 1;
	const auto raster = r417::grade_mask_raster(job);
	ASSERT_TRUE(raster);
	// Reads the raster at a normalised point. The raster reaches beyond the frame by the margin on
	// every side: with a margin of 0.5 the span is 2, and u = 0 lies a quarter of the way across.
	// The plane is stored row by row.
	const auto coverage = [&](double u, double v) {
		const double span = 1.0 + 2.0 * raster->margin;
		const int x = int((u + raster->margin) / span * raster->raster_width);
		const int y = int((v + raster->margin) / span * raster->raster_height);
		return raster->plane[size_t(y) * raster->raster_width + size_t(x)];
	};
	EXPECT_GT(coverage(0.75, 0.72), 0.99f); // inside the triangle
	EXPECT_GT(coverage(0.6, 0.62), 0.99f);
	// At v = 0.9 the left edge has moved in to about u = 0.72, so 0.6 is outside. At v = 0.62 it
	// was at about 0.56, and the same u was inside.
	EXPECT_LT(coverage(0.6, 0.9), 0.01f);   // beside its slanted edge
	EXPECT_LT(coverage(0.75, 0.55), 0.01f); // above it
	EXPECT_LT(coverage(0.25, 0.3), 0.01f);  // the rectangle is not the raster's
}
