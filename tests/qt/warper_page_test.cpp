// The web page: its controls and their transactions, the refresh from params,
// the view mapping, the colour field and lattice drawing, the frame samples
// and the eyedropper.
#include "core/grade/engine/grade08_evaluator.h"
#include "core/grade/engine/grade08_grid.h"
#include "core/grade/engine/grade08_mesh.h"
#include "core/grade/engine/grade08_params.h"
#include "grade_tools/grade_tools.h"
#include "grade_tools/tool_widgets.h"
#include "grade_tools/warper_tool.h"
#include "tests/support/qt_input.h"
#include "tests/support/tool_recorder.h"
#include "workspace/ui_theme.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace {

constexpr double kPi = 3.14159265358979;

// The colour field pixel by pixel: one colour conversion per device pixel,
// inside the plot rect of the pixel's grid, at 58 % brightness.
QImage referenceField(const WarperFieldInputs &in)
{
	// The device size is truncated, so 333 x 211 at a ratio of 1.5 gives 499 x 316 pixels, not 500
	// x 317. A different rounding in the page would already fail the size check in sameBytes.
	const int w = int(in.size.width() * in.ratio);
	const int h = int(in.size.height() * in.ratio);
	// QImage is null at zero size, so an empty canvas yields one background pixel. The loops below
	// still run over w and h, which are 0 then, and leave that pixel as filled.
	QImage image(std::max(w, 1), std::max(h, 1), QImage::Format_RGB32);
	image.setDevicePixelRatio(in.ratio);
	image.fill(QColor(0x20, 0x20, 0x25));
	// A 400 x 300 canvas leaves a plot from x 10 to 390 and y 12 to 284. Split in two with a gap
	// of 12, each grid is (380 - 12) / 2 = 184 wide.
	const QRectF all = QRectF(0, 0, in.size.width(), in.size.height()).adjusted(10, 12, -10, -16);
	const double half = (all.width() - 12) / 2;
	const grade08_grid::Axes axes = grade08_grid::axes(in.angle);
	// The test c > 0 is false for NaN, so a colour that is not a number becomes 0 before the
	// conversion to int, which would be undefined for NaN. Full brightness gives int(0.58 * 255) =
	// 147, the upper bound other tests rely on.
	auto channel = [](float c) {
		const float v = c > 0.0f ? std::min(c, 1.0f) : 0.0f;
		return int(v * 0.58 * 255.0);
	};
	for (int py = 0; py < h; ++py)
		for (int px = 0; px < w; ++px) {
			// Sampling happens at the pixel's centre in logical units, hence the half pixel before
			// the division by the ratio.
			const double x = (px + 0.5) / in.ratio;
			const double y = (py + 0.5) / in.ratio;
			// The canvas midline decides the grid. Pixels in the gap get a grid too, but then fall
			// outside its rect and keep the background.
			const int g = in.page == 1 && x > in.size.width() / 2 ? 1 : 0;
			const QRectF r = in.page == 1
						 ? QRectF(all.left() + (half + 12) * g, all.top(), half, all.height())
						 : all;
			if (!(x >= r.left() && x <= r.right() && y >= r.top() && y <= r.bottom()))
				continue;
			const QPointF c = r.center();
			float rgb[3] = {0, 0, 0};
			if (in.page == 1) {
				// Undoes the view mapping of the grids: the unit square fills the rect at zoom 1
				// and shrinks or grows around its centre. At zoom 0.5 it covers the middle half in
				// both directions, and pixels beyond it stay background.
				const double u = (x - c.x()) / (r.width() * in.zoom) + 0.5;
				const double v = 0.5 - (y - c.y()) / (r.height() * in.zoom);
				if (u < 0 || u > 1 || v < 0 || v > 1)
					continue;
				// Both grids run luma upwards. The left one varies the first chroma axis and the
				// right one the second, with the other axis held at its neutral 0.5.
				if (g == 0)
					grade08_grid::toRgb(axes, float(u), 0.5f, float(v), rgb);
				else
					grade08_grid::toRgb(axes, 0.5f, float(u), float(v), rgb);
			} else {
				const double radius = std::min(r.width(), r.height()) * 0.46 * in.zoom;
				const double dx = (x - c.x()) / radius;
				const double dy = (c.y() - y) / radius;
				// Turns the screen direction back by 120 degrees, so that hue 0 lies up and to the
				// left. For dx = -0.5, dy = 0.866 this gives nx = 1 and ny = 0, which is hue 0.
				const double nx = 0.866025404 * dy - 0.5 * dx;
				const double ny = -0.866025404 * dx - 0.5 * dy;
				// Saturation is clamped instead of skipping the pixel, so the area outside the
				// disc carries the rim colour of its direction.
				const double s = std::min(std::sqrt(nx * nx + ny * ny), 1.0);
				double hue = std::atan2(ny, nx) / (2 * kPi);
				// atan2 gives turns from -0.5 to 0.5; subtracting the floor moves negative ones
				// up, so -0.25 becomes 0.75.
				hue -= std::floor(hue);
				grade08_model_to_rgb(in.space, float(hue), float(s), 0.48f, rgb);
			}
			image.setPixel(px, py, qRgb(channel(rgb[0]), channel(rgb[1]), channel(rgb[2])));
		}
	return image;
}

// The format test has to come first, because the row comparison below counts four bytes per pixel
// and reads both images with the size of the first.
bool sameBytes(const QImage &a, const QImage &b)
{
	if (a.size() != b.size() || a.format() != b.format() || a.devicePixelRatio() != b.devicePixelRatio())
		return false;
	for (int y = 0; y < a.height(); ++y)
		if (std::memcmp(a.constScanLine(y), b.constScanLine(y), size_t(a.width()) * 4) != 0)
			return false;
	return true;
}

// Opens a page with a 400 x 300 canvas for each test. The plot coordinates written out in the
// tests follow from that size. A test that needs a page without a module action handler calls
// open(false) again, which replaces the one from SetUp.
struct WarperFixture : ToolPageFixture<Warper, createWarperTool08> {
	void SetUp() override { open(true); }

	void open(bool withModuleAction) { showTool(QSize(900, 760), QSize(400, 300), withModuleAction); }

	// Returns the first button whose label matches exactly. Callers click the result at once, so
	// the text must be the very characters of the label; the minus of the zoom button is not a
	// hyphen.
	QPushButton *buttonWithText(const char *utf8) const
	{
		for (QPushButton *b : page->findChildren<QPushButton *>())
			if (b->text() == QString::fromUtf8(utf8))
				return b;
		return nullptr;
	}
	void showPage(int i) { testinput::choose(page->pageCombo, i); }
	// The canvas once its colour field (built on a worker) is in.
	QImage render()
	{
		page->buildPreviewImage();
		page->waitForField();
		return page->canvas->grab().toImage();
	}
	// Pixel of the last render at a canvas point.
	static QColor pixel(const QImage &image, QPointF p)
	{
		const double ratio = image.devicePixelRatio();
		return image.pixelColor(int(p.x() * ratio), int(p.y() * ratio));
	}
	// Compares bytes, so a change in a field the test does not name is noticed as well, and a NaN
	// equals its own copy.
	static bool sameParams(const grade08_params &a, const grade08_params &b)
	{
		return std::memcmp(&a, &b, sizeof a) == 0;
	}
};

TEST(WarperEntry, CreatesAPageForParamsAndTheCurveEntriesIgnoreIt)
{
	ToolRecorder rec;
	// Without params there is nothing to edit, so the entry makes no page.
	EXPECT_EQ(createWarperTool08(nullptr, rec.callbacks(), nullptr), nullptr);
	grade08_params params;
	grade08_params_reset(&params);
	std::unique_ptr<QWidget> warper(createWarperTool08(&params, rec.callbacks(), nullptr));
	ASSERT_NE(dynamic_cast<Warper *>(warper.get()), nullptr);
	EXPECT_EQ(warper->objectName(), QStringLiteral("gradeWarperQt08"));
	const float rgb[3] = {0.8f, 0.2f, 0.1f};
	// The curve entries receive a widget of another tool here and must turn it down: the pick
	// returns false and the reset leaves the page working for the checks below.
	EXPECT_FALSE(pickCurvesColor08(warper.get(), rgb));
	EXPECT_FALSE(pickWarperColor08(warper.get(), nullptr));
	resetCurvesTool08(warper.get());
	auto *page = static_cast<Warper *>(warper.get());
	setToolPickChecked08(warper.get(), true);
	EXPECT_TRUE(page->pickButton->isChecked());
	EXPECT_EQ(page->pickButton->objectName(), QStringLiteral("warperEyedropper08"));
	EXPECT_TRUE(rec.take().empty()) << "setting the eyedropper emits nothing";
}

TEST_F(WarperFixture, LegacyDensityShowsItsOwnItemTheHintAndNoLink)
{
	struct Case {
		const char *name;
		int hue, sat;
		bool legacy;
	};
	const Case cases[] = {{"12 x 4", 12, 4, true}, {"12 x 8", 12, 8, false}};
	for (const Case &c : cases) {
		params->mesh_hue = c.hue;
		// Writing the counts directly skips the page's own resize. The rest nodes must be laid out
		// again for the new counts before sync reads them.
		params->mesh_sat = c.sat;
		grade08_mesh_rest_nodes(params.get());
		page->sync();
		QComboBox *rings = page->ringCountCombo;
		const QString last = rings->itemText(rings->count() - 1);
		// The compatibility item is appended as the last entry while the ring count is 4, which
		// makes five items instead of four. At 8 rings the list is back to its regular choices.
		EXPECT_EQ(last == QString::fromUtf8("4（旧预设兼容）"), c.legacy)
			<< c.name << ": " << last.toStdString();
		EXPECT_EQ(rings->currentData().toInt(), c.sat) << c.name;
		EXPECT_EQ(rings->count(), c.legacy ? 5 : 4) << c.name;
		EXPECT_EQ(page->columnCountCombo->currentData().toInt(), c.hue) << c.name;
		EXPECT_EQ(page->hintLabel->isVisible(), c.legacy) << c.name;
		EXPECT_EQ(page->linkBox->isEnabled(), !c.legacy) << c.name;
		EXPECT_EQ(page->selectionLabel->text(),
			  QString::fromUtf8("%1 × %2 · 已选 0 个点").arg(c.hue).arg(c.sat))
			<< c.name;
	}
	// Picking "8" for the legacy 12 x 4 web resamples it; the legacy item goes.
	params->mesh_link = 0;
	// The loop ended on 12 x 8, so the ring count goes back to 4 here. The link is off because the
	// result wanted below, 12 x 8, is not square.
	params->mesh_sat = 4;
	grade08_mesh_rest_nodes(params.get());
	page->sync();
	rec.take();
	// findData returns -1 for a missing value, and the assertion stops the test before that index
	// reaches the combo.
	const int eight = page->ringCountCombo->findData(8);
	ASSERT_GE(eight, 0);
	testinput::choose(page->ringCountCombo, eight);
	EXPECT_EQ(rec.take(), (Events{"begin", "changed", "end"}));
	EXPECT_EQ(params->mesh_sat, 8);
	EXPECT_EQ(page->ringCountCombo->count(), 4);
	EXPECT_EQ(page->ringCountCombo->currentData().toInt(), 8);
	EXPECT_FALSE(page->hintLabel->isVisible());
	EXPECT_TRUE(page->linkBox->isEnabled());

	// The grid page lists its own counts and offers no hint.
	showPage(1);
	EXPECT_EQ(page->ringCountCombo->count(), 6);
	// On the grids 4 is an ordinary count, which is why the same number brings neither the hint
	// nor a disabled link.
	EXPECT_EQ(page->ringCountCombo->itemData(0).toInt(), 4);
	EXPECT_FALSE(page->hintLabel->isVisible());
	EXPECT_TRUE(page->linkBox->isEnabled());
}

TEST_F(WarperFixture, PageSwitchClearsTheSelectionAndShowsThatPagesControls)
{
	// The tests write the selection straight into the page; the controls follow at the next sync.
	page->selection = {7};
	page->sync();
	EXPECT_TRUE(page->componentRows[0].spin->isEnabled());
	EXPECT_TRUE(page->componentRows[2].spin->isVisible());
	EXPECT_TRUE(page->spaceCombo->isVisible());
	EXPECT_FALSE(page->angleRow.spin->isVisible());
	EXPECT_FALSE(page->gridCombo->isVisible());
	EXPECT_FALSE(page->chromaLumaBox->isVisible());
	// The first row is an angle in degrees on the web and a coordinate from 0 to 1 on the grids,
	// so its range changes with the page.
	EXPECT_EQ(page->componentRows[0].spin->maximum(), 360.0);
	EXPECT_EQ(page->columnCountLabel->text(), QString::fromUtf8("色相数量"));

	page->sampleDots[0] = {{0.5, 0.5}};
	showPage(1);
	EXPECT_TRUE(page->selection.isEmpty());
	EXPECT_TRUE(page->sampleDots[0].empty()) << "web samples are not grid coordinates";
	// With the selection gone the node rows have nothing to show and are disabled. The axis angle
	// belongs to the whole page and stays enabled.
	for (int r = 0; r < 2; ++r)
		EXPECT_FALSE(page->componentRows[r].spin->isEnabled()) << r;
	EXPECT_FALSE(page->componentRows[2].spin->isVisible());
	EXPECT_FALSE(page->componentRows[2].slider->isVisible());
	EXPECT_FALSE(page->smoothButtons[2]->isVisible());
	EXPECT_FALSE(page->spaceCombo->isVisible());
	EXPECT_TRUE(page->angleRow.spin->isVisible());
	EXPECT_TRUE(page->angleRow.spin->isEnabled());
	EXPECT_TRUE(page->gridCombo->isVisible());
	EXPECT_TRUE(page->chromaLumaBox->isVisible());
	EXPECT_EQ(page->componentRows[0].spin->maximum(), 1.0);
	EXPECT_EQ(page->columnCountLabel->text(), QString::fromUtf8("色度数量"));
	EXPECT_EQ(page->componentRows[1].label->text(), QString::fromUtf8("亮度"));

	// A selected grid node shows its position; out-of-range indices are dropped.
	params->cl_grid[0][8].x = 0.3f;
	params->cl_grid[0][8].y = 0.6f;
	// Selected indices can outlive the lattice they came from, so sync filters them against the
	// present nodes. Of these three just 8 names a node of the grid.
	page->selection = {8, 9000, -1};
	page->sync();
	EXPECT_EQ(page->selection, (QSet<int>{8}));
	EXPECT_NEAR(page->componentRows[0].spin->value(), 0.3, 1e-3);
	EXPECT_NEAR(page->componentRows[1].spin->value(), 0.6, 1e-3);
	EXPECT_TRUE(rec.take().empty()) << "a refresh writes nothing back";
}

TEST_F(WarperFixture, WebRowsShowAngleRadiusAndLumaOfTheLowestSelectedNode)
{
	// Node 3 at (-0.3, -0.4) has radius 0.5 and an angle of -126.87 degrees, shown as 233.13. Node
	// 9 has the same radius but another angle and luma, so the first and last rows reveal which
	// node was read.
	params->mesh[3] = {-0.3f, -0.4f, 0.55f, 1.5f, 0, {}};
	params->mesh[9] = {0.5f, 0.0f, 0.55f, 2.0f, 0, {}};
	page->selection = {9, 3};
	page->sync();
	// QSet has no fixed order, so the primary node is defined as the lowest index rather than the
	// first one found.
	EXPECT_EQ(page->primaryNode(), 3);
	EXPECT_NEAR(page->componentRows[0].spin->value(), std::atan2(-0.4, -0.3) * 180.0 / kPi + 360.0, 1e-3);
	EXPECT_NEAR(page->componentRows[1].spin->value(), 0.5, 1e-6);
	EXPECT_NEAR(page->componentRows[2].spin->value(), 1.5, 1e-6);
	EXPECT_EQ(page->selectionLabel->text(), QString::fromUtf8("6 × 6 · 已选 2 个点"));
}

TEST_F(WarperFixture, RangeSelectionUsesRestKeysInEitherOrder)
{
	struct Case {
		const char *name;
		int pageIndex;
		double a, b;
	};
	const Case cases[] = {
		{"web 0.9 / 0.1", 0, 0.9, 0.1},
		{"web 0 / 0: spoke 0 only", 0, 0.0, 0.0},
		{"grid 0.1 / 0.9", 1, 0.1, 0.9},
		{"grid 0.9 / 0.1", 1, 0.9, 0.1},
	};
	// The bounds are sorted, not wrapped through hue 0. For 0.9 / 0.1 the web takes the keys from
	// 1/6 to 5/6, that is spokes 1 to 5 on six rings, and leaves spoke 0 out.
	for (const Case &c : cases) {
		showPage(c.pageIndex);
		page->rangeLowSpin->setValue(c.a);
		page->rangeHighSpin->setValue(c.b);
		buttonWithText("选择范围")->click();
		QSet<int> expected;
		const double lo = std::min(c.a, c.b), hi = std::max(c.a, c.b);
		const int count = c.pageIndex == 1 ? grade08_cl_node_count(params.get()) : 36;
		for (int i = 0; i < count; ++i) {
			float x = 0, y = 0;
			double key;
			if (c.pageIndex == 1) {
				// The key of a grid node is its home position, so a node that was dragged would
				// still be selected by the column it belongs to.
				grade08_cl_node_home(params.get(), i, &x, &y);
				key = x;
			} else {
				key = (i % 6) / 6.0; // six spokes from hue 0
			}
			// The small tolerance keeps a node that sits exactly on a bound from being lost to
			// float rounding.
			if (key >= lo - 1e-6 && key <= hi + 1e-6)
				expected.insert(i);
		}
		EXPECT_EQ(page->selection, expected) << c.name;
		EXPECT_FALSE(page->selection.isEmpty()) << c.name;
	}
	EXPECT_TRUE(rec.take().empty());
}

TEST_F(WarperFixture, HeaderResetIsLocalToTheShownPageWithoutAnActionHandler)
{
	open(false);
	grade08_mesh_set_node(params.get(), 7, 0.1f, 0.2f);
	grade08_cl_set_node(params.get(), 0, 8, 0.2f, 0.7f);
	// Zeroed before the reset so that the memcmp below does not meet bytes the reset leaves
	// unwritten.
	grade08_params fresh{};
	grade08_params_reset(&fresh);
	page->selection = {7};
	// The header button is shared by both pages: the same pointer is clicked again after the
	// switch and then resets the grids.
	QPushButton *reset = page->findChild<QPushButton *>(QStringLiteral("gradeModule3Reset"));
	reset->click();
	EXPECT_EQ(rec.take(), (Events{"begin", "changed", "end"}));
	EXPECT_EQ(std::memcmp(params->mesh, fresh.mesh, sizeof fresh.mesh), 0) << "the web is reset";
	EXPECT_FLOAT_EQ(params->cl_grid[0][8].x, 0.2f) << "the grids are not";
	EXPECT_TRUE(page->selection.isEmpty());

	showPage(1);
	reset->click();
	EXPECT_EQ(rec.take(), (Events{"begin", "changed", "end"}));
	EXPECT_EQ(std::memcmp(params->cl_grid, fresh.cl_grid, sizeof fresh.cl_grid), 0);

	// Save and import need the editor.
	page->findChild<QPushButton *>(QStringLiteral("gradeModule3Save"))->click();
	page->findChild<QPushButton *>(QStringLiteral("gradeModule3Import"))->click();
	EXPECT_TRUE(rec.take().empty());
}

TEST_F(WarperFixture, ModuleButtonsAndEyedropperGoToTheEditor)
{
	grade08_mesh_set_node(params.get(), 7, 0.1f, 0.2f);
	const grade08_params before = *params;
	for (const char *name : {"gradeModule3Reset", "gradeModule3Save", "gradeModule3Import", "warperEyedropper08"})
		page->findChild<QPushButton *>(QString::fromLatin1(name))->click();
	// With a handler present the page just forwards the clicks: module 3 with action 0 for reset,
	// 1 for save and 2 for import, then the pick request. The params stay untouched until the
	// editor acts.
	EXPECT_EQ(rec.take(), (Events{"action3,0", "action3,1", "action3,2", "pick3"}));
	EXPECT_TRUE(sameParams(before, *params));
	// A click must not leave the button checked by itself. Its state is set from outside through
	// setToolPickChecked08.
	EXPECT_FALSE(page->pickButton->isChecked()) << "the editor checks it";

	// A reset from inside the editor's action takes effect.
	page->selection = {3};
	// This handler resets the page while its own click is still being handled. Such a call must go
	// through, unlike one made from inside the changed callback, which the page ignores.
	rec.onModuleAction = [&](int, int) {
		grade08_params_reset(params.get());
		resetWarperTool08(page);
	};
	page->findChild<QPushButton *>(QStringLiteral("gradeModule3Reset"))->click();
	EXPECT_TRUE(page->selection.isEmpty());
	EXPECT_FLOAT_EQ(page->snapshot->mesh[7].x, params->mesh[7].x);
}

TEST_F(WarperFixture, ControlsWriteParamsInOneTransactionEach)
{
	struct Case {
		const char *name;
		std::function<void()> act;
		std::function<bool()> done;
	};
	const Case cases[] = {
		{"web off", [&] { page->enableBox->click(); },
		 [&] {
			 return params->mesh_enabled == 0;
		 }},
		{"model HSP", [&] { Q_EMIT page->spaceCombo->activated(3); },
		 [&] {
			 return params->mesh_space == 3;
		 }},
		{"link off", [&] { page->linkBox->click(); },
		 [&] {
			 return params->mesh_link == 0;
		 }},
		{"grids off",
		 [&] {
			 showPage(1);
			 page->chromaLumaBox->click();
		 },
		 [&] {
			 return params->cl_enabled == 0;
		 }},
		{"axis angle", [&] { page->angleRow.spin->setValue(30.0); },
		 [&] {
			 return params->cl_angle == 30.0f;
		 }},
	};
	// The cases build on one another: "grids off" switches to the grid page, and the axis angle
	// case relies on that page still being shown. The exact event list also proves that the switch
	// itself emits nothing.
	for (const Case &c : cases) {
		c.act();
		EXPECT_EQ(rec.take(), (Events{"begin", "changed", "end"})) << c.name;
		EXPECT_TRUE(c.done()) << c.name;
	}
}

TEST_F(WarperFixture, LinkingUnequalCountsMakesTheLatticeSquare)
{
	struct Case {
		const char *name;
		int pageIndex;
	};
	for (const Case &c : {Case{"web 12 x 8", 0}, Case{"grids 8 x 4", 1}}) {
		grade08_params_reset(params.get());
		if (c.pageIndex == 0) {
			// The link is cleared first, since the test needs unequal counts to start from.
			// Clicking the box later turns it on.
			params->mesh_link = 0;
			ASSERT_TRUE(grade08_mesh_resize(params.get(), 12, 8));
		} else {
			params->cl_link = 0;
			ASSERT_TRUE(grade08_cl_resize(params.get(), 8, 4));
		}
		// The counts were changed behind the page's back, so it has to reread the params before
		// its controls are used.
		resetWarperTool08(page);
		showPage(c.pageIndex);
		page->selection = {2};
		page->linkBox->click();
		EXPECT_EQ(rec.take(), (Events{"begin", "changed", "end"})) << c.name;
		if (c.pageIndex == 0) {
			// The column count wins: 12 x 8 becomes 12 x 12, and on the grids 8 x 4 becomes 8 x 8.
			// The resize also drops the selection.
			EXPECT_EQ(params->mesh_sat, 12) << c.name;
			EXPECT_EQ(params->mesh_link, 1) << c.name;
		} else {
			EXPECT_EQ(params->cl_rows, 8) << c.name;
			EXPECT_EQ(params->cl_link, 1) << c.name;
		}
		EXPECT_TRUE(page->selection.isEmpty()) << c.name;
		EXPECT_EQ(page->ringCountCombo->currentData().toInt(), c.pageIndex == 0 ? 12 : 8) << c.name;
	}
}

TEST_F(WarperFixture, ZoomStepsAndItsLimits)
{
	const QPointF centre = page->canvas->rect().center();
	EXPECT_TRUE(testinput::wheel(page->canvas, centre, 120)) << "the page takes the wheel";
	EXPECT_NEAR(page->zoom, 1.2, 1e-9);
	struct Case {
		const char *button;
		int times;
		const char *label;
		double zoom;
	};
	// Each case starts from the zoom the one before left. One step down from 4.0 gives 3.2, a
	// factor of 0.8; at that factor nine more steps already pass 0.5, so twenty clicks run well
	// into the lower limit.
	const Case cases[] = {{"+", 12, "400%", 4.0},
			      {"−", 1, "320%", 3.2},
			      {"−", 20, "50%", 0.5},
			      {"适应", 1, "100%", 1.0}};
	for (const Case &c : cases) {
		for (int i = 0; i < c.times; ++i)
			buttonWithText(c.button)->click();
		EXPECT_NEAR(page->zoom, c.zoom, 1e-9) << c.button;
		EXPECT_EQ(page->zoomLabel->text(), QString::fromLatin1(c.label)) << c.button;
	}
	EXPECT_TRUE(rec.take().empty()) << "zoom is view state";
}

TEST_F(WarperFixture, LostGrabEndsDragsSelectionsRestoredEditsReverted)
{
	// A box selection opens no edit; losing the grab restores the selection of the press.
	page->selection = {1, 2};
	// Sets up by hand the state a press and a drag would leave: the selection of the press is kept
	// aside while the box changes the current one.
	page->savedSelection = page->selection;
	page->selection = {1, 2, 3, 4};
	page->dragMode = Warper::DragBox;
	page->canvas->grabMouse();
	const grade08_params before = *params;
	QEvent ungrab(QEvent::UngrabMouse);
	// The event is sent directly, so the page sees the loss of the grab without another widget
	// taking it. The real grab is released at the end of this part.
	QApplication::sendEvent(page->canvas, &ungrab);
	EXPECT_EQ(page->dragMode, Warper::DragNone);
	EXPECT_EQ(page->selection, (QSet<int>{1, 2}));
	EXPECT_TRUE(rec.take().empty());
	EXPECT_TRUE(sameParams(before, *params));
	page->canvas->releaseMouse();

	// A node drag reverts to the params of the press.
	struct Case {
		const char *name;
		std::function<void()> end;
		Events events;
		bool reverted;
	};
	// Two groups of endings. Losing the grab or cancelling puts the params back and must therefore
	// report "changed" before "end". Choosing a page, even the one already shown, or releasing the
	// button keeps the edit and just closes it.
	const Case cases[] = {
		{"lost grab",
		 [&] {
			 QEvent e(QEvent::UngrabMouse);
			 QApplication::sendEvent(page->canvas, &e);
		 },
		 {"changed", "end"},
		 true},
		{"cancel", [&] { cancelToolInteraction08(page); }, {"changed", "end"}, true},
		{"page combo", [&] { showPage(0); }, {"end"}, false},
		{"release",
		 [&] {
			 testinput::release(page->canvas, {50, 50});
		 },
		 {"end"},
		 false},
	};
	for (const Case &c : cases) {
		// Imitates a drag in progress: the transaction is open, the node has moved and the editor
		// has been told once.
		page->beginEdit();
		page->dragMode = Warper::DragNodes;
		page->selection = {7};
		grade08_mesh_set_node(params.get(), 7, 0.05f, 0.05f);
		page->notifyChanged();
		EXPECT_EQ(rec.take(), (Events{"begin", "changed"})) << c.name;
		c.end();
		EXPECT_EQ(rec.take(), c.events) << c.name;
		EXPECT_EQ(page->dragMode, Warper::DragNone) << c.name;
		EXPECT_FALSE(page->editing) << c.name;
		EXPECT_EQ(sameParams(before, *params), c.reverted) << c.name;
		*params = before;
		// The params were just restored by assignment, so the page is reset to match them before
		// the next case.
		resetWarperTool08(page);
	}
}

TEST_F(WarperFixture, ResetDropsTheTransactionButNotFromInsideItsOwnCallback)
{
	page->selection = {4};
	page->sampleDots[0] = {{0.1, 0.1}};
	// A host may call reset as a reaction to "changed". The page ignores it while it is notifying,
	// since dropping the transaction there would lose the "end" that must follow.
	rec.onChanged = [&] {
		resetWarperTool08(page);
	};
	page->angleRow.slider->setValue(9000);
	EXPECT_EQ(rec.take(), (Events{"begin", "changed", "end"})) << "ignored while notifying";
	rec.onChanged = nullptr;

	page->beginEdit();
	rec.take();
	// Outside a notification the reset abandons the open edit without an "end", so the caller must
	// not wait for one. Samples, selection and field go too, and the snapshot is taken from the
	// params again.
	resetWarperTool08(page);
	EXPECT_TRUE(rec.take().empty()) << "no endEdit";
	EXPECT_FALSE(page->editing);
	EXPECT_TRUE(page->selection.isEmpty());
	EXPECT_TRUE(page->sampleDots[0].empty());
	EXPECT_TRUE(page->previewImage.isNull());
	EXPECT_TRUE(sameParams(*page->snapshot, *params));
	// Shows that the editing flag was cleared: if it had stayed set, this click would not send a
	// new "begin".
	page->enableBox->click();
	EXPECT_EQ(rec.take(), (Events{"begin", "changed", "end"})) << "the next edit begins again";
}

TEST_F(WarperFixture, NarrowPageStacksTheSideColumnUnderTheCanvas)
{
	// The widest count row (the grid page's) does not hold the page wide.
	showPage(1);
	// Opens up the canvas's size limits so that the layout decides how narrow the page can get,
	// not a canvas held at one size.
	page->canvas->setMinimumSize(280, 290);
	page->canvas->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
	EXPECT_LT(page->minimumSizeHint().width(), 650);
	page->resize(640, 900);
	// Layout changes arrive through events, so the direction is read after they have been
	// processed.
	QApplication::processEvents();
	EXPECT_EQ(page->body->direction(), QBoxLayout::TopToBottom);
	// Beside the canvas the side column is held to 220; stacked below it the limit is lifted so
	// that it can use the full width.
	EXPECT_EQ(page->side->maximumWidth(), QWIDGETSIZE_MAX);
	page->resize(900, 760);
	QApplication::processEvents();
	EXPECT_EQ(page->body->direction(), QBoxLayout::LeftToRight);
	EXPECT_EQ(page->side->maximumWidth(), 220);
}

TEST_F(WarperFixture, ViewMappingTurnsHueZeroUpLeftAndInvertsExactly)
{
	for (int pageIndex : {0, 1}) {
		showPage(pageIndex);
		for (double z : {0.5, 1.0, 2.5}) {
			page->setZoom(z);
			// The web has one plot and the grid page two, so the loop runs once for page 0 and
			// twice for page 1.
			for (int g = 0; g < 1 + pageIndex; ++g)
				for (QPointF n : {QPointF(0.3, -0.7), QPointF(0.9, 0.1), QPointF(0, 0)}) {
					const QPointF s = page->nodeToScreen(n.x(), n.y(), g);
					const auto back = page->screenToNode(s, g);
					EXPECT_NEAR(back.first, n.x(), 1e-9);
					EXPECT_NEAR(back.second, n.y(), 1e-9);
				}
		}
	}
	showPage(0);
	page->setZoom(1.0);
	const QRectF r = page->plotRect(0);
	EXPECT_EQ(r, QRectF(10, 12, 380, 272));
	const QPointF c = r.center();
	const QPointF hue0 = page->nodeToScreen(1, 0, 0);
	EXPECT_NEAR(std::hypot(hue0.x() - c.x(), hue0.y() - c.y()), 272 * 0.46, 1e-6) << "outer ring at 46 %";
	// Screen y grows downwards, so the difference is taken as centre minus point to get an
	// ordinary angle. A quarter turn on from 120 degrees is 210, which atan2 reports as -150.
	EXPECT_NEAR(std::atan2(c.y() - hue0.y(), hue0.x() - c.x()) * 180 / kPi, 120.0, 1e-6)
		<< "hue 0 up and to the left";
	const QPointF quarter = page->nodeToScreen(0, 1, 0);
	EXPECT_NEAR(std::atan2(c.y() - quarter.y(), quarter.x() - c.x()) * 180 / kPi, -150.0, 1e-6)
		<< "hue grows counter-clockwise";

	showPage(1);
	EXPECT_EQ(page->plotRect(0), QRectF(10, 12, 184, 272));
	// The second plot begins at 10 + 184 + 12 = 206, and its origin is the bottom left corner, at
	// y = 284.
	EXPECT_EQ(page->plotRect(1), QRectF(206, 12, 184, 272));
	EXPECT_EQ(page->nodeToScreen(0, 0, 1), QPointF(206, 284)) << "u right, v up";
}

TEST_F(WarperFixture, ColourFieldCoversThePlotAndIsCachedOnItsInputs)
{
	const QColor background(0x20, 0x20, 0x25);
	QImage image = render();
	const QRectF r = page->plotRect(0);
	EXPECT_NE(pixel(image, r.topLeft() + QPointF(2, 2)), background) << "rim colour outside the disc";
	EXPECT_EQ(pixel(image, {3, 3}), background) << "outside the plot";
	// Shown at 58 % brightness: the neutral centre of the HSV web at value 0.48.
	float grey[3];
	grade08_model_to_rgb(0, 0.0f, 0.0f, 0.48f, grey);
	// Read from the field image and not from the grabbed canvas, where the centre dot covers this
	// point. With value 0.48 the grey is int(0.48 * 0.58 * 255) = 70.
	const QColor centre = pixel(page->previewImage, r.center() + QPointF(0.5, 0.5));
	EXPECT_NEAR(centre.red(), int(grey[0] * 0.58 * 255), 1);
	EXPECT_NEAR(centre.green(), int(grey[1] * 0.58 * 255), 1);
	int brightest = 0;
	for (int y = 0; y < page->previewImage.height(); y += 5)
		for (int x = 0; x < page->previewImage.width(); x += 5) {
			const QColor px = page->previewImage.pixelColor(x, y);
			brightest = std::max({brightest, px.red(), px.green(), px.blue()});
		}
	EXPECT_LE(brightest, 147);

	// The cache key changes when the image is replaced or modified, so an equal key proves that
	// the field was reused. Node positions are not among the field's inputs.
	const qint64 key = page->previewImage.cacheKey();
	grade08_mesh_set_node(params.get(), 7, 0.1f, 0.1f);
	render();
	EXPECT_EQ(page->previewImage.cacheKey(), key) << "node moves keep the field";

	showPage(1);
	page->setZoom(0.5);
	image = render();
	const QRectF g0 = page->plotRect(0);
	const QRectF g1 = page->plotRect(1);
	EXPECT_EQ(pixel(image, {(g0.right() + g1.left()) / 2, g0.center().y()}), background) << "the gap";
	EXPECT_EQ(pixel(image, g0.topLeft() + QPointF(4, 4)), background) << "outside the square at zoom 0.5";
	EXPECT_NE(pixel(image, g0.center()), background);
	EXPECT_NE(pixel(image, g1.center()), background);
	const qint64 gridKey = page->previewImage.cacheKey();
	page->angleRow.spin->setValue(45.0);
	render();
	EXPECT_NE(page->previewImage.cacheKey(), gridKey) << "the axis angle rebuilds the field";

	// An angle that is not a number gives a dark field, not garbage.
	params->cl_angle = std::nanf("");
	page->dropPreviewImage();
	image = render();
	const QColor middle = pixel(page->previewImage, g0.center());
	EXPECT_LE(std::max({middle.red(), middle.green(), middle.blue()}), 147);
	page->buildPreviewImage();
	// NaN does not equal itself, so a plain comparison of the cached angle with the current one
	// would fail at each paint and start the build again without end.
	EXPECT_FALSE(page->fieldPending()) << "the field of such an angle is kept, not rebuilt at each paint";
}

TEST_F(WarperFixture, ColourFieldIsBuiltOffThePageWithTheSameBytes)
{
	struct Case {
		const char *name;
		WarperFieldInputs in;
	};
	// The values are size, pixel ratio, page, colour model, axis angle and zoom. Odd sizes with
	// fractional ratios exercise the truncation: 401 x 299 at 1.25 gives 501 x 373. The renderer
	// must match the slow reference byte for byte, so a faster method may not round differently.
	const Case cases[] = {
		{"web hsv", {QSize(400, 300), 1.0, 0, 0, 0.0f, 1.0}},
		{"web hsl hidpi zoomed", {QSize(400, 300), 2.0, 0, 1, 0.0f, 2.5}},
		{"web hsy fractional ratio", {QSize(333, 211), 1.5, 0, 2, 0.0f, 0.5}},
		{"web hsp", {QSize(401, 299), 1.25, 0, 3, 0.0f, 1.0}},
		{"grids turned", {QSize(400, 300), 1.0, 1, 0, 45.0f, 0.5}},
		{"grids hidpi", {QSize(401, 300), 2.0, 1, 0, -30.0f, 1.0}},
		{"grids angle not a number", {QSize(400, 300), 1.0, 1, 0, std::nanf(""), 1.0}},
		{"empty canvas", {QSize(0, 0), 1.0, 0, 0, 0.0f, 1.0}},
	};
	for (const Case &c : cases)
		EXPECT_TRUE(sameBytes(Warper::renderField(c.in), referenceField(c.in))) << c.name;

	// The page's own field, after a change of every input but the size.
	showPage(1);
	page->setZoom(0.5);
	page->angleRow.spin->setValue(30.0);
	render();
	EXPECT_TRUE(sameBytes(page->previewImage, referenceField(page->fieldInputs())));
	showPage(0);
	testinput::choose(page->spaceCombo, 2);
	render();
	// Confirms that the choice reached the params. Otherwise the comparison below could pass on
	// the colour model that was set before.
	ASSERT_EQ(params->mesh_space, 2);
	EXPECT_TRUE(sameBytes(page->previewImage, referenceField(page->fieldInputs())));
}

TEST_F(WarperFixture, ColourFieldChangeKeepsTheLastFieldUntilTheNewArrives)
{
	showPage(1);
	const QImage before = render();
	const QPointF centre = page->plotRect(0).center();
	page->angleRow.spin->setValue(60.0);
	// Grabbed without waiting for the worker. The old colours are still painted although
	// previewImage, which stands for the current inputs, is already null.
	const QImage during = page->canvas->grab().toImage();
	EXPECT_EQ(pixel(during, centre), pixel(before, centre)) << "the last field stands in";
	EXPECT_TRUE(page->previewImage.isNull());

	// A build for inputs that changed again before it ended is dropped.
	page->angleRow.spin->setValue(90.0);
	page->buildPreviewImage();
	page->waitForField();
	EXPECT_TRUE(sameBytes(page->previewImage, referenceField(page->fieldInputs())));
	EXPECT_EQ(page->fieldInputs().angle, 90.0f);
	// Waits for the abandoned builds too, and processEvents then delivers what they queued. A
	// result for the earlier angle must not replace the field for 90 degrees.
	Warper::waitForFieldBuilds();
	const qint64 key = page->previewImage.cacheKey();
	QApplication::processEvents();
	EXPECT_EQ(page->previewImage.cacheKey(), key) << "late results of old inputs change nothing";

	// No field yet: the plain background.
	std::unique_ptr<QWidget> fresh(createWarperTool08(params.get(), rec.callbacks(), nullptr));
	auto *other = static_cast<Warper *>(fresh.get());
	other->canvas->setFixedSize(200, 150);
	// Share of the pixels in the plain background colour, in a square within the web.
	auto plainShare = [&](const QImage &image) {
		const QPoint c = other->plotRect(0).center().toPoint();
		// The canvas of 200 x 150 has a plot 122 high and so a web radius of about 56. The square
		// reaches about 42 from the centre and stays inside the disc.
		const QRect plot(c - QPoint(30, 30), QSize(60, 60));
		int plain = 0;
		for (int y = plot.top(); y <= plot.bottom(); ++y)
			for (int x = plot.left(); x <= plot.right(); ++x)
				plain += pixel(image, QPointF(x + 0.5, y + 0.5)) == QColor(0x20, 0x20, 0x25);
		return double(plain) / (plot.width() * plot.height());
	};
	// The lattice is drawn even without a field and covers part of the background, so the check
	// asks for more than half plain pixels and not for all of them.
	EXPECT_GT(plainShare(other->canvas->grab().toImage()), 0.5);
	other->waitForField();
	EXPECT_FALSE(other->previewImage.isNull());
	EXPECT_LT(plainShare(other->canvas->grab().toImage()), 0.01);
}

TEST(WarperField, PageDestroyedWhileItsFieldIsBuiltIsSafe)
{
	grade08_params params;
	grade08_params_reset(&params);
	ToolRecorder rec;
	// Covers both orders: the page goes while the worker is still computing, or after the result
	// was queued but before it was delivered. There is no final expectation; a failure would show
	// as a crash or a report from a memory checker.
	for (bool delivered : {false, true}) {
		std::unique_ptr<QWidget> widget(createWarperTool08(&params, rec.callbacks(), nullptr));
		auto *page = static_cast<Warper *>(widget.get());
		page->canvas->setFixedSize(2400, 1600); // a build that outlasts the page
		page->buildPreviewImage();
		// Makes sure the build is really under way, without which the test would prove nothing.
		ASSERT_TRUE(page->fieldPending());
		if (delivered)
			Warper::waitForFieldBuilds(); // its result already queued to the page
		widget.reset();
		Warper::waitForFieldBuilds();
		QApplication::processEvents(); // the queued result finds no page
	}
}

TEST_F(WarperFixture, NodesDrawSelectedFixedAndLockedStates)
{
	// Node 7 (ring 1, spoke 1) locked and selected on the web.
	params->mesh[8].locked = 1;
	page->selection = {7};
	page->sync();
	QImage image = render();
	auto at = [&](int i) {
		return page->nodeToScreen(params->mesh[i].x, params->mesh[i].y, 0);
	};
	// The sum of the three channel differences may reach 39, which leaves room for smoothed edges
	// without confusing the colours compared here.
	auto near = [](QColor a, QColor b) {
		return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) <
		       40;
	};
	EXPECT_TRUE(near(pixel(image, at(7)), UiTheme14::accentColor)) << "selected";
	EXPECT_TRUE(near(pixel(image, at(8)), QColor(0xdd, 0xdd, 0xdf))) << "locked: light fill";
	// Index 33 is 5 * 6 + 3, on the outermost ring.
	EXPECT_TRUE(near(pixel(image, at(33)), QColor(0x18, 0x18, 0x1c))) << "fixed: dark fill";
	EXPECT_TRUE(near(pixel(image, page->plotRect(0).center()), UiTheme14::textColor)) << "centre dot";

	// On the grids only the edited grid shows the selection.
	showPage(1);
	page->selection = {8};
	page->sync();
	image = render();
	const grade08_grid_node &n = params->cl_grid[0][8];
	EXPECT_TRUE(near(pixel(image, page->nodeToScreen(n.x, n.y, 0)), UiTheme14::accentColor));
	// The same coordinates serve both plots because neither grid has been moved. In the second one
	// the node must keep the ordinary light fill although its index is selected.
	EXPECT_TRUE(near(pixel(image, page->nodeToScreen(n.x, n.y, 1)), QColor(0xdd, 0xdd, 0xdf)));
}

TEST_F(WarperFixture, SamplesLandWhereTheGradedColoursLie)
{
	const std::vector<ToolSample08> samples = {{0.8f, 0.2f, 0.1f}, {0.2f, 0.4f, 0.9f}};
	page->setSamples(samples);
	ASSERT_EQ(page->sampleDots[0].size(), 2u);
	EXPECT_TRUE(page->sampleDots[1].empty());
	for (size_t k = 0; k < samples.size(); ++k) {
		// The expected spot is found from the colour after grading, not from the sample itself:
		// hue gives the angle and saturation the radius.
		float graded[3], h, s, l;
		ASSERT_TRUE(grade08_eval_color(params.get(), samples[k].data(), graded));
		grade08_rgb_to_model(params->mesh_space, graded, &h, &s, &l);
		EXPECT_NEAR(page->sampleDots[0][k].x(), std::cos(2 * kPi * h) * s, 1e-5);
		EXPECT_NEAR(page->sampleDots[0][k].y(), std::sin(2 * kPi * h) * s, 1e-5);
	}

	showPage(1);
	// Set again because the page switch cleared the dots. The grids need two lists, one for each
	// chroma coordinate, both with luma upwards.
	page->setSamples(samples);
	ASSERT_EQ(page->sampleDots[0].size(), 2u);
	ASSERT_EQ(page->sampleDots[1].size(), 2u);
	float graded[3], u, v, luma;
	ASSERT_TRUE(grade08_eval_color(params.get(), samples[0].data(), graded));
	grade08_cl_from_rgb(params.get(), graded, &u, &v, &luma);
	EXPECT_NEAR(page->sampleDots[0][0].x(), u, 1e-6);
	EXPECT_NEAR(page->sampleDots[1][0].x(), v, 1e-6);
	EXPECT_NEAR(page->sampleDots[1][0].y(), luma, 1e-6);

	// The frame entry samples into the page; an empty list clears the dots.
	const uint8_t frame[4 * 4] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 0, 9, 9, 9, 255};
	setToolSampleImage08(page, frame, 2, 2, 8);
	EXPECT_EQ(page->sampleDots[0].size(), 3u) << "the transparent pixel is skipped";
	page->setSamples({});
	EXPECT_TRUE(page->sampleDots[0].empty());
	EXPECT_TRUE(page->sampleDots[1].empty());
}

TEST_F(WarperFixture, EyedropperSelectsTheNodeNearestThePickedColour)
{
	// A saturated red: hue 0 on the outer ring, spoke 0 of the 6 x 6 web.
	const float red[3] = {1.0f, 0.0f, 0.0f};
	page->selection = {3, 4};
	EXPECT_TRUE(pickWarperColor08(page, red));
	EXPECT_EQ(rec.take(), (Events{"begin", "changed", "end", "status"}));
	EXPECT_EQ(rec.lastStatus, QString::fromUtf8("已选中取样颜色对应的控制点。"));
	// Ring 5, spoke 0: 5 * 6 + 0 = 30. The pick replaces the earlier selection rather than adding
	// to it, and it runs as one transaction followed by a status message.
	EXPECT_EQ(page->selection, (QSet<int>{30}));

	// On the grids the edited grid decides the chroma coordinate.
	const float colour[3] = {0.9f, 0.6f, 0.1f};
	float graded[3], u, v, luma;
	ASSERT_TRUE(grade08_eval_color(params.get(), colour, graded));
	grade08_cl_from_rgb(params.get(), graded, &u, &v, &luma);
	// If the two were close, a node found through the wrong coordinate could still pass the
	// distance check below.
	ASSERT_GT(std::fabs(u - v), 0.3f) << "the two coordinates tell the grids apart";
	showPage(1);
	for (int g : {0, 1}) {
		testinput::choose(page->gridCombo, g);
		ASSERT_TRUE(pickWarperColor08(page, colour));
		EXPECT_EQ(rec.take(), (Events{"begin", "changed", "end", "status"}));
		ASSERT_EQ(page->selection.size(), 1);
		const int node = *page->selection.begin();
		float x = 0, y = 0;
		grade08_cl_node_home(params.get(), node, &x, &y);
		const float chroma = g == 1 ? v : u;
		// On an evenly spaced lattice the nearest node is at most half a step away. With 5 columns
		// the step would be 0.25 and the limit 0.125; the small addition absorbs rounding.
		EXPECT_LE(std::fabs(x - chroma), 0.5f / (params->cl_cols - 1) + 1e-6f) << g;
		EXPECT_LE(std::fabs(y - luma), 0.5f / (params->cl_rows - 1) + 1e-6f) << g;
	}

	// No nodes: nothing happens.
	params->cl_cols = 0;
	EXPECT_FALSE(pickWarperColor08(page, colour));
	EXPECT_TRUE(rec.take().empty());
}

} // namespace
